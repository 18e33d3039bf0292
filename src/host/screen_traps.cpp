#include "host/screen_traps.h"

#include <climits>
#include <cstring>
#include <vector>

#include "bus/memory.h"
#include "host/bitmap_import.h"
#include "host/host_memory.h"
#include "host/host_names.h"
#include "host/packed_stream.h"
#include "hostio/platform.h"
#include "shell/session.h"
#include "z80/z80.h"

namespace {

constexpr int kStreamLimit = 0xFFFF;  // a packed block must fit in the address space
constexpr uint16_t kSetInkEntry = 0xBC32;  // the firmware's SCR SET INK
// SCR SET INK takes some tens of instructions; a firmware that is not there must not hang
// the emulator.
constexpr int kFirmwareCallLimit = 100000;

void readZ80(Cpc& c, uint16_t from, uint8_t* to, int count) {
  for (int i = 0; i < count; ++i) to[i] = readMemoryByte(c, uint16_t(from + i));
}

void writeZ80(Cpc& c, uint16_t to, const uint8_t* from, int count) {
  for (int i = 0; i < count; ++i) writeMemoryByte(c, uint16_t(to + i), from[i]);
}

// A result at (IX), low byte first.
void writeResult(Cpc& c, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) writeMemoryByte(c, uint16_t(c.z80.IX + i), uint8_t(value >> (8 * i)));
}

// The trap was called with CALL and goes back to its caller; the cost of the RET.
int returnFromTrap(Cpc& c) {
  returnToCaller(c);
  return 2;
}

// The window's bytes of the screen in the current order, into blockBuffer.
int gatherWindow(Cpc& c, const ScreenWindow& window) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int count = windowOffsets(window, traps.lineOrder, traps.windowOrder);
  for (int i = 0; i < count; ++i) {
    traps.blockBuffer[i] = readMemoryByte(c, uint16_t(kScreenStart + traps.windowOrder[i]));
  }
  return count;
}

// Unpacks the stream at source over the window; bytes the stream does not reach stay.
void scatterWindow(Cpc& c, uint16_t source, const ScreenWindow& window) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int count = windowOffsets(window, traps.lineOrder, traps.windowOrder);
  readZ80(c, source, traps.streamCopy, kAddressSpace);
  const int unpacked = unpackBlock(traps.streamCopy, kAddressSpace, traps.blockBuffer, count);
  for (int i = 0; i < unpacked; ++i) {
    writeMemoryByte(c, uint16_t(kScreenStart + traps.windowOrder[i]), traps.blockBuffer[i]);
  }
}

// Header (when given) and stream to Z80 memory from HL; their length.
int writePacked(Cpc& c, const uint8_t* header, int count) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int length = packBlock(traps.blockBuffer, count, traps.packedBuffer);
  uint16_t to = c.z80.HL;
  if (header) {
    writeZ80(c, to, header, 4);
    to = uint16_t(to + 4);
  }
  writeZ80(c, to, traps.packedBuffer, length);
  return length + (header ? 4 : 0);
}

const ScreenWindow kWholeScreen{0, 0, kScreenColumns - 1, kScreenLines - 1};

void setInkThroughFirmware(Cpc& c, int pen, int colour) {
  const Z80State saved = c.z80;
  c.z80.PC = kSetInkEntry;
  c.z80.A = uint8_t(pen);
  c.z80.B = c.z80.C = uint8_t(colour);
  // The routine's final RET pops a word: SP is then just above where it started.
  for (int i = 0; i < kFirmwareCallLimit; ++i) {
    executeInstruction(c);
    const uint16_t climbed = uint16_t(c.z80.SP - saved.SP);
    if (climbed != 0 && climbed < 0x8000) break;
  }
  c.z80.PC = saved.PC;
  c.z80.SP = saved.SP;
  c.z80.AF = saved.AF;
  c.z80.BC = saved.BC;
  c.z80.DE = saved.DE;
  c.z80.HL = saved.HL;
}

}  // namespace

int packScreenTrap(Cpc& c) {
  const int saved = switchRomsOff(c, kUpperRomOff);
  writeResult(c, uint32_t(writePacked(c, nullptr, gatherWindow(c, kWholeScreen))), 2);
  restoreRoms(c, saved);
  return returnFromTrap(c);
}

int packWindowTrap(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int saved = switchRomsOff(c, kUpperRomOff);
  const ScreenWindow window = clampWindow(c.z80.E, c.z80.D, c.z80.C, c.z80.B);
  uint8_t header[4];
  windowHeader(window, traps.offsetHeader, header);
  writeResult(c, uint32_t(writePacked(c, header, gatherWindow(c, window))), 2);
  restoreRoms(c, saved);
  return returnFromTrap(c);
}

int unpackScreenTrap(Cpc& c) {
  scatterWindow(c, c.z80.HL, kWholeScreen);
  return 2;
}

int unpackWindowTrap(Cpc& c) {
  uint8_t corners[4];
  readZ80(c, c.z80.HL, corners, 4);
  scatterWindow(c, uint16_t(c.z80.HL + 4), clampWindow(corners[0], corners[1], corners[2], corners[3]));
  return 2;
}

int packNextChangesTrap(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int saved = switchRomsOff(c, kUpperRomOff);
  readZ80(c, kScreenStart, traps.screenCopy, kScreenMemorySize);
  const ScreenWindow box = changeBox(traps.screenCopy, traps.referenceScreen);
  std::memcpy(traps.referenceScreen, traps.screenCopy, kScreenMemorySize);
  uint8_t header[4];
  windowHeader(box, traps.offsetHeader, header);
  writeResult(c, uint32_t(writePacked(c, header, gatherWindow(c, box))), 4);
  restoreRoms(c, saved);
  return returnFromTrap(c);
}

int packFirstChangesTrap(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  std::memset(traps.referenceScreen, 0, sizeof traps.referenceScreen);
  return packNextChangesTrap(c);
}

// A block whose stream would not fit in the address space is not written; its length is
// given as 0, which no stream has.
int packBlockTrap(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int saved = switchRomsOff(c, kUpperRomOff);
  const int count = c.z80.DE;
  readZ80(c, c.z80.HL, traps.blockBuffer, count);
  const int length = packBlock(traps.blockBuffer, count, traps.packedBuffer);
  if (length <= kStreamLimit) {
    writeZ80(c, c.z80.BC, traps.packedBuffer, length);
    writeResult(c, uint32_t(length), 2);
  } else {
    writeResult(c, 0, 2);
  }
  restoreRoms(c, saved);
  return returnFromTrap(c);
}

// At most 65,535 bytes come out, so the count fits its 16 bits.
int unpackBlockTrap(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  readZ80(c, c.z80.HL, traps.streamCopy, kAddressSpace);
  const int count =
      unpackBlock(traps.streamCopy, kAddressSpace, traps.blockBuffer, kPackInputLimit);
  writeZ80(c, c.z80.DE, traps.blockBuffer, count);
  writeResult(c, uint32_t(count), 2);
  return 2;
}

int setReferenceTrap(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int saved = switchRomsOff(c, kUpperRomOff);
  readZ80(c, c.z80.HL, traps.referenceScreen, kScreenMemorySize);
  restoreRoms(c, saved);
  return returnFromTrap(c);
}

int setPackingOptionsTrap(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  traps.lineOrder = c.z80.A;
  traps.offsetHeader = c.z80.B;
  return 2;
}

int importBitmapTrap(Cpc& c) {
  char name[kHostNameSize];
  readNameArgument(c, name);
  char options[256];
  readZ80(c, c.z80.DE, reinterpret_cast<uint8_t*>(options), c.z80.C);
  options[c.z80.C] = '\0';
  char path[PATH_MAX];
  if (resolveInsideFolder(trapFolder(c), name, NameUse::reading, path, sizeof path)) {
    importBitmap(c, path, options);
  }
  return 2;
}

void importBitmap(Cpc& c, const char* path, const char* optionText) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int mode = c.gateArray.activeScreenMode & 3;
  if (traps.importRunning || mode == 3 || !platform.loadBitmap) return;
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  if (!platform.loadBitmap(path, &pixels, &width, &height)) return;
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return;
  traps.importRunning = 1;  // the firmware's routine could itself hold the trap
  const ImportOptions options = parseImportOptions(optionText);
  fitPicture(pixels.data(), width, height, traps.conversionSurface);
  int palette[kPenCount];
  convertSurface(traps.conversionSurface, mode, options, c.gateArray.penInks, palette);
  if (!options.lock) {
    for (int pen = 0; pen < kPenCount; ++pen) setInkThroughFirmware(c, pen, palette[pen]);
  }
  const int saved = switchRomsOff(c, kBothRomsOff);
  readZ80(c, kScreenStart, traps.screenCopy, kScreenMemorySize);
  writeScreenBytes(traps.conversionSurface, mode, options, traps.screenCopy);
  for (int y = 0; y < kScreenLines; ++y) {
    const uint16_t line = uint16_t(kScreenStart + screenOffset(0, y));
    writeZ80(c, line, traps.screenCopy + screenOffset(0, y), kScreenColumns);
  }
  restoreRoms(c, saved);
  traps.importRunning = 0;
}
