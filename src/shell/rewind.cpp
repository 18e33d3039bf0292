/*
 * Holds the newest state as a full copy of the machine's bytes and each older one as a compressed
 * XOR difference from the state after it. keepRewindStates runs at each frame end and either adds
 * a state or, while the key is held, walks back through them. Stepping back applies the last
 * difference to the newest copy, drops it, and loads the result into the machine. Tape buffers lie
 * outside those bytes, so states share reference-counted copies of them. startRewind comes first:
 * it sets the limits and creates the compression contexts.
 */
#include "shell/rewind.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "hostio/platform.h"
#include "machine/machine_copy.h"
#include "shell/machine.h"
#include "shell/session.h"

void ZstdContexts::operator()(ZSTD_CCtx_s* context) const { ZSTD_freeCCtx(context); }
void ZstdContexts::operator()(ZSTD_DCtx_s* context) const { ZSTD_freeDCtx(context); }

namespace {

// The fastest level: the differences are mostly zeros, which any level packs tight.
constexpr int kCompressionLevel = 1;
// Five times the CPC's own pace backwards.
constexpr int kRewindStepMilliseconds = 4 * kRewindInterval;

// The tape's images change places with a holder's, so that the rest of TapeInput copies
// as a value.
void swapImages(TapeInput& tape, TapeImages& images) {
  std::swap(tape.wav, images.wav);
  std::swap(tape.cdt.image, images.image);
  std::swap(tape.cdt.blocks, images.blocks);
  std::swap(tape.cdt.recorded, images.recorded);
  std::swap(tape.csw.runs, images.runs);
}

// With the buffers swapped out, the copy takes the tape's position and flags but no image data;
// the second swap gives the live tape its own buffers back.
TapeInput tapePlace(TapeInput& tape) {
  TapeImages held;
  swapImages(tape, held);
  TapeInput place = tape;
  swapImages(tape, held);
  return place;
}

// The tape is loaded whole into new buffers, so the same buffers hold the same images;
// only the recording of the block being played is decoded again into its buffer.
bool sameImages(const TapeInput& tape, const TapeImages& images) {
  // Addresses and sizes stand in for comparing whole images; the recorded buffer is refilled in
  // place, so its contents are compared.
  return tape.wav.data() == images.liveWav && tape.wav.size() == images.wav.size() &&
         tape.cdt.image.data() == images.liveImage &&
         tape.cdt.image.size() == images.image.size() &&
         tape.cdt.blocks.data() == images.liveBlocks &&
         tape.cdt.blocks.size() == images.blocks.size() &&
         tape.csw.runs.data() == images.liveRuns && tape.csw.runs.size() == images.runs.size() &&
         tape.cdt.recorded == images.recorded;
}

void noteLiveBuffers(const TapeInput& tape, TapeImages& images) {
  images.liveWav = tape.wav.data();
  images.liveImage = tape.cdt.image.data();
  images.liveBlocks = tape.cdt.blocks.data();
  images.liveRuns = tape.csw.runs.data();
}

// Reuses the last state's copy while the tape is unchanged, so a long tape is stored once for a
// run of states. The live addresses are noted after copying, because the copies have addresses of
// their own.
std::shared_ptr<TapeImages> imagesOf(const TapeInput& tape, const std::shared_ptr<TapeImages>& last) {
  if (last && sameImages(tape, *last)) return last;
  auto images = std::make_shared<TapeImages>();
  images->wav = tape.wav;
  images->image = tape.cdt.image;
  images->blocks = tape.cdt.blocks;
  images->recorded = tape.cdt.recorded;
  images->runs = tape.csw.runs;
  noteLiveBuffers(tape, *images);
  return images;
}

size_t imageBytes(const TapeImages& images) {
  return images.wav.size() + images.image.size() + images.blocks.size() * sizeof(long) +
         images.recorded.size() * sizeof(uint32_t) + images.runs.size() + sizeof images;
}

// a ^= b over bytes, a word at a time.
void xorInto(uint8_t* a, const uint8_t* b, size_t bytes) {
  // memcpy allows unaligned addresses; the byte loop finishes the last 0 to 7 bytes.
  size_t k = 0;
  for (; k + 8 <= bytes; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    x ^= y;
    std::memcpy(a + k, &x, 8);
  }
  for (; k < bytes; ++k) a[k] ^= b[k];
}

size_t blockBytes(uint32_t block) {
  const size_t at = block * kRewindBlockBytes;
  // The last block is cut at the machine's end: 10 bytes past a block boundary make a block of 10.
  return sizeof(Cpc) - at < kRewindBlockBytes ? sizeof(Cpc) - at : kRewindBlockBytes;
}

// The blocks, first to last but one, that lie wholly in a drive's bytes past both the
// machine's image and the newest state's: no part of either, they stay zero (putDiscImage)
// and are not compared.
struct UnusedBlocks {
  uint32_t first;
  uint32_t end;
};

UnusedBlocks unusedDiscBlocks(const Cpc& c, const uint8_t* kept, int drive) {
  const auto* machine = reinterpret_cast<const uint8_t*>(&c);
  const DiscImage& image = c.discDrives[drive];
  const size_t data = static_cast<size_t>(image.data - machine);
  const size_t length = static_cast<size_t>(reinterpret_cast<const uint8_t*>(&image.dataLength) - machine);
  int keptLength;
  std::memcpy(&keptLength, kept + length, sizeof keptLength);
  // The longer of both lengths counts, so bytes of a disc that was since removed or shortened
  // still enter the difference.
  const size_t used = static_cast<size_t>(std::max(image.dataLength, keptLength));
  // The start rounds up and the end down, so blocks shared with neighbouring data are still
  // compared. With blocks of 100 bytes, data at 250, 120 bytes used and room for 730, the range is
  // 4 to 9, end excluded. A start at or past the end skips nothing.
  return {static_cast<uint32_t>((data + used + kRewindBlockBytes - 1) / kRewindBlockBytes),
          static_cast<uint32_t>((data + kDiscDataSize) / kRewindBlockBytes)};
}

size_t stateBytes(const RewindState& state) {
  return state.delta.size() + state.blocks.size() * sizeof(uint32_t);
}

void dropOldest(RewindStore& store) {
  store.deltaBytes -= stateBytes(store.older.front());
  store.older.pop_front();
}

// Age is applied first, then the budget. The newest state is not dropped here, even if it alone
// exceeds the budget.
void keepWithinLimits(RewindStore& store) {
  const uint64_t kept = static_cast<uint64_t>(store.seconds) * kFramesPerSecond;
  while (!store.older.empty() && store.frame - store.older.front().frame > kept) {
    dropOldest(store);
  }
  while (!store.older.empty() && rewindStoreBytes(store) > store.budget) dropOldest(store);
}

// The machine at the newest state; the host's keys stay as they are held now.
void restoreNewest(Session& s) {
  RewindStore& store = s.states.rewind;
  Cpc& c = s.machine;
  uint32_t keys[16];
  std::memcpy(keys, c.keyboardMatrix, sizeof keys);
  loadMachineBytes(c, store.newest.data());
  std::memcpy(c.keyboardMatrix, keys, sizeof keys);
  // newestTape carries no images, so assigning it directly would empty the live buffers; they wait
  // in held meanwhile.
  TapeImages held;
  swapImages(c.tapeInput, held);
  c.tapeInput = store.newestTape;
  swapImages(c.tapeInput, held);
  TapeImages& images = *store.newestImages;
  if (!sameImages(c.tapeInput, images)) {
    c.tapeInput.wav = images.wav;
    c.tapeInput.cdt.image = images.image;
    c.tapeInput.cdt.blocks = images.blocks;
    c.tapeInput.cdt.recorded = images.recorded;
    c.tapeInput.csw.runs = images.runs;
    // The assignments may have moved the live buffers; without the new addresses the next
    // comparison would fail and copy the images again.
    noteLiveBuffers(c.tapeInput, images);
  }
  // The frame count goes back with the machine, so the ages of the older states stay right.
  store.frame = store.newestFrame;
  store.machineMoved = 0;
}

void rewindWhileHeld(Session& s) {
  stopAudio();
  // The key's release has to arrive through dispatchMessage. Once no older state is left, stepBack
  // returns 0 and the oldest picture stays up until then.
  while (s.states.rewind.keyHeld && !s.machine.events.quitRequested) {
    stepBack(s);
    if (platform.presentFrame) platform.presentFrame();
    if (platform.dispatchMessage) platform.dispatchMessage();
    if (platform.sleepMilliseconds) platform.sleepMilliseconds(kRewindStepMilliseconds);
  }
  startAudio(s.machine);
  // Otherwise the next paceWithTimer would count the whole rewind as elapsed time and not wait.
  if (platform.milliseconds) s.loop.lastFrameTime = platform.milliseconds() * 1000u;
}

// An empty newest buffer is the mark that no state exists, which makes the next takeRewindState
// start with a full copy. The work buffers and contexts are kept for reuse.
void dropStates(RewindStore& store) {
  store.older.clear();
  store.newest.clear();
  store.newest.shrink_to_fit();
  store.newestImages.reset();
  store.deltaBytes = 0;
}

}  // namespace

void startRewind(Session& s, int seconds, int megabytes) {
  RewindStore& store = s.states.rewind;
  dropStates(store);
  store.frame = 0;
  store.seconds = seconds > 0 ? seconds : 0;
  // MiB to bytes: 64 becomes 67108864. Negative values count as 0.
  store.budget = static_cast<size_t>(megabytes > 0 ? megabytes : 0) << 20;
  if (!store.seconds) return;
  if (!store.compressor) store.compressor.reset(ZSTD_createCCtx());
  if (!store.decompressor) store.decompressor.reset(ZSTD_createDCtx());
}

void takeRewindState(Session& s) {
  RewindStore& store = s.states.rewind;
  Cpc& c = s.machine;
  // The first state has nothing to differ from, so it is stored whole and adds no older entry.
  if (store.newest.empty()) {
    store.newest.resize(kMachineBytes);
    saveMachineBytes(c, store.newest.data());
    store.model = c.model;
  } else {
    // The newest state's changed blocks take the machine's bytes, their older bytes going
    // into work as the difference.
    const auto* live = reinterpret_cast<const uint8_t*>(&c);
    // From here on, kept and live use the same offsets into Cpc.
    uint8_t* kept = store.newest.data() + kMachineBytesStart;
    std::vector<uint32_t> blocks;
    size_t changed = 0;
    UnusedBlocks unused[kDriveCount];
    for (int drive = 0; drive < kDriveCount; ++drive) unused[drive] = unusedDiscBlocks(c, kept, drive);
    for (uint32_t block = 0; block * kRewindBlockBytes < sizeof(Cpc); ++block) {
      for (const UnusedBlocks& skipped : unused) {
        // The jump lands on the first block after the range, which this same pass goes on to
        // check.
        if (block >= skipped.first && block < skipped.end) block = skipped.end;
      }
      const size_t at = block * kRewindBlockBytes;
      const size_t bytes = blockBytes(block);
      if (std::memcmp(live + at, kept + at, bytes) == 0) continue;
      // Grows straight to the machine's size, which the changed blocks together cannot exceed.
      if (store.work.size() < changed + bytes) store.work.resize(sizeof(Cpc));
      // The older bytes must be saved before kept is overwritten. A byte going from 0x12 to 0x1F
      // leaves 0x0D, and stepBack gets 0x12 again from 0x1F ^ 0x0D.
      std::memcpy(store.work.data() + changed, kept + at, bytes);
      xorInto(store.work.data() + changed, live + at, bytes);
      std::memcpy(kept + at, live + at, bytes);
      blocks.push_back(block);
      changed += bytes;
    }
    const size_t bound = ZSTD_compressBound(changed);
    if (store.packing.size() < bound) store.packing.resize(bound);
    const size_t size = ZSTD_compressCCtx(store.compressor.get(), store.packing.data(), bound,
                                          store.work.data(), changed, kCompressionLevel);
    RewindState older;
    older.blocks.assign(blocks.begin(), blocks.end());
    // A failed compression leaves an empty delta; stepBack then finds the wrong size and goes no
    // further back.
    older.delta.assign(store.packing.data(), store.packing.data() + (ZSTD_isError(size) ? 0 : size));
    // Tape, images and frame still describe the outgoing state here; they are replaced below,
    // after it is stored.
    older.tape = store.newestTape;
    older.images = store.newestImages;
    older.frame = store.newestFrame;
    store.deltaBytes += stateBytes(older);
    store.older.push_back(std::move(older));
  }
  store.newestTape = tapePlace(c.tapeInput);
  store.newestImages = imagesOf(c.tapeInput, store.newestImages);
  store.newestFrame = store.frame;
  store.machineMoved = 0;
  keepWithinLimits(store);
}

int stepBack(Session& s) {
  RewindStore& store = s.states.rewind;
  if (store.newest.empty()) return 0;
  // With states at frames 10 and 14 and the machine at 16, the first call returns to 14 without
  // touching the store, the next one to 10.
  if (!store.machineMoved) {
    if (store.older.empty()) return 0;
    RewindState& older = store.older.back();
    size_t changed = 0;
    // The unpacked size is not stored; it follows from the block list.
    for (const uint32_t block : older.blocks) changed += blockBytes(block);
    if (store.work.size() < changed) store.work.resize(sizeof(Cpc));
    const size_t size = ZSTD_decompressDCtx(store.decompressor.get(), store.work.data(), changed,
                                            older.delta.data(), older.delta.size());
    // Nothing has been changed yet, so a bad difference leaves store and machine as they were.
    if (ZSTD_isError(size) || size != changed) return 0;
    uint8_t* kept = store.newest.data() + kMachineBytesStart;
    const uint8_t* difference = store.work.data();
    for (const uint32_t block : older.blocks) {
      const size_t bytes = blockBytes(block);
      xorInto(kept + block * kRewindBlockBytes, difference, bytes);
      difference += bytes;
    }
    store.newestTape = std::move(older.tape);
    store.newestImages = std::move(older.images);
    store.newestFrame = older.frame;
    // Moving tape and images out left delta and blocks intact, so this subtracts exactly what was
    // added.
    store.deltaBytes -= stateBytes(older);
    store.older.pop_back();
  }
  restoreNewest(s);
  return 1;
}

void keepRewindStates(Session& s) {
  RewindStore& store = s.states.rewind;
  if (!store.seconds) return;
  // Checked before the key, so that rewinding cannot load another model's state.
  if (!store.newest.empty() && store.model != s.machine.model) dropStates(store);
  if (store.keyHeld) {
    rewindWhileHeld(s);
    return;
  }
  ++store.frame;
  store.machineMoved = 1;
  if (store.newest.empty() || store.frame - store.newestFrame >= kRewindInterval) {
    takeRewindState(s);
  }
}

// Sets the flag alone; the rewinding starts at the next frame end.
void setRewindKey(Session& s, int held) { s.states.rewind.keyHeld = held; }

size_t rewindStoreBytes(const RewindStore& store) {
  size_t bytes = store.deltaBytes + store.newest.capacity() + store.work.capacity() +
                 store.packing.capacity() +
                 store.older.size() * sizeof(RewindState);
  // States sharing images are neighbours, since imagesOf reuses just the last copy; comparing with
  // the previous pointer counts each copy once.
  const TapeImages* counted = nullptr;
  for (const RewindState& state : store.older) {
    if (state.images && state.images.get() != counted) bytes += imageBytes(*state.images);
    counted = state.images.get();
  }
  if (store.newestImages && store.newestImages.get() != counted) {
    bytes += imageBytes(*store.newestImages);
  }
  return bytes;
}
