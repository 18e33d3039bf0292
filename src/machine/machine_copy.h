// A machine copied into another, and a machine's state as bytes: the machine holds pointers
// into itself (its memory map into its RAM and the Multiface's, the video's line record in
// use), which the copy points at its own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/cpc.h"

// to becomes exactly from, the tape's images included; the ROM set and the function
// pointers are shared.
void copyMachine(Cpc& to, const Cpc& from);

// The bytes of a machine's state but for the tape being played (tapeInput), whose images are
// held on the heap: its place is copied as a value. The bytes name the machine they came
// from, so that they load into any machine.
constexpr size_t kMachineBytes = sizeof(uintptr_t) + sizeof(Cpc) - sizeof(TapeInput);
void saveMachineBytes(const Cpc& c, uint8_t* bytes);
// The machine's state from bytes that saveMachineBytes wrote; tapeInput is left as it is.
void loadMachineBytes(Cpc& c, const uint8_t* bytes);
