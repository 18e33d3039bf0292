#include "host/pc_drive.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_memory.h"
#include "host/host_names.h"
#include "hostio/user_file.h"
#include "shell/session.h"
#include "video/video_clock.h"
#include "z80/z80.h"

namespace {

// The cassette entries of the firmware jumpblock, three bytes apart.
constexpr uint16_t kFirstEntry = 0xBC77;
constexpr int kEntryCount = 13;
constexpr int kEntryStride = 3;

constexpr uint8_t kCarry = 0x01;

// The fields of the disc system's file header that the cassette calls use (16-bit ones low
// byte first).
constexpr int kHeaderName = 0x01;
constexpr int kHeaderNameSize = 11;
constexpr int kFileType = 0x12;
constexpr int kDataLength = 0x13;
constexpr int kLoadAddress = 0x15;
constexpr int kLogicalLength = 0x18;
constexpr int kEntryAddress = 0x1A;
constexpr int kFileLength = 0x40;  // 24 bits
constexpr int kChecksum = 0x43;    // of the bytes before it
constexpr uint8_t kHeaderlessType = 0x16;

// Where AMSDOS keeps its work area, and the places in it that receive the header.
constexpr uint16_t kWorkAreaPointer = 0xBE7D;
constexpr int kWorkBufferAddress = 0x51;
constexpr int kWorkHeaderCopies[] = {0x55, 0x9F, 0x2B0};
constexpr int kWorkHeaderSize = 0x45;

constexpr uint8_t kInputAlreadyOpen = 1;
constexpr uint8_t kOutputNotOpen = 2;
constexpr uint8_t kCreationFailed = 0x0E;
constexpr uint8_t kDiscFull = 0x24;  // the disc system's code, which BASIC reports
constexpr uint8_t kEndOfText = 0x1A;  // ends a text file, as on a CP/M disc
constexpr uint8_t kDirectLoaded = 0xFF;

// The catalogue: 14-byte records from the start of the caller's 2 KiB buffer, the listing
// routine in its last 128 bytes.
constexpr int kListingOffset = 1920;
constexpr int kSearchLimit = 130;
constexpr int kRecordSize = 14;
constexpr uint8_t kRecordMark = 0xFF;
constexpr int kLargestListedSize = 999;  // KiB: the routine prints three digits

// Prints the records from HL through TXT OUTPUT (BB5A), which keeps every register, and
// TXT WR CHAR (BB5D), which does not; position independent, as it runs wherever the buffer is.
constexpr uint8_t ListingRoutine[128] = {
    0x7E,              // 00 next:   LD A,(HL)
    0xFE, 0xFF,        // 01         CP 0FFh
    0x28, 0x02,        // 03         JR Z,record
    0x37,              // 05         SCF              ; end of the records
    0xC9,              // 06         RET
    0x23,              // 07 record: INC HL
    0x06, 0x08,        // 08         LD B,8
    0x7E,              // 0A name:   LD A,(HL)
    0xE6, 0x7F,        // 0B         AND 7Fh
    0xCD, 0x5A, 0xBB,  // 0D         CALL TXT_OUTPUT
    0x23,              // 10         INC HL
    0x10, 0xF7,        // 11         DJNZ name
    0x3E, 0x2E,        // 13         LD A,'.'
    0xCD, 0x5A, 0xBB,  // 15         CALL TXT_OUTPUT
    0x06, 0x03,        // 18         LD B,3
    0x7E,              // 1A ext:    LD A,(HL)
    0xE6, 0x7F,        // 1B         AND 7Fh
    0xCD, 0x5A, 0xBB,  // 1D         CALL TXT_OUTPUT
    0x23,              // 20         INC HL
    0x10, 0xF7,        // 21         DJNZ ext
    0x3E, 0x20,        // 23         LD A,' '
    0xCD, 0x5A, 0xBB,  // 25         CALL TXT_OUTPUT
    0x5E,              // 28         LD E,(HL)        ; the size in KiB
    0x23,              // 29         INC HL
    0x56,              // 2A         LD D,(HL)
    0x23,              // 2B         INC HL
    0xE5,              // 2C         PUSH HL          ; the next record
    0xEB,              // 2D         EX DE,HL
    0x0E, 0x20,        // 2E         LD C,' '         ; a leading zero prints as C
    0x11, 0x9C, 0xFF,  // 30         LD DE,-100
    0x06, 0x2F,        // 33         LD B,'0'-1
    0x04,              // 35 hund:   INC B
    0x19,              // 36         ADD HL,DE
    0x38, 0xFC,        // 37         JR C,hund
    0xED, 0x52,        // 39         SBC HL,DE        ; carry clear: adds the 100 back
    0x78,              // 3B         LD A,B
    0xFE, 0x30,        // 3C         CP '0'
    0x20, 0x01,        // 3E         JR NZ,+1
    0x79,              // 40         LD A,C
    0xCD, 0x5A, 0xBB,  // 41         CALL TXT_OUTPUT
    0xFE, 0x20,        // 44         CP ' '
    0x28, 0x02,        // 46         JR Z,+2
    0x0E, 0x30,        // 48         LD C,'0'         ; after a hundreds digit, tens print 0
    0x11, 0xF6, 0xFF,  // 4A         LD DE,-10
    0x06, 0x2F,        // 4D         LD B,'0'-1
    0x04,              // 4F tens:   INC B
    0x19,              // 50         ADD HL,DE
    0x38, 0xFC,        // 51         JR C,tens
    0xED, 0x52,        // 53         SBC HL,DE
    0x78,              // 55         LD A,B
    0xFE, 0x30,        // 56         CP '0'
    0x20, 0x01,        // 58         JR NZ,+1
    0x79,              // 5A         LD A,C
    0xCD, 0x5A, 0xBB,  // 5B         CALL TXT_OUTPUT
    0x7D,              // 5E         LD A,L
    0xC6, 0x30,        // 5F         ADD A,'0'
    0xCD, 0x5A, 0xBB,  // 61         CALL TXT_OUTPUT
    0x3E, 0x4B,        // 64         LD A,'K'
    0xCD, 0x5D, 0xBB,  // 66         CALL TXT_WR_CHAR
    0x06, 0x03,        // 69         LD B,3
    0x3E, 0x20,        // 6B         LD A,' '
    0xCD, 0x5A, 0xBB,  // 6D blank:  CALL TXT_OUTPUT
    0x10, 0xFB,        // 70         DJNZ blank
    0xE1,              // 72         POP HL
    0x18, 0x8B,        // 73         JR next
};


int headerWord(const PcDrive& drive, int offset) { return drive.header[offset] | drive.header[offset + 1] << 8; }

void setHeaderWord(PcDrive& drive, int offset, int value) {
  drive.header[offset] = uint8_t(value);
  drive.header[offset + 1] = uint8_t(value >> 8);
}

int headerSum(const PcDrive& drive) {
  int sum = 0;
  for (int i = 0; i < kChecksum; ++i) sum += drive.header[i];
  return sum & 0xFFFF;
}

// The name argument: B characters at HL, a-z in capitals, at most 127 kept. False for a
// name that cannot name a file of the folder: empty, too long, holding a NUL, a separator
// or "..", so that a program cannot reach outside the folder.
bool readCpcName(Cpc& c, char* name) {
  const int length = std::min(int(c.z80.B), kPcDriveNameSize - 1);
  uint16_t address = c.z80.HL;
  for (int i = 0; i < length; ++i) {
    char letter = char(readMemoryByte(c, address++));
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    name[i] = letter;
  }
  name[length] = '\0';
  return length > 0 && length == c.z80.B && std::strlen(name) == size_t(length) &&
         !std::strpbrk(name, "/\\") && !std::strstr(name, "..");
}

const char* folderToSearch(const Settings& settings) {
  return settings.pcDriveDir[0] ? settings.pcDriveDir : ".";
}

bool resolveName(const Settings& settings, const char* name, NameUse use, char* path) {
  return resolveInsideFolder(settings.pcDriveDir, name, use, path, PATH_MAX);
}

// The path of the folder's regular file called name: the exact name, else the first one whose
// name differs only in case (the CPC asks in capitals, host names keep theirs). A link is
// taken only to a file inside the folder.
bool findHostFile(const Settings& settings, const char* name, char* path) {
  if (resolveName(settings, name, NameUse::reading, path)) return true;
  DIR* folder = opendir(folderToSearch(settings));
  if (!folder) return false;
  char candidate[PATH_MAX];
  bool found = false;
  while (const dirent* entry = readdir(folder)) {
    if (strcasecmp(entry->d_name, name) == 0 &&
        resolveName(settings, entry->d_name, NameUse::reading, candidate)) {
      std::memcpy(path, candidate, sizeof candidate);
      found = true;
      break;
    }
  }
  closedir(folder);
  return found;
}

std::FILE* openForReading(const Settings& settings, const char* name) {
  char path[PATH_MAX];
  return findHostFile(settings, name, path) ? openRegularFile(path, nullptr) : nullptr;
}

// The name as given, else with ".bas", then ".bin" when it has no extension.
std::FILE* openInputFile(const Settings& settings, const char* name) {
  if (std::FILE* file = openForReading(settings, name)) return file;
  if (std::strchr(name, '.')) return nullptr;
  for (const char* extension : {".bas", ".bin"}) {
    char extended[kPcDriveNameSize + 4];
    std::snprintf(extended, sizeof extended, "%s%s", name, extension);
    if (std::FILE* file = openForReading(settings, extended)) return file;
  }
  return nullptr;
}

// A text keeps room for a CR before each of its bytes.
void refill(PcDriveStreams& streams, CharacterBuffer& in) {
  in.position = 0;
  if (!streams.inputText) {
    in.fill = int(std::fread(in.bytes, 1, sizeof in.bytes, streams.input));
    return;
  }
  uint8_t raw[kCharacterBufferSize / 2];
  const size_t read = streams.textEnded ? 0 : std::fread(raw, 1, sizeof raw, streams.input);
  int fill = 0;
  for (size_t i = 0; i < read; ++i) {
    if (raw[i] == kEndOfText) {
      streams.textEnded = 1;
      break;
    }
    if (raw[i] == '\n' && !streams.lastWasCr) in.bytes[fill++] = '\r';
    streams.lastWasCr = raw[i] == '\r';
    in.bytes[fill++] = raw[i];
  }
  in.fill = fill;
}

void closeInput(PcDriveStreams& streams) {
  if (streams.input) std::fclose(streams.input);
  streams.input = nullptr;
  streams.inputOpen = 0;
}

void writeOutput(PcDriveStreams& streams, const void* bytes, size_t length) {
  if (!streams.outputFailed && !writeReplacingFile(&streams.output, bytes, length)) {
    streams.outputFailed = 1;
  }
}

void writeBufferedCharacters(PcDriveStreams& streams) {
  if (streams.outputCreated && streams.out.position > 0) {
    writeOutput(streams, streams.out.bytes, size_t(streams.out.position));
  }
  streams.out.position = 0;
}

// The backup's name: the file's name with its extension replaced by ".BAK" (added when it has
// none), resolved inside the folder as any name is.
bool backupPath(const Settings& settings, const char* path, char* backup) {
  const size_t folderLength = std::strlen(settings.pcDriveDir);
  const char* name = folderLength ? path + folderLength + 1 : path;
  const char* slash = std::strrchr(name, '/');
  const char* dot = std::strrchr(slash ? slash + 1 : name, '.');
  const int stem = int(dot ? dot - name : std::strlen(name));
  char backupName[PATH_MAX];
  const int length = std::snprintf(backupName, sizeof backupName, "%.*s.BAK", stem, name);
  return length > 0 && length < int(sizeof backupName) &&
         resolveName(settings, backupName, NameUse::writing, backup);
}

// A copy of the file being replaced, made ready as its backup but put in place only with the
// new file.
bool prepareBackup(PcDriveStreams& streams, const Settings& settings, ReplacedFile& backup) {
  char path[PATH_MAX];
  std::FILE* old = openRegularFile(streams.outputPath, nullptr);
  if (!old) return false;
  bool copied = backupPath(settings, streams.outputPath, path) && beginReplacingFile(path, &backup);
  uint8_t chunk[4096];
  size_t length;
  while (copied && (length = std::fread(chunk, 1, sizeof chunk, old)) > 0) {
    copied = writeReplacingFile(&backup, chunk, length);
  }
  copied = copied && !std::ferror(old);
  std::fclose(old);
  if (!copied && backup.fd >= 0) finishReplacingFile(&backup, 0);
  return copied;
}

// Puts the new file in place when it was written whole, the file it replaces becoming its
// backup; otherwise the file and its backup stay as they were. False when the file could not
// be kept.
bool closeOutputFile(PcDriveStreams& streams, const Settings& settings) {
  writeBufferedCharacters(streams);
  if (!streams.outputCreated) return true;
  streams.outputCreated = 0;
  ReplacedFile backup = {};
  backup.fd = -1;
  const bool complete =
      !streams.outputFailed && (!streams.outputReplaces || prepareBackup(streams, settings, backup));
  if (!finishReplacingFile(&streams.output, complete)) {
    if (backup.fd >= 0) finishReplacingFile(&backup, 0);
    return false;
  }
  if (backup.fd >= 0) finishReplacingFile(&backup, 1);
  return true;
}

// Creates the output file under the name given to CAS OUT OPEN, with ".BIN" (type bit 1) or
// ".BAS" added when a type is given (type >= 0) and the name has no '.'. A file of that
// name (in any case) is replaced. False when it cannot be created.
bool createOutputFile(PcDriveStreams& streams, const Settings& settings, int type) {
  char name[kPcDriveNameSize + 4];
  std::snprintf(name, sizeof name, "%s", streams.outputName);
  if (!name[0]) return false;
  if (type >= 0 && !std::strchr(name, '.')) std::strcat(name, (type & 2) ? ".BIN" : ".BAS");
  char* path = streams.outputPath;
  streams.outputReplaces = findHostFile(settings, name, path);
  if (!streams.outputReplaces && !resolveName(settings, name, NameUse::writing, path)) return false;
  if (!beginReplacingFile(path, &streams.output)) return false;
  streams.outputCreated = 1;
  streams.outputFailed = 0;
  streams.out.fill = kCharacterBufferSize;
  streams.out.position = 0;
  return true;
}

// Each entry returns 1 when the call ends with a return to the caller.

int casInOpen(Cpc& c) {
  PcDrive& drive = sessionOf(c).pcDrive;
  PcDriveStreams& streams = drive.streams;
  const Settings& settings = sessionOf(c).settings;
  c.z80.F = 0;
  if (streams.inputOpen) {
    c.z80.A = kInputAlreadyOpen;
    return 1;
  }
  char name[kPcDriveNameSize];
  std::FILE* file = readCpcName(c, name) ? openInputFile(settings, name) : nullptr;
  if (!file) {
    c.z80.HL = c.z80.DE = c.z80.BC = 0;
    c.z80.A = 0;
    return 1;
  }
  // A file shorter than a header is headerless; no byte of an earlier file is taken for it.
  std::memset(drive.header, 0, sizeof drive.header);
  const bool whole = std::fread(drive.header, 1, kPcDriveHeaderSize, file) == size_t(kPcDriveHeaderSize);
  const bool valid = whole && headerSum(drive) == headerWord(drive, kChecksum);
  if (headerWord(drive, kDataLength) == 0) setHeaderWord(drive, kDataLength, headerWord(drive, kLogicalLength));

  const uint16_t work = readMemoryWord(c, kWorkAreaPointer);
  writeMemoryWord(c, uint16_t(work + kWorkBufferAddress), c.z80.DE);
  for (int copy : kWorkHeaderCopies) {
    for (int i = 0; i < kWorkHeaderSize; ++i) {
      writeMemoryByte(c, uint16_t(work + copy + i), drive.header[i]);
    }
  }
  c.z80.F = kCarry;
  c.z80.HL = uint16_t(work + kWorkHeaderCopies[0]);
  if (valid) {
    c.z80.A = drive.header[kFileType];
    c.z80.BC = uint16_t(headerWord(drive, kLogicalLength));
    c.z80.DE = uint16_t(headerWord(drive, kLoadAddress));
  } else {
    c.z80.A = kHeaderlessType;
    c.z80.BC = 0;
    c.z80.DE = 0;
    std::rewind(file);
  }
  streams.input = file;
  streams.inputOpen = 1;
  streams.inputText = !valid;
  streams.textEnded = streams.lastWasCr = 0;
  streams.in.position = streams.in.fill = -1;
  return 1;
}

int casInClose(Cpc& c) {
  PcDriveStreams& streams = sessionOf(c).pcDrive.streams;
  c.z80.F = 0;
  if (!streams.inputOpen) return 1;
  closeInput(streams);
  c.z80.A = 0;
  c.z80.F = kCarry;
  return 1;
}

int casInChar(Cpc& c) {
  PcDriveStreams& streams = sessionOf(c).pcDrive.streams;
  c.z80.F = 0;
  if (!streams.inputOpen) return 1;
  CharacterBuffer& in = streams.in;
  if (in.position == in.fill) refill(streams, in);
  if (in.fill == 0) return 1;  // end of the file
  c.z80.A = in.bytes[in.position++];
  c.z80.F = kCarry;
  return 1;
}

// Loads no more than the file holds: a header claiming more leaves the rest of memory alone.
int casInDirect(Cpc& c) {
  PcDrive& drive = sessionOf(c).pcDrive;
  PcDriveStreams& streams = drive.streams;
  c.z80.F = 0;
  if (!streams.inputOpen) {
    c.z80.A = kInputAlreadyOpen;
    return 1;
  }
  const size_t read = std::fread(drive.directBuffer, 1, sizeof drive.directBuffer, streams.input);
  const size_t length = std::min(size_t(headerWord(drive, kDataLength)), read);
  uint16_t address = c.z80.HL;
  for (size_t i = 0; i < length; ++i) writeMemoryByte(c, address++, drive.directBuffer[i]);
  c.z80.HL = uint16_t(headerWord(drive, kEntryAddress));
  c.z80.A = kDirectLoaded;
  c.z80.F = kCarry;
  return 1;
}

int casReturn(Cpc& c) {
  PcDriveStreams& streams = sessionOf(c).pcDrive.streams;
  if (streams.in.position > 0) --streams.in.position;
  return 1;
}

// Looks ahead when the buffer is used up, so the end is reported before a read fails.
int casTestEof(Cpc& c) {
  PcDriveStreams& streams = sessionOf(c).pcDrive.streams;
  c.z80.F = 0;
  CharacterBuffer& in = streams.in;
  if (streams.inputOpen && in.position == in.fill) refill(streams, in);
  if (in.fill != 0) c.z80.F = kCarry;
  return 1;
}

// The header is built anew for each output file: nothing of a file read before is kept.
int casOutOpen(Cpc& c) {
  PcDrive& drive = sessionOf(c).pcDrive;
  PcDriveStreams& streams = drive.streams;
  c.z80.F = 0;
  if (streams.outputOpen) {
    c.z80.A = 1;
    return 1;
  }
  char name[kPcDriveNameSize];
  const bool usable = readCpcName(c, name);
  std::memset(drive.header, 0, sizeof drive.header);
  std::memcpy(drive.header + kHeaderName, name, std::min(std::strlen(name), size_t(kHeaderNameSize)));
  std::snprintf(streams.outputName, sizeof streams.outputName, "%s", usable ? name : "");
  streams.outputOpen = 1;
  streams.out.position = streams.out.fill = -1;
  c.z80.HL = c.z80.DE;
  c.z80.A = 0;
  c.z80.F = kCarry;
  return 1;
}

int casOutClose(Cpc& c) {
  PcDriveStreams& streams = sessionOf(c).pcDrive.streams;
  const Settings& settings = sessionOf(c).settings;
  c.z80.F = 0;
  if (!streams.outputOpen) {
    c.z80.A = kOutputNotOpen;
    return 1;
  }
  const bool kept = closeOutputFile(streams, settings);
  streams.outputOpen = 0;
  c.z80.A = kept ? 0 : kDiscFull;
  c.z80.F = kept ? kCarry : 0;
  return 1;
}

int casOutChar(Cpc& c) {
  PcDriveStreams& streams = sessionOf(c).pcDrive.streams;
  const Settings& settings = sessionOf(c).settings;
  c.z80.F = 0;
  if (!streams.outputOpen) return 1;
  if (!streams.outputCreated && !createOutputFile(streams, settings, -1)) return 1;
  CharacterBuffer& out = streams.out;
  if (out.position >= out.fill) writeBufferedCharacters(streams);
  if (streams.outputFailed) {
    c.z80.A = kDiscFull;
    return 1;
  }
  out.bytes[out.position++] = c.z80.A;
  c.z80.F = kCarry;
  return 1;
}

int casOutDirect(Cpc& c) {
  PcDrive& drive = sessionOf(c).pcDrive;
  PcDriveStreams& streams = drive.streams;
  const Settings& settings = sessionOf(c).settings;
  c.z80.F = 0;
  const int romConfiguration = switchRomsOff(c, kUpperRomOff);
  const int length = c.z80.DE;
  setHeaderWord(drive, kLoadAddress, c.z80.HL);
  setHeaderWord(drive, kDataLength, length);
  setHeaderWord(drive, kLogicalLength, length);
  setHeaderWord(drive, kFileLength, length);
  drive.header[kFileLength + 2] = 0;
  drive.header[kFileType] = c.z80.A;
  setHeaderWord(drive, kEntryAddress, c.z80.BC);
  setHeaderWord(drive, kChecksum, headerSum(drive));
  // A second direct write, or one after characters, starts a new file.
  const bool earlierKept = closeOutputFile(streams, settings);
  if (!streams.outputOpen || !createOutputFile(streams, settings, c.z80.A)) {
    c.z80.A = kCreationFailed;
  } else {
    uint16_t address = c.z80.HL;
    for (int i = 0; i < length; ++i) drive.directBuffer[i] = readMemoryByte(c, address++);
    writeOutput(streams, drive.header, sizeof drive.header);
    writeOutput(streams, drive.directBuffer, size_t(length));
    const bool written = earlierKept && !streams.outputFailed;
    c.z80.A = written ? 0 : kDiscFull;
    c.z80.F = written ? kCarry : 0;
  }
  restoreRoms(c, romConfiguration);
  return 1;
}

// Control characters in a host name would drive the CPC's text screen instead of printing.
uint8_t listedCharacter(char c) {
  const uint8_t shown = uint8_t(c) & 0x7F;
  return shown < 0x20 || shown == 0x7F ? '?' : uint8_t(c);
}

void writeRecord(Cpc& c, uint16_t at, const std::string& name, long long size) {
  const size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  writeMemoryByte(c, at++, kRecordMark);
  for (size_t i = 0; i < 8; ++i) {
    writeMemoryByte(c, at++, i < stem.size() ? listedCharacter(stem[i]) : ' ');
  }
  for (size_t i = 0; i < 3; ++i) {
    writeMemoryByte(c, at++, i < extension.size() ? listedCharacter(extension[i]) : ' ');
  }
  writeMemoryWord(c, at, uint16_t(std::min<long long>((size + 1023) / 1024, kLargestListedSize)));
}

// The folder's files in name order, from the first 130 entries of the folder.
std::vector<std::pair<std::string, long long>> listFolder(const Settings& settings) {
  std::vector<std::pair<std::string, long long>> files;
  DIR* folder = opendir(folderToSearch(settings));
  if (!folder) return files;
  int examined = 0;
  while (examined < kSearchLimit) {
    const dirent* entry = readdir(folder);
    if (!entry) break;
    ++examined;
    char path[PATH_MAX];
    struct stat info;
    if (resolveName(settings, entry->d_name, NameUse::reading, path) && stat(path, &info) == 0) {
      files.emplace_back(entry->d_name, (long long)info.st_size);
    }
  }
  closedir(folder);
  std::sort(files.begin(), files.end());
  return files;
}

int casCatalog(Cpc& c) {
  const Settings& settings = sessionOf(c).settings;
  const uint16_t buffer = c.z80.DE;
  c.z80.HL = buffer;
  for (int i = 0; i < int(sizeof ListingRoutine); ++i) {
    writeMemoryByte(c, uint16_t(buffer + kListingOffset + i), ListingRoutine[i]);
  }
  writeMemoryByte(c, buffer, 0);
  uint16_t at = buffer;
  for (const auto& [name, size] : listFolder(settings)) {
    writeRecord(c, at, name, size);
    at = uint16_t(at + kRecordSize);
  }
  writeMemoryByte(c, at, 0);
  c.z80.PC = uint16_t(buffer + kListingOffset);
  return 0;
}

using PcDriveEntry = int (*)(Cpc&);
constexpr PcDriveEntry PcDriveEntries[kEntryCount] = {
    casInOpen,   casInClose,  casInClose, casInChar,  casInDirect,  casReturn, casTestEof,
    casOutOpen,  casOutClose, casOutClose, casOutChar, casOutDirect, casCatalog,
};

// Out of line, so that the check made before every fetch keeps no register for the machine.
[[gnu::noinline]] int serveEntry(Cpc& c, int entry) {
  syncVideo(c);  // the entry may load a file over the screen
  if (PcDriveEntries[entry](c)) returnToCaller(c);
  return 1;
}

}  // namespace

void setPcDriveEnabled(Cpc& c, int on) {
  PcDrive& drive = sessionOf(c).pcDrive;
  closePcDriveFiles(c);
  drive.enabled = on != 0;
  c.opcodeFetchHook = drive.enabled ? pcDriveHook : nullptr;
}

int pcDriveHook(Cpc& c) {
  const int offset = uint16_t(c.z80.PC - kFirstEntry);
  if (offset >= kEntryCount * kEntryStride || offset % kEntryStride) return 0;
  return serveEntry(c, offset / kEntryStride);
}

void closePcDriveFiles(Cpc& c) {
  PcDriveStreams& streams = sessionOf(c).pcDrive.streams;
  const Settings& settings = sessionOf(c).settings;
  if (streams.inputOpen) closeInput(streams);
  if (streams.outputOpen) {
    closeOutputFile(streams, settings);
    streams.outputOpen = 0;
  }
}
