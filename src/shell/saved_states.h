// The machine's states a session keeps beside the machine: the recent past that the rewind
// key plays backwards, the quick save slots' folder, and the copy that runs ahead of the
// machine to show its picture sooner.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "machine/cpc.h"
#include "shell/settings.h"

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;
struct ZstdContexts {
  void operator()(ZSTD_CCtx_s* context) const;
  void operator()(ZSTD_DCtx_s* context) const;
};

// The heap-held images of a tape as a state saw them, shared by the states in a row that saw
// the same ones, with the buffers of the machine they were copied from to tell them again.
struct TapeImages {
  std::vector<uint8_t> wav;
  std::vector<uint8_t> image;
  std::vector<long> blocks;
  std::vector<uint32_t> recorded;
  std::vector<uint8_t> runs;
  const void* liveWav = nullptr;
  const void* liveImage = nullptr;
  const void* liveBlocks = nullptr;
  const void* liveRuns = nullptr;
};

// A state's difference with the next newer one, by blocks of kRewindBlockBytes of the
// machine's own bytes: only the blocks that changed between them are kept.
constexpr size_t kRewindBlockBytes = 4096;
struct RewindState {
  std::vector<uint32_t> blocks;  // the changed blocks, in order
  std::vector<uint8_t> delta;    // compressed: their bytes XOR the next newer state's
  TapeInput tape;              // the tape's place, without its images
  std::shared_ptr<TapeImages> images;
  uint64_t frame = 0;
};

// States taken every kRewindInterval frames, each kept as its difference with the next:
// the newest is held whole, and stepping back applies the differences newest first. The
// oldest go first, past the seconds or the memory budget.
constexpr int kRewindInterval = 10;
constexpr int kFramesPerSecond = 50;
struct RewindStore {
  int seconds = 0;  // 0: no states are kept
  size_t budget = 0;
  std::deque<RewindState> older;
  std::vector<uint8_t> newest;  // empty until the first state
  TapeInput newestTape;
  std::shared_ptr<TapeImages> newestImages;
  uint64_t newestFrame = 0;
  // The model the states were taken on: a switch to another, whose ROMs and settings
  // differ, drops them.
  CpcModel model = CpcModel::cpc6128;
  uint64_t frame = 0;     // frame ends counted since the store started
  int machineMoved = 0;   // the machine ran on since the newest state
  size_t deltaBytes = 0;  // of the older states' differences and their lists of blocks
  int keyHeld = 0;        // the rewind key is down
  std::vector<uint8_t> work;     // a state's changed blocks, then their difference
  std::vector<uint8_t> packing;  // the difference compressed
  std::unique_ptr<ZSTD_CCtx_s, ZstdContexts> compressor;
  std::unique_ptr<ZSTD_DCtx_s, ZstdContexts> decompressor;
};

struct SavedStates {
  RewindStore rewind;
  char slotFolder[kTextSize] = {};  // the quick slots' files: beside the settings file
  std::unique_ptr<Cpc> ahead;       // the run-ahead copy, made at its first use
  int aheadShown = 0;               // the window shows the copy's picture
};
