/*
 * Answers a GDB client from the bytes it sent and drives the machine to suit. gdbReceive collects
 * bytes in the remote's input and peels off packets; takePacket checks and unescapes one,
 * gdbCommand carries it out, and the reply is framed and kept for resending. Continue and step
 * give no reply at once: they set waiting, and gdbStopCheck, called repeatedly, sends the stop
 * reply once the machine has halted. Points the client sets are kept with the engine's slots so
 * that a removal or gdbDetach can release them. Register and memory writes check their whole
 * argument before they change anything.
 */
#include "host/gdb_remote.h"

#include <algorithm>
#include <cstdio>

#include "machine/breakpoints.h"
#include "z80/z80.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kInterrupt = 0x03;
// What a reply to m may hold: the packet's frame and checksum take four bytes.
constexpr int kMostBytesRead = (kGdbPacketSize - 4) / 2;

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// The whole of text as a hexadecimal number below limit.
bool parseHex(std::string_view text, uint32_t limit, uint32_t& value) {
  // Eight digits are 32 bits, so the shift below loses nothing. value may be overwritten even when
  // the result is false.
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (const char digit : text) {
    const int nibble = hexValue(digit);
    if (nibble < 0) return false;
    value = value << 4 | uint32_t(nibble);
  }
  return value < limit;
}

void appendByte(std::string& text, uint8_t byte) {
  text += kHexDigits[byte >> 4];
  text += kHexDigits[byte & 15];
}

void appendWord(std::string& text, uint16_t word) {
  appendByte(text, uint8_t(word));
  appendByte(text, uint8_t(word >> 8));
}

// Two hex digits at text[at]; -1 when they are not.
int byteAt(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return -1;
  const int high = hexValue(text[at]);
  const int low = hexValue(text[at + 1]);
  return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// A little-endian word of four hex digits at text[at]; -1 when it is not.
int wordAt(std::string_view text, size_t at) {
  // "3412" gives low 0x34 and high 0x12, so 0x1234.
  const int low = byteAt(text, at);
  const int high = byteAt(text, at + 2);
  return low < 0 || high < 0 ? -1 : high << 8 | low;
}

// The text before the first of separator and the rest after it; false without it.
bool split(std::string_view text, char separator, std::string_view& before,
           std::string_view& after) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  before = text.substr(0, at);
  after = text.substr(at + 1);
  return true;
}

uint16_t registerValue(Cpc& c, int number) {
  const Z80State& z = c.z80;
  switch (number) {
    case 0: return z.AF;
    case 1: return z.BC;
    case 2: return z.DE;
    case 3: return z.HL;
    case 4: return z.SP;
    case 5: return z.PC;
    case 6: return z.IX;
    case 7: return z.IY;
    case 8: return z.AF2;
    case 9: return z.BC2;
    case 10: return z.DE2;
    case 11: return z.HL2;
    // Number 12, IR: callers keep number below kGdbRegisters, so nothing else lands here. z is a
    // reference, so R is read after settleR has run.
    default: settleR(c); return uint16_t(z.I << 8 | z.R);
  }
}

void setRegister(Cpc& c, int number, uint16_t value) {
  Z80State& z = c.z80;
  switch (number) {
    case 0: z.AF = value; break;
    case 1: z.BC = value; break;
    case 2: z.DE = value; break;
    case 3: z.HL = value; break;
    case 4: z.SP = value; break;
    case 5: z.PC = value; break;
    case 6: z.IX = value; break;
    case 7: z.IY = value; break;
    case 8: z.AF2 = value; break;
    case 9: z.BC2 = value; break;
    case 10: z.DE2 = value; break;
    case 11: z.HL2 = value; break;
    default:
      settleR(c);
      z.I = uint8_t(value >> 8);
      z.R = uint8_t(value);
      break;
  }
}

std::string readRegisters(Cpc& c) {
  std::string text;
  for (int number = 0; number < kGdbRegisters; ++number) appendWord(text, registerValue(c, number));
  return text;
}

std::string writeRegisters(Cpc& c, std::string_view values) {
  if (values.size() != kGdbRegisters * 4) return "E01";
  // Nothing is set until all 52 digits have proved good, so a bad packet leaves the registers as
  // they were.
  uint16_t words[kGdbRegisters];
  for (int number = 0; number < kGdbRegisters; ++number) {
    const int word = wordAt(values, size_t(number) * 4);
    if (word < 0) return "E01";
    words[number] = uint16_t(word);
  }
  for (int number = 0; number < kGdbRegisters; ++number) setRegister(c, number, words[number]);
  return "OK";
}

std::string readOneRegister(Cpc& c, std::string_view number) {
  uint32_t n;
  if (!parseHex(number, kGdbRegisters, n)) return "E01";
  std::string text;
  appendWord(text, registerValue(c, int(n)));
  return text;
}

std::string writeOneRegister(Cpc& c, std::string_view assignment) {
  std::string_view number, value;
  uint32_t n;
  if (!split(assignment, '=', number, value) || !parseHex(number, kGdbRegisters, n) ||
      value.size() != 4 || wordAt(value, 0) < 0) {
    return "E01";
  }
  setRegister(c, int(n), uint16_t(wordAt(value, 0)));
  return "OK";
}

// "ADDR,LENGTH" of m, M and X, the range within the 64 KiB the processor sees.
bool parseRange(std::string_view text, uint32_t& address, uint32_t& length) {
  std::string_view first, count;
  // A length of 0x10000 is allowed, for the whole memory. "ff00,100" ends exactly at 0x10000 and
  // passes, "ff00,101" does not. The sum is at most 0x1FFFF, so it cannot overflow.
  return split(text, ',', first, count) && parseHex(first, 0x10000, address) &&
         parseHex(count, 0x10001, length) && address + length <= 0x10000;
}

std::string readMemory(Cpc& c, std::string_view range) {
  uint32_t address, length;
  if (!parseRange(range, address, length)) return "E01";
  std::string text;
  // A longer request gets a short reply, which the protocol allows: 8190 bytes make 16380 digits,
  // and the four bytes of the frame fill up the 16384 of kGdbPacketSize.
  const uint32_t count = std::min<uint32_t>(length, kMostBytesRead);
  for (uint32_t k = 0; k < count; ++k) appendByte(text, readMemoryByte(c, uint16_t(address + k)));
  return text;
}

// M's hex digits or X's bytes, each stored as the processor stores one.
std::string writeMemory(Cpc& c, std::string_view command, bool binary) {
  std::string_view range, data;
  uint32_t address, length;
  // The split is at the first ':', so X's data may hold more of them. Its escapes are already
  // undone by takePacket, so its size counts real bytes.
  if (!split(command, ':', range, data) || !parseRange(range, address, length) ||
      data.size() != (binary ? length : 2 * length)) {
    return "E01";
  }
  for (uint32_t k = 0; !binary && k < length; ++k) {
    if (byteAt(data, 2 * k) < 0) return "E01";
  }
  for (uint32_t k = 0; k < length; ++k) {
    const int byte = binary ? uint8_t(data[k]) : byteAt(data, 2 * k);
    writeMemoryByte(c, uint16_t(address + k), uint8_t(byte));
  }
  return "OK";
}

// Indexed by point type: 2 watches writes, 3 reads, 4 both; 0 and 1 are breakpoints and do not use
// it.
constexpr int kWatchAccesses[] = {0, 0, kWatchWrite, kWatchRead, kWatchRead | kWatchWrite};

// "TYPE,ADDR,KIND" of Z and z; KIND is a watchpoint's length.
bool parsePoint(std::string_view text, GdbPoint& point) {
  std::string_view type, rest, address, kind;
  uint32_t t, a, k;
  if (!split(text, ',', type, rest) || !split(rest, ',', address, kind)) return false;
  const size_t condition = kind.find(';');  // conditions evaluated here are not offered
  if (condition != std::string_view::npos) kind = kind.substr(0, condition);
  if (!parseHex(type, 5, t) || !parseHex(address, 0x10000, a) || !parseHex(kind, 0x10001, k)) {
    return false;
  }
  // A watch needs at least one byte and must end by 0xFFFF, or the last address worked out in
  // insertPoint would be wrong.
  if (t >= 2 && (k == 0 || a + k > 0x10000)) return false;
  point = {int(t), uint16_t(a), int(k), -1};
  return true;
}

// Slots are left out because a point fresh from parsePoint has slot -1.
bool samePoint(const GdbPoint& a, const GdbPoint& b) {
  return a.type == b.type && a.address == b.address && a.length == b.length;
}

void removeFromEngine(Cpc& c, const GdbPoint& point) {
  if (point.type < 2) {
    removeBreakpoint(c, point.slot);
  } else {
    removeMemoryWatch(c, point.slot);
  }
}

// Setting one twice is as setting it once, as the protocol asks.
std::string insertPoint(GdbRemote& r, Cpc& c, std::string_view text) {
  GdbPoint point;
  if (!parsePoint(text, point)) return "E01";
  for (const GdbPoint& known : r.points) {
    if (samePoint(known, point)) return "OK";
  }
  // The engine takes the last address, not the length: "2,4000,2" watches writes to 0x4000 and
  // 0x4001. A negative slot is a refusal, and the point is not remembered.
  point.slot = point.type < 2 ? addBreakpoint(c, point.address)
                              : addMemoryWatch(c, point.address,
                                               uint16_t(point.address + point.length - 1),
                                               kWatchAccesses[point.type]);
  if (point.slot < 0) return "E0E";
  r.points.push_back(point);
  return "OK";
}

std::string removePoint(GdbRemote& r, Cpc& c, std::string_view text) {
  GdbPoint point;
  if (!parsePoint(text, point)) return "E01";
  const auto known = std::find_if(r.points.begin(), r.points.end(),
                                  [&](const GdbPoint& p) { return samePoint(p, point); });
  if (known != r.points.end()) {
    removeFromEngine(c, *known);
    r.points.erase(known);
  }
  return "OK";
}

void stopMachine(Cpc& c) {
  // gdbStopReply reads hit, so the hit of an earlier stop must not stay here.
  c.breakpoints.hit = BreakHit{};
  c.emulationStopped = 1;
  c.singleStepRequest = 0;
}

// c, s and their forms with a signal (C, S, vCont's), which the machine has none of:
// from ADDR when one is given, else from where it stands.
std::optional<std::string> resume(GdbRemote& r, Cpc& c, bool step, std::string_view address) {
  if (!address.empty()) {
    uint32_t pc;
    if (!parseHex(address, 0x10000, pc)) return "E01";
    c.z80.PC = uint16_t(pc);
  }
  // An old Ctrl-C must be forgotten, or gdbStopReply would answer S02 for the next breakpoint too.
  r.interrupted = false;
  r.waiting = true;
  if (step) {
    stepInto(c);
  } else {
    c.emulationStopped = 0;
  }
  return std::nullopt;
}

// The address after the signal of C and S: "SIG;ADDR" or "SIG".
std::string_view afterSignal(std::string_view text) {
  const size_t at = text.find(';');
  return at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
}

// The first action of vCont (one thread: the others name the same one); its thread is left.
std::optional<std::string> continueAction(GdbRemote& r, Cpc& c, std::string_view actions) {
  // "s:1;c" is cut to "s:1", then to "s". Without a separator substr gets npos and keeps the
  // whole, so a lone "c" passes unchanged.
  std::string_view action = actions.substr(0, actions.find(';'));
  action = action.substr(0, action.find(':'));
  if (action == "c" || (action.size() == 3 && action[0] == 'C')) return resume(r, c, false, {});
  if (action == "s" || (action.size() == 3 && action[0] == 'S')) return resume(r, c, true, {});
  return "E01";
}

std::string escaped(std::string_view payload) {
  std::string text;
  for (const char ch : payload) {
    // '#' and '$' frame packets, '}' is the escape itself and '*' marks run-length encoding in
    // replies. A '}' goes out as "}]", since 0x7D ^ 0x20 is 0x5D.
    if (ch == '#' || ch == '$' || ch == '}' || ch == '*') {
      text += '}';
      text += char(ch ^ 0x20);
    } else {
      text += ch;
    }
  }
  return text;
}

// The payload with its escapes undone; false when it ends inside one.
bool unescape(std::string_view raw, std::string& payload) {
  payload.clear();
  for (size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] != '}') {
      payload += raw[k];
      continue;
    }
    if (++k == raw.size()) return false;
    payload += char(raw[k] ^ 0x20);
  }
  return true;
}

void send(GdbRemote& r, std::string& out, std::string_view payload) {
  r.lastReply = gdbPacket(payload);
  out += r.lastReply;
}

void interrupt(GdbRemote& r, Cpc& c, std::string& out) {
  // Read before stopMachine changes it. A machine already stopped with no reply owed gets no
  // answer; otherwise the answer goes out here and waiting is cleared, or gdbStopCheck would send
  // a second.
  const bool running = !c.emulationStopped;
  stopMachine(c);
  if (!running && !r.waiting) return;
  r.waiting = false;
  r.interrupted = true;
  send(r, out, gdbStopReply(r, c));
}

// One packet from after '$' to its checksum, or false while it has not all come.
bool takePacket(GdbRemote& r, Cpc& c, std::string& out) {
  const size_t hash = r.input.find('#');
  // Two checksum digits must follow the '#'. An escaped payload holds no bare '#', so the first
  // one ends the packet.
  if (hash == std::string::npos || hash + 3 > r.input.size()) {
    // Input beyond the largest packet and its frame is thrown away, so a packet that never ends
    // cannot grow it without bound.
    if (r.input.size() > size_t(kGdbPacketSize) + 4) {
      r.input.clear();
      if (!r.noAck) out += '-';
    }
    return false;
  }
  const std::string raw = r.input.substr(1, hash - 1);
  const int checksum = byteAt(r.input, hash + 1);
  r.input.erase(0, hash + 3);
  std::string payload;
  // The checksum covers the text as sent, escapes included, so raw is summed and not payload. Bad
  // digits give -1, which no checksum equals. The result is still true, so that gdbReceive goes on
  // to the next packet.
  if (checksum != gdbChecksum(raw) || !unescape(raw, payload)) {
    if (!r.noAck) out += '-';
    return true;
  }
  // Decided before the command runs, so QStartNoAckMode itself is still acknowledged.
  if (!r.noAck) out += '+';
  const std::optional<std::string> reply = gdbCommand(r, c, payload);
  if (reply) send(r, out, *reply);
  return true;
}

}  // namespace

// "OK" sums to 0x4F + 0x4B = 0x9A and is sent as "$OK#9a"; larger sums keep their low eight bits.
uint8_t gdbChecksum(std::string_view payload) {
  unsigned sum = 0;
  for (const char ch : payload) sum += uint8_t(ch);
  return uint8_t(sum);
}

std::string gdbPacket(std::string_view payload) {
  const std::string body = escaped(payload);
  std::string packet = "$" + body + "#";
  appendByte(packet, gdbChecksum(body));
  return packet;
}

std::string gdbStopReply(const GdbRemote& r, const Cpc& c) {
  if (r.interrupted) return "S02";
  const BreakHit& hit = c.breakpoints.hit;
  if (hit.kind != BreakKind::memoryRead && hit.kind != BreakKind::memoryWrite) return "S05";
  const char* name = hit.kind == BreakKind::memoryRead ? "rwatch" : "watch";
  for (const GdbPoint& point : r.points) {
    // The hit tells only read from write, so a type 4 point is known by its slot: a write to one
    // at 0x4000 gives "T05awatch:4000;".
    if (point.type == 4 && point.slot == hit.slot) name = "awatch";
  }
  char reply[32];
  std::snprintf(reply, sizeof reply, "T05%s:%04x;", name, hit.address);
  return reply;
}

std::optional<std::string> gdbCommand(GdbRemote& r, Cpc& c, std::string_view payload) {
  if (payload.empty()) return "";
  const std::string_view rest = payload.substr(1);
  switch (payload[0]) {
    case '?':
      stopMachine(c);
      // The answer below settles any stop reply owed, so gdbStopCheck must not add another.
      r.waiting = false;
      return gdbStopReply(r, c);
    case 'g': return readRegisters(c);
    case 'G': return writeRegisters(c, rest);
    case 'p': return readOneRegister(c, rest);
    case 'P': return writeOneRegister(c, rest);
    case 'm': return readMemory(c, rest);
    case 'M': return writeMemory(c, rest, false);
    case 'X': return writeMemory(c, rest, true);
    case 'Z': return insertPoint(r, c, rest);
    case 'z': return removePoint(r, c, rest);
    case 'c': return resume(r, c, false, rest);
    case 's': return resume(r, c, true, rest);
    case 'C': return resume(r, c, false, afterSignal(rest));
    case 'S': return resume(r, c, true, afterSignal(rest));
    case 'H':
    case 'T': return "OK";
    case 'D':
      gdbDetach(r, c);
      r.leaving = true;
      return "OK";
    case 'k':
      gdbDetach(r, c);
      r.leaving = true;
      return std::nullopt;
    default: break;
  }
  // Longer names begin with letters the switch leaves alone. PacketSize is hexadecimal and must
  // agree with kGdbPacketSize.
  if (payload.starts_with("qSupported")) return "PacketSize=4000;QStartNoAckMode+";
  if (payload == "QStartNoAckMode") {
    r.noAck = true;
    return "OK";
  }
  if (payload == "qAttached" || payload.starts_with("qAttached:")) return "1";
  if (payload == "qC") return "QC1";
  // The machine shows as a single thread: m1 lists it and l ends the list.
  if (payload == "qfThreadInfo") return "m1";
  if (payload == "qsThreadInfo") return "l";
  if (payload == "vCont?") return "vCont;c;C;s;S";
  if (payload.starts_with("vCont;")) return continueAction(r, c, payload.substr(6));
  return "";
}

std::string gdbReceive(GdbRemote& r, Cpc& c, std::string_view bytes) {
  r.input.append(bytes);
  std::string out;
  // Bytes after a D or k are not looked at. A packet still incomplete ends the loop until more
  // bytes come.
  while (!r.input.empty() && !r.leaving) {
    const char first = r.input[0];
    if (first == '$') {
      if (!takePacket(r, c, out)) break;
      continue;
    }
    r.input.erase(0, 1);
    // Tested between packets only, so a 0x03 within X's data is left alone.
    if (first == kInterrupt) {
      interrupt(r, c, out);
    } else if (first == '-' && !r.noAck) {
      out += r.lastReply;
    }
  }
  return out;
}

std::string gdbStopCheck(GdbRemote& r, Cpc& c) {
  if (!r.waiting || !c.emulationStopped) return "";
  // One reply for each resume; keeping it in lastReply lets a '-' fetch it again.
  r.waiting = false;
  r.lastReply = gdbPacket(gdbStopReply(r, c));
  return r.lastReply;
}

void gdbDetach(GdbRemote& r, Cpc& c) {
  // The engine's entries go first, while points still holds their slots. After a D, dropClient
  // calls this again with the list already empty.
  for (const GdbPoint& point : r.points) removeFromEngine(c, point);
  r.points.clear();
  r.waiting = false;
  r.interrupted = false;
  c.emulationStopped = 0;
}
