// The GDB remote serial protocol for the machine's Z80: the packet layer ($payload#checksum,
// the + and - acknowledgements, escapes) and the commands, as functions on the text a client
// sent and the machine. No socket here: the bytes come and go through the caller.
//
// Registers, in the order of GDB's z80 target, each a 16-bit little-endian word:
// AF BC DE HL SP PC IX IY AF' BC' DE' HL' IR (I the high byte).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/cpc.h"

constexpr int kGdbRegisters = 13;
constexpr int kGdbPacketSize = 0x4000;  // the largest packet we take, as qSupported says

// A breakpoint or watchpoint the client set: its Z type (0-4), address and length, and the
// engine's slot that serves it.
struct GdbPoint {
  int type;
  uint16_t address;
  int length;
  int slot;
};

struct GdbRemote {
  std::string input;      // received bytes not yet taken as packets
  std::string lastReply;  // the last packet sent, sent again on a '-'
  bool noAck = false;     // after QStartNoAckMode
  bool waiting = false;   // after c or s: a stop reply is owed when the machine stops
  bool interrupted = false;  // the last stop was the client's Ctrl-C: it is told SIGINT
  bool leaving = false;   // after D or k: the connection is to be closed
  std::vector<GdbPoint> points;
};

uint8_t gdbChecksum(std::string_view payload);
// "$payload#cs", the payload's '#', '$', '}' and '*' escaped.
std::string gdbPacket(std::string_view payload);

// Takes the bytes a client sent: the packets (each acknowledged unless in no-ack mode, a
// malformed one with '-'), Ctrl-C (0x03), which stops the machine, and the acks. Returns
// what to send back.
std::string gdbReceive(GdbRemote& r, Cpc& c, std::string_view bytes);
// The reply to one packet's payload, unescaped: empty for a command we do not know, none for
// c, s and k, which are answered later or never.
std::optional<std::string> gdbCommand(GdbRemote& r, Cpc& c, std::string_view payload);
// The stop reply, as a packet, once the machine stopped while the client waits for it after
// c or s; else nothing.
std::string gdbStopCheck(GdbRemote& r, Cpc& c);
// The stop reply's payload for the machine as it stands: S05, S02 after Ctrl-C, or T05 with
// watch:, rwatch: or awatch: and the address for a watchpoint's hit.
std::string gdbStopReply(const GdbRemote& r, const Cpc& c);
// The client left (D, k, or its connection closed): its breakpoints and watchpoints go and
// the machine runs on.
void gdbDetach(GdbRemote& r, Cpc& c);
