// vireon-dsk run as a program: new, put, ls and get, checked through the emulator's own
// disc model and the AMSDOS directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "disc/amsdos.h"
#include "disc_support.h"

namespace {

using namespace disctest;

// What one run of the tool left behind. run() sets status to -1 when the shell itself did not exit
// normally, a value that matches none of the expected statuses 0, 1 and 2.
struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

// Reads through readBytes in binary mode, so CR LF pairs in the tool's output reach the
// comparisons unchanged. A file that cannot be opened gives an empty string, not an error.
std::string textOf(const fs::path& path) {
  const std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The generator's sequence is fixed by its seed, so calling again with the same count and seed
// rebuilds the same contents. PutReplacesAFileOfTheSameName relies on this to check its output
// without keeping a copy.
std::vector<uint8_t> randomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// A directory entry as a refused command must leave it: kind, permissions and contents.
struct EntryState {
  fs::file_type type = fs::file_type::none;
  fs::perms permissions = fs::perms::none;
  uintmax_t size = 0;
  std::vector<uint8_t> bytes;  // none for a link, or a file too large to be an image
  // The defaulted comparison covers the four members above, and a member added later joins it by
  // itself. For a directory or a link, size stays 0 and bytes stays empty, so only kind and
  // permissions count.
  bool operator==(const EntryState&) const = default;
};

using DirectoryState = std::map<std::string, EntryState>;

// The map iterates in key order, so the names come out sorted whatever order the file system
// listed them in. Tests can therefore compare the result with a literal list.
std::vector<std::string> namesOf(const DirectoryState& state) {
  std::vector<std::string> names;
  for (const auto& [name, entry] : state) names.push_back(name);
  return names;
}

class DskTool : public DiscTest {
 protected:
  // shell runs before the tool, in the same subshell: limits, ending with "exec ".
  ToolResult run(const std::vector<std::string>& arguments, const std::string& shell = "") {
    // The directory, the program path and the arguments are put in single quotes, so the shell
    // leaves the & of "&4000" and the * of "A*.BAS" alone. An argument must therefore hold no
    // single quote itself. The shell text is inserted unquoted, since it has to run as commands.
    std::string command =
        "cd '" + directory.string() + "' && (" + shell + "'" VIREON_BIN_DIR "/vireon-dsk'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    // The parentheses keep limits and traps from the shell text inside the subshell. The two
    // output files are relative to the test directory and are rewritten by each run, so their text
    // has to be taken before the next one.
    command += " >tool-out.txt 2>tool-err.txt)";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, textOf(directory / "tool-out.txt"),
            textOf(directory / "tool-err.txt")};
  }

  // For steps that must succeed. A failure is recorded with the tool's stderr and the test goes
  // on. The list needs at least the command name, because the failure message indexes its first
  // element.
  void expectRun(const std::vector<std::string>& arguments) {
    const ToolResult result = run(arguments);
    EXPECT_EQ(result.status, 0) << arguments[0] << ": " << result.err;
  }

  // The disc's blocks as the tool's AMSDOS code sees them.
  std::vector<uint8_t> volumeOf(const std::string& image) {
    DskFile disc;
    std::string error;
    // The image is decoded inside the test process by the emulator's reader, so a check made
    // through this volume does not depend on what the tool's own ls or get would say.
    EXPECT_TRUE(readDsk(readBytes(directory / image), disc, error)) << error;
    return readDataVolume(disc);
  }

  // A file's records as stored, header included.
  std::vector<uint8_t> storedFile(const std::string& image, const std::string& name) {
    std::vector<uint8_t> contents;
    // The length returned is a whole number of 128-byte records, padding included. This is what
    // separates it from the output of get, which drops the header and the padding.
    EXPECT_TRUE(readFile(volumeOf(image), name, contents)) << name;
    return contents;
  }

  // Every entry of the test directory but the tool's captured output.
  DirectoryState directoryState() {
    DirectoryState state;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      if (name == "tool-out.txt" || name == "tool-err.txt") continue;
      // symlink_status does not follow links, so a link is recorded as a link. A command that
      // replaced it with a regular file would show up as a change of type.
      const fs::file_status status = fs::symlink_status(entry.path());
      EntryState& entryState = state[name];
      entryState.type = status.type();
      entryState.permissions = status.permissions();
      // Directories and links keep size 0 and no bytes. The contents of a subdirectory are not
      // visited, so a test that cares about them has to list it separately.
      if (status.type() != fs::file_type::regular) continue;
      entryState.size = fs::file_size(entry.path());
      // The 256 MiB huge.dsk of ToolErrors is compared by size only; loading it twice for each
      // case would be slow and take a great deal of memory.
      if (entryState.size <= kLargestDskImage) entryState.bytes = readBytes(entry.path());
    }
    return state;
  }

  // Returns the used directory entries, 32 bytes each, from the start of the volume. A first byte
  // of 0xE5 marks a free entry. The result counts extents rather than files: a file over 16K
  // yields several entries with the same name.
  std::vector<std::vector<uint8_t>> directoryEntries(const std::string& image) {
    const std::vector<uint8_t> volume = volumeOf(image);
    std::vector<std::vector<uint8_t>> entries;
    for (int e = 0; e < kAmsdosDirectoryEntries; ++e) {
      const auto entry = volume.begin() + 32 * e;
      if (*entry != 0xE5) entries.emplace_back(entry, entry + 32);
    }
    return entries;
  }
};

// The parameter chooses the image variant: true adds --extended to the new command.
class NewImages : public DskTool, public ::testing::WithParamInterface<bool> {};

TEST_P(NewImages, AreBlankDataDiscsTheEmulatorReads) {
  std::vector<std::string> arguments = {"new", "blank.dsk"};
  if (GetParam()) arguments.push_back("--extended");
  expectRun(arguments);
  const std::vector<uint8_t> bytes = readBytes(directory / "blank.dsk");
  // A 256-byte disc header, then 40 tracks, each a 256-byte track header and nine 512-byte
  // sectors: 256 + 40 * 4864 = 194816 bytes. The size is the same for both variants.
  EXPECT_EQ(bytes.size(), 256u + 40 * (256 + 9 * 512));
  EXPECT_EQ(bytes[0], GetParam() ? 'E' : 'M');
  // The sectors hold 40 * 9 * 512 bytes, or 180K. The directory takes the first two 1K blocks,
  // which leaves 178K for files.
  EXPECT_EQ(run({"ls", "blank.dsk"}).out, "178K free\n");

  insert(bytes);
  for (int track : {0, 20, 39}) {
    send({0x0F, 0x00, track});
    for (int r = 0xC1; r <= 0xC9; ++r) {
      // Read Data for a single sector: size code 2 means 512 bytes, and giving r again as the last
      // sector number stops the transfer after it. The seven result bytes must be read before the
      // next command can be sent, which the check of results(7) also does.
      send({0x46, 0, track, 0, r, 2, r, 0x2A, 0xFF});
      EXPECT_EQ(readExecutionBytes(), std::vector<uint8_t>(512, 0xE5)) << track << " " << r;
      EXPECT_TRUE(endedAtCylinderEnd(results(7)));
    }
  }
}

// The generator's text ends the test's name, giving
// DskTool/NewImages.AreBlankDataDiscsTheEmulatorReads/Standard. GoogleTest accepts only letters,
// digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(DskTool, NewImages, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Extended" : "Standard";
                         });

class BinaryFiles : public DskTool, public ::testing::WithParamInterface<bool> {};

TEST_P(BinaryFiles, CarryAValidHeaderAndComeBackWithoutIt) {
  expectRun(GetParam() ? std::vector<std::string>{"new", "d.dsk", "--extended"}
                       : std::vector<std::string>{"new", "d.dsk"});
  const std::vector<uint8_t> program = randomBytes(3000, 7);
  writeBytes(directory / "prog.bin", program);
  // The mixed-case name must be stored in capitals, and the two addresses use the & and 0x
  // spellings of hexadecimal. Giving --load is what makes the tool write a header.
  expectRun({"put", "d.dsk", "prog.bin", "--name", "Demo.bin", "--load", "&4000", "--exec",
             "0x4010"});

  const std::vector<uint8_t> stored = storedFile("d.dsk", "DEMO.BIN");
  // The 128-byte header and 3000 bytes of data make 3128 bytes, rounded up to 25 records, or 3200
  // bytes. That is the size ls prints below; it occupies four 1K blocks, so 178K free becomes
  // 174K.
  ASSERT_EQ(stored.size(), (128u + 3000 + 127) / 128 * 128);
  int sum = 0;
  // The header's checksum is the plain sum of its first 67 bytes, stored low byte first right
  // after them. The sum is at most 67 * 255 = 17085, so it fits in 16 bits without wrapping.
  for (int i = 0; i < 67; ++i) sum += stored[i];
  EXPECT_EQ(stored[67] | (stored[68] << 8), sum);
  EXPECT_EQ(std::string(stored.begin() + 1, stored.begin() + 12), "DEMO    BIN");
  EXPECT_EQ(stored[0x12], 2);
  EXPECT_EQ(stored[0x15] | (stored[0x16] << 8), 0x4000);
  EXPECT_EQ(stored[0x18] | (stored[0x19] << 8), 3000);
  EXPECT_EQ(stored[0x1A] | (stored[0x1B] << 8), 0x4010);
  // The length appears twice in the header: as 16 bits at 0x18 and as 24 bits here. The 72 padding
  // bytes after the data are not compared.
  EXPECT_EQ(stored[0x40] | (stored[0x41] << 8) | (stored[0x42] << 16), 3000);
  EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 128, stored.begin() + 128 + 3000), program);

  // The lower-case name has to find the entry stored in capitals. The output must be 3000 bytes
  // long, although the disc holds whole records.
  expectRun({"get", "d.dsk", "demo.bin", "out.bin"});
  EXPECT_EQ(readBytes(directory / "out.bin"), program);
  EXPECT_EQ(readBytes(directory / "d.dsk")[0], GetParam() ? 'E' : 'M') << "variant kept";
  EXPECT_EQ(run({"ls", "d.dsk"}).out, "DEMO.BIN        4K    3200 bytes\n174K free\n");
}

INSTANTIATE_TEST_SUITE_P(DskTool, BinaryFiles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Extended" : "Standard";
                         });

TEST_F(DskTool, AsciiFilesHaveNoHeaderAndEndWithEndOfFileBytes) {
  expectRun({"new", "d.dsk"});
  const std::string text = "10 PRINT \"BONJOUR\"\r\n20 GOTO 10\r\n";
  writeBytes(directory / "hello.bas", std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<uint8_t> exact(128, 'A');
  writeBytes(directory / "exact.txt", exact);
  expectRun({"put", "d.dsk", "hello.bas"});
  expectRun({"put", "d.dsk", "exact.txt"});

  // As stored: the records, padded with end-of-file bytes.
  expectRun({"get", "d.dsk", "HELLO.BAS", "hello.out", "--binary"});
  std::vector<uint8_t> expected(text.begin(), text.end());
  // The text is 32 bytes long, so 96 end-of-file bytes complete its only record.
  expected.resize(128, 0x1A);
  EXPECT_EQ(readBytes(directory / "hello.out"), expected);
  expectRun({"get", "d.dsk", "EXACT.TXT", "exact.out", "--binary"});
  exact.resize(256, 0x1A);  // a whole record holds the end-of-file mark
  EXPECT_EQ(readBytes(directory / "exact.out"), exact);

  // The directory as the CPC reads it: track 0, sector C1, through the controller.
  insert(readBytes(directory / "d.dsk"));
  send({0x46, 0, 0, 0, 0xC1, 2, 0xC1, 0x2A, 0xFF});
  const std::vector<uint8_t> sector = readExecutionBytes();
  ASSERT_EQ(sector.size(), 512u);
  // HELLO.BAS was put first, so it has the first entry. Byte 0 is the user number. The sixteen
  // block numbers start at byte 16, and one record needs a single 1K block, so the second number
  // is 0.
  EXPECT_EQ(sector[0], 0);
  EXPECT_EQ(std::string(sector.begin() + 1, sector.begin() + 12), "HELLO   BAS");
  EXPECT_EQ(sector[12], 0);  // extent
  EXPECT_EQ(sector[15], 1);  // records
  EXPECT_EQ(sector[16], 2);  // the first block after the directory
  EXPECT_EQ(sector[17], 0);
}

// Text is recognised by having no NUL byte: its bare LF line ends become CR LF, and the tool
// says so; CR LF ends stay as they are, and --binary or a NUL byte keeps every byte.
TEST_F(DskTool, TextLineEndsBecomeCrLfUnlessBinary) {
  struct Case {
    std::string contents;
    std::vector<std::string> options;
    std::string stored;
    std::string said;  // on stdout, "" for nothing
  };
  // The third case shows that only bare LF ends are counted, not those already preceded by CR. The
  // strings holding a NUL are built with an explicit length, since a plain literal would stop at
  // the NUL.
  const Case cases[] = {
      {"10 CLS\n20 END\n", {}, "10 CLS\r\n20 END\r\n", "2 LF line ends stored as CR LF"},
      {"\n", {}, "\r\n", "1 LF line end stored as CR LF"},
      {"10 CLS\r\n20 END\n", {}, "10 CLS\r\n20 END\r\n", "1 LF line end stored as CR LF"},
      {"10 CLS\r\n", {}, "10 CLS\r\n", ""},
      {"10 CLS\n", {"--binary"}, "10 CLS\n", ""},
      {std::string("A\0B\n", 4), {}, std::string("A\0B\n", 4), ""},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string name = "F" + std::to_string(number++) + ".TXT";
    SCOPED_TRACE(name);
    // Running new over the previous case's image starts again with a blank disc, so one case
    // cannot affect the next.
    expectRun({"new", "d.dsk"});
    writeBytes(directory / name, std::vector<uint8_t>(c.contents.begin(), c.contents.end()));
    std::vector<std::string> arguments = {"put", "d.dsk", name};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolResult result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    if (c.said.empty()) {
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_EQ(result.out, name + ": text file, " + c.said + " (--binary keeps the bytes)\n");
    }
    std::vector<uint8_t> expected(c.stored.begin(), c.stored.end());
    // At least one end-of-file byte is added, even to a text that fills its records: 16 bytes
    // become 128, while 128 become 256. The --binary and NUL cases are padded in the same way.
    expected.resize((expected.size() / 128 + 1) * 128, 0x1A);
    EXPECT_EQ(storedFile("d.dsk", name), expected);
  }
  // A binary file with its header is never changed.
  writeBytes(directory / "code.bin", {'\n', '\n'});
  // With --load the file gets a header, so its two LF bytes are data and must come back as two
  // bytes, not four.
  expectRun({"put", "d.dsk", "code.bin", "--load", "&4000"});
  expectRun({"get", "d.dsk", "CODE.BIN", "code.out"});
  EXPECT_EQ(readBytes(directory / "code.out"), (std::vector<uint8_t>{'\n', '\n'}));
}

// A text put on the disc and got back is the text it was: LF lines come back as LF, CR LF
// lines with --crlf, without the end-of-file padding; data holding a NUL loses only the
// padding.
TEST_F(DskTool, AsciiFilesComeBackAsTheyWentIn) {
  struct Case {
    std::string contents;
    std::vector<std::string> getOptions;
    std::string got;
  };
  // The 300 line ends grow to 600 bytes on the disc and are padded to 640, so the way back crosses
  // record boundaries. A lone CR is not a line end and stays. In the last case the 0x1A inside the
  // data must survive, as only the padding goes; its literal is split because "\x1AB" would be
  // read as one escape.
  const Case cases[] = {
      {"10 CLS\n20 END\n", {}, "10 CLS\n20 END\n"},
      {"10 CLS\r\n20 END\r\n", {"--crlf"}, "10 CLS\r\n20 END\r\n"},
      {"10 CLS\r\n20 END\r\n", {}, "10 CLS\n20 END\n"},
      {"10 CLS", {}, "10 CLS"},
      {std::string(128, 'A'), {}, std::string(128, 'A')},
      {std::string(300, '\n'), {}, std::string(300, '\n')},
      {"A\rB\n", {}, "A\rB\n"},
      {std::string("A\0\x1A" "B", 4), {}, std::string("A\0\x1A" "B", 4)},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string name = "F" + std::to_string(number++) + ".TXT";
    SCOPED_TRACE(name);
    expectRun({"new", "d.dsk"});
    writeBytes(directory / name, std::vector<uint8_t>(c.contents.begin(), c.contents.end()));
    expectRun({"put", "d.dsk", name});
    std::vector<std::string> arguments = {"get", "d.dsk", name, "out.txt"};
    arguments.insert(arguments.end(), c.getOptions.begin(), c.getOptions.end());
    expectRun(arguments);
    EXPECT_EQ(readBytes(directory / "out.txt"), std::vector<uint8_t>(c.got.begin(), c.got.end()));
  }
  // The disc now holds only the last case's file, so F0.TXT is absent. Status 2 rather than 1
  // shows that the conflicting options are refused before the file is looked up.
  const ToolResult both = run({"get", "d.dsk", "F0.TXT", "out.txt", "--crlf", "--binary"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--crlf or --binary, not both"), std::string::npos);
}

TEST_F(DskTool, FilesOverSixteenKilobytesUseSeveralExtents) {
  expectRun({"new", "d.dsk"});
  const std::vector<uint8_t> program = randomBytes(20000, 11);
  writeBytes(directory / "big.bin", program);
  expectRun({"put", "d.dsk", "big.bin", "--load", "0x0100"});
  const std::vector<std::vector<uint8_t>> entries = directoryEntries("d.dsk");
  ASSERT_EQ(entries.size(), 2u);
  // 20128 bytes with the header need 158 records. The first extent takes 128 of them, 16K, and
  // fills its sixteen block numbers. The other 30 records are 3840 bytes, so the second extent
  // uses four block numbers and its fifth is 0.
  const int records = (128 + 20000 + 127) / 128;  // 158
  EXPECT_EQ(entries[0][12], 0);
  EXPECT_EQ(entries[0][15], 0x80);
  EXPECT_NE(entries[0][16 + 15], 0);
  EXPECT_EQ(entries[1][12], 1);
  EXPECT_EQ(entries[1][15], records - 128);
  EXPECT_NE(entries[1][16 + 3], 0);
  EXPECT_EQ(entries[1][16 + 4], 0);
  expectRun({"get", "d.dsk", "BIG.BIN", "big.out"});
  EXPECT_EQ(readBytes(directory / "big.out"), program);
}

TEST_F(DskTool, FullDiscIsRefusedAndLeftUnchanged) {
  expectRun({"new", "d.dsk"});
  // The end-of-file byte pushes this text into a 101st block, leaving 178 - 101 = 77K. A second
  // copy cannot fit.
  writeBytes(directory / "a.txt", std::vector<uint8_t>(100 * 1024, 'a'));
  expectRun({"put", "d.dsk", "a.txt"});
  const std::vector<uint8_t> before = readBytes(directory / "d.dsk");
  const ToolResult full = run({"put", "d.dsk", "a.txt", "--name", "B.TXT"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("disc full"), std::string::npos) << full.err;
  EXPECT_EQ(readBytes(directory / "d.dsk"), before);

  // Exactly what is left fits: the text and its end-of-file byte fill 77K.
  writeBytes(directory / "c.txt", std::vector<uint8_t>(77 * 1024 - 1, 'c'));
  expectRun({"put", "d.dsk", "c.txt"});
  // The line break before 0K is part of the search, so that a figure such as 10K free would not
  // match.
  EXPECT_NE(run({"ls", "d.dsk"}).out.find("\n0K free\n"), std::string::npos);
}

TEST_F(DskTool, PutReplacesAFileOfTheSameName) {
  expectRun({"new", "d.dsk"});
  writeBytes(directory / "v1.bin", randomBytes(5000, 1));
  writeBytes(directory / "v2.bin", randomBytes(700, 2));
  expectRun({"put", "d.dsk", "v1.bin", "--name", "PROG.BIN", "--load", "16384"});
  expectRun({"put", "d.dsk", "v2.bin", "--name", "prog.bin", "--load", "16384"});
  // A single entry shows that the old one was freed. The blocks must be freed too: the first
  // version took 6K and the second takes 1K, so 177K is free, where leaked blocks would leave
  // 171K.
  EXPECT_EQ(directoryEntries("d.dsk").size(), 1u);
  expectRun({"get", "d.dsk", "PROG.BIN", "out.bin"});
  EXPECT_EQ(readBytes(directory / "out.bin"), randomBytes(700, 2));
  EXPECT_NE(run({"ls", "d.dsk"}).out.find("177K free"), std::string::npos);
}

struct ToolCase {
  std::vector<std::string> arguments;
  int status;
  const char* message;     // expected in stderr
  const char* shell = "";  // run before the tool, see DskTool::run
};

// GoogleTest finds this function through the type's namespace, so it must stay beside ToolCase.
// Without it a failing case would be shown as raw bytes instead of its command line.
void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.shell;
  for (const std::string& argument : c.arguments) *out << argument << ' ';
}

// 128 MiB of address space: far more than the tool needs, half the size of huge.dsk.
// AddressSanitizer reserves terabytes of address space for its shadow memory, so under it
// no such limit can hold: the sanitizer build runs these cases without it, the plain build
// checks the limit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIREON_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VIREON_ADDRESS_SANITIZER)
constexpr char kSmallMemory[] = "";
#else
// ulimit -v counts in KiB, so 131072 is 128 MiB. exec replaces the subshell with the tool, which
// keeps the limit. The trailing space matters, because run() appends the program's path directly.
constexpr char kSmallMemory[] = "ulimit -v 131072; exec ";
#endif

class ToolErrors : public DskTool, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolErrors, ExitWithTheirStatus) {
  expectRun({"new", "blank.dsk"});
  std::vector<uint8_t> truncated = readBytes(directory / "blank.dsk");
  // Two whole tracks end at 256 + 2 * 4864 = 9984, so the cut falls 16 bytes into the third
  // track's header. The signature stays intact, which lets this case reach the "truncated" error
  // instead of "not a DSK image".
  truncated.resize(10000);
  writeBytes(directory / "truncated.dsk", truncated);
  writeBytes(directory / "garbage.dsk", randomBytes(5000, 3));
  writeBytes(directory / "file.txt", {'x'});
  // A valid image made far larger than any disc, sparse so that it costs no space.
  fs::copy_file(directory / "blank.dsk", directory / "huge.dsk");
  // 256 << 20 is 268435456, the number the cases expect in the message. Changing the size here
  // means changing them too.
  fs::resize_file(directory / "huge.dsk", uintmax_t{256} << 20);
  fs::copy_file(directory / "blank.dsk", directory / "readonly.dsk");
  fs::permissions(directory / "readonly.dsk", fs::perms(0444));
  const std::vector<uint8_t> before = readBytes(directory / "blank.dsk");
  // Taken after all the files above are prepared, so any difference found later comes from the
  // command under test.
  const DirectoryState entriesBefore = directoryState();

  const ToolResult result = run(GetParam().arguments, GetParam().shell);
  EXPECT_EQ(result.status, GetParam().status) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  EXPECT_EQ(readBytes(directory / "blank.dsk"), before);
  // Nothing written, nothing left behind (no temporary file), no mode changed. A file too large
  // to be an image is never read whole: those cases run under a memory limit below its size.
  const DirectoryState entriesAfter = directoryState();
  EXPECT_EQ(namesOf(entriesAfter), namesOf(entriesBefore));
  for (const auto& [name, entry] : entriesBefore) {
    // count() guards at(), which would throw for a file the command removed and end the test
    // before the other entries are compared.
    EXPECT_TRUE(entriesAfter.count(name) && entriesAfter.at(name) == entry) << name;
  }
}

// Status 2 goes with a command line that is wrong in itself, such as the address 70000, beyond
// 65535. Status 1 goes with a well-formed command stopped by a file or the disc. In the last case,
// ignoring XFSZ survives the exec, so passing the size limit makes the write fail instead of
// killing the tool, which can then report it. Either usual unit of ulimit -f, 512 or 1024 bytes,
// puts 50 well below the 194816 bytes of the image.
INSTANTIATE_TEST_SUITE_P(
    DskTool, ToolErrors,
    ::testing::Values(
        ToolCase{{}, 2, "usage: vireon-dsk"},
        ToolCase{{"format", "blank.dsk"}, 2, "unknown command"},
        ToolCase{{"new"}, 2, "usage"},
        ToolCase{{"ls", "blank.dsk", "--frobnicate"}, 2, "unknown option"},
        ToolCase{{"put", "blank.dsk", "file.txt", "--exec", "100"}, 2, "--exec needs --load"},
        ToolCase{{"put", "blank.dsk", "file.txt", "--load", "&1ZZ"}, 2, "bad address"},
        ToolCase{{"put", "blank.dsk", "file.txt", "--load", "70000"}, 2, "bad address"},
        ToolCase{{"put", "blank.dsk", "file.txt", "--name", "TOOLONGNAME.BAS"}, 2, "AMSDOS name"},
        ToolCase{{"put", "blank.dsk", "file.txt", "--name", "A*.BAS"}, 2, "AMSDOS name"},
        ToolCase{{"put", "blank.dsk", "absent.txt"}, 1, "absent.txt: no such file"},
        ToolCase{{"ls", "absent.dsk"}, 1, "absent.dsk: no such file"},
        ToolCase{{"ls", "garbage.dsk"}, 1, "not a DSK image"},
        ToolCase{{"ls", "truncated.dsk"}, 1, "truncated"},
        ToolCase{{"put", "truncated.dsk", "file.txt"}, 1, "truncated"},
        ToolCase{{"get", "blank.dsk", "NONE.BIN", "out"}, 1, "NONE.BIN: no such file"},
        ToolCase{{"info"}, 2, "info takes FILE.DSK only"},
        ToolCase{{"info", "blank.dsk", "--extended"}, 2, "info takes FILE.DSK only"},
        ToolCase{{"info", "absent.dsk"}, 1, "absent.dsk: no such file"},
        ToolCase{{"info", "garbage.dsk"}, 1, "not a DSK image"},
        ToolCase{{"info", "truncated.dsk"}, 1, "truncated"},
        ToolCase{{"info", "huge.dsk"}, 1, "huge.dsk: too large (268435456 bytes)", kSmallMemory},
        // With less memory than the file's size: refused without being read whole.
        ToolCase{{"ls", "huge.dsk"}, 1, "huge.dsk: too large (268435456 bytes)", kSmallMemory},
        ToolCase{{"put", "huge.dsk", "file.txt"}, 1, "huge.dsk: too large", kSmallMemory},
        ToolCase{{"put", "blank.dsk", "huge.dsk", "--name", "HUGE.DSK"}, 1, "huge.dsk: too large",
                 kSmallMemory},
        ToolCase{{"put", "readonly.dsk", "file.txt"}, 1, "readonly.dsk: read-only file"},
        ToolCase{{"new", "readonly.dsk"}, 1, "readonly.dsk: read-only file"},
        ToolCase{{"get", "blank.dsk", "NONE.BIN", "readonly.dsk"}, 1, "NONE.BIN: no such file"},
        // The image cannot be written whole: the file size limit stops the temporary file.
        ToolCase{{"put", "blank.dsk", "file.txt"}, 1, "cannot write blank.dsk",
                 "trap '' XFSZ; ulimit -f 50; exec "}));

TEST_F(DskTool, GetRefusesAReadOnlyOutputFile) {
  expectRun({"new", "d.dsk"});
  writeBytes(directory / "file.txt", {'x'});
  expectRun({"put", "d.dsk", "file.txt"});
  writeBytes(directory / "out.txt", {'o', 'l', 'd'});
  // Replacing a file by renaming another over it needs write permission on the directory, not on
  // the file, so the mode alone does not guarantee a refusal. Message, contents and mode are each
  // checked.
  fs::permissions(directory / "out.txt", fs::perms(0444));
  const ToolResult result = run({"get", "d.dsk", "FILE.TXT", "out.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("out.txt: read-only file"), std::string::npos) << result.err;
  EXPECT_EQ(readBytes(directory / "out.txt"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(fs::status(directory / "out.txt").permissions(), fs::perms(0444));
}

TEST_F(DskTool, PutThroughALinkChangesTheImageItNamesAndKeepsTheLink) {
  fs::create_directories(directory / "discs");
  expectRun({"new", "discs/real.dsk"});
  // The link's target, and a mode unlike the usual default for new files, would both be lost if
  // the tool simply put a fresh file in place of the name it was given.
  fs::permissions(directory / "discs/real.dsk", fs::perms(0640));
  fs::create_symlink("discs/real.dsk", directory / "link.dsk");
  writeBytes(directory / "hello.txt", {'h', 'i'});
  expectRun({"put", "link.dsk", "hello.txt"});

  EXPECT_TRUE(fs::is_symlink(directory / "link.dsk"));
  EXPECT_EQ(fs::read_symlink(directory / "link.dsk"), fs::path("discs/real.dsk"));
  EXPECT_EQ(fs::status(directory / "discs/real.dsk").permissions(), fs::perms(0640));
  for (const char* image : {"link.dsk", "discs/real.dsk"}) {
    EXPECT_EQ(run({"ls", image}).out, "HELLO.TXT       1K     128 bytes\n177K free\n") << image;
  }
  // The temporary file was beside the target, and is gone.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory / "discs")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"real.dsk"});
  // directoryState does not look inside discs, which is why that directory is listed separately
  // above. Here the check is that nothing was left beside the link either.
  EXPECT_EQ(namesOf(directoryState()),
            (std::vector<std::string>{"discs", "hello.txt", "link.dsk"}));
}

// info reads any image, DATA format or not: variant, sides and tracks per side.
TEST_F(DskTool, InfoTellsFormatSidesAndTracks) {
  struct Case {
    bool extended;
    int sides;
    int cylinders;
    const char* out;
  };
  const Case cases[] = {
      {false, 1, 40, "format: standard\nsides: 1\ntracks: 40 per side\n"},
      {true, 1, 42, "format: extended\nsides: 1\ntracks: 42 per side\n"},
      {false, 2, 80, "format: standard\nsides: 2\ntracks: 80 per side\n"},
      {true, 2, 80, "format: extended\nsides: 2\ntracks: 80 per side\n"},
  };
  for (const Case& c : cases) {
    DskFile disc;
    disc.extended = c.extended;
    disc.sides = c.sides;
    // Tracks are stored with the sides alternating, so the count is cylinders times sides. With
    // two sides, index 5 is cylinder 2, side 1. The tool must divide 160 stored tracks by 2 to
    // print 80 per side.
    disc.tracks.resize(static_cast<size_t>(c.cylinders * c.sides));
    for (size_t t = 0; t < disc.tracks.size(); ++t) {
      DskSector sector;
      sector.C = static_cast<uint8_t>(t / c.sides);
      sector.H = static_cast<uint8_t>(t % c.sides);
      sector.R = 1;
      sector.bytes.assign(512, 0);
      // One unformatted track in the extended images: it counts as a track all the same.
      if (!(c.extended && t == 3)) disc.tracks[t].sectors.push_back(sector);
    }
    writeBytes(directory / "i.dsk", writeDsk(disc));
    const ToolResult result = run({"info", "i.dsk"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
  EXPECT_NE(run({"--help"}).out.find("info FILE.DSK"), std::string::npos);
}

TEST_F(DskTool, HelpListsTheCommands) {
  // Help that was asked for goes to stdout with status 0, unlike the empty command line in
  // ToolErrors, which gets its usage text on stderr with status 2.
  const ToolResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"new FILE.DSK", "--extended", "put FILE.DSK", "--name", "--load",
                           "--exec", "--binary", "ls FILE.DSK", "get FILE.DSK"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
