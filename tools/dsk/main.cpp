// vireon-dsk: makes DSK disc images in the AMSDOS DATA format and moves files in and out.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/amsdos.h"
#include "disc/dsk_file.h"
#include "hostio/user_file.h"

namespace fs = std::filesystem;

namespace {

// Makes, fills, lists and unpacks disc images from the command line. main picks the command word,
// parseArguments sorts the rest into one Arguments, and the command function checks what it was
// given before it opens a file. put, ls and get load the image whole through openDisc and work on
// its volume bytes in memory; put alone copies them back with writeDataVolume and rewrites the
// image, as its last step. Helpers report trouble through a bool and an error string, which the
// commands turn into status 1 with failure or 2 with usageError.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Goes to stdout for --help, and to stderr after the message of a usage error.
const char kUsage[] =
    "usage: vireon-dsk COMMAND ...\n"
    "Disc images (.DSK) in the AMSDOS DATA format: 40 tracks, sectors C1-C9 of 512 bytes,\n"
    "178K for files.\n"
    "  new FILE.DSK [--extended]      a blank formatted disc (standard or extended DSK)\n"
    "  put FILE.DSK HOSTFILE [--name NAME.EXT] [--load ADDR [--exec ADDR]] [--binary]\n"
    "                                 copy a host file onto the disc, replacing one of the\n"
    "                                 same name; with --load as a binary file with an AMSDOS\n"
    "                                 header (exec defaults to load), else as plain ASCII\n"
    "                                 ended by 0x1A; the name defaults to the host file's.\n"
    "                                 A text file (no NUL byte) has its LF line ends turned\n"
    "                                 into the CPC's CR LF, unless --binary keeps its bytes\n"
    "  ls FILE.DSK                    list the files, their sizes and the free space\n"
    "  get FILE.DSK NAME.EXT OUT [--crlf|--binary]\n"
    "                                 copy a file to the host, without its AMSDOS header;\n"
    "                                 an ASCII file (no header) ends at its first 0x1A and a\n"
    "                                 text has its CR LF line ends turned into LF, unless\n"
    "                                 --crlf keeps them or --binary keeps the bytes as stored\n"
    "  info FILE.DSK                  the image's format (standard or extended), its sides\n"
    "                                 and its tracks per side, whatever the disc's format\n"
    "  --help                         this text\n"
    "ADDR: decimal, or hexadecimal as 0x4000, &4000, #4000 or $4000.\n"
    "An image is at most 1 MiB of tracks after its 256-byte header. Files are replaced whole\n"
    "(through a link, the file it names); a read-only file is left alone.\n"
    "Exit status: 0 on success, 1 for a bad or too large image, a full disc, a missing\n"
    "file or one that cannot be written, 2 for bad arguments.\n";

// Returns the status so that a caller can complain and leave in one statement, up to main, whose
// return value it becomes.
int usageError(const std::string& message) {
  std::fprintf(stderr, "vireon-dsk: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// For arguments that were well formed but met a file or disc that did not serve, so the help text
// is left out.
int failure(const std::string& message) {
  std::fprintf(stderr, "vireon-dsk: %s\n", message.c_str());
  return kExitFailure;
}

// One structure serves all commands: the parser takes an option whatever the command is, and the
// command functions refuse what does not belong to them. An empty name means that --name was not
// given.
struct Arguments {
  std::vector<std::string> positional;
  bool extended = false;
  bool binary = false;
  bool crlf = false;
  std::string name;
  // Separate flags are needed because 0 is a valid address and cannot stand for "not given".
  bool hasLoad = false;
  bool hasExec = false;
  int load = 0;
  int exec = 0;
};

// "&4000" loses its prefix and is read in base 16, giving 16384; "4000" stays decimal. The address
// is written on success alone, so a bad text leaves the caller's value as it was.
bool parseAddress(const std::string& text, int& address) {
  std::string digits = text;
  int base = 10;
  if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
    digits = digits.substr(2);
    base = 16;
  } else if (!digits.empty() && (digits[0] == '&' || digits[0] == '#' || digits[0] == '$')) {
    digits = digits.substr(1);
    base = 16;
  }
  // strtol would take a sign, and would turn an empty text, such as what is left of a lone "&",
  // into 0 without complaint.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, base);
  // A character left over, as the k of "12k", makes the text bad. A number too big for a long
  // comes back as the largest long and fails the range test as well.
  if (*end || value < 0 || value > 0xFFFF) return false;
  address = static_cast<int>(value);
  return true;
}

// "" when the arguments are good, else what is wrong with them.
std::string parseArguments(int argc, char** argv, Arguments& arguments) {
  // Starts at 2, since argv[0] is the program and argv[1] the command.
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--extended") {
      arguments.extended = true;
    } else if (option == "--binary") {
      arguments.binary = true;
    } else if (option == "--crlf") {
      arguments.crlf = true;
    } else if (option == "--name" || option == "--load" || option == "--exec") {
      // Keeps the step to the next argument inside argv. The value is then taken as it is, even
      // when it begins with a dash.
      if (i + 1 >= argc) return "missing value after " + option;
      const std::string value = argv[++i];
      if (option == "--name") {
        arguments.name = value;
      } else if (option == "--load") {
        if (!parseAddress(value, arguments.load)) return "bad address: " + value;
        arguments.hasLoad = true;
      } else {
        if (!parseAddress(value, arguments.exec)) return "bad address: " + value;
        arguments.hasExec = true;
      }
    } else if (option.size() > 1 && option[0] == '-') {
      return "unknown option: " + option;
    } else {
      // A lone "-" lands here too, as the test above asks for more than one character.
      arguments.positional.push_back(option);
    }
  }
  return "";
}

// Reads up to size bytes from fd; fewer when the file shrank meanwhile.
bool readAll(int fd, size_t size, std::vector<uint8_t>& bytes) {
  // The buffer has its full size from the start, so that read can write straight into it; the
  // resize after the loop cuts it to what really came.
  bytes.assign(size, 0);
  size_t done = 0;
  while (done < size) {
    // One read may return less than was asked for, so the loop goes on behind the bytes it already
    // has.
    const ssize_t got = read(fd, bytes.data() + done, size - done);
    // A signal arrived before any byte was read: nothing is lost, and the same read is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // End of file before the expected size is not an error; the caller gets the shorter contents.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return true;
}

// The size comes from the open file before anything is read, so a huge file is refused at
// once instead of being loaded whole.
bool readOpenFile(int fd, const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                  std::string& error) {
  struct stat status;
  // Asks the descriptor and not the path, so the size belongs to the file that was opened even if
  // the name has come to mean another one.
  if (fstat(fd, &status) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  const auto size = static_cast<uintmax_t>(status.st_size);
  if (size > limit) {
    error = path + ": too large (" + std::to_string(size) + " bytes): a DSK image holds " +
            std::to_string(limit) + " bytes at most";
    return false;
  }
  if (!readAll(fd, static_cast<size_t>(size), bytes)) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A regular file of at most limit bytes. A named pipe or a device given by mistake is refused
// rather than waited on.
bool readHostFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                  std::string& error) {
  const char* reason = "";
  const int fd = openRegularFileDescriptor(path.c_str(), &reason);
  if (fd < 0) {
    // Uses errno as the opening call left it, so no other call may be put between the two.
    error = errno == ENOENT ? path + ": no such file" : "cannot read " + path + ": " + reason;
    return false;
  }
  // The error text is complete before close runs, so close cannot disturb the errno it was made
  // from.
  const bool read = readOpenFile(fd, path, limit, bytes, error);
  close(fd);
  return read;
}

// Replaced whole through the user-file writer: an interrupted or failed write leaves the old
// file as it was, and no temporary file behind.
bool writeHostFile(const std::string& path, const std::vector<uint8_t>& bytes,
                   std::string& error) {
  ReplacedFile file;
  // When the beginning fails, the && skips the write, and the finishing call below still runs with
  // the outcome.
  const bool written = beginReplacingFile(path.c_str(), &file) &&
                       writeReplacingFile(&file, bytes.data(), bytes.size());
  // Its result decides, not the one of the write alone: the new contents count as written once
  // this step has succeeded too.
  if (!finishReplacingFile(&file, written)) {
    error = "cannot write " + path + ": " + file.reason;
    return false;
  }
  return true;
}

// The parsed image and the DATA-format bytes taken out of it. A change to volume does not reach
// dsk until writeDataVolume copies it back.
struct OpenDisc {
  DskFile dsk;
  std::vector<uint8_t> volume;
};

// Three hurdles, each with its own message: the file can be read and is not too large, it parses
// as a DSK, and its tracks have the DATA format.
bool openDisc(const std::string& path, OpenDisc& disc, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readHostFile(path, kLargestDskImage, bytes, error)) return false;
  if (!readDsk(bytes, disc.dsk, error)) {
    error = path + ": " + error;
    return false;
  }
  disc.volume = readDataVolume(disc.dsk);
  // An empty volume is how readDataVolume says that the layout is not the expected one.
  if (disc.volume.empty()) {
    error = path + ": not an AMSDOS DATA-format disc (40 tracks of sectors C1-C9, 512 bytes)";
    return false;
  }
  return true;
}

// Needs no openDisc: the blank disc is built in memory and written in one go.
int commandNew(const Arguments& arguments) {
  if (arguments.positional.size() != 1 || arguments.hasLoad || arguments.hasExec ||
      !arguments.name.empty()) {
    return usageError("new takes FILE.DSK and --extended only");
  }
  std::string error;
  if (!writeHostFile(arguments.positional[0], writeDsk(blankDataDisc(arguments.extended)),
                     error)) {
    return failure(error);
  }
  return 0;
}

// BASIC reads a line up to its CR: a text written on a Unix host, with bare LF line ends, would
// load as nothing. Returns the number of line ends changed.
int addCarriageReturns(std::vector<uint8_t>& text) {
  std::vector<uint8_t> converted;
  // Makes room for about one added CR per 16 bytes, 1700 bytes for a text of 1600. It is a guess
  // that saves copying; a text with shorter lines still grows as needed.
  converted.reserve(text.size() + text.size() / 16);
  int changed = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // An LF that already has its CR is left alone: "A\nB\r\nC" becomes "A\r\nB\r\nC" and counts as
    // 1 change. The test for i == 0 keeps the look back inside the text.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      converted.push_back('\r');
      ++changed;
    }
    converted.push_back(text[i]);
  }
  text.swap(converted);
  return changed;
}

// A single zero byte anywhere makes the file data; an empty file counts as text.
bool isText(const std::vector<uint8_t>& data) {
  return std::find(data.begin(), data.end(), 0) == data.end();
}

// An ASCII file as a Linux host keeps text: up to its first end-of-file byte, CR LF as LF.
// A file holding a zero byte there is data: only the end-of-file bytes padding its last
// record go.
void toHostText(std::vector<uint8_t>& contents, bool keepCrLf) {
  // Without an end-of-file byte this is the end of the contents, and the erase below then removes
  // nothing.
  const auto end = std::find(contents.begin(), contents.end(), 0x1A);
  // Looks for zeros in front of the first 0x1A alone, so zeros in the padding behind it do not
  // turn a text into data: 'H' 'I' 1A 00 comes out as "HI", while 00 'H' 1A 1A keeps its zero and
  // loses the two last bytes.
  if (std::find(contents.begin(), end, 0) != end) {
    while (!contents.empty() && contents.back() == 0x1A) contents.pop_back();
    return;
  }
  contents.erase(end, contents.end());
  // The end-of-file byte is gone by now, so keeping the CR LF line ends does not keep the padding.
  if (keepCrLf) return;
  std::vector<uint8_t> text;
  text.reserve(contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    // Drops a CR only in front of an LF: "A\r\r\nB" becomes "A\r\nB", and a CR on its own stays.
    // The size test keeps the look ahead inside the contents.
    if (contents[i] == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') continue;
    text.push_back(contents[i]);
  }
  contents.swap(text);
}

// Works on copies in memory until the last step, so a bad argument, an unreadable host file or a
// full disc leaves the image file untouched.
int commandPut(const Arguments& arguments) {
  if (arguments.positional.size() != 2) return usageError("put takes FILE.DSK and HOSTFILE");
  if (arguments.crlf) return usageError("--crlf belongs to get");
  if (arguments.hasExec && !arguments.hasLoad) return usageError("--exec needs --load");
  if (arguments.extended) return usageError("--extended belongs to new");
  const std::string& image = arguments.positional[0];
  const std::string& host = arguments.positional[1];
  // "games/DEMO.BAS" gives the disc name DEMO.BAS; the folder plays no part.
  const std::string name =
      arguments.name.empty() ? fs::path(host).filename().string() : arguments.name;
  if (directoryName(name).empty()) {
    return usageError("'" + name +
                      "' is not an AMSDOS name (NAME.EXT, 8+3 characters); use --name");
  }
  std::string error;
  OpenDisc disc;
  if (!openDisc(image, disc, error)) return failure(error);
  std::vector<uint8_t> data;
  // No file larger than a whole image could fit on the disc.
  if (!readHostFile(host, kLargestDskImage, data, error)) return failure(error);

  std::vector<uint8_t> contents;
  if (arguments.hasLoad) {
    // 65535 bytes still pass, 65536 do not.
    if (data.size() > 0xFFFF) return failure(host + ": too long for a binary file (64K at most)");
    const int exec = arguments.hasExec ? arguments.exec : arguments.load;
    // The header goes in front of the data, where get looks for it with validHeader and takes it
    // off again.
    contents = binaryHeader(name, static_cast<int>(data.size()), arguments.load, exec);
    contents.insert(contents.end(), data.begin(), data.end());
  } else {
    // ASCII files end with at least one end-of-file byte; writeFile pads the record with more.
    contents = data;
    // Only files stored without --load come here, so a binary file with a header keeps its bytes
    // whatever it holds.
    if (!arguments.binary && isText(contents)) {
      if (const int changed = addCarriageReturns(contents)) {
        std::printf("%s: text file, %d LF line end%s stored as CR LF (--binary keeps the bytes)\n",
                    host.c_str(), changed, changed == 1 ? "" : "s");
      }
    }
    // Added with --binary too, which here concerns the line ends alone.
    contents.push_back(0x1A);
  }
  switch (writeFile(disc.volume, name, contents)) {
    case WriteResult::written: break;
    case WriteResult::badName: return usageError("'" + name + "' is not an AMSDOS name");
    case WriteResult::directoryFull: return failure(image + ": directory full (64 entries)");
    case WriteResult::discFull:
      // Rounded up to whole kilobytes, with the header or end-of-file byte counted in: 1024 bytes
      // need 1K and 1025 need 2K.
      return failure(image + ": disc full: " + name + " needs " +
                     std::to_string((contents.size() + 1023) / 1024) + "K, " +
                     std::to_string(freeKilobytes(disc.volume)) + "K free");
  }
  // Must come before writeDsk, which turns dsk into bytes: without it the image would be written
  // as it was loaded.
  writeDataVolume(disc.dsk, disc.volume);
  if (!writeHostFile(image, writeDsk(disc.dsk), error)) return failure(error);
  return 0;
}

int commandList(const Arguments& arguments) {
  if (arguments.positional.size() != 1 || arguments.extended || arguments.hasLoad ||
      arguments.hasExec || !arguments.name.empty()) {
    return usageError("ls takes FILE.DSK only");
  }
  std::string error;
  OpenDisc disc;
  if (!openDisc(arguments.positional[0], disc, error)) return failure(error);
  for (const AmsdosFileEntry& file : listFiles(disc.volume)) {
    // User 0 is the ordinary case and gets no note.
    const std::string user = file.user ? "  (user " + std::to_string(file.user) + ")" : "";
    // The size is counted in whole records, so it may be larger than the host file that was put
    // there.
    std::printf("%-12s %4dK %7d bytes%s\n", file.name.c_str(), file.blocks,
                file.records * kAmsdosRecordSize, user.c_str());
  }
  std::printf("%dK free\n", freeKilobytes(disc.volume));
  return 0;
}

// Stops after readDsk and does not go through openDisc, so that a disc in another format can be
// described too.
int commandInfo(const Arguments& arguments) {
  if (arguments.positional.size() != 1 || arguments.extended || arguments.hasLoad ||
      arguments.hasExec || !arguments.name.empty()) {
    return usageError("info takes FILE.DSK only");
  }
  const std::string& image = arguments.positional[0];
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readHostFile(image, kLargestDskImage, bytes, error)) return failure(error);
  DskFile disc;
  if (!readDsk(bytes, disc, error)) return failure(image + ": " + error);
  std::printf("format: %s\n", disc.extended ? "extended" : "standard");
  std::printf("sides: %d\n", disc.sides);
  // The tracks of all sides are in one list: 80 tracks on 2 sides are shown as 40.
  std::printf("tracks: %zu per side\n", disc.tracks.size() / static_cast<size_t>(disc.sides));
  return 0;
}

int commandGet(const Arguments& arguments) {
  if (arguments.positional.size() != 3 || arguments.extended || arguments.hasLoad ||
      arguments.hasExec || !arguments.name.empty()) {
    return usageError("get takes FILE.DSK, NAME.EXT and OUT");
  }
  if (arguments.crlf && arguments.binary) return usageError("--crlf or --binary, not both");
  const std::string& image = arguments.positional[0];
  const std::string& name = arguments.positional[1];
  if (directoryName(name).empty()) return usageError("'" + name + "' is not an AMSDOS name");
  std::string error;
  OpenDisc disc;
  if (!openDisc(image, disc, error)) return failure(error);
  std::vector<uint8_t> contents;
  // The contents come as the disc has them, with the header or the end-of-file padding still in
  // place; the steps below take those off.
  if (!readFile(disc.volume, name, contents)) return failure(name + ": no such file on " + image);
  if (validHeader(contents)) {
    const size_t available = contents.size() - kAmsdosHeaderSize;
    // The header tells where the data ends within the last record; the smaller value wins, so that
    // a length beyond what is stored cannot reach past the contents. With 384 bytes behind the
    // header, a length of 300 gives 300 and one of 5000 gives 384.
    const size_t length = std::min<size_t>(static_cast<size_t>(headerLength(contents)), available);
    contents.assign(contents.begin() + kAmsdosHeaderSize,
                    contents.begin() + kAmsdosHeaderSize + static_cast<long>(length));
  } else if (!arguments.binary) {
    // Skipped with --binary, so a file without a header then goes out with its end-of-file bytes
    // and padding.
    toHostText(contents, arguments.crlf);
  }
  if (!writeHostFile(arguments.positional[2], contents, error)) return failure(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usageError("no command");
  const std::string command = argv[1];
  // Recognised in the place of the command only; after a command, parseArguments refuses --help as
  // an unknown option.
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Arguments arguments;
  const std::string problem = parseArguments(argc, argv, arguments);
  // Options are checked before the command word, so a bad option is reported first even when the
  // command is unknown as well.
  if (!problem.empty()) return usageError(problem);
  if (command == "new") return commandNew(arguments);
  if (command == "put") return commandPut(arguments);
  if (command == "ls") return commandList(arguments);
  if (command == "get") return commandGet(arguments);
  if (command == "info") return commandInfo(arguments);
  return usageError("unknown command: " + command);
}
