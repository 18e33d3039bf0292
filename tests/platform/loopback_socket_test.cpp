// The loopback port of the remote debugger with real sockets: bound to 127.0.0.1 only, one
// client at a time, nothing ever waited on.
#include "hostio/loopback_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/loopback_client.h"

namespace {

using loopback::closedByServer;
using loopback::connectTo;
using loopback::connectToLoopback;
using loopback::otherAddress;

// Looks at the port until it takes a client, for at most two seconds.
bool accepted(LoopbackPort& p) {
  for (int k = 0; k < 200; ++k) {
    if (acceptLoopbackClient(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class LoopbackPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(openLoopbackPort(port, 0, why)) << why;
  }
  void TearDown() override { closeLoopbackPort(port); }
  LoopbackPort port;
};

TEST_F(LoopbackPortTest, BoundToTheLoopbackAddressOnly) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(getsockname(port.listener, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(bound.sin_family, AF_INET);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(bound.sin_port), port.port);
  EXPECT_GT(port.port, 0);
  const uint32_t other = otherAddress();
  if (!other) GTEST_SKIP() << "this host has no address but the loopback one";
  const int fd = connectTo(other, port.port);
  EXPECT_EQ(fd, -1);
  if (fd >= 0) close(fd);
  EXPECT_FALSE(acceptLoopbackClient(port));
}

TEST_F(LoopbackPortTest, OneClientAtATime) {
  EXPECT_FALSE(acceptLoopbackClient(port));  // none waiting: no wait either
  const int first = connectToLoopback(port.port);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(accepted(port));
  const int second = connectToLoopback(port.port);
  ASSERT_GE(second, 0);  // the system takes it; the port then resets it
  for (int k = 0; k < 20 && port.client >= 0; ++k) {
    acceptLoopbackClient(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(closedByServer(second));
  close(second);

  // Both ways, the first client still served.
  ASSERT_EQ(send(first, "ping", 4, 0), 4);
  std::string received;
  for (int k = 0; k < 200 && received.size() < 4; ++k) {
    ASSERT_TRUE(readLoopbackClient(port, received));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(received, "ping");
  writeLoopbackClient(port, "pong");
  char reply[4];
  ASSERT_EQ(recv(first, reply, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(reply, 4), "pong");

  // Gone, it makes room for the next.
  close(first);
  bool gone = false;
  for (int k = 0; k < 200 && !gone; ++k) {
    gone = !readLoopbackClient(port, received);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(port.client, -1);
  const int third = connectToLoopback(port.port);
  ASSERT_GE(third, 0);
  EXPECT_TRUE(accepted(port));
  close(third);
}

TEST(LoopbackPortOpening, APortInUseIsReported) {
  LoopbackPort first, second;
  std::string why;
  ASSERT_TRUE(openLoopbackPort(first, 0, why)) << why;
  EXPECT_FALSE(openLoopbackPort(second, first.port, why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(second.listener, -1);
  closeLoopbackPort(first);
}

}  // namespace
