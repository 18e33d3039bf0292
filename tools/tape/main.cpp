// vireon-tape: writes a CDT tape image holding host files as CPC tape files, recorded as the
// CPC firmware records them, so that SPEED WRITE's two speeds and RUN"" / LOAD"" read them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostio/user_file.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: vireon-tape [--baud 1000|2000] OUT.CDT [FILE OPTIONS] FILE [[FILE OPTIONS] FILE]...\n"
    "Writes a CDT tape image holding each FILE as a CPC tape file, in the firmware's format:\n"
    "2 KiB blocks, each a header record and a data record, at 1000 baud (SPEED WRITE 0, the\n"
    "default) or 2000 baud (SPEED WRITE 1). A CPC reads it with RUN\"\" or LOAD\"\" after\n"
    "|TAPE when a disc ROM is fitted; vireon plays it with F9, vireon-headless with --tape.\n"
    "A FILE that starts with an AMSDOS header gives its type, load and exec addresses and is\n"
    "stored without it; options given before a FILE apply to that file only:\n"
    "  --name NAME      the name on tape, up to 16 characters (default: the file's name\n"
    "                   in capitals, without its folder)\n"
    "  --type TYPE      basic (tokenised BASIC, the default), binary, or ascii (a listing:\n"
    "                   LF line ends become the CPC's CR LF, a ^Z ends the text)\n"
    "  --load ADDR      load address, hexadecimal (default 170 for BASIC, 4000 otherwise)\n"
    "  --exec ADDR      entry address, hexadecimal (default 0 for BASIC, the load address\n"
    "                   otherwise)\n"
    "For each file the position where it starts on the tape is printed, in whole seconds of\n"
    "the tape counter (SHIFT+F9), which a file is wound to by giving that number.\n"
    "OUT.CDT is replaced whole (through a link, the file it names); one of the FILEs, a file\n"
    "that is not a tape image and a read-only file are left alone.\n"
    "Exit status: 0 when written, 1 when a file cannot be read or the image written, 2 on bad\n"
    "arguments.\n";

constexpr int kTzxClock = 3500000;
constexpr int kBlockBytes = 2048;
constexpr int kSegmentBytes = 256;
constexpr int kHeaderRecordBytes = 64;
constexpr int kLeaderPulses = 4096;  // 2048 one bits
constexpr uint8_t kHeaderSync = 0x2C;
constexpr uint8_t kDataSync = 0x16;
constexpr int kTrailerBytes = 4;  // 32 one bits
// The gaps the firmware leaves when it saves, in milliseconds: the reader restarts the motor
// between blocks and waits for it to come up to speed before it listens again.
constexpr int kPauseAfterHeader = 15;
constexpr int kPauseAfterBlock = 2700;
constexpr int kPauseAfterFile = 2700;
// The firmware starts the motor at "Press PLAY then any key:" and reads only about two
// seconds after the key: a file starts with a silence longer than that, as on a real tape.
constexpr int kSilenceBeforeFile = 3000;
constexpr int kAmsdosHeaderBytes = 128;

enum FileType : uint8_t { kBasic = 0, kBinary = 2, kAscii = 0x16 };

struct TapeFile {
  std::string path;
  std::string name;
  int type = -1;  // -1: from the AMSDOS header or BASIC
  int load = -1;
  int exec = -1;
};

struct Speed {
  int zero;  // T-states of each of the two pulses of a 0 bit; a 1 bit's are twice as long
};

int usageError(const char* message, const char* argument) {
  std::fprintf(stderr, "vireon-tape: %s%s\n%s", message, argument, kUsage);
  return kExitUsage;
}

bool parseAddress(const char* text, int& address) {
  if (*text == '&') ++text;
  else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 16);
  if (end == text || *end || value < 0 || value > 0xFFFF) return false;
  address = static_cast<int>(value);
  return true;
}

bool parseType(const char* text, int& type) {
  if (std::strcmp(text, "basic") == 0) type = kBasic;
  else if (std::strcmp(text, "binary") == 0) type = kBinary;
  else if (std::strcmp(text, "ascii") == 0) type = kAscii;
  else return false;
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vireon-tape: %s\n", message.c_str());
  return kExitFailure;
}

// A regular file, opened without waiting: a FIFO or a device given by mistake is refused.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const char* reason = "";
  const int fd = openRegularFileDescriptor(path.c_str(), &reason);
  if (fd < 0) {
    error = "cannot read " + path + ": " + reason;
    return false;
  }
  bytes.clear();
  uint8_t chunk[4096];
  ssize_t length;
  while ((length = read(fd, chunk, sizeof chunk)) != 0) {
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + length);
  }
  close(fd);
  return true;
}

int word(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

void putWord(uint8_t* bytes, int value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

// An AMSDOS header is recognised by the sum of its first 67 bytes stored after them.
bool hasAmsdosHeader(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < static_cast<size_t>(kAmsdosHeaderBytes)) return false;
  int sum = 0;
  for (int i = 0; i < 67; ++i) sum += bytes[i];
  return (sum & 0xFFFF) == word(&bytes[67]);
}

// A listing as the CPC keeps it: the text up to a ^Z, each bare LF after a CR.
void toCpcText(std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> text;
  text.reserve(bytes.size() + bytes.size() / 16);
  for (size_t i = 0; i < bytes.size() && bytes[i] != 0x1A; ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text.push_back('\r');
    text.push_back(bytes[i]);
  }
  bytes.swap(text);
}

// Tokenised BASIC ends each line, and the program, with zero bytes; a listing has none.
bool isPlainText(const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && std::find(bytes.begin(), bytes.end(), 0) == bytes.end();
}

// Fills in what the options left open: from an AMSDOS header (which is then dropped), else
// the defaults of the type.
void settleFile(TapeFile& file, std::vector<uint8_t>& bytes) {
  if (hasAmsdosHeader(bytes)) {
    if (file.type < 0) file.type = bytes[18];
    if (file.load < 0) file.load = word(&bytes[21]);
    if (file.exec < 0) file.exec = word(&bytes[26]);
    const size_t length = static_cast<size_t>(word(&bytes[64]) | bytes[66] << 16);
    bytes.erase(bytes.begin(), bytes.begin() + kAmsdosHeaderBytes);
    if (length < bytes.size()) bytes.resize(length);
  }
  if (file.type < 0) file.type = kBasic;
  if (file.load < 0) file.load = file.type == kBasic ? 0x170 : 0x4000;
  if (file.exec < 0) file.exec = file.type == kBasic ? 0 : file.load;
  if (file.name.empty()) {
    const size_t slash = file.path.find_last_of('/');
    file.name = file.path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : file.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
}

// The firmware's CRC: CCITT polynomial, all ones at the start, stored inverted, high byte
// first.
uint16_t segmentCrc(const uint8_t* bytes) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < kSegmentBytes; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return static_cast<uint16_t>(~crc);
}

// A record as the firmware writes it: sync byte, 256-byte segments (the last padded with
// zeros) each followed by its CRC, and the trailer.
std::vector<uint8_t> recordBytes(uint8_t sync, const uint8_t* data, size_t length) {
  std::vector<uint8_t> record = {sync};
  for (size_t start = 0; start < length; start += kSegmentBytes) {
    uint8_t segment[kSegmentBytes] = {};
    std::memcpy(segment, data + start, std::min<size_t>(kSegmentBytes, length - start));
    record.insert(record.end(), segment, segment + kSegmentBytes);
    const uint16_t crc = segmentCrc(segment);
    record.push_back(static_cast<uint8_t>(crc >> 8));
    record.push_back(static_cast<uint8_t>(crc));
  }
  record.insert(record.end(), kTrailerBytes, 0xFF);
  return record;
}

struct TapeImage {
  std::vector<uint8_t> bytes;
  uint64_t tStates = 0;  // the length of the tape so far
};

// A turbo-speed block: the leader of one bits, the zero bit that ends it, the record.
void addRecord(TapeImage& image, const Speed& speed, const std::vector<uint8_t>& record,
               int pauseMilliseconds) {
  const int one = 2 * speed.zero;
  uint8_t block[19] = {0x11};
  putWord(block + 1, one);
  putWord(block + 3, speed.zero);
  putWord(block + 5, speed.zero);
  putWord(block + 7, speed.zero);
  putWord(block + 9, one);
  putWord(block + 11, kLeaderPulses);
  block[13] = 8;
  putWord(block + 14, pauseMilliseconds);
  const size_t length = record.size();
  block[16] = static_cast<uint8_t>(length);
  block[17] = static_cast<uint8_t>(length >> 8);
  block[18] = static_cast<uint8_t>(length >> 16);
  image.bytes.insert(image.bytes.end(), block, block + sizeof block);
  image.bytes.insert(image.bytes.end(), record.begin(), record.end());
  uint64_t pulses = 0;
  for (uint8_t byte : record) {
    for (int bit = 0; bit < 8; ++bit) pulses += (byte >> bit) & 1 ? 2 * one : 2 * speed.zero;
  }
  image.tStates += uint64_t{kLeaderPulses} * one + 2 * speed.zero + pulses +
                   uint64_t{kTzxClock} / 1000 * pauseMilliseconds;
}

void addSilence(TapeImage& image, int milliseconds) {
  const uint8_t block[3] = {0x20, static_cast<uint8_t>(milliseconds),
                            static_cast<uint8_t>(milliseconds >> 8)};
  image.bytes.insert(image.bytes.end(), block, block + sizeof block);
  image.tStates += uint64_t{kTzxClock} / 1000 * milliseconds;
}

void addFile(TapeImage& image, const Speed& speed, const TapeFile& file,
             const std::vector<uint8_t>& bytes) {
  addSilence(image, kSilenceBeforeFile);
  const size_t total = bytes.size();
  size_t offset = 0;
  int number = 1;
  do {
    const size_t length = std::min<size_t>(kBlockBytes, total - offset);
    const bool last = offset + length >= total;
    uint8_t header[kHeaderRecordBytes] = {};
    std::memcpy(header, file.name.data(), std::min<size_t>(16, file.name.size()));
    header[16] = static_cast<uint8_t>(number);
    header[17] = last ? 0xFF : 0;
    header[18] = static_cast<uint8_t>(file.type);
    putWord(header + 19, static_cast<int>(length));
    putWord(header + 21, static_cast<int>((file.load + offset) & 0xFFFF));
    header[23] = number == 1 ? 0xFF : 0;
    putWord(header + 24, static_cast<int>(total));
    putWord(header + 26, file.exec);
    addRecord(image, speed, recordBytes(kHeaderSync, header, sizeof header), kPauseAfterHeader);
    addRecord(image, speed, recordBytes(kDataSync, bytes.data() + offset, length),
              last ? kPauseAfterFile : kPauseAfterBlock);
    offset += length;
    ++number;
  } while (offset < total);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An existing output must be a tape image and none of the inputs: "vireon-tape t.bas x.bas"
// names t.bas as the image, and is refused rather than replacing the program.
bool outputMayBeReplaced(const char* output, const std::vector<TapeFile>& files,
                         std::string& error) {
  struct stat target;
  if (stat(output, &target) != 0) return true;
  for (const TapeFile& file : files) {
    struct stat input;
    if (stat(file.path.c_str(), &input) == 0 && sameFile(input, target)) {
      error = std::string(output) + " is also a FILE to record, left unchanged (the first " +
              "name is the tape image to write: vireon-tape OUT.CDT FILE...)";
      return false;
    }
  }
  std::vector<uint8_t> bytes;
  const char signature[] = "ZXTape!\x1A";
  if (!S_ISREG(target.st_mode) || target.st_size == 0) return true;  // the writer decides
  if (!readFile(output, bytes, error) || bytes.size() < 8 ||
      std::memcmp(bytes.data(), signature, 8) != 0) {
    error = std::string(output) + " is not a tape image, left unchanged (the first name is " +
            "the tape image to write: vireon-tape OUT.CDT FILE...)";
    return false;
  }
  return true;
}

// Replaced whole through the user-file writer: a failed or interrupted write leaves the old
// image as it was.
bool writeImage(const char* path, const std::vector<uint8_t>& bytes, std::string& error) {
  ReplacedFile file;
  const bool written = beginReplacingFile(path, &file) &&
                       writeReplacingFile(&file, bytes.data(), bytes.size());
  if (!finishReplacingFile(&file, written)) {
    error = std::string(path) + ": " + file.reason + ", not written";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Speed speed = {1167};
  const char* output = nullptr;
  std::vector<TapeFile> files;
  TapeFile next;
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option[0] != '-' || option[1] != '-') {
      if (!output) {
        output = option;
      } else {
        next.path = option;
        files.push_back(next);
        next = {};
      }
      continue;
    }
    if (i + 1 >= argc) return usageError("unknown option or missing value: ", option);
    const char* value = argv[++i];
    if (std::strcmp(option, "--baud") == 0) {
      if (std::strcmp(value, "1000") && std::strcmp(value, "2000")) {
        return usageError("1000 or 2000 baud: ", value);
      }
      speed.zero = value[0] == '1' ? 1167 : 583;
    } else if (std::strcmp(option, "--name") == 0) {
      if (!*value || std::strlen(value) > 16) return usageError("1 to 16 characters: ", value);
      next.name = value;
    } else if (std::strcmp(option, "--type") == 0) {
      if (!parseType(value, next.type)) return usageError("basic, binary or ascii: ", value);
    } else if (std::strcmp(option, "--load") == 0) {
      if (!parseAddress(value, next.load)) return usageError("bad address: ", value);
    } else if (std::strcmp(option, "--exec") == 0) {
      if (!parseAddress(value, next.exec)) return usageError("bad address: ", value);
    } else {
      return usageError("unknown option: ", option);
    }
  }
  if (!output || files.empty()) return usageError("an image and at least one file are needed", "");

  std::string error;
  if (!outputMayBeReplaced(output, files, error)) return fail(error);
  TapeImage image;
  const char signature[] = "ZXTape!\x1A\x01\x14";
  image.bytes.assign(signature, signature + 10);
  for (TapeFile& file : files) {
    std::vector<uint8_t> bytes;
    if (!readFile(file.path, bytes, error)) return fail(error);
    settleFile(file, bytes);
    if (file.type == kAscii) toCpcText(bytes);
    if (file.type == kBasic && isPlainText(bytes)) {
      return fail(file.path + ": a text listing, not tokenised BASIC: give --type ascii " +
                  "before it (RUN\"\" loads a listing too)");
    }
    std::printf("%s: %llu s\n", file.name.c_str(),
                static_cast<unsigned long long>(image.tStates / kTzxClock));
    addFile(image, speed, file, bytes);
  }
  if (!writeImage(output, image.bytes, error)) return fail(error);
  return 0;
}
