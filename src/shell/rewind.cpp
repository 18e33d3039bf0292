#include "shell/rewind.h"

#include <zstd.h>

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
constexpr int kRewindStepMilliseconds = 20;

// The tape's images change places with a holder's, so that the rest of TapeInput copies
// as a value.
void swapImages(TapeInput& tape, TapeImages& images) {
  std::swap(tape.wav, images.wav);
  std::swap(tape.cdt.image, images.image);
  std::swap(tape.cdt.blocks, images.blocks);
  std::swap(tape.cdt.recorded, images.recorded);
  std::swap(tape.csw.runs, images.runs);
}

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

// a ^= b over kMachineBytes, a word at a time.
void xorInto(uint8_t* a, const uint8_t* b) {
  size_t k = 0;
  for (; k + 8 <= kMachineBytes; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    x ^= y;
    std::memcpy(a + k, &x, 8);
  }
  for (; k < kMachineBytes; ++k) a[k] ^= b[k];
}

void dropOldest(RewindStore& store) {
  store.deltaBytes -= store.older.front().delta.size();
  store.older.pop_front();
}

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
    noteLiveBuffers(c.tapeInput, images);
  }
  store.frame = store.newestFrame;
  store.machineMoved = 0;
}

void rewindWhileHeld(Session& s) {
  stopAudio();
  while (s.states.rewind.keyHeld && !s.machine.events.quitRequested) {
    stepBack(s);
    if (platform.presentFrame) platform.presentFrame();
    if (platform.dispatchMessage) platform.dispatchMessage();
    if (platform.sleepMilliseconds) platform.sleepMilliseconds(kRewindStepMilliseconds);
  }
  startAudio(s.machine);
  if (platform.milliseconds) s.loop.lastFrameTime = platform.milliseconds() * 1000u;
}

}  // namespace

void startRewind(Session& s, int seconds, int megabytes) {
  RewindStore& store = s.states.rewind;
  store.older.clear();
  store.newest.clear();
  store.newest.shrink_to_fit();
  store.newestImages.reset();
  store.deltaBytes = 0;
  store.frame = 0;
  store.seconds = seconds > 0 ? seconds : 0;
  store.budget = static_cast<size_t>(megabytes > 0 ? megabytes : 0) << 20;
  if (!store.seconds) return;
  if (!store.compressor) store.compressor.reset(ZSTD_createCCtx());
  if (!store.decompressor) store.decompressor.reset(ZSTD_createDCtx());
}

void takeRewindState(Session& s) {
  RewindStore& store = s.states.rewind;
  Cpc& c = s.machine;
  if (store.newest.empty()) {
    store.newest.resize(kMachineBytes);
    saveMachineBytes(c, store.newest.data());
  } else {
    store.work.resize(kMachineBytes);
    saveMachineBytes(c, store.work.data());
    std::swap(store.work, store.newest);
    // The older state's bytes, in work, become their difference with the newer.
    xorInto(store.work.data(), store.newest.data());
    store.packing.resize(ZSTD_compressBound(kMachineBytes));
    const size_t size =
        ZSTD_compressCCtx(store.compressor.get(), store.packing.data(), store.packing.size(),
                          store.work.data(), kMachineBytes, kCompressionLevel);
    RewindState older;
    older.delta.assign(store.packing.data(), store.packing.data() + (ZSTD_isError(size) ? 0 : size));
    older.tape = store.newestTape;
    older.images = store.newestImages;
    older.frame = store.newestFrame;
    store.deltaBytes += older.delta.size();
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
  if (!store.machineMoved) {
    if (store.older.empty()) return 0;
    RewindState& older = store.older.back();
    store.work.resize(kMachineBytes);
    const size_t size = ZSTD_decompressDCtx(store.decompressor.get(), store.work.data(),
                                            kMachineBytes, older.delta.data(), older.delta.size());
    if (ZSTD_isError(size) || size != kMachineBytes) return 0;
    xorInto(store.newest.data(), store.work.data());
    store.newestTape = std::move(older.tape);
    store.newestImages = std::move(older.images);
    store.newestFrame = older.frame;
    store.deltaBytes -= older.delta.size();
    store.older.pop_back();
  }
  restoreNewest(s);
  return 1;
}

void keepRewindStates(Session& s) {
  RewindStore& store = s.states.rewind;
  if (!store.seconds) return;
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

void setRewindKey(Session& s, int held) { s.states.rewind.keyHeld = held; }

size_t rewindStoreBytes(const RewindStore& store) {
  size_t bytes = store.deltaBytes + store.newest.capacity() + store.work.capacity() +
                 store.packing.capacity() +
                 store.older.size() * sizeof(RewindState);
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
