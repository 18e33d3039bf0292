/*
 * Saves the running state of the emulated machine as one chunk, and checks and restores such a
 * chunk. A single field list, visitMachine followed by visitTape, is walked by three visitors:
 * Sizer measures it, Writer appends it and Reader fills it, so writing and reading share one
 * order. Loading takes two steps: checkMachineChunk reads the data into a scratch machine and
 * tests it, then applyMachineChunk reads it into the real one without testing again, so the check
 * must come first. After the fields are in, applyMachineChunk rebuilds what is derived from them,
 * and takes the tape's part last, if the tape matches.
 */
#include "snapshot/machine_chunk.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>

#include "bus/memory.h"
#include "disc/disc.h"
#include "disc/fdc.h"
#include "tape/cassette.h"
#include "video/crtc.h"
#include "video/render.h"

namespace {

constexpr int kPens = 32;
constexpr int kPictureWidth = 384;
constexpr int kPictureLines = 272;
constexpr int kMultifaceRam = kBlockSize / 2;  // the second half of its memory

// Appends each value's bytes as they lie in memory, sizeof value of them. The width of a field's
// type is therefore part of the format: widening an int field to int64_t would lengthen the chunk
// by four bytes.
struct Writer {
  std::vector<uint8_t>& out;
  template <class T>
  void operator()(const T& value) {
    static_assert(std::is_integral_v<T>);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
  }
  // A slot of the PSG that the audio thread reads; only this thread writes it.
  void slot(const int& value) { (*this)(value); }
};

// Past the end of the data it reads zeros: the length is checked before the fields are used.
struct Reader {
  const uint8_t* data;
  long length;
  long at = 0;
  template <class T>
  void operator()(T& value) {
    static_assert(std::is_integral_v<T>);
    uint8_t bytes[sizeof value] = {};
    // A value that doesn't fit whole in what is left reads as zero, not as a partial copy. The
    // position moves on regardless, so later fields read zero too.
    if (length - at >= static_cast<long>(sizeof value)) std::memcpy(bytes, data + at, sizeof value);
    at += static_cast<long>(sizeof value);
    // A bool is set from a comparison, because copying a byte such as 2 straight into one would
    // give it a value the language doesn't allow.
    if constexpr (std::is_same_v<T, bool>) {
      value = bytes[0] != 0;
    } else {
      std::memcpy(&value, bytes, sizeof value);
    }
  }
  // The value is read into a local first and then stored atomically in one go, since the audio
  // thread may be reading the slot meanwhile.
  void slot(int& value) {
    int read = 0;
    (*this)(read);
    std::atomic_ref<int>(value).store(read, std::memory_order_relaxed);
  }
};

// Counts the bytes only.
struct Sizer {
  long size = 0;
  template <class T>
  void operator()(const T&) {
    size += static_cast<long>(sizeof(T));
  }
  void slot(const int& value) { (*this)(value); }
};

// The array is taken by reference so that N comes from its type. No count is written to the chunk,
// so resizing such an array changes the layout.
template <class Io, class T, size_t N>
void each(Io& io, T (&values)[N]) {
  for (T& value : values) io(value);
}

// Everything of the machine a straight run depends on beyond the header, apart from the tape.
// Left out: the settings (model, expansions, CRTC type, monitor type), what the host holds or
// draws (hooks, the debugger, the events, the recording), and what is made again from the
// rest (the memory map, the pens' colours, the recorded lines and the drawn cells, the tracks
// under the heads).
template <class M, class Io>
void visitMachine(M& c, Io& io) {
  // M is const Cpc for Sizer and Writer and plain Cpc for Reader. The order of these calls is the
  // file format: swapping two fields of equal size keeps the length, so the length check would not
  // notice it, and kMachineChunkLayout has to change with any such edit.
  io(c.interruptPending);
  io(c.inputCycleOffset);
  io(c.uncountedFetches);
  io(c.lastOpcode);
  io(c.iff2LoadEnd);
  io(c.flags53SetEnd);
  io(c.processorCycles);
  io(c.frameCycles);
  io(c.tapeOutputAccumulator);
  for (int i = kMultifaceRam; i < kBlockSize; ++i) io(c.multifaceMemory[i]);

  auto& ga = c.gateArray;
  io(ga.selectedPen);
  each(io, ga.penInks);
  io(ga.romConfigByte);
  io(ga.requestedScreenMode);
  io(ga.ramConfig);
  io(ga.ramBank);
  io(ga.upperRomNumber);
  io(ga.multifacePaged);
  io(ga.multifaceVisible);
  io(ga.gateArrayLineCounter);
  io(ga.interruptResyncCountdown);
  io(ga.frameEndDelay);
  io(ga.frameEndCountdown);
  io(ga.activeScreenMode);
  io(c.printer.escape);

  auto& ppi = c.ppi;
  io(ppi.portALatch);
  io(ppi.portCLatch);
  io(ppi.controlWord);
  io(ppi.portAInputMask);
  io(ppi.portCInputMask);
  io(ppi.portAValue);
  io(ppi.portCValue);
  io(ppi.psgFunction);
  io(ppi.psgSelectedRegister);
  io(ppi.keyboardLine);
  each(io, c.keyboardMatrix);

  auto& crtc = c.crtc;
  each(io, crtc.CrtcRegisters);
  io(crtc.crtcSelectedRegister);
  io(crtc.startAddressBase);
  io(crtc.horizontalCount);
  io(crtc.rasterCount);
  io(crtc.rowCount);
  io(crtc.rowStartAddress);
  io(crtc.adjustCountdown);
  io(crtc.lastRasterOfRow);
  io(crtc.adjustPending);
  io(crtc.horizontalDisplay);
  io(crtc.verticalDisplay);
  io(crtc.vsyncActive);
  io(crtc.vsyncDone);
  io(crtc.vsyncLines);
  io(crtc.hsyncActive);
  io(crtc.hsyncCountdown);
  io(crtc.hsyncPhase);
  io(crtc.monitorSyncDelay);
  io(c.monitor.monitorLine);
  io(c.monitor.beamCycle);
  io(c.monitor.rasterX);
  io(c.monitor.rasterY);
  io(c.monitor.frameComplete);
  io(c.videoClock.reached);
  io(c.videoClock.deadline);
  io(c.videoClock.watchLow);
  io(c.videoClock.watchSpan);
  io(c.videoClock.watchRasters);

  auto& psg = c.psg;
  each(io, psg.PsgRegisters);
  // These two arrays go through slot instead of each, because the audio thread shares them.
  for (auto& value : psg.generatorFrequency) io.slot(value);
  for (auto& value : psg.generatorVolume) io.slot(value);
  each(io, psg.envelopeState);
  io(psg.envelopeShape);
  io(psg.envelopePeriod);
  io(psg.envelopeAccumulator);
  io(psg.envelopeWritten);
  io(psg.envelopeReached);
  each(io, c.audioSynth.phases);
  io(c.audioSynth.noiseShiftRegister);
  io(c.cassette.tapeInputBit);
  io(c.cassette.tapeSoundSilenced);

  auto& fdc = c.fdc;
  io(fdc.mainStatus);
  io(fdc.ST0);
  io(fdc.ST1);
  io(fdc.ST2);
  io(fdc.ST3);
  io(fdc.C);
  io(fdc.H);
  io(fdc.R);
  io(fdc.N);
  io(fdc.EOT);
  io(fdc.DTL);
  io(fdc.command);
  io(fdc.driveSelect);
  io(fdc.motorOn);
  each(io, fdc.parameters);
  io(fdc.parameterCount);
  each(io, fdc.results);
  io(fdc.resultCount);
  io(fdc.resultIndex);
  io(fdc.seekingDrives);
  each(io, fdc.seekStatus);
  each(io, fdc.seekEnds);
  io(fdc.stepTime);
  io(fdc.readyAt);
  io(fdc.executionFrom);
  io(fdc.sector);
  io(fdc.sectorBytes);
  io(fdc.byteIndex);
  io(fdc.copyOffset);
  io(fdc.copyLength);
  io(fdc.copies);
  io(fdc.dataStart);
  io(fdc.trackFlags);
  io(fdc.endStatus);
  io(fdc.sectorsLeft);
  io(fdc.weakReads);
  each(io, fdc.formatIds);
  for (auto& drive : c.discDrives) {
    io(drive.cylinder);
    io(drive.side);
  }
}

// The tape's place, then the deck (all but its rate, which is the tape's) and the tape sound.
template <class P, class D, class S, class Io>
void visitTape(P& place, D& deck, S& sound, Io& io) {
  io(place.kind);
  io(place.size);
  io(place.hash);
  io(place.offset);
  io(place.count);
  io(place.index);
  io(place.pulses);
  io(place.stopped);
  io(deck.reachedCycle);
  io(deck.position);
  io(deck.pulseEnd);
  io(deck.level);
  io(deck.turning);
  io(deck.relay);
  io(deck.switching);
  io(deck.switchCycle);
  io(sound.lastLevel);
  io(sound.edgeCount);
  io(sound.window);
}

// The sizes of the fields alone make the length, so any machine measures it.
long layoutSize(const Cpc& c) {
  Sizer sizer;
  sizer(kMachineChunkLayout);
  visitMachine(c, sizer);
  // An empty place will do here, since Sizer looks at types and not at values.
  const TapePlace place = {};
  visitTape(place, c.deck, c.tapeSound, sizer);
  return sizer.size;
}

// Holds the tape's fields apart from the machine until sameTape has told whether they belong to
// the tape in the deck.
struct TapePart {
  TapePlace place{};
  Deck deck{};
  TapeSound sound{};
};

// Reads the data, its length checked, into the machine and the tape's part.
void readChunk(Cpc& c, TapePart& tape, const uint8_t* data, long length) {
  Reader reader{data, length};
  uint32_t layout = 0;
  // The number was compared in checkMachineChunk; reading it here just moves the reader past its
  // four bytes to the first field.
  reader(layout);
  visitMachine(c, reader);
  visitTape(tape.place, tape.deck, tape.sound, reader);
}

bool within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

template <class T, size_t N>
bool allWithin(const T (&values)[N], int64_t low, int64_t high) {
  for (const T& value : values) {
    if (!within(value, low, high)) return false;
  }
  return true;
}

// The fields that index the machine's tables or its frame buffer, within them.
bool fieldsFit(const Cpc& c) {
  const GateArray& ga = c.gateArray;
  const bool gateArray = within(ga.selectedPen, 0, kPens - 1) && allWithin(ga.penInks, 0, 31) &&
                         within(ga.romConfigByte, 0, 255) && within(ga.requestedScreenMode, 0, 3) &&
                         within(ga.ramConfig, 0, 7) && within(ga.ramBank, 0, 7) &&
                         within(ga.upperRomNumber, 0, 255) && within(ga.activeScreenMode, 0, 3);
  const PpiState& ppi = c.ppi;
  const bool ppiFits = within(ppi.keyboardLine, 0, 15) && within(ppi.psgSelectedRegister, 0, 255);
  const Crtc& crtc = c.crtc;
  // The low bound is -1 because a CRTC register not yet written holds that value.
  const bool crtcFits = allWithin(crtc.CrtcRegisters, -1, 255) &&
                        within(crtc.crtcSelectedRegister, 0, 31) &&
                        within(crtc.horizontalCount, 0, 255) && within(crtc.rasterCount, 0, 31) &&
                        within(crtc.rowCount, 0, 127) && within(crtc.monitorSyncDelay, 0, 255);
  const Monitor& monitor = c.monitor;
  // The right edge itself is allowed, and the position must be a multiple of 8: 384 passes, while
  // 380 fails since 380 % 8 is 4.
  const bool monitorFits = within(monitor.rasterX, 0, kPictureWidth) && monitor.rasterX % 8 == 0 &&
                           within(monitor.rasterY, 0, kPictureLines) &&
                           within(monitor.beamCycle, 0, 255);
  const Psg& psg = c.psg;
  const bool psgFits = allWithin(psg.PsgRegisters, 0, 255) &&
                       allWithin(psg.generatorFrequency, 0, INT32_MAX) &&
                       allWithin(psg.generatorVolume, 0, 255) && allWithin(psg.envelopeState, 0, 2) &&
                       psg.envelopePeriod >= 0 && psg.envelopeAccumulator >= 0;
  bool drives = true;
  for (const DiscImage& drive : c.discDrives) {
    drives &= within(drive.cylinder, 0, 255) && within(drive.side, 0, 1);
  }
  return gateArray && ppiFits && crtcFits && monitorFits && psgFits && fdcStateFits(c.fdc) &&
         drives;
}

// The inks give the pens' colours in the machine's own monitor type.
void restorePenColours(Cpc& c) {
  // The writes below select each pen in turn, so the selection from the chunk is kept here and put
  // back after the loop.
  const int selected = c.gateArray.selectedPen;
  for (int pen = 0; pen < kPens; ++pen) {
    gateArrayWrite(c, static_cast<uint8_t>(pen));
    // 0x40 marks the byte as an ink for the selected pen: ink 20 is sent as 0x54.
    gateArrayWrite(c, static_cast<uint8_t>(0x40 | c.gateArray.penInks[pen]));
  }
  c.gateArray.selectedPen = selected;
}

}  // namespace

void appendMachineChunk(const Cpc& c, std::vector<uint8_t>& file) {
  // Measured beforehand because the length stands before the data. It counts the layout number and
  // the fields but not the id or itself, so the file grows by length + 8 bytes.
  const long length = layoutSize(c);
  file.insert(file.end(), kMachineChunkId, kMachineChunkId + 4);
  Writer writer{file};
  writer(static_cast<uint32_t>(length));
  writer(kMachineChunkLayout);
  visitMachine(c, writer);
  const TapePlace place = tapePlace(c);
  visitTape(place, c.deck, c.tapeSound, writer);
}

const char* checkMachineChunk(const Cpc& c, const uint8_t* data, long length) {
  uint32_t layout = 0;
  if (length >= 4) std::memcpy(&layout, data, 4);
  if (length < 4 || layout != kMachineChunkLayout) {
    return "its VIRE chunk has a layout this program does not know";
  }
  // With the exact length required, Reader can't run past the data in readChunk.
  if (length != layoutSize(c)) return "its VIRE chunk is not as long as its layout";
  // The trial read goes into a separate machine, so a refused chunk leaves the running one
  // untouched. It is on the heap because a Cpc holds the whole RAM, too much for a stack.
  const auto read = std::make_unique<Cpc>();
  TapePart tape;
  readChunk(*read, tape, data, length);
  if (!fieldsFit(*read)) return "its VIRE chunk holds values no machine can have";
  if (!within(tape.place.kind, 0, 3)) return "its VIRE chunk names no kind of tape";
  // A place on some other tape is accepted unchecked, as applyMachineChunk then ignores it.
  if (sameTape(c, tape.place) && !placeOnTape(c, tape.place)) {
    return "its VIRE chunk places the tape beyond its end";
  }
  return nullptr;
}

void applyMachineChunk(Cpc& c, const uint8_t* data, long length) {
  TapePart tape;
  readChunk(c, tape, data, length);
  // From here on the derived state is made again from the fields just read, so these calls must
  // follow readChunk.
  rebuildMemoryMap(c);
  restorePenColours(c);
  forgetLineSchedule(c);
  forgetDrawnCells(c);
  for (int drive = 0; drive < kDriveCount; ++drive) {
    selectTrack(c, c.discDrives[drive].cylinder, c.discDrives[drive].side, drive);
  }
  // A model switch closes the tape: the deck then stays as the switch left it.
  if (!sameTape(c, tape.place)) return;
  windTapeTo(c, tape.place);
  // visitTape leaves the two rates out, so tape.deck has them at their initial values. The deck's
  // own are kept across the assignment.
  const uint64_t unitsPerCycle = c.deck.unitsPerCycle;
  const uint64_t unitsPerSecond = c.deck.unitsPerSecond;
  c.deck = tape.deck;
  c.deck.unitsPerCycle = unitsPerCycle;
  c.deck.unitsPerSecond = unitsPerSecond;
  c.tapeSound = tape.sound;
}
