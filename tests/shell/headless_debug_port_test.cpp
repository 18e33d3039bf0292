// vireon-headless --debug-port as a separate program, driven by a client of the test's own
// over a real loopback socket: the firmware stopped at its interrupt entry, the registers and
// memory read, a second client refused, the client detached and the machine running on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "support/headless_runner.h"
#include "support/loopback_client.h"

namespace {

using loopback::GdbClient;

class HeadlessDebugPort : public headless::RunnerDirectory {
 protected:
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    headless::RunnerDirectory::TearDown();
  }

  // Starts the runner with a port of the system's choosing; the port it reports on stderr, or
  // 0 when it reported none within ten seconds.
  int start() {
    child = fork();
    if (child == 0) {
      const int err = open((directory / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      if (chdir(directory.c_str()) == 0) {
        const std::string program = std::string(VIREON_BIN_DIR) + "/vireon-headless";
        execl(program.c_str(), program.c_str(), "--debug-port", "0", "--frames", "10000000",
              static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    const std::regex reported("GDB remote protocol on 127\\.0\\.0\\.1:([0-9]+)");
    for (int k = 0; k < 1000; ++k) {
      std::smatch found;
      const std::string err = read("stderr.txt");
      if (std::regex_search(err, found, reported)) return std::stoi(found[1]);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  // The runner's exit status after SIGTERM, -1 when it did not end within ten seconds.
  int terminate() {
    kill(child, SIGTERM);
    for (int k = 0; k < 1000; ++k) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  pid_t child = 0;
};

TEST_F(HeadlessDebugPort, BreakAtTheInterruptEntryReadAndDetach) {
  const int port = start();
  ASSERT_GT(port, 0) << read("stderr.txt");

  GdbClient gdb{loopback::connectToLoopback(port)};
  ASSERT_GE(gdb.fd, 0);
  EXPECT_NE(gdb.ask("qSupported:swbreak+").find("PacketSize=4000"), std::string::npos);
  EXPECT_EQ(gdb.ask("?"), "S05");

  // One client at a time.
  const int second = loopback::connectToLoopback(port);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(loopback::closedByServer(second));
  close(second);
  // Nobody reaches the port from another address of the host.
  if (const uint32_t other = loopback::otherAddress()) {
    const int outside = loopback::connectTo(other, port);
    EXPECT_EQ(outside, -1);
    if (outside >= 0) close(outside);
  }

  // The firmware's interrupts enter at &0038, which holds a jump.
  EXPECT_EQ(gdb.ask("Z0,38,1"), "OK");
  EXPECT_EQ(gdb.ask("c"), "S05");
  EXPECT_EQ(gdb.ask("p5"), "3800");
  const std::string registers = gdb.ask("g");
  ASSERT_EQ(registers.size(), 52u) << registers;
  EXPECT_EQ(registers.substr(20, 4), "3800");
  EXPECT_EQ(gdb.ask("m38,1"), "c3");
  EXPECT_EQ(gdb.ask("M4000,2:a55a"), "OK");
  EXPECT_EQ(gdb.ask("m4000,2"), "a55a");
  EXPECT_EQ(gdb.ask("s"), "S05");
  EXPECT_EQ(gdb.ask("z0,38,1"), "OK");

  // Ctrl-C stops the machine running on.
  gdb.sendPacket("c");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  gdb.sendRaw("\x03");
  EXPECT_EQ(gdb.nextPacket(), "S02");
  EXPECT_EQ(gdb.ask("D"), "OK");
  EXPECT_TRUE(loopback::closedByServer(gdb.fd));
  close(gdb.fd);

  // The machine runs on, and the port takes the next client.
  GdbClient next{loopback::connectToLoopback(port)};
  ASSERT_GE(next.fd, 0);
  EXPECT_EQ(next.ask("?"), "S05");
  next.sendPacket("k");
  EXPECT_TRUE(loopback::closedByServer(next.fd));
  close(next.fd);
  EXPECT_EQ(terminate(), 128 + SIGTERM) << read("stderr.txt");
}

TEST_F(HeadlessDebugPort, ABadPortIsAUsageError) {
  for (const char* bad : {"65536", "x", "-5"}) {
    const headless::ToolResult run = headless({"--debug-port", bad});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("port 0 to 65535"), std::string::npos) << run.err;
  }
}

}  // namespace
