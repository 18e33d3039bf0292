// The PC drive's cassette entries at the register level, through the processor: each call is
// made by executing the jumpblock address with a return address on the stack.
#include "host/pc_drive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "host/folder_tree.h"
#include "media/rom_files.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/power_on.h"
#include "z80/z80.h"

namespace {

namespace fs = std::filesystem;

// The addresses rise in steps of 3, the length of a Z80 JP. BC77h to BC9Bh in such steps makes 13
// entries; BC92h, between the two out calls, has no constant here.
constexpr uint16_t kCasInOpen = 0xBC77;
constexpr uint16_t kCasInClose = 0xBC7A;
constexpr uint16_t kCasInAbandon = 0xBC7D;
constexpr uint16_t kCasInChar = 0xBC80;
constexpr uint16_t kCasInDirect = 0xBC83;
constexpr uint16_t kCasReturn = 0xBC86;
constexpr uint16_t kCasTestEof = 0xBC89;
constexpr uint16_t kCasOutOpen = 0xBC8C;
constexpr uint16_t kCasOutClose = 0xBC8F;
constexpr uint16_t kCasOutChar = 0xBC95;
constexpr uint16_t kCasOutDirect = 0xBC98;
constexpr uint16_t kCasCatalog = 0xBC9B;

constexpr uint16_t kCaller = 0x4000;  // holds a NOP, executed after the return
// A call puts its return address in the word below, BEFEh, and a completed return brings SP back
// to exactly this value.
constexpr uint16_t kStack = 0xBF00;
constexpr uint16_t kNameAddress = 0x9000;
constexpr uint16_t kWorkArea = 0xA700;
constexpr uint16_t kBuffer = 0x8000;

// A file that cannot be opened also gives "", so comparing with "" does not show that the file
// exists.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// A file with a disc-system header: type, load and entry addresses, then the data.
std::string withHeader(uint8_t type, uint16_t load, uint16_t entry, const std::string& data,
                       const std::string& name = "") {
  // Byte 0 stays zero and the name starts at byte 1. The replace keeps the length at 128 bytes; a
  // name over 17 characters would run into the type at 12h.
  std::string header(128, '\0');
  header.replace(1, name.size(), name);
  header[0x12] = char(type);
  header[0x13] = char(data.size() & 0xFF);
  header[0x14] = char(data.size() >> 8);
  header[0x15] = char(load & 0xFF);
  header[0x16] = char(load >> 8);
  // The data length is held three times, at 13h, 18h and 40h, low byte first each time.
  header[0x18] = header[0x13];
  header[0x19] = header[0x14];
  header[0x1A] = char(entry & 0xFF);
  header[0x1B] = char(entry >> 8);
  header[0x40] = header[0x13];
  header[0x41] = header[0x14];
  // The checksum comes last because it covers bytes 00h to 42h, where all the other fields lie.
  // Type 2, load 4100h, entry 4105h and 5 bytes with no name give 2+5+65+5+5+65+5 = 152, so 98h
  // goes to 43h and 00h to 44h.
  int sum = 0;
  for (int i = 0; i < 0x43; ++i) sum += uint8_t(header[i]);
  header[0x43] = char(sum & 0xFF);
  header[0x44] = char((sum >> 8) & 0xFF);
  return header + data;
}

// Fixture that plays the part of a firmware caller: a test sets registers, runs an entry with
// call() and reads the result from the registers, the CPC's memory and the host folder. The served
// folder lies inside another temporary one, so that a name or link leading out of it has a visible
// effect.
class PcDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(*session);
    std::string pattern = (fs::temp_directory_path() / "vireon-pcdrive-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so the path is taken from pattern
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    outside = pattern;
    folder = outside / "drive";
    fs::create_directory(folder);
    std::snprintf(settings.pcDriveDir, kTextSize, "%s", folder.c_str());
    gateArrayWrite(cpc, 0x8C);  // both ROMs off
    gateArrayWrite(cpc, 0xC0);
    // No firmware has run to set this pointer, so the test plants it. The results are then
    // expected relative to it, as in HL = A755h after an open.
    writeWord(0xBE7D, kWorkArea);
    writeMemoryByte(cpc, kCaller, 0x00);
    setPcDriveEnabled(cpc, 1);
  }
  void TearDown() override {
    setPcDriveEnabled(cpc, 0);
    fs::remove_all(outside);
  }

  void writeWord(uint16_t address, uint16_t value) {
    writeMemoryByte(cpc, address, uint8_t(value));
    writeMemoryByte(cpc, uint16_t(address + 1), uint8_t(value >> 8));
  }
  uint16_t word(uint16_t address) {
    // Low byte first, and the second address wraps from FFFFh to 0000h.
    return uint16_t(readMemoryByte(cpc, address) | readMemoryByte(cpc, uint16_t(address + 1)) << 8);
  }
  // Reads as the processor does, so with a ROM switched on this gives the ROM's bytes and not the
  // RAM below.
  std::string bytes(uint16_t address, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += char(readMemoryByte(cpc, uint16_t(address + i)));
    return text;
  }
  // Writes as many bytes as the string holds, zeros included. A plain literal ends at its first
  // zero, so callers with zeros in their data build the string with an explicit length.
  void put(uint16_t address, const std::string& data) {
    for (char c : data) writeMemoryByte(cpc, address++, uint8_t(c));
  }
  // The name goes in as B = length and HL = address. An open changes these registers, so the name
  // has to be set again before the next one.
  void setName(const std::string& name) {
    put(kNameAddress, name);
    z80.B = uint8_t(name.size());
    z80.HL = kNameAddress;
  }
  void writeHostFile(const std::string& name, const std::string& contents) {
    // The stream is a temporary, closed at the end of the statement, so the contents are in the
    // file before the next call looks for it. An existing file is overwritten, and "../" in the
    // name reaches the outer folder.
    std::ofstream(folder / name, std::ios::binary) << contents;
  }

  // Calls the entry as the firmware's callers do; the processor goes on at the caller.
  void call(uint16_t entry) {
    z80.SP = kStack;
    writeWord(uint16_t(kStack - 2), kCaller);
    z80.SP = uint16_t(kStack - 2);
    z80.PC = entry;
    // One step covers the whole call: the hook serves the entry and returns to 4000h, then the NOP
    // there is executed. PC therefore ends at 4001h and SP at BF00h; an entry that was not served
    // would miss both.
    executeInstruction(cpc);
    EXPECT_EQ(z80.PC, kCaller + 1) << std::hex << entry;
    EXPECT_EQ(z80.SP, kStack) << std::hex << entry;
  }

  // The names in the folder and in the folder holding it, with their contents.
  std::map<std::string, std::string> files() {
    // Keys are relative to the outer folder, such as "drive/PROG.BAS", so a file created beside
    // the drive changes the map as well.
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(outside)) {
      all[fs::relative(entry.path(), outside).string()] =
          entry.is_directory() ? "<folder>" : readFile(entry.path());
    }
    return all;
  }

  // Has to stay above the references below: members are initialised in order of declaration, and
  // those refer into this session.
  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  Settings& settings = session->settings;
  Z80State& z80 = cpc.z80;
  uint8_t (&cpcRam)[sizeof cpc.ram] = cpc.ram;
  GateArray& gateArray = cpc.gateArray;
  Cassette& cassette = cpc.cassette;
  // A reference to the pointer itself, so a test sees its current value after the drive is
  // switched on or off.
  int (*&opcodeFetchHook)(Cpc&) = cpc.opcodeFetchHook;
  fs::path outside;
  fs::path folder;
};

TEST_F(PcDriveTest, BinaryFoundByItsExtensionLoadsItsHeadersData) {
  // The mixed case matters: "game" has to match both a name in another case and an extension that
  // was not typed.
  writeHostFile("GAME.bin", withHeader(2, 0x4100, 0x4105, "\x01\x02\x03\x04\x05"));
  setName("game");
  z80.DE = kBuffer;
  call(kCasInOpen);
  // F is compared whole. Through these tests 01h, carry alone, means success, and 00h means
  // failure with the other flags clear too.
  EXPECT_EQ(z80.F, 0x01);
  EXPECT_EQ(z80.A, 2);
  EXPECT_EQ(z80.DE, 0x4100);
  EXPECT_EQ(z80.BC, 5);
  EXPECT_EQ(z80.HL, kWorkArea + 0x55);
  // The caller's buffer and three copies of the header's first 69 bytes in the work area.
  EXPECT_EQ(word(kWorkArea + 0x51), kBuffer);
  for (uint16_t copy : {0x55, 0x9F, 0x2B0}) {
    EXPECT_EQ(readMemoryByte(cpc, uint16_t(kWorkArea + copy + 0x12)), 2) << copy;
    EXPECT_EQ(word(uint16_t(kWorkArea + copy + 0x15)), 0x4100) << copy;
  }

  // The load goes to the address in HL, not to the header's 4100h, and HL comes back with the
  // header's entry address, 4105h.
  z80.HL = 0x5000;
  call(kCasInDirect);
  EXPECT_EQ(z80.F, 0x01);
  EXPECT_EQ(z80.A, 0xFF);
  EXPECT_EQ(z80.HL, 0x4105);
  // The sixth byte must still be zero, which shows that the load stopped after 5 bytes. The
  // explicit length keeps that zero in the expected string.
  EXPECT_EQ(bytes(0x5000, 6), std::string("\x01\x02\x03\x04\x05\x00", 6));

  // The direct read does not close the stream, so this open is refused with A = 1, where a file
  // that is not found gives A = 0.
  call(kCasInOpen);  // still open
  EXPECT_EQ(z80.F, 0x00);
  EXPECT_EQ(z80.A, 1);
  call(kCasInClose);
  EXPECT_EQ(z80.F, 0x01);
  EXPECT_EQ(z80.A, 0);
  call(kCasInAbandon);
  EXPECT_EQ(z80.F, 0x00);
}

TEST_F(PcDriveTest, HeaderClaimingMoreThanTheFileLoadsOnlyTheFile) {
  std::string file = withHeader(2, 0x4100, 0x4100, std::string(600, 'x'));
  writeHostFile("CUT.BIN", file.substr(0, 128 + 10));
  // Marks the full range the header claims. With 600 bytes claimed and 10 present, the eleventh
  // byte has to remain EEh.
  for (int i = 0; i < 600; ++i) writeMemoryByte(cpc, uint16_t(0x5000 + i), 0xEE);
  setName("CUT.BIN");
  call(kCasInOpen);
  ASSERT_EQ(z80.F, 0x01);
  z80.HL = 0x5000;
  call(kCasInDirect);
  EXPECT_EQ(bytes(0x5000, 11), std::string(10, 'x') + "\xEE");
}

TEST_F(PcDriveTest, TextFileIsReadCharacterByCharacter) {
  writeHostFile("notes.txt", "AB");
  setName("NOTES.TXT");
  call(kCasInOpen);
  EXPECT_EQ(z80.F, 0x01);
  EXPECT_EQ(z80.A, 0x16);
  EXPECT_EQ(z80.BC, 0);
  EXPECT_EQ(z80.DE, 0);

  // The test must not consume anything: the read after it still gives the first character.
  call(kCasTestEof);
  EXPECT_EQ(z80.F, 0x01);
  call(kCasInChar);
  EXPECT_EQ(z80.F, 0x01);
  EXPECT_EQ(z80.A, 'A');
  call(kCasReturn);  // the same character again
  call(kCasInChar);
  EXPECT_EQ(z80.A, 'A');
  call(kCasInChar);
  EXPECT_EQ(z80.A, 'B');
  // The end is known before a read fails.
  call(kCasTestEof);
  EXPECT_EQ(z80.F, 0x00);
  // A value the file does not hold, to show that a read at the end leaves A alone.
  z80.A = 0x77;
  call(kCasInChar);
  EXPECT_EQ(z80.F, 0x00);
  EXPECT_EQ(z80.A, 0x77);
}

// A headerless file reads as the CPC's text: a bare LF gets its CR, CR LF stays, and a ^Z
// ends the text, across the refills of the character buffer too.
TEST_F(PcDriveTest, TextReadsWithCrLfLineEndsUpToItsEndMark) {
  // The end-mark case splits its literal after 1Ah because a B directly behind it would be taken
  // as another hex digit.
  struct Case {
    std::string file;
    std::string read;
  } cases[] = {
      {"A\nB\n", "A\r\nB\r\n"},
      {"A\r\nB\r\n", "A\r\nB\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"A\rB", "A\rB"},
      {"A\r\n\x1A" "B\n", "A\r\n"},
      {std::string(127, 'x') + "\r\nZ", std::string(127, 'x') + "\r\nZ"},  // CR ends a refill
      {std::string(300, '\n'), [] {
         std::string crlf;
         for (int i = 0; i < 300; ++i) crlf += "\r\n";
         return crlf;
       }()},
  };
  // With 127 x's, the CR is character 128 and its LF opens the next refill. The reader has to
  // remember the CR across that border, or the LF would get a second one. The 300 line feeds
  // double to 600 characters, so the growth also spans refills.
  for (const Case& c : cases) {
    writeHostFile("TEXT.TXT", c.file);
    setName("TEXT.TXT");
    call(kCasInOpen);
    ASSERT_EQ(z80.A, 0x16);
    std::string read;
    // The loop stops on the first call without carry, before that call's A could be appended.
    for (call(kCasInChar); z80.F == 0x01; call(kCasInChar)) read += char(z80.A);
    call(kCasInClose);
    EXPECT_EQ(read, c.read) << c.file.substr(0, 20);
  }
}

TEST_F(PcDriveTest, ShortFileIsHeaderlessEvenAfterAValidHeaderWasRead) {
  const std::string full = withHeader(0, 0x170, 0, "0123456789");
  writeHostFile("FULL.BAS", full);
  // 100 bytes still include the checksum at 43h and 44h, so what was read looks like a valid
  // header. Only the missing bytes up to 128 tell that there is none, even with the rest left in a
  // buffer from FULL.
  writeHostFile("PART.BAS", full.substr(0, 100));
  for (const char* name : {"FULL", "PART"}) {
    setName(name);
    call(kCasInOpen);
    EXPECT_EQ(z80.A, std::string(name) == "FULL" ? 0 : 0x16) << name;
    call(kCasInClose);
  }
}

TEST_F(PcDriveTest, MissingOrRefusedNamesAreNotFound) {
  // Both cases are planted, so a lookup that changes the case of "../x" would find something too.
  std::ofstream(outside / "x") << "outside the folder";
  std::ofstream(outside / "X") << "outside the folder";
  fs::create_directory(folder / "SUB");
  std::ofstream(folder / "SUB" / "X") << "in a folder below";
  const std::string longName(200, 'A');
  // A file under the first 127 characters of the long name: a lookup that cut the name to fit a
  // buffer would find it and fail the test.
  writeHostFile(longName.substr(0, 127), "cut name");
  for (const std::string& name :
       {std::string("NOPE"), std::string("../x"), std::string(".."), std::string("SUB/X"),
        std::string("SUB\\X"), std::string("/etc/passwd"), std::string(""),
        std::string("SUB"), longName, std::string("A\0B", 3)}) {
    setName(name);
    // Nonzero values, so that the zeros expected below must come from the call itself. HL is
    // already nonzero from setName.
    z80.DE = z80.BC = 0x1234;
    call(kCasInOpen);
    EXPECT_EQ(z80.F, 0x00) << name;
    EXPECT_EQ(z80.A, 0) << name;
    EXPECT_EQ(z80.HL, 0) << name;
    EXPECT_EQ(z80.DE, 0) << name;
    EXPECT_EQ(z80.BC, 0) << name;
  }
}

TEST_F(PcDriveTest, RefusedOutputNamesCreateNothing) {
  const auto before = files();
  for (const std::string& name : {std::string("../x"), std::string("..\\x"),
                                  std::string("/tmp/x"), std::string("A/B"), std::string("")}) {
    setName(name);
    z80.DE = kBuffer;
    call(kCasOutOpen);
    // The open succeeds even for a refused name. The refusal appears at the first write, as A =
    // 0Eh, and the close afterwards still succeeds.
    EXPECT_EQ(z80.F, 0x01) << name;
    z80.HL = 0x4000;
    z80.DE = 16;
    z80.A = 2;
    call(kCasOutDirect);
    EXPECT_EQ(z80.F, 0x00) << name;
    EXPECT_EQ(z80.A, 0x0E) << name;
    z80.A = 'c';
    call(kCasOutChar);
    EXPECT_EQ(z80.F, 0x00) << name;
    call(kCasOutClose);
    EXPECT_EQ(z80.F, 0x01) << name;
  }
  EXPECT_EQ(files(), before);
}

// The extension can only be chosen at the write, where the type arrives in A: type 0 gives .BAS, 2
// and 16h give .BIN, and a name with its own extension is kept.
TEST_F(PcDriveTest, DirectWriteNamesTheFileByItsType) {
  struct Case {
    const char* name;
    uint8_t type;
    const char* file;
  } cases[] = {{"PROG", 0, "PROG.BAS"}, {"prog", 2, "PROG.BIN"}, {"PIC", 0x16, "PIC.BIN"},
               {"DATA.X", 2, "DATA.X"}};
  put(0x4000, "HELLO");
  for (const Case& c : cases) {
    setName(c.name);
    z80.DE = kBuffer;
    call(kCasOutOpen);
    EXPECT_EQ(z80.HL, kBuffer);
    z80.HL = 0x4000;
    z80.DE = 5;
    z80.BC = 0x4003;
    z80.A = c.type;
    call(kCasOutDirect);
    EXPECT_EQ(z80.F, 0x01) << c.name;
    EXPECT_EQ(z80.A, 0) << c.name;
    call(kCasOutClose);
    EXPECT_EQ(z80.A, 0);
    // The header holds the name in upper case as it was given, without the added extension: "prog"
    // is saved as PROG.BIN with "PROG" in its header.
    std::string upper = c.name;
    for (char& ch : upper) ch = char(std::toupper(ch));
    EXPECT_EQ(readFile(folder / c.file), withHeader(c.type, 0x4000, 0x4003, "HELLO", upper))
        << c.name;
  }
}

TEST_F(PcDriveTest, SavingAgainKeepsTheEarlierFileAsBackup) {
  writeHostFile("PROG.BAS", "first");
  writeHostFile("PROG.BAK", "oldest");
  writeHostFile("NOTE", "plain");
  struct Save {
    const char* name;
    const char* file;
    const char* backup;
    const char* earlier;
  } saves[] = {{"PROG", "PROG.BAS", "PROG.BAK", "first"}, {"NOTE", "NOTE.BAS", nullptr, ""}};
  // Saving PROG moves "first" into PROG.BAK and "oldest" is lost. Saving NOTE with type 0 creates
  // NOTE.BAS, so the plain NOTE is not touched and no backup is due.
  for (const Save& save : saves) {
    setName(save.name);
    call(kCasOutOpen);
    z80.HL = 0x4000;
    z80.DE = 3;
    z80.A = 0;
    call(kCasOutDirect);
    ASSERT_EQ(z80.F, 0x01);
    call(kCasOutClose);
    EXPECT_EQ(fs::file_size(folder / save.file), 128u + 3) << save.name;
    if (save.backup) {
      EXPECT_EQ(readFile(folder / save.backup), save.earlier);
    }
  }
  // A name without a type keeps its name; its backup takes ".BAK".
  setName("NOTE");
  call(kCasOutOpen);
  z80.A = 'n';
  call(kCasOutChar);
  call(kCasOutClose);
  EXPECT_EQ(readFile(folder / "NOTE"), "n");
  EXPECT_EQ(readFile(folder / "NOTE.BAK"), "plain");
}


// Each entry that touches a file against links planted in the folder: links leading out of it
// (to a file, to a folder, dangling, looping) are neither read, listed nor written through,
// and nothing outside changes; a link to a file of the folder is followed.
TEST_F(PcDriveTest, LinksOutOfTheFolderAreNotFollowed) {
  enum Entry { load, openIn, save, openOut, catalogue };
  struct Link {
    const char* name;
    const char* target;
    const char* file;  // created at the target, from the test's root; nullptr: none
    bool inside;
  } links[] = {
      {"LFILE.BAS", "../TARGET.BAS", "TARGET.BAS", false},
      {"LDIR.BAS", "../ELSEWHERE", nullptr, false},
      {"LGONE.BAS", "../GONE.BAS", nullptr, false},
      {"LLOOP.BAS", "LLOOP.BAS", nullptr, false},
      {"LIN.BAS", "INNER.BAS", "drive/INNER.BAS", true},
  };
  const std::string program = withHeader(0, 0x170, 0, "SECRET");
  for (Entry entry : {load, openIn, save, openOut, catalogue}) {
    for (const Link& l : links) {
      const std::string where = std::to_string(entry) + " " + l.name;
      // Each of the 25 pairs of entry and link starts from a fresh folder, since a save through
      // the inner link alters the files the next pair relies on.
      fs::remove_all(folder);
      fs::remove_all(outside / "ELSEWHERE");
      fs::create_directories(outside / "ELSEWHERE");
      fs::create_directory(folder);
      // A relative target is resolved from the folder that holds the link, so "../TARGET.BAS" is
      // the file beside the drive.
      fs::create_symlink(l.target, folder / l.name);
      if (l.file) writeHostFile("../" + std::string(l.file), program);
      const auto before = folderTree(outside);
      // A marker at the load address: if it is still there after the direct read, nothing was
      // loaded.
      put(0x5000, "EMPTY!");
      put(0x4000, "NEWER");
      setName(l.name);
      z80.DE = kBuffer;
      switch (entry) {
        case load:
          call(kCasInOpen);
          EXPECT_EQ(z80.F, l.inside ? 0x01 : 0x00) << where;
          z80.HL = 0x5000;
          // Called even when the open failed, to show that a direct read without an open file
          // writes nothing to memory.
          call(kCasInDirect);
          EXPECT_EQ(bytes(0x5000, 6), l.inside ? "SECRET" : "EMPTY!") << where;
          call(kCasInClose);
          break;
        case openIn:
          call(kCasInOpen);
          call(kCasInChar);
          EXPECT_EQ(z80.F, l.inside ? 0x01 : 0x00) << where;
          call(kCasInClose);
          break;
        case save:
          call(kCasOutOpen);
          z80.HL = 0x4000;
          z80.DE = 5;
          z80.BC = 0;
          z80.A = 0;
          call(kCasOutDirect);
          EXPECT_EQ(z80.F, l.inside ? 0x01 : 0x00) << where;
          call(kCasOutClose);
          break;
        case openOut:
          call(kCasOutOpen);
          z80.A = 'w';
          call(kCasOutChar);
          EXPECT_EQ(z80.F, l.inside ? 0x01 : 0x00) << where;
          call(kCasOutClose);
          break;
        case catalogue:
          // call() does not fit here, because the catalogue goes on in a listing routine instead
          // of returning within one step. The records are already in the buffer after this step,
          // so one is enough; FFh starts a record and 0 ends the list.
          z80.SP = kStack;
          z80.PC = kCasCatalog;
          executeInstruction(cpc);
          // Only the link to the file inside is listed, with that file's size.
          EXPECT_EQ(bytes(kBuffer, 1), l.inside ? "\xFF" : std::string(1, '\0')) << where;
          break;
      }
      auto after = folderTree(outside);
      if (!l.inside) {
        EXPECT_EQ(after, before) << where;
        continue;
      }
      EXPECT_EQ(after["drive/LIN.BAS"], before.at("drive/LIN.BAS")) << where;  // still the link
      // The save goes through to the link's target: INNER.BAS gets the new data and its old
      // contents go to INNER.BAK beside it, while the header carries the name that was asked for,
      // LIN.BAS.
      if (entry == save) {
        EXPECT_EQ(after["drive/INNER.BAS"], withHeader(0, 0x4000, 0, "NEWER", "LIN.BAS")) << where;
        EXPECT_EQ(after["drive/INNER.BAK"], program) << where;
      }
      if (entry == openOut) {
        EXPECT_EQ(after["drive/INNER.BAS"], "w") << where;
      }
    }
  }
}

// A FIFO or a device under the name asked for is not opened: the call returns at once, as for
// a missing file, and nothing replaces it.
TEST_F(PcDriveTest, FifosAreNeitherReadNorReplaced) {
  // Opening a FIFO for reading normally blocks until a writer comes, so a drive that tried it
  // would hang the test here. The name "pipe" reaches the same FIFO through the search by case and
  // extension.
  ASSERT_EQ(mkfifo((folder / "PIPE.BAS").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", folder / "ZERO.BAS");
  for (const char* name : {"PIPE.BAS", "pipe", "ZERO.BAS"}) {
    setName(name);
    z80.DE = kBuffer;
    call(kCasInOpen);
    EXPECT_EQ(z80.F, 0x00) << name;
    // Needed again, as the failed open has set HL and BC to zero.
    setName(name);
    call(kCasOutOpen);
    z80.HL = 0x4000;
    z80.DE = 5;
    z80.A = 0;
    call(kCasOutDirect);
    EXPECT_EQ(z80.F, 0x00) << name;
    EXPECT_EQ(z80.A, 0x0E) << name;
    call(kCasOutClose);
  }
  EXPECT_TRUE(fs::is_fifo(folder / "PIPE.BAS"));
  EXPECT_TRUE(fs::is_symlink(folder / "ZERO.BAS"));
}

// A save that cannot be written whole (the file-size limit stands for a full disc, a read-only
// backup for one that cannot be replaced) reports the disc system's "disc full" to the CPC and
// leaves the file and its backup as they were, with no temporary file.
TEST_F(PcDriveTest, FailedSaveKeepsTheFileAndItsBackup) {
  struct Case {
    const char* what;
    rlim_t limit;        // bytes a file may hold; 0: no limit
    bool readOnlyBackup;
    bool characters;     // written by CAS OUT CHAR rather than CAS OUT DIRECT
  } cases[] = {
      {"full disc", 100, false, false},
      {"full disc, characters", 100, false, true},
      {"read-only backup", 0, true, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder);
    fs::create_directory(folder);
    writeHostFile("PROG.BAS", "first");
    writeHostFile("PROG.BAK", "oldest");
    if (c.readOnlyBackup) fs::permissions(folder / "PROG.BAK", fs::perms::owner_read);
    const auto before = folderTree(outside);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. At 100 bytes
    // not even the 128-byte header fits.
    if (c.limit) small.rlim_cur = c.limit;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error the drive
    // can report, so this has to come before the limit is lowered.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Characters carry no type, so no extension would be added and the name has to give it in full
    // to meet the existing PROG.BAS.
    setName(c.characters ? "PROG.BAS" : "PROG");
    call(kCasOutOpen);
    bool reported = false;
    if (c.characters) {
      // Characters are buffered, so the failure shows only when a buffer is written out. 1000
      // characters are more than the limit allows.
      for (int i = 0; i < 1000 && !reported; ++i) {
        z80.A = 'x';
        call(kCasOutChar);
        reported = z80.F == 0x00 && z80.A == 0x24;
      }
    } else {
      z80.HL = 0x4000;
      z80.DE = 1000;
      z80.A = 0;
      call(kCasOutDirect);
      reported = z80.F == 0x00 && z80.A == 0x24;
    }
    call(kCasOutClose);
    // The close may be the first to fail, when it writes the last characters or puts the finished
    // file in place, so either point counts as the report.
    reported = reported || (z80.F == 0x00 && z80.A == 0x24);
    // The limit is restored before any check. An ASSERT between lowering and restoring it would
    // leave the test with the limit still in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(reported) << c.what;
    EXPECT_EQ(folderTree(outside), before) << c.what;
    fs::permissions(folder / "PROG.BAK", fs::perms::owner_all);
  }
}

TEST_F(PcDriveTest, HostFileInAnotherCaseIsReplacedNotDoubled) {
  writeHostFile("prog.bas", "earlier");
  setName("PROG");
  call(kCasOutOpen);
  z80.HL = 0x4000;
  z80.DE = 1;
  z80.A = 0;
  call(kCasOutDirect);
  call(kCasOutClose);
  EXPECT_EQ(fs::file_size(folder / "prog.bas"), 129u);
  // The backup keeps the host file's own spelling of the stem, "prog", and takes the extension in
  // upper case.
  EXPECT_EQ(readFile(folder / "prog.BAK"), "earlier");
  EXPECT_FALSE(fs::exists(folder / "PROG.BAS"));
}

TEST_F(PcDriveTest, DirectWriteReadsTheScreenRamUnderTheUpperRom) {
  gateArrayWrite(cpc, 0x84);  // upper ROM on
  std::memset(upperRoms[0], 0xAA, 16);
  // Block 3 is the RAM seen at C000h when the ROM is off. RAM holds 55h and the ROM AAh at the
  // same address, so the saved byte tells which was read.
  cpcRam[3 * kBlockSize] = 0x55;
  ASSERT_EQ(readMemoryByte(cpc, 0xC000), 0xAA);
  setName("SCREEN");
  call(kCasOutOpen);
  z80.HL = 0xC000;
  z80.DE = 1;
  z80.A = 2;
  call(kCasOutDirect);
  call(kCasOutClose);
  EXPECT_EQ(readFile(folder / "SCREEN.BIN").substr(128), "\x55");
  // The save must also put the ROM setting back, so that the program goes on with the memory map
  // it had.
  EXPECT_EQ(gateArray.romConfigByte, 0x84);
  EXPECT_EQ(readMemoryByte(cpc, 0xC000), 0xAA);
}

TEST_F(PcDriveTest, CharactersAreWrittenAcrossBufferFillsAndOnClose) {
  setName("LOG");
  call(kCasOutOpen);
  std::string written;
  // 600 characters outlast several buffers and leave a part-filled one for the close. With no
  // direct write there is no header, so the file equals the characters exactly.
  for (int i = 0; i < 600; ++i) {
    z80.A = uint8_t('a' + i % 26);
    written += char(z80.A);
    call(kCasOutChar);
    ASSERT_EQ(z80.F, 0x01);
  }
  call(kCasOutClose);
  EXPECT_EQ(z80.F, 0x01);
  EXPECT_EQ(readFile(folder / "LOG"), written);
  // With nothing open, a second close fails with A = 2.
  call(kCasOutClose);
  EXPECT_EQ(z80.F, 0x00);
  EXPECT_EQ(z80.A, 2);
}

TEST_F(PcDriveTest, CharactersAfterADirectWriteFollowIt) {
  setName("MIX");
  call(kCasOutOpen);
  put(0x4000, "D");
  z80.HL = 0x4000;
  z80.DE = 1;
  z80.A = 2;
  // This write settles the file's name, MIX.BIN, and its header; the character after it has to
  // join the same file and not start another called MIX.
  call(kCasOutDirect);
  z80.A = 'c';
  call(kCasOutChar);
  call(kCasOutClose);
  EXPECT_EQ(readFile(folder / "MIX.BIN").substr(128), "Dc");
}

TEST_F(PcDriveTest, ReadingAndWritingAtOnceKeepBothStreamsWhole) {
  std::string text;
  // The pattern repeats after 23 characters, which does not divide a 128-character buffer, so a
  // buffer read twice or skipped shows as a wrong letter.
  for (int i = 0; i < 700; ++i) text += char('A' + i % 23);
  writeHostFile("IN.TXT", text);
  setName("IN.TXT");
  call(kCasInOpen);
  setName("OUT.TXT");
  call(kCasOutOpen);
  for (size_t i = 0; i < text.size(); ++i) {
    call(kCasInChar);
    ASSERT_EQ(z80.F, 0x01);
    ASSERT_EQ(z80.A, uint8_t(text[i])) << i;
    // A still holds the character just read, so it passes straight from one stream to the other.
    call(kCasOutChar);
  }
  call(kCasInChar);
  EXPECT_EQ(z80.F, 0x00);
  call(kCasOutClose);
  call(kCasInClose);
  EXPECT_EQ(readFile(folder / "OUT.TXT"), text);
  EXPECT_EQ(readFile(folder / "IN.TXT"), text);
}

TEST_F(PcDriveTest, SwitchingOffWritesTheBufferedCharacters) {
  setName("OPEN");
  call(kCasOutOpen);
  z80.A = 'z';
  call(kCasOutChar);
  // This shows only that the character has not reached the file yet; a missing file would read as
  // "" as well.
  EXPECT_EQ(readFile(folder / "OPEN"), "");
  closePcDriveFiles(cpc);
  EXPECT_EQ(readFile(folder / "OPEN"), "z");
  call(kCasOutClose);
  EXPECT_EQ(z80.A, 2);  // closed already
}

TEST_F(PcDriveTest, OnlyTheThirteenEntriesAreServed) {
  // The neighbours of the first and last entries, bytes inside an entry, and 3C77h, which is BC77h
  // without its top bit and would match if only the lower address bits were compared.
  for (uint16_t pc : {0xBC74, 0xBC76, 0xBC78, 0xBC79, 0xBC9A, 0xBC9C, 0xBC9E, 0x3C77}) {
    z80.PC = pc;
    z80.SP = kStack;
    // The hook is called directly: 0 with PC and SP unchanged leaves the instruction to the
    // processor.
    EXPECT_EQ(pcDriveHook(cpc), 0) << std::hex << pc;
    EXPECT_EQ(z80.PC, pc);
    EXPECT_EQ(z80.SP, kStack);
  }
  setPcDriveEnabled(cpc, 0);
  EXPECT_EQ(opcodeFetchHook, nullptr);
  // Off, the jumpblock runs as it is: here a NOP.
  writeMemoryByte(cpc, kCasInChar, 0x00);
  z80.PC = kCasInChar;
  z80.SP = kStack;
  executeInstruction(cpc);
  EXPECT_EQ(z80.PC, kCasInChar + 1);
}

// Runs the catalogue's listing routine on the processor with TXT OUTPUT and TXT WR CHAR
// recording the characters; WR CHAR marks its characters by bit 7 and spoils the registers,
// as the firmware's may. Gives what was printed; the carry must be set at the return.
class CatalogueTest : public PcDriveTest {
 protected:
  std::string list() {
    // The lengths are explicit because the machine code contains zero bytes, which would end a
    // plain literal.
    put(0xBB5A, std::string("\xC3\x00\x60", 3));  // JP 6000h
    put(0xBB5D, std::string("\xC3\x10\x60", 3));  // JP 6010h
    // LD (IX+0),A; INC IX; RET
    put(0x6000, std::string("\xDD\x77\x00\xDD\x23\xC9", 6));
    // OR 80h; LD (IX+0),A; INC IX; LD HL,0; LD DE,0; LD BC,0; RET
    put(0x6010, std::string("\xF6\x80\xDD\x77\x00\xDD\x23\x21\x00\x00\x11\x00\x00\x01\x00\x00"
                            "\xC9",
                            17));
    // IX is the recorders' write pointer, so the listing routine has to leave it alone between
    // characters.
    z80.IX = 0x7000;
    z80.DE = kBuffer;
    z80.SP = kStack;
    writeWord(uint16_t(kStack - 2), kCaller);
    z80.SP = uint16_t(kStack - 2);
    z80.PC = kCasCatalog;
    // Stops on reaching the caller, before its NOP, so PC is 4000h here and not 4001h as after
    // call(). The step limit turns a routine that does not return into a failed check instead of a
    // hang.
    for (int steps = 0; steps < 100000 && z80.PC != kCaller; ++steps) executeInstruction(cpc);
    EXPECT_EQ(z80.PC, kCaller);
    EXPECT_EQ(z80.SP, kStack);
    EXPECT_EQ(z80.F & 0x01, 0x01);
    std::string printed;
    for (uint16_t at = 0x7000; at < z80.IX; ++at) {
      const uint8_t c = readMemoryByte(cpc, at);
      // Characters from WR CHAR have bit 7 set and are shown in angle brackets, so the K of a size
      // appears as <K>.
      printed += c & 0x80 ? "<" + std::string(1, char(c & 0x7F)) + ">" : std::string(1, char(c));
    }
    return printed;
  }
};

TEST_F(CatalogueTest, OneFileGivesOneRecordAndItsLine) {
  writeHostFile("FILE.TXT", std::string(1500, 'x'));
  const std::string printed = list();
  // A record is FFh, 8 characters of name, 3 of type and the size in K, low byte first: 14 bytes.
  // The next byte, 0, ends the list. 1500 bytes round up to 2K.
  EXPECT_EQ(bytes(kBuffer, 15), std::string("\xFF" "FILE    TXT\x02\x00\x00", 15));
  EXPECT_EQ(printed, "FILE    .TXT   2<K>   ");
}

TEST_F(CatalogueTest, SizesPrintInThreeColumns) {
  struct Case {
    long size;
    const char* digits;
  } cases[] = {{0, "  0"},        {1, "  1"},         {1024, "  1"},        {1025, "  2"},
               {10 * 1024, " 10"}, {99 * 1024, " 99"}, {100 * 1024, "100"}, {105 * 1024, "105"},
               {110 * 1024, "110"}, {999 * 1024, "999"}, {5000 * 1024, "999"}};
  // Sizes round up to whole K, so 1024 bytes give 1 and 1025 give 2, and 5000K is held at 999 to
  // fit three columns.
  for (const Case& c : cases) {
    fs::remove_all(folder);
    fs::create_directory(folder);
    std::ofstream(folder / "F") << "";
    fs::resize_file(folder / "F", uintmax_t(c.size));
    EXPECT_EQ(list(), std::string("F       .    ") + c.digits + "<K>   ") << c.size;
  }
}

TEST_F(CatalogueTest, HostNamesAreListedAsTheyAreWithoutFolders) {
  writeHostFile("mixed.Txt", "1");
  writeHostFile("LONGERNAME.BASIC", "2");
  writeHostFile("bell\a.b", "3");
  fs::create_directory(folder / "SUB");
  // Names are cut to 8 characters and types to 3, the control character prints as "?", and
  // capitals come before small letters in the order.
  EXPECT_EQ(list(),
            "LONGERNA.BAS   1<K>   "
            "bell?   .b     1<K>   "
            "mixed   .Txt   1<K>   ");
}

TEST_F(CatalogueTest, AFolderOfManyFilesStaysInsideTheBuffer) {
  // At 14 bytes a record, 200 files would need 2800 bytes and run over the marker at offset 1919;
  // 130 records take 1820.
  for (int i = 0; i < 200; ++i) writeHostFile("F" + std::to_string(i), "");
  writeMemoryByte(cpc, kBuffer + 1919, 0x5A);
  const std::string printed = list();
  EXPECT_EQ(readMemoryByte(cpc, kBuffer + 1919), 0x5A);
  // 130 entries are examined, "." and ".." among them when the search meets them.
  EXPECT_GE(printed.size(), 128u * 22);
  EXPECT_LE(printed.size(), 130u * 22);
}

}  // namespace
