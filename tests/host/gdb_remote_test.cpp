// The GDB remote protocol without a socket: the packet layer, then each command on a machine
// of the test's own, with small programs in RAM, run as the host's loop runs it.
#include "host/gdb_remote.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "bus/memory.h"
#include "bus/ports.h"
#include "machine/breakpoints.h"
#include "machine/run.h"
#include "support/own_machine.h"
#include "support/program_in_ram.h"
#include "z80/z80.h"

namespace {


class GdbRemoteTest : public ::testing::Test {
 protected:
  GdbRemoteTest() : machine(ownMachine()), c(*machine) {}

  void SetUp() override {
    prepareProgramInRam(c);
    c.z80.IFF1 = c.z80.IFF2 = 0;
  }
  void place(uint16_t address, std::initializer_list<uint8_t> bytes) { placeBytes(c, address, bytes); }
  std::string receive(const std::string& bytes) { return gdbReceive(remote, c, bytes); }
  // The reply's payload to one command, its packet checked and acknowledged.
  std::string ask(const std::string& payload) {
    const std::string out = receive(gdbPacket(payload));
    EXPECT_EQ(out.substr(0, 2), "+$") << payload;
    const size_t hash = out.rfind('#');
    EXPECT_EQ(hash + 3, out.size()) << out;
    const std::string body = out.substr(2, hash - 2);
    EXPECT_EQ(out.substr(hash + 1), gdbPacket(body).substr(body.size() + 2)) << out;
    return body;
  }
  // Runs as the host's loop does until the machine stops, for at most frames frames; then the
  // stop reply owed, if any.
  std::string runUntilStopped(int frames = 20) {
    while (!c.emulationStopped && frames > 0) {
      runToVideoEvent(c);
      if (c.monitor.frameComplete) {
        startNextFrame(c);
        --frames;
      }
    }
    return gdbStopCheck(remote, c);
  }

  std::unique_ptr<Cpc> machine;
  Cpc& c;
  GdbRemote remote;
};

// ---- the packet layer ----

TEST(GdbPacketTest, ChecksumsAndEscapes) {
  EXPECT_EQ(gdbChecksum(""), 0);
  EXPECT_EQ(gdbChecksum("OK"), 0x9A);
  EXPECT_EQ(gdbPacket("OK"), "$OK#9a");
  EXPECT_EQ(gdbPacket(""), "$#00");
  // '#', '$', '}' and '*' go as '}' and the byte ^ 0x20; the checksum is of what is sent.
  const std::string escaped = "a}\x03" "b}\x04" "c}]d}\x0a";
  EXPECT_EQ(gdbChecksum(escaped), 0xEC);
  EXPECT_EQ(gdbPacket("a#b$c}d*"), "$" + escaped + "#ec");
}

TEST_F(GdbRemoteTest, MalformedPacketsGetAMinus) {
  const char* const kBad[] = {"$g#00", "$g#zz", "$}#7d", "$g#6"};
  for (const char* bad : kBad) {
    GdbRemote fresh;
    const std::string out = gdbReceive(fresh, c, bad);
    // A checksum not yet complete waits for its second digit.
    EXPECT_EQ(out, std::string(bad) == "$g#6" ? "" : "-") << bad;
  }
  EXPECT_EQ(receive("$g#6"), "");
  EXPECT_EQ(receive("7").substr(0, 2), "+$");
}

TEST_F(GdbRemoteTest, AcksRetransmitsAndSplitPackets) {
  EXPECT_EQ(receive("$qC#b4"), "+$QC1#c5");
  EXPECT_EQ(receive("-"), "$QC1#c5");  // sent again
  EXPECT_EQ(receive("+"), "");
  EXPECT_EQ(receive("junk"), "");  // bytes outside a packet are passed over
  EXPECT_EQ(receive("$qfThr"), "");
  EXPECT_EQ(receive("eadInfo#bb"), "+$m1#9e");
  EXPECT_EQ(receive("$qC#b4$qsThreadInfo#c8"), "+$QC1#c5+$l#6c");
}

TEST_F(GdbRemoteTest, TooLongAPacketIsDropped) {
  EXPECT_EQ(receive("$" + std::string(kGdbPacketSize + 8, 'a')), "-");
  EXPECT_TRUE(remote.input.empty());
  EXPECT_EQ(ask("qC"), "QC1");
}

TEST_F(GdbRemoteTest, NoAckModeSendsNoAcks) {
  EXPECT_EQ(ask("qSupported:multiprocess+;swbreak+"), "PacketSize=4000;QStartNoAckMode+");
  EXPECT_EQ(receive(gdbPacket("QStartNoAckMode")), "+$OK#9a");
  EXPECT_EQ(receive(gdbPacket("qC")), "$QC1#c5");
  EXPECT_EQ(receive("$qC#00"), "");  // a bad one is dropped without a word
  EXPECT_EQ(receive("-"), "");
}

// ---- the commands ----

TEST_F(GdbRemoteTest, SmallQueriesAndUnknownPackets) {
  const struct {
    const char* ask;
    const char* reply;
  } kCases[] = {
      {"qAttached", "1"},       {"qAttached:1", "1"},   {"qC", "QC1"},
      {"qfThreadInfo", "m1"},   {"qsThreadInfo", "l"},  {"vCont?", "vCont;c;C;s;S"},
      {"Hg0", "OK"},            {"Hc-1", "OK"},         {"T1", "OK"},
      {"vMustReplyEmpty", ""},  {"qOffsets", ""},       {"", ""},
      // Nothing reaches the host's files or commands.
      {"vFile:open:2f6574632f706173737764,0,0", ""},
      {"qXfer:exec-file:read::0,fff", ""},
      {"qXfer:features:read:target.xml:0,fff", ""},
      {"qRcmd,6c73", ""},
  };
  for (const auto& t : kCases) EXPECT_EQ(ask(t.ask), t.reply) << t.ask;
}

TEST_F(GdbRemoteTest, RegistersInTheOrderOfGdbsZ80) {
  Z80State& z = c.z80;
  z.AF = 0x1122; z.BC = 0x3344; z.DE = 0x5566; z.HL = 0x7788; z.SP = 0x99AA; z.PC = 0xBBCC;
  z.IX = 0xDDEE; z.IY = 0xF001; z.AF2 = 0x0203; z.BC2 = 0x0405; z.DE2 = 0x0607;
  z.HL2 = 0x0809; z.I = 0x0A; z.R = 0x0B;
  c.uncountedFetches = 0;
  EXPECT_EQ(ask("g"), "2211443366558877aa99ccbbeedd01f003020504070609080b0a");
  EXPECT_EQ(ask("p5"), "ccbb");
  EXPECT_EQ(ask("pc"), "0b0a");
  EXPECT_EQ(ask("pd"), "E01");
  EXPECT_EQ(ask("P0=3412"), "OK");
  EXPECT_EQ(z.AF, 0x1234);
  EXPECT_EQ(ask("Pc=7f80"), "OK");
  EXPECT_EQ(z.I, 0x80);
  EXPECT_EQ(z.R, 0x7F);
  EXPECT_EQ(ask("P4=12"), "E01");
  EXPECT_EQ(ask("G" + std::string(50, '0')), "E01");
  EXPECT_EQ(ask("G" + std::string(48, '0') + "zz00"), "E01");
  EXPECT_EQ(z.AF, 0x1234);  // a bad G changes nothing
  EXPECT_EQ(ask("G0100020003000400050006000700080009000a000b000c000d00"), "OK");
  EXPECT_EQ(z.AF, 1); EXPECT_EQ(z.SP, 5); EXPECT_EQ(z.PC, 6); EXPECT_EQ(z.IY, 8);
  EXPECT_EQ(z.HL2, 12); EXPECT_EQ(z.I, 0); EXPECT_EQ(z.R, 13);
}

TEST_F(GdbRemoteTest, MemoryThroughTheProcessorsView) {
  gateArrayWrite(c, 0x88);  // the lower ROM on
  const uint8_t rom0 = readMemoryByte(c, 0), rom1 = readMemoryByte(c, 1);
  ASSERT_NE(rom0, 0x5A);
  char expected[5];
  std::snprintf(expected, sizeof expected, "%02x%02x", rom0, rom1);
  EXPECT_EQ(ask("m0,2"), expected);
  // Written as the processor writes: into the RAM under the ROM.
  EXPECT_EQ(ask("M0,2:5aa5"), "OK");
  EXPECT_EQ(c.ram[0], 0x5A);
  EXPECT_EQ(c.ram[1], 0xA5);
  EXPECT_EQ(ask("m0,2"), expected);
  EXPECT_EQ(ask("M4000,3:010203"), "OK");
  EXPECT_EQ(ask("m4000,3"), "010203");
  EXPECT_EQ(ask("mfffe,2").size(), 4u);
  // The binary form, its bytes escaped.
  EXPECT_EQ(ask(std::string("X4000,4:#}*\0", 12)), "OK");
  EXPECT_EQ(ask("m4000,4"), "237d2a00");
  const char* const kBad[] = {"mffff,2", "m10000,1", "m4000", "mzz,1", "M4000,2:01",
                              "M4000,1:zz", "X4000,2:a"};
  for (const char* bad : kBad) EXPECT_EQ(ask(bad), "E01") << bad;
  EXPECT_EQ(ask("m4000,4"), "237d2a00");
  // A read longer than a packet holds gives what fits.
  EXPECT_EQ(ask("m0,ffff").size(), size_t(kGdbPacketSize - 4) / 2 * 2);
}

// 4000 LD A,5; LD HL,&6000; LD (HL),A; LD A,(&6010); INC A; JR to itself
const std::initializer_list<uint8_t> kProgram = {0x3E, 0x05, 0x21, 0x00, 0x60, 0x77,
                                                 0x3A, 0x10, 0x60, 0x3C, 0x18, 0xFE};

TEST_F(GdbRemoteTest, BreakpointContinueAndTheStopReply) {
  place(0x4000, kProgram);
  for (const char* type : {"0", "1"}) {
    SCOPED_TRACE(type);
    c.z80.PC = 0x4000;
    const std::string point = std::string(type) + ",4009,1";
    EXPECT_EQ(ask("Z" + point), "OK");
    EXPECT_EQ(ask("Z" + point), "OK");  // set twice, it is there once
    EXPECT_EQ(remote.points.size(), 1u);
    EXPECT_EQ(receive(gdbPacket("c")), "+");
    EXPECT_FALSE(c.emulationStopped);
    EXPECT_EQ(runUntilStopped(), gdbPacket("S05"));
    EXPECT_EQ(c.z80.PC, 0x4009);
    EXPECT_EQ(ask("p5"), "0940");
    EXPECT_EQ(runUntilStopped(), "");  // told once
    EXPECT_EQ(ask("?"), "S05");
    EXPECT_EQ(ask("z" + point), "OK");
    EXPECT_TRUE(remote.points.empty());
    EXPECT_FALSE(c.breakpoints.armed);
  }
  // From the address c names.
  EXPECT_EQ(ask("Z0,4005,1"), "OK");
  EXPECT_EQ(receive(gdbPacket("c4002")), "+");
  EXPECT_EQ(runUntilStopped(), gdbPacket("S05"));
  EXPECT_EQ(c.z80.PC, 0x4005);
  EXPECT_EQ(c.z80.HL, 0x6000);
  EXPECT_EQ(ask("Z5,4000,1"), "E01");
  EXPECT_EQ(ask("Z0,10000,1"), "E01");
}

TEST_F(GdbRemoteTest, EveryBreakpointSlotTakenIsAnError) {
  for (int slot = 0; slot < kBreakpointSlots; ++slot) addBreakpoint(c, uint16_t(0x8000 + slot));
  EXPECT_EQ(ask("Z0,4009,1"), "E0E");
  EXPECT_TRUE(remote.points.empty());
}

TEST_F(GdbRemoteTest, StepRunsOneInstruction) {
  place(0x4000, kProgram);
  const char* const kSteps[] = {"s", "vCont;s", "vCont;s:1", "S05"};
  const uint16_t kPcs[] = {0x4002, 0x4005, 0x4006, 0x4009};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(receive(gdbPacket(kSteps[k])), "+");
    EXPECT_EQ(runUntilStopped(), gdbPacket("S05")) << kSteps[k];
    EXPECT_EQ(c.z80.PC, kPcs[k]) << kSteps[k];
  }
  EXPECT_EQ(c.ram[0x6000], 5);
  EXPECT_EQ(ask("vCont;x"), "E01");
  EXPECT_EQ(receive(gdbPacket("vCont;c")), "+");
  EXPECT_FALSE(c.emulationStopped);
}

TEST_F(GdbRemoteTest, WatchpointsStopAfterTheAccess) {
  const struct {
    const char* point;
    const char* reply;
    uint16_t pc;
  } kCases[] = {
      {"2,6000,1", "T05watch:6000;", 0x4006},
      {"3,600e,4", "T05rwatch:6010;", 0x4009},
      {"4,6010,1", "T05awatch:6010;", 0x4009},
      {"4,5fff,2", "T05awatch:6000;", 0x4006},
      {"2,6010,1", "", 0x400A},  // only read
  };
  place(0x4000, kProgram);
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.point);
    c.z80.PC = 0x4000;
    EXPECT_EQ(ask(std::string("Z") + t.point), "OK");
    EXPECT_EQ(receive(gdbPacket("c")), "+");
    const std::string stop = runUntilStopped(2);
    EXPECT_EQ(stop, *t.reply ? gdbPacket(t.reply) : "");
    if (!*t.reply) c.emulationStopped = 1;
    EXPECT_EQ(c.z80.PC, t.pc);
    EXPECT_EQ(ask(std::string("z") + t.point), "OK");
    EXPECT_EQ(c.breakpoints.memoryWatchCount, 0);
  }
  EXPECT_EQ(ask("Z2,6000,0"), "E01");
  EXPECT_EQ(ask("Z2,ffff,2"), "E01");
}

// After a watchpoint's stop, a stop of the machine's own is no watchpoint's, nor gdb's own.
TEST_F(GdbRemoteTest, EachStopReplyIsTheLastStops) {
  c.stopOnUnknownOpcodes = 1;
  place(0x4000, {0x3E, 0x05, 0x32, 0x00, 0x60, 0xED, 0xFF, 0x18, 0xFE});
  c.z80.PC = 0x4000;
  EXPECT_EQ(ask("Z2,6000,1"), "OK");
  EXPECT_EQ(receive(gdbPacket("c")), "+");
  EXPECT_EQ(runUntilStopped(2), gdbPacket("T05watch:6000;"));
  EXPECT_EQ(ask("z2,6000,1"), "OK");
  EXPECT_EQ(receive(gdbPacket("c")), "+");
  EXPECT_EQ(runUntilStopped(2), gdbPacket("S05"));
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::unknownOpcode);
  EXPECT_EQ(ask("?"), "S05");
  // Stopped by gdb, by nothing of the machine's.
  EXPECT_EQ(receive(gdbPacket("c")), "+");
  runUntilStopped(1);
  EXPECT_EQ(receive("\x03"), gdbPacket("S02"));
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::none);
}

TEST_F(GdbRemoteTest, CtrlCAndTheQuestionStopTheMachine) {
  place(0x4000, {0x18, 0xFE});
  EXPECT_EQ(receive(gdbPacket("c")), "+");
  runUntilStopped(1);
  EXPECT_FALSE(c.emulationStopped);
  EXPECT_EQ(receive("\x03"), gdbPacket("S02"));
  EXPECT_TRUE(c.emulationStopped);
  EXPECT_EQ(gdbStopCheck(remote, c), "");
  EXPECT_EQ(ask("?"), "S02");
  EXPECT_EQ(receive("\x03"), "");  // stopped already, nobody waiting: nothing to say
  c.emulationStopped = 0;
  EXPECT_EQ(ask("?"), "S02");
  EXPECT_TRUE(c.emulationStopped);
  EXPECT_EQ(receive(gdbPacket("c")), "+");
  EXPECT_EQ(ask("?"), "S05");
}

TEST_F(GdbRemoteTest, DetachAndKillLeaveTheMachineRunning) {
  for (const char* leave : {"D", "D;1", "k"}) {
    SCOPED_TRACE(leave);
    remote = GdbRemote{};
    c.emulationStopped = 1;
    EXPECT_EQ(ask("Z0,4009,1"), "OK");
    EXPECT_EQ(ask("Z2,6000,1"), "OK");
    const std::string out = receive(gdbPacket(leave) + gdbPacket("qC"));
    // Nothing after the leave is read; k is not answered.
    EXPECT_EQ(out, *leave == 'k' ? "+" : "+$OK#9a");
    EXPECT_TRUE(remote.leaving);
    EXPECT_FALSE(c.emulationStopped);
    EXPECT_TRUE(remote.points.empty());
    EXPECT_FALSE(c.breakpoints.armed);
  }
}

TEST_F(GdbRemoteTest, DetachLeavesTheDebuggersOwnBreakpoints) {
  const int own = addBreakpoint(c, 0x4005);
  EXPECT_EQ(ask("Z0,4009,1"), "OK");
  gdbDetach(remote, c);
  EXPECT_TRUE(c.breakpoints.execution[own].used);
  EXPECT_EQ(c.breakpoints.execution[own].address, 0x4005);
  int used = 0;
  for (const ExecutionBreakpoint& e : c.breakpoints.execution) used += e.used;
  EXPECT_EQ(used, 1);
}

}  // namespace
