// ns per instruction of executeInstruction, on the instruction mix of the zexdoc exerciser
// (loads, ALU, shifts, block moves, calls and its CRC loop), loaded as a CP/M program.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bus/memory.h"
#include "shell/program_machine.h"
#include "z80/z80.h"

namespace {

bool loadExerciser() {
  for (int page = 0; page < 4; ++page) {
    memoryMap.readPages[page] = cpcRam + page * kBlockSize;
    memoryMap.writePages[page] = cpcRam + page * kBlockSize;
  }
  std::FILE* file = std::fopen(VIREON_SOURCE_DIR "/../shared/testdata/z80/zexdoc.com", "rb");
  if (!file) return false;
  std::fread(cpcRam + 0x100, 1, 0xE000, file);
  std::fclose(file);
  cpcRam[5] = 0xC9;  // BDOS: return at once
  cpcRam[6] = 0x00;
  cpcRam[7] = 0xF0;
  resetProcessor(cpc);
  z80.PC = 0x100;
  z80.SP = 0xF000;
  return true;
}

void BM_ExecuteInstruction(benchmark::State& state) {
  if (!loadExerciser()) {
    state.SkipWithError("zexdoc.com not found in ../shared/testdata/z80");
    return;
  }
  int64_t cycles = 0;
  for (auto _ : state) {
    cycles += executeInstruction(cpc);
    if (z80.PC == 0) z80.PC = 0x100;
  }
  state.counters["nop_cycles_per_instr"] =
      benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ExecuteInstruction);

}  // namespace
