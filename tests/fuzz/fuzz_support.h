// What the regression fuzzers share. Each X_fuzz.cpp in this folder is one libFuzzer program,
// fuzz_X, that defines LLVMFuzzerTestOneInput and fuzzSeeds; the seeds are written into an
// empty corpus folder named on the command line before the run, so no sample file is stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/cpc.h"
#include "machine/cpc_config.h"

using FuzzInput = std::vector<uint8_t>;

// Small valid inputs that the fuzzer mutates from; made by the fuzzer itself.
std::vector<FuzzInput> fuzzSeeds();

// Messages and questions go nowhere: a bad input is expected to be reported, not to crash.
void quietHost();

// The fuzzer's one machine, switched on again from config (with the ROM set, which no file
// filled) for each input: every chip and drive starts from its power-on state, only the cycle
// count runs on. A new machine for each input would make the runs ten times slower.
Cpc& switchedOnMachine(CpcConfig config = {});

// The input as a file of that name in a folder of the process's own (loaders take paths).
const char* inputFile(const uint8_t* data, size_t size, const char* name);

// The input played as a tape file of that name, with the motor on: opened, read for a while,
// wound and read again, closed. A file the deck refuses ends it at once.
void playTapeFile(const uint8_t* data, size_t size, const char* name);

// DSK images for the disc fuzzers: DATA-format discs of both variants, whole and cut to a
// few tracks, holding a file.
std::vector<FuzzInput> dskImageSeeds();

// Helpers for building seeds.
void appendBytes(FuzzInput& to, const void* data, size_t size);
void appendLittleEndian(FuzzInput& to, uint32_t value, int bytes);
