// vireon-cpm: runs a CP/M .COM program on the Z80 core with a flat 64 KiB RAM.
// BDOS functions 2 (print E) and 9 (print the $-terminated string at DE) go to stdout;
// a jump to 0x0000 ends the run. Nothing here raises an interrupt, so a HALT would wait for
// ever: it ends the run as a failure.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bus/memory.h"
#include "hostio/user_file.h"
#include "shell/session.h"
#include "z80/z80.h"

namespace {

constexpr uint16_t kBdosEntry = 0x0005;
constexpr uint16_t kBdosTop = 0xF000;  // what programs read at 0x0006 as the top of the TPA
constexpr uint16_t kLoadAddress = 0x0100;
constexpr uint8_t kHalt = 0x76;

void mapFlatRam(Cpc& c) {
  for (int page = 0; page < 4; ++page) {
    c.memoryMap.readPages[page] = c.ram + page * kBlockSize;
    c.memoryMap.writePages[page] = c.ram + page * kBlockSize;
  }
}

bool loadProgram(Cpc& c, const char* path, const char** reason) {
  std::FILE* file = openRegularFile(path, reason);
  if (!file) return false;
  const size_t room = kBdosTop - kLoadAddress;
  std::fread(c.ram + kLoadAddress, 1, room, file);
  const bool read = !std::ferror(file);
  if (!read) *reason = failedReason(EIO);
  std::fclose(file);
  return read;
}

void serveBdos(Cpc& c) {
  Z80State& z80 = c.z80;
  if (z80.C == 2) {
    std::putchar(z80.E);
  } else if (z80.C == 9) {
    for (uint16_t a = z80.DE; readMemoryByte(c, a) != '$'; ++a) std::putchar(readMemoryByte(c, a));
  }
  // Return to the caller as the RET at the BDOS entry would.
  z80.PC = static_cast<uint16_t>(readMemoryByte(c, z80.SP) | readMemoryByte(c, z80.SP + 1) << 8);
  z80.SP += 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: vireon-cpm FILE.COM\n");
    return argc == 2 ? 0 : 2;
  }
  const auto session = std::make_unique<Session>();
  Cpc& c = session->machine;
  Z80State& z80 = c.z80;
  mapFlatRam(c);
  resetProcessor(c);
  const char* reason = "";
  if (!loadProgram(c, argv[1], &reason)) {
    std::fprintf(stderr, "vireon-cpm: cannot read %s: %s\n", argv[1], reason);
    return 1;
  }
  c.ram[0x0000] = 0x76;  // HALT: never executed, a jump here ends the run
  c.ram[kBdosEntry] = 0xC9;
  c.ram[kBdosEntry + 1] = kBdosTop & 0xFF;
  c.ram[kBdosEntry + 2] = kBdosTop >> 8;
  z80.PC = kLoadAddress;
  z80.SP = kBdosTop;
  for (;;) {
    if (z80.PC == 0x0000) break;
    if (z80.PC == kBdosEntry) {
      serveBdos(c);
      continue;
    }
    const uint16_t at = z80.PC;
    // Counted as the machine counts them: SCF and CCF tell from the count what ran before.
    c.processorCycles += static_cast<uint32_t>(executeInstruction(c));
    // A halted processor stays on its HALT.
    if (z80.PC == at && readMemoryByte(c, at) == kHalt) {
      std::fflush(stdout);
      std::fprintf(stderr, "vireon-cpm: the program halted at %04X (interrupts %s): no interrupt "
                   "comes here to wake it\n", at, z80.IFF1 ? "on" : "off");
      return 1;
    }
  }
  std::fflush(stdout);
  return 0;
}
