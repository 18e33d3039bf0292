#include "host/traps.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/avi.h"
#include "capture/ym.h"
#include "disc/disc.h"
#include "host/host_memory.h"
#include "host/host_names.h"
#include "host/screen_traps.h"
#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "media/screen_bmp.h"
#include "shell/session.h"
#include "snapshot/snapshot.h"
#include "video/render.h"
#include "video/video_clock.h"

namespace {

constexpr uint8_t kZeroFlag = 0x40;

// The frame stream: a 512-byte header, then blocks of lines read into its buffer.
constexpr int kStreamHeaderSize = 512;
constexpr int kLineBytesField = 0x0E;  // four times the bytes of a line
constexpr int kLineCountField = 0x10;
constexpr int kBlockSizeField = 0x33;

void drawStatusArea() {
  if (platform.drawStatusArea) platform.drawStatusArea();
}

// The file name argument (B, HL) as a path inside the folder of the traps. False for an
// empty name, for one that would leave the folder, and for one that does not suit use.
bool trapPath(Cpc& c, NameUse use, char* path) {
  char name[kHostNameSize];
  readNameArgument(c, name);
  return resolveInsideFolder(trapFolder(c), name, use, path, PATH_MAX);
}

int identify(Cpc& c) {
  c.z80.A = 0xAA;
  return 2;
}

int saveScreenshotTrap(Cpc& c) {
  char path[PATH_MAX];
  if (trapPath(c, NameUse::writing, path)) saveScreenBmp(c.frameBuffer, path);
  return 2;
}

int setTurbo(Cpc& c) {
  sessionOf(c).turboMode = c.z80.A;
  return 2;
}

int loadSnapshotTrap(Cpc& c) {
  char path[PATH_MAX];
  if (trapPath(c, NameUse::reading, path)) loadSnapshot(c, path);
  return 2;
}

int saveSnapshotTrap(Cpc& c) {
  char path[PATH_MAX];
  if (trapPath(c, NameUse::writing, path)) saveSnapshot(c, path);
  return 2;
}

// The debugger takes over after one more instruction.
int breakToDebugger(Cpc& c) {
  if (!sessionOf(c).settings.smallScreen) {
    c.breakpoints.hit = BreakHit{BreakKind::trap};
    c.emulationStopped = 1;
    c.singleStepRequest = 1;
  }
  return 2;
}

int loadDiscTrap(Cpc& c) {
  char path[PATH_MAX];
  if (trapPath(c, NameUse::reading, path)) {
    trapVerbs.insertDisc(c, path, kDriveA);
  } else {
    drawStatusArea();
  }
  return 2;
}

int startVideoCaptureTrap(Cpc& c) {
  char path[PATH_MAX];
  if (!sessionOf(c).aviCapture.active && trapPath(c, NameUse::writing, path)) trapVerbs.startVideoCapture(c, path);
  return 2;
}

int stopVideoCaptureTrap(Cpc& c) {
  AviCapture& capture = sessionOf(c).aviCapture;
  if (capture.active) stopAviCapture(capture);
  return 2;
}

int startMusicCaptureTrap(Cpc& c) {
  char path[PATH_MAX];
  YmCapture& capture = sessionOf(c).ymCapture;
  if (!capture.active && trapPath(c, NameUse::writing, path)) startYmCapture(capture, path);
  return 2;
}

int stopMusicCaptureTrap(Cpc& c) {
  YmCapture& capture = sessionOf(c).ymCapture;
  if (capture.active) stopYmCapture(capture);
  return 2;
}

// Only a folder inside the traps' folder, reached without a link leading out of it.
int setPcDriveFolderTrap(Cpc& c) {
  char path[PATH_MAX];
  char realFolder[PATH_MAX];
  struct stat info;
  if (trapPath(c, NameUse::anything, path) && realpath(path, realFolder) &&
      stat(realFolder, &info) == 0 && S_ISDIR(info.st_mode)) {
    trapVerbs.usePcDriveFolder(c, realFolder);
  }
  return 2;
}

// Reads the next block into the frame buffer: A = 1 when it was whole.
int readFrameBlock(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const size_t read = std::fread(traps.frameStream.buffer, 1, size_t(traps.frameStream.blockSize),
                                 traps.frameStream.file);
  c.z80.A = read == size_t(traps.frameStream.blockSize) ? 1 : 0;
  return traps.frameStream.blockSize;
}

void showFrame(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  for (int line = 0; line < traps.frameStream.lineCount; ++line) {
    const uint8_t* bytes = traps.frameStream.buffer + line * traps.frameStream.lineBytes;
    const uint16_t start = uint16_t(kScreenStart + screenOffset(0, line));
    for (int x = 0; x < traps.frameStream.lineBytes; ++x) {
      writeMemoryByte(c, uint16_t(start + x), bytes[x]);
    }
  }
}

// Header fields beyond the screen or the frame buffer are brought to their edges, so a frame
// never writes outside the screen nor reads outside the buffer. A short header reads as 0.
void readStreamHeader(ScreenTraps& traps) {
  uint8_t* header = traps.frameStream.buffer;
  std::memset(header, 0, kStreamHeaderSize);
  if (std::fread(header, 1, kStreamHeaderSize, traps.frameStream.file) == 0) return;
  auto field = [&](int offset) { return header[offset] | header[offset + 1] << 8; };
  traps.frameStream.lineBytes = std::min(field(kLineBytesField) / 4, kScreenColumns);
  traps.frameStream.lineCount = std::min(field(kLineCountField), kScreenLines);
  traps.frameStream.blockSize = std::min(field(kBlockSizeField), kFrameBufferSize);
}

int openFrameStream(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  c.z80.F |= kZeroFlag;
  if (traps.frameStream.file) {
    readFrameBlock(c);
    showFrame(c);
    c.z80.F &= uint8_t(~kZeroFlag);
  }
  char path[PATH_MAX];
  std::FILE* file = trapPath(c, NameUse::reading, path) ? openRegularFile(path, nullptr) : nullptr;
  if (!file) return 2;
  if (traps.frameStream.file) std::fclose(traps.frameStream.file);
  traps.frameStream.file = file;
  traps.frameStream.lineBytes = traps.frameStream.lineCount = traps.frameStream.blockSize = 0;
  readStreamHeader(traps);
  c.z80.F &= uint8_t(~kZeroFlag);
  return 2;
}

int readFrameBlockTrap(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  c.z80.F |= kZeroFlag;
  if (!traps.frameStream.file) return 2;
  const int length = readFrameBlock(c);
  uint16_t address = c.z80.HL;
  for (int i = 0; i < length; ++i) writeMemoryByte(c, address++, traps.frameStream.buffer[i]);
  c.z80.F &= uint8_t(~kZeroFlag);
  return 2;
}

int showNextFrame(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  c.z80.F |= kZeroFlag;
  if (!traps.frameStream.file) return 2;
  readFrameBlock(c);
  showFrame(c);
  c.z80.F &= uint8_t(~kZeroFlag);
  return 2;
}

int closeFrameStream(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  c.z80.F |= kZeroFlag;
  if (!traps.frameStream.file) return 2;
  c.z80.F &= uint8_t(~kZeroFlag);
  std::fclose(traps.frameStream.file);
  traps.frameStream.file = nullptr;
  return 2;
}

int switchPcDriveTrap(Cpc& c) {
  trapVerbs.switchPcDrive(c, c.z80.A);
  return 2;
}

// Bytes outside the 80 x 200 screen are left out of the outline.
void invertScreenByte(ScreenTraps& traps, int x, int y) {
  if (x < kScreenColumns && y < kScreenLines) traps.invertedScreen[screenOffset(x, y)] ^= 0xFF;
}

// Columns B to D, lines C to E: every byte of the outline inverted once.
int invertFrame(Cpc& c) {
  ScreenTraps& traps = sessionOf(c).screenTraps;
  const int romConfiguration = switchRomsOff(c, kUpperRomOff);
  for (int i = 0; i < kScreenMemorySize; ++i) {
    traps.invertedScreen[i] = readMemoryByte(c, uint16_t(kScreenStart + i));
  }
  const int left = c.z80.B, right = c.z80.D, top = c.z80.C, bottom = c.z80.E;
  for (int x = left; x <= right; ++x) {
    invertScreenByte(traps, x, top);
    if (bottom != top) invertScreenByte(traps, x, bottom);
  }
  for (int y = top + 1; y < bottom; ++y) {
    invertScreenByte(traps, left, y);
    if (right != left) invertScreenByte(traps, right, y);
  }
  for (int i = 0; i < kScreenMemorySize; ++i) {
    writeMemoryByte(c, uint16_t(kScreenStart + i), traps.invertedScreen[i]);
  }
  restoreRoms(c, romConfiguration);
  returnToCaller(c);
  return 2;
}

// The reserved slots.
int noTrap(Cpc&) { return 2; }

// The zero-terminated text at HL, at most 255 bytes, as a line of the runner's output.
int printTrap(Cpc& c) {
  char text[256];
  size_t length = 0;
  for (uint16_t at = c.z80.HL; length + 1 < sizeof text; ++at) {
    const char letter = static_cast<char>(readMemoryByte(c, at));
    if (!letter) break;
    text[length++] = letter;
  }
  text[length] = 0;
  std::printf("%s\n", text);
  std::fflush(stdout);
  return 2;
}

// The run ends after this instruction, its exit status A.
int exitTrap(Cpc& c) {
  c.events.exitStatus = c.z80.A;
  c.events.quitRequested = 1;
  endProcessorRun(c);
  return 2;
}

}  // namespace

const InstructionHandler HostTrapTable[kHostTrapCount] = {
    identify, packScreenTrap, packWindowTrap, unpackScreenTrap,                     // 00
    unpackWindowTrap, packFirstChangesTrap, packBlockTrap, unpackBlockTrap,         // 04
    packNextChangesTrap, setReferenceTrap, importBitmapTrap, setPackingOptionsTrap,     // 08
    saveScreenshotTrap, setTurbo, loadSnapshotTrap, saveSnapshotTrap,               // 0C
    breakToDebugger, loadDiscTrap, startVideoCaptureTrap, stopVideoCaptureTrap,     // 10
    startMusicCaptureTrap, stopMusicCaptureTrap, setPcDriveFolderTrap, openFrameStream,  // 14
    readFrameBlockTrap, showNextFrame, closeFrameStream, noTrap,                    // 18
    noTrap, switchPcDriveTrap, invertFrame, noTrap,                                 // 1C
    printTrap, exitTrap,                                                            // 20
};
