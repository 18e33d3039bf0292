// ns per instruction of executeInstruction, on the instruction mix of the zexdoc exerciser
// (loads, ALU, shifts, block moves, calls and its CRC loop), loaded as a CP/M program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bus/memory.h"
#include "machine/cpc.h"
#include "z80/z80.h"

namespace {

bool loadExerciser(Cpc& c) {
  for (int page = 0; page < 4; ++page) {
    c.memoryMap.readPages[page] = c.ram + page * kBlockSize;
    c.memoryMap.writePages[page] = c.ram + page * kBlockSize;
  }
  std::FILE* file = std::fopen(VIREON_SOURCE_DIR "/../shared/testdata/z80/zexdoc.com", "rb");
  if (!file) return false;
  std::fread(c.ram + 0x100, 1, 0xE000, file);
  std::fclose(file);
  c.ram[5] = 0xC9;  // BDOS: return at once
  c.ram[6] = 0x00;
  c.ram[7] = 0xF0;
  resetProcessor(c);
  c.z80.PC = 0x100;
  c.z80.SP = 0xF000;
  return true;
}

void BM_ExecuteInstruction(benchmark::State& state) {
  const auto machine = std::make_unique<Cpc>();
  Cpc& c = *machine;
  if (!loadExerciser(c)) {
    state.SkipWithError("zexdoc.com not found in ../shared/testdata/z80");
    return;
  }
  int64_t cycles = 0;
  for (auto _ : state) {
    cycles += executeInstruction(c);
    if (c.z80.PC == 0) c.z80.PC = 0x100;
  }
  state.counters["nop_cycles_per_instr"] =
      benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ExecuteInstruction);

}  // namespace
