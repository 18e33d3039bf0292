// The chunk "VIRE" of an exact snapshot: what a run goes on from that the SNA header cannot
// hold, so that a loaded machine runs on as the saved one would have. Its data opens with a
// 32-bit layout number (kMachineChunkLayout), then the fields in the order visitMachine gives
// them, each little-endian at its own size, and the tape's place with the deck.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/cpc.h"

inline constexpr char kMachineChunkId[] = "VIRE";
inline constexpr uint32_t kMachineChunkLayout = 1;

// The chunk, its id and length included, appended to file.
void appendMachineChunk(const Cpc& c, std::vector<uint8_t>& file);
// Why the chunk's data cannot be applied to the machine, or nullptr when it can: a length
// other than its layout's, a layout this program does not know, a field outside what the
// machine can hold, or a place that is not on the tape it names when that tape is in the deck.
const char* checkMachineChunk(const Cpc& c, const uint8_t* data, long length);
// Applies checked data on top of the header's registers. The tape's place and the deck are
// taken only when the tape in the deck is the one the snapshot was saved with.
void applyMachineChunk(Cpc& c, const uint8_t* data, long length);
