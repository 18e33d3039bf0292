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

// The bytes of a machine's state: the address it was at, then its own bytes, of which those
// of the tape being played (tapeInput, whose images are held on the heap) are never loaded
// back. The address lets them load into any machine.
constexpr size_t kMachineBytesStart = sizeof(uintptr_t);
constexpr size_t kMachineBytes = kMachineBytesStart + sizeof(Cpc);
void saveMachineBytes(const Cpc& c, uint8_t* bytes);
// The machine's state from bytes that saveMachineBytes wrote; tapeInput is left as it is.
void loadMachineBytes(Cpc& c, const uint8_t* bytes);
