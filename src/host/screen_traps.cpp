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
#include "z80/z80.h"

int lineOrder = 0;
int offsetHeader = 0;
uint8_t referenceScreen[kScreenMemorySize];

namespace {

constexpr int kAddressSpace = 65536;
constexpr int kStreamLimit = 0xFFFF;  // a packed block must fit in the address space
constexpr uint16_t kSetInkEntry = 0xBC32;  // the firmware's SCR SET INK
// SCR SET INK takes some tens of instructions; a firmware that is not there must not hang
// the emulator.
constexpr int kFirmwareCallLimit = 100000;

// Host copies: a stream as far as the address space reaches from its start, the bytes to
// pack or unpacked, the packed result, and the screen.
uint8_t streamCopy[kAddressSpace];
uint8_t blockBuffer[kPackInputLimit];
uint8_t packedBuffer[packedSizeBound(kPackInputLimit)];
uint16_t windowOrder[kScreenBytes];
uint8_t screenCopy[kScreenMemorySize];
uint32_t conversionSurface[kSurfacePixels];
int importRunning = 0;

void readZ80(uint16_t from, uint8_t* to, int count) {
  for (int i = 0; i < count; ++i) to[i] = readMemoryByte(cpc, uint16_t(from + i));
}

void writeZ80(uint16_t to, const uint8_t* from, int count) {
  for (int i = 0; i < count; ++i) writeMemoryByte(cpc, uint16_t(to + i), from[i]);
}

// A result at (IX), low byte first.
void writeResult(uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) writeMemoryByte(cpc, uint16_t(z80.IX + i), uint8_t(value >> (8 * i)));
}

// The trap was called with CALL and goes back to its caller; the cost of the RET.
int returnFromTrap() {
  returnToCaller();
  return 2;
}

// The window's bytes of the screen in the current order, into blockBuffer.
int gatherWindow(const ScreenWindow& window) {
  const int count = windowOffsets(window, lineOrder, windowOrder);
  for (int i = 0; i < count; ++i) blockBuffer[i] = readMemoryByte(cpc, uint16_t(kScreenStart + windowOrder[i]));
  return count;
}

// Unpacks the stream at source over the window; bytes the stream does not reach stay.
void scatterWindow(uint16_t source, const ScreenWindow& window) {
  const int count = windowOffsets(window, lineOrder, windowOrder);
  readZ80(source, streamCopy, kAddressSpace);
  const int unpacked = unpackBlock(streamCopy, kAddressSpace, blockBuffer, count);
  for (int i = 0; i < unpacked; ++i) writeMemoryByte(cpc, uint16_t(kScreenStart + windowOrder[i]), blockBuffer[i]);
}

// Header (when given) and stream to Z80 memory from HL; their length.
int writePacked(const uint8_t* header, int count) {
  const int length = packBlock(blockBuffer, count, packedBuffer);
  uint16_t to = z80.HL;
  if (header) {
    writeZ80(to, header, 4);
    to = uint16_t(to + 4);
  }
  writeZ80(to, packedBuffer, length);
  return length + (header ? 4 : 0);
}

const ScreenWindow kWholeScreen{0, 0, kScreenColumns - 1, kScreenLines - 1};

void setInkThroughFirmware(int pen, int colour) {
  const Z80State saved = z80;
  z80.PC = kSetInkEntry;
  z80.A = uint8_t(pen);
  z80.B = z80.C = uint8_t(colour);
  // The routine's final RET pops a word: SP is then just above where it started.
  for (int i = 0; i < kFirmwareCallLimit; ++i) {
    executeInstruction(cpc);
    const uint16_t climbed = uint16_t(z80.SP - saved.SP);
    if (climbed != 0 && climbed < 0x8000) break;
  }
  z80.PC = saved.PC;
  z80.SP = saved.SP;
  z80.AF = saved.AF;
  z80.BC = saved.BC;
  z80.DE = saved.DE;
  z80.HL = saved.HL;
}

}  // namespace

int packScreenTrap(Cpc&) {
  const int saved = switchRomsOff(kUpperRomOff);
  writeResult(uint32_t(writePacked(nullptr, gatherWindow(kWholeScreen))), 2);
  restoreRoms(saved);
  return returnFromTrap();
}

int packWindowTrap(Cpc&) {
  const int saved = switchRomsOff(kUpperRomOff);
  const ScreenWindow window = clampWindow(z80.E, z80.D, z80.C, z80.B);
  uint8_t header[4];
  windowHeader(window, offsetHeader, header);
  writeResult(uint32_t(writePacked(header, gatherWindow(window))), 2);
  restoreRoms(saved);
  return returnFromTrap();
}

int unpackScreenTrap(Cpc&) {
  scatterWindow(z80.HL, kWholeScreen);
  return 2;
}

int unpackWindowTrap(Cpc&) {
  uint8_t corners[4];
  readZ80(z80.HL, corners, 4);
  scatterWindow(uint16_t(z80.HL + 4), clampWindow(corners[0], corners[1], corners[2], corners[3]));
  return 2;
}

int packNextChangesTrap(Cpc&) {
  const int saved = switchRomsOff(kUpperRomOff);
  readZ80(kScreenStart, screenCopy, kScreenMemorySize);
  const ScreenWindow box = changeBox(screenCopy, referenceScreen);
  std::memcpy(referenceScreen, screenCopy, kScreenMemorySize);
  uint8_t header[4];
  windowHeader(box, offsetHeader, header);
  writeResult(uint32_t(writePacked(header, gatherWindow(box))), 4);
  restoreRoms(saved);
  return returnFromTrap();
}

int packFirstChangesTrap(Cpc&) {
  std::memset(referenceScreen, 0, sizeof referenceScreen);
  return packNextChangesTrap(cpc);
}

// A block whose stream would not fit in the address space is not written; its length is
// given as 0, which no stream has.
int packBlockTrap(Cpc&) {
  const int saved = switchRomsOff(kUpperRomOff);
  const int count = z80.DE;
  readZ80(z80.HL, blockBuffer, count);
  const int length = packBlock(blockBuffer, count, packedBuffer);
  if (length <= kStreamLimit) {
    writeZ80(z80.BC, packedBuffer, length);
    writeResult(uint32_t(length), 2);
  } else {
    writeResult(0, 2);
  }
  restoreRoms(saved);
  return returnFromTrap();
}

// At most 65,535 bytes come out, so the count fits its 16 bits.
int unpackBlockTrap(Cpc&) {
  readZ80(z80.HL, streamCopy, kAddressSpace);
  const int count = unpackBlock(streamCopy, kAddressSpace, blockBuffer, kPackInputLimit);
  writeZ80(z80.DE, blockBuffer, count);
  writeResult(uint32_t(count), 2);
  return 2;
}

int setReferenceTrap(Cpc&) {
  const int saved = switchRomsOff(kUpperRomOff);
  readZ80(z80.HL, referenceScreen, kScreenMemorySize);
  restoreRoms(saved);
  return returnFromTrap();
}

int setPackingOptionsTrap(Cpc&) {
  lineOrder = z80.A;
  offsetHeader = z80.B;
  return 2;
}

int importBitmapTrap(Cpc&) {
  char name[kHostNameSize];
  readNameArgument(name);
  char options[256];
  readZ80(z80.DE, reinterpret_cast<uint8_t*>(options), z80.C);
  options[z80.C] = '\0';
  char path[PATH_MAX];
  if (resolveInsideFolder(trapFolder(), name, NameUse::reading, path, sizeof path)) {
    importBitmap(path, options);
  }
  return 2;
}

void importBitmap(const char* path, const char* optionText) {
  const int mode = gateArray.activeScreenMode & 3;
  if (importRunning || mode == 3 || !platform.loadBitmap) return;
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  if (!platform.loadBitmap(path, &pixels, &width, &height)) return;
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return;
  importRunning = 1;  // the firmware's routine could itself hold the trap
  const ImportOptions options = parseImportOptions(optionText);
  fitPicture(pixels.data(), width, height, conversionSurface);
  int palette[kPenCount];
  convertSurface(conversionSurface, mode, options, gateArray.penInks, palette);
  if (!options.lock) {
    for (int pen = 0; pen < kPenCount; ++pen) setInkThroughFirmware(pen, palette[pen]);
  }
  const int saved = switchRomsOff(kBothRomsOff);
  readZ80(kScreenStart, screenCopy, kScreenMemorySize);
  writeScreenBytes(conversionSurface, mode, options, screenCopy);
  for (int y = 0; y < kScreenLines; ++y) {
    const uint16_t line = uint16_t(kScreenStart + screenOffset(0, y));
    writeZ80(line, screenCopy + screenOffset(0, y), kScreenColumns);
  }
  restoreRoms(saved);
  importRunning = 0;
}
