// The exact form of a snapshot: its layout, the state of the chips beyond the header that its
// chunk VIRE carries into another machine, a file without the chunk loading as before, and the
// chunks that refuse the file with their reason, the machine left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostio/platform.h"
#include "snapshot/machine_chunk.h"
#include "snapshot/snapshot.h"
#include "support/own_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeader = 256;
constexpr size_t kBank = 65536;
// For a machine without the expansion this is 256 + 2 * 65536 = 131328. With the expansion fitted,
// the same offset is where the first memory chunk starts instead, and the expansion test uses it
// that way.
constexpr size_t kChunk = kHeader + 2 * kBank;  // the VIRE chunk of a 6128's file
// The chunk ends with the tape's part: its place, the deck and the tape sound.
constexpr size_t kTapePart = 48 + 31 + 16;

std::vector<std::string> shownErrors;
// The text is copied into a string, so the pointer need not outlive the call.
void recordError(const char* text) { shownErrors.push_back(text); }

// Copies the four bytes because a chunk's length can stand at an unaligned offset. The value comes
// out in the host's byte order, and the caller must make sure that four bytes exist from that
// place on.
uint32_t word(const Bytes& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}

// A field beyond the header: set to a value no power-on gives, read back after a load.
struct HiddenField {
  const char* name;
  void (*set)(Cpc& c);
  // Fields of different widths and types are widened to one type, so a single comparison in the
  // tests serves the whole table.
  int64_t (*get)(const Cpc& c);
};
// The setters run in table order, and two entries lean on it. The video clock's entry subtracts 40
// from the processor cycles, so it must follow the entry that adds 12345 to them. The FDC phase
// entry also sets a result count of 7, so that the index 3 set after it lies within the results. A
// new entry needs a value that differs from power-on, or the load test stops at it.
const HiddenField kHiddenFields[] = {
    {"interrupt pending", [](Cpc& c) { c.interruptPending = 1; },
     [](const Cpc& c) -> int64_t { return c.interruptPending; }},
    {"R's uncounted fetches", [](Cpc& c) { c.uncountedFetches = 3; },
     [](const Cpc& c) -> int64_t { return c.uncountedFetches; }},
    {"iff2LoadEnd", [](Cpc& c) { c.iff2LoadEnd = 0x1234567; },
     [](const Cpc& c) -> int64_t { return c.iff2LoadEnd; }},
    {"flags53SetEnd", [](Cpc& c) { c.flags53SetEnd = 0x7654321; },
     [](const Cpc& c) -> int64_t { return c.flags53SetEnd; }},
    {"processor cycles", [](Cpc& c) { c.processorCycles += 12345; },
     [](const Cpc& c) -> int64_t { return c.processorCycles; }},
    {"frame cycles", [](Cpc& c) { c.frameCycles = 4321; },
     [](const Cpc& c) -> int64_t { return c.frameCycles; }},
    {"gate array line counter", [](Cpc& c) { c.gateArray.gateArrayLineCounter = 41; },
     [](const Cpc& c) -> int64_t { return c.gateArray.gateArrayLineCounter; }},
    {"multiface paged", [](Cpc& c) { c.gateArray.multifacePaged = 1; },
     [](const Cpc& c) -> int64_t { return c.gateArray.multifacePaged; }},
    {"multiface RAM", [](Cpc& c) { c.multifaceMemory[kBlockSize - 1] = 0x5A; },
     [](const Cpc& c) -> int64_t { return c.multifaceMemory[kBlockSize - 1]; }},
    {"CRTC character count", [](Cpc& c) { c.crtc.horizontalCount = 17; },
     [](const Cpc& c) -> int64_t { return c.crtc.horizontalCount; }},
    {"CRTC raster", [](Cpc& c) { c.crtc.rasterCount = 5; },
     [](const Cpc& c) -> int64_t { return c.crtc.rasterCount; }},
    {"CRTC row", [](Cpc& c) { c.crtc.rowCount = 9; },
     [](const Cpc& c) -> int64_t { return c.crtc.rowCount; }},
    {"CRTC R20", [](Cpc& c) { c.crtc.CrtcRegisters[20] = 0x33; },
     [](const Cpc& c) -> int64_t { return c.crtc.CrtcRegisters[20]; }},
    {"monitor line", [](Cpc& c) { c.monitor.monitorLine = 200; },
     [](const Cpc& c) -> int64_t { return c.monitor.monitorLine; }},
    {"beam column", [](Cpc& c) { c.monitor.rasterX = 128; },
     [](const Cpc& c) -> int64_t { return c.monitor.rasterX; }},
    {"video reached", [](Cpc& c) { c.videoClock.reached = c.processorCycles - 40; },
     [](const Cpc& c) -> int64_t { return c.videoClock.reached; }},
    {"envelope accumulator", [](Cpc& c) { c.psg.envelopeAccumulator = 77; },
     [](const Cpc& c) -> int64_t { return c.psg.envelopeAccumulator; }},
    {"envelope state", [](Cpc& c) { c.psg.envelopeState[1] = 2; },
     [](const Cpc& c) -> int64_t { return c.psg.envelopeState[1]; }},
    {"noise register", [](Cpc& c) { c.audioSynth.noiseShiftRegister = 0xABCDE; },
     [](const Cpc& c) -> int64_t { return c.audioSynth.noiseShiftRegister; }},
    {"keyboard", [](Cpc& c) { c.keyboardMatrix[5] = 0x7F; },
     [](const Cpc& c) -> int64_t { return c.keyboardMatrix[5]; }},
    {"FDC phase", [](Cpc& c) { c.fdc.mainStatus = 0xD0; c.fdc.resultCount = 7; },
     [](const Cpc& c) -> int64_t { return c.fdc.mainStatus; }},
    {"FDC result index", [](Cpc& c) { c.fdc.resultIndex = 3; },
     [](const Cpc& c) -> int64_t { return c.fdc.resultIndex; }},
    {"FDC motor", [](Cpc& c) { c.fdc.motorOn = 1; },
     [](const Cpc& c) -> int64_t { return c.fdc.motorOn; }},
    {"drive A's cylinder", [](Cpc& c) { c.discDrives[kDriveA].cylinder = 12; },
     [](const Cpc& c) -> int64_t { return c.discDrives[kDriveA].cylinder; }},
    {"deck relay", [](Cpc& c) { c.deck.relay = true; },
     [](const Cpc& c) -> int64_t { return c.deck.relay; }},
    {"tape sound window", [](Cpc& c) { c.tapeSound.window = 999; },
     [](const Cpc& c) -> int64_t { return c.tapeSound.window; }},
};

class MachineChunk : public ::testing::Test {
 protected:
  // The platform is one global for the process. Clearing it leaves showError as the only callback
  // set, so messages land in shownErrors. The machine to be saved then receives every hidden
  // value, while the loading machine stays as it was created.
  void SetUp() override {
    savedPlatform = platform;
    platform = {};
    platform.showError = recordError;
    shownErrors.clear();
    for (const HiddenField& field : kHiddenFields) field.set(saved);
  }
  void TearDown() override { platform = savedPlatform; }

  // Each reference below is bound through the session declared just before it. Members are
  // initialised in declaration order, so a session must stay above its reference.
  std::unique_ptr<Session> savedSession = ownSession();
  Cpc& saved = savedSession->machine;
  std::unique_ptr<Session> loadingSession = ownSession();
  Cpc& loading = loadingSession->machine;
  Platform savedPlatform;
};

TEST_F(MachineChunk, TheExactFormIsVersionThreeWithItsChunkLast) {
  const Bytes file = exactSnapshot(saved);
  // Guards the reads below: the layout number takes the four bytes from kChunk + 8, so the file
  // must reach at least kChunk + 12.
  ASSERT_GT(file.size(), kChunk + 12);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "MV - SNA");
  EXPECT_EQ(file[0x10], 3) << "version";
  EXPECT_EQ(file[0x6D], 2) << "machine type: the 6128";
  EXPECT_EQ(file[0x6B] | file[0x6C] << 8, 128) << "raw memory in KiB";
  EXPECT_EQ(std::string(file.begin() + kChunk, file.begin() + kChunk + 4), "VIRE");
  // The length leaves out the chunk's own 8 bytes of id and length. It equals the rest of the file
  // only when nothing follows the chunk.
  EXPECT_EQ(word(file, kChunk + 4), file.size() - kChunk - 8) << "the chunk ends the file";
  EXPECT_EQ(word(file, kChunk + 8), kMachineChunkLayout);
}

TEST_F(MachineChunk, TheExpansionsBanksFollowAsMemoryChunks) {
  const auto expandedSession = ownSession({.ramExpansion = 1});
  Cpc& expanded = expandedSession->machine;
  // Each bank gets its own number at byte 7, so banks that are swapped or loaded at the wrong
  // place show up after the load.
  for (size_t bank = 2; bank < 9; ++bank) expanded.ram[bank * kBank + 7] = static_cast<uint8_t>(bank);
  const Bytes file = exactSnapshot(expanded);
  for (size_t bank = 2; bank < 9; ++bank) {
    // Each chunk takes 8 + 65536 = 65544 bytes, so bank 3 starts at 131328 + 65544 = 196872. This
    // step holds only because the banks are stored unpacked, which the length check below
    // confirms.
    const size_t at = kChunk + (bank - 2) * (8 + kBank);
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 4), "MEM" + std::to_string(bank));
    EXPECT_EQ(word(file, at + 4), kBank);
  }
  // The receiving machine needs the expansion too, since the test reads banks 2 to 8 back from its
  // RAM.
  const auto loadedSession = ownSession({.ramExpansion = 1});
  Cpc& loaded = loadedSession->machine;
  ASSERT_EQ(loadSnapshotBytes(loaded, file, "expanded"), 1);
  for (size_t bank = 2; bank < 9; ++bank) EXPECT_EQ(loaded.ram[bank * kBank + 7], bank) << bank;
}

TEST_F(MachineChunk, ALoadedMachineHasTheStateBeyondTheHeader) {
  ASSERT_EQ(loadSnapshotBytes(loading, exactSnapshot(saved), "exact"), 1);
  EXPECT_TRUE(shownErrors.empty());
  const auto untouched = ownMachine();
  for (const HiddenField& field : kHiddenFields) {
    // Without this check a field whose test value equals its power-on value would pass even if the
    // load ignored it.
    ASSERT_NE(field.get(saved), field.get(*untouched)) << field.name << " must differ to tell";
    EXPECT_EQ(field.get(loading), field.get(saved)) << field.name;
  }
}

// The chunk's id renamed: other programs' readers skip it, and so the file loads as one
// without it, as every snapshot did before the chunk.
TEST_F(MachineChunk, WithoutItsChunkTheFileLoadsAsBefore) {
  Bytes file = exactSnapshot(saved);
  // Only the id changes. The length stays right, so a reader can still step over the chunk to the
  // end of the file.
  std::memcpy(&file[kChunk], "XXXX", 4);
  ASSERT_EQ(loadSnapshotBytes(loading, file, "unknown chunk"), 1);
  EXPECT_TRUE(shownErrors.empty());
  const auto untouched = ownMachine();
  for (const HiddenField& field : kHiddenFields) {
    // The loading machine is compared with a fresh one, not with the saved one: without the chunk
    // none of the hidden values may come across.
    EXPECT_EQ(field.get(loading), field.get(*untouched)) << field.name;
  }
}

struct Refusal {
  const char* name;
  void (*spoil)(Bytes& file);
  const char* reason;  // after the message naming the file; "" for none
};
// Each entry spoils one thing in a good file, so the message can be tied to that fault. The last
// one counts from the end: the tape's part is 48 + 31 + 16 = 95 bytes, so it changes the byte 99
// places before the end.
const Refusal kRefusals[] = {
    {"a length past the file's end",
     [](Bytes& f) {
       // Announces four bytes more than the file holds after the chunk's header.
       const uint32_t length = word(f, kChunk + 4) + 4;
       std::memcpy(&f[kChunk + 4], &length, 4);
     },
     ""},
    {"the file cut inside the chunk", [](Bytes& f) { f.resize(f.size() - 10); }, ""},
    {"a chunk shorter than its layout",
     [](Bytes& f) {
       const uint32_t length = word(f, kChunk + 4) - 4;
       std::memcpy(&f[kChunk + 4], &length, 4);
       // The file shrinks by the same four bytes as the length, so the chunk still ends exactly
       // with the file and only the comparison with the layout's size can refuse it.
       f.resize(f.size() - 4);
     },
     "\nIts VIRE chunk is not as long as its layout"},
    {"a chunk longer than its layout",
     [](Bytes& f) {
       const uint32_t length = word(f, kChunk + 4) + 4;
       std::memcpy(&f[kChunk + 4], &length, 4);
       // Four zero bytes make the longer length true, so this is not the case of a length past the
       // file's end.
       f.resize(f.size() + 4);
     },
     "\nIts VIRE chunk is not as long as its layout"},
    {"another layout",
     [](Bytes& f) { f[kChunk + 8] = static_cast<uint8_t>(kMachineChunkLayout + 1); },
     "\nIts VIRE chunk has a layout this program does not know"},
    {"an empty chunk",
     [](Bytes& f) {
       // Keeps the id and the length field and then sets the length to zero. No layout number is
       // left to read, which is reported as an unknown layout.
       f.resize(kChunk + 8);
       std::memset(&f[kChunk + 4], 0, 4);
     },
     "\nIts VIRE chunk has a layout this program does not know"},
    // The last field before the tape's part: drive B's side.
    {"a field no machine can have", [](Bytes& f) { f[f.size() - kTapePart - 4] = 9; },
     "\nIts VIRE chunk holds values no machine can have"},
};

TEST_F(MachineChunk, ASpoiltChunkRefusesTheFileWithItsReason) {
  const Bytes good = exactSnapshot(saved);
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    shownErrors.clear();
    // Every case starts again from the good file, so faults do not pile up.
    Bytes file = good;
    refusal.spoil(file);
    loading.ram[0x1234] = 0x99;
    // The marker byte is already in place when the copy is made. The copy lives on the heap
    // because the machine holds its whole RAM as an array.
    const auto before = std::make_unique<Cpc>(loading);
    EXPECT_EQ(loadSnapshotBytes(loading, file, "spoilt"), 0);
    // Stops here if there is no message, because the next line reads the first one.
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_EQ(shownErrors[0], "Erreur lecture fichier le fichier spoilt." + std::string(refusal.reason));
    EXPECT_EQ(loading.ram[0x1234], 0x99) << "the RAM is untouched";
    for (const HiddenField& field : kHiddenFields) {
      // Comparing with the copy made before the load shows that a refusal comes before any of
      // these fields is changed.
      EXPECT_EQ(field.get(loading), field.get(*before)) << field.name;
    }
  }
}

}  // namespace
