// The packer and unpacker of memory blocks and screens.
#include "host/packed_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "host/packed_format.h"
#include "host/packed_screen.h"

namespace {

using packed_format::Bytes;

// Checks the packer and unpacker against each other and against the separate reader in
// packed_format, so that an error shared by the pair would still show. The pack and unpack helpers
// surround the calls with marked bytes to catch writes past the reported end, and expectRoundTrip
// sends a block through all three. Exact streams and hand-written tokens pin the format, later
// tests pin the packer's choices and size bound, and the last one feeds the unpacker cut and
// random streams.
Bytes pack(const Bytes& input) {
  Bytes stream(packedSizeBound(int(input.size())) + 16, 0xEE);
  const int length = packBlock(input.data(), int(input.size()), stream.data());
  // Even an empty block takes a control byte and the end token.
  EXPECT_GE(length, 2);
  EXPECT_LE(length, packedSizeBound(int(input.size())));
  for (size_t i = length; i < stream.size(); ++i) EXPECT_EQ(stream[i], 0xEE) << "written past " << length;
  stream.resize(length);
  return stream;
}

Bytes unpack(const Bytes& stream, int limit = kPackInputLimit) {
  Bytes output(limit + 16, 0xEE);
  const int count = unpackBlock(stream.data(), int(stream.size()), output.data(), limit);
  // Bytes from the returned count up to the limit must still hold the 0xEE mark. The walk stops at
  // the first changed byte or at the limit, so reaching exactly the limit with the mark intact is
  // the passing outcome.
  for (size_t i = count; i < output.size(); ++i) {
    if (output[i] != 0xEE || i >= size_t(limit)) {
      EXPECT_EQ(i, size_t(limit)) << "written past the output's end";
      EXPECT_EQ(output[i], 0xEE) << "written past " << count;
      break;
    }
  }
  output.resize(count);
  return output;
}

Bytes randomBytes(int n, unsigned seed, int values = 256) {
  std::mt19937 generator(seed);
  Bytes bytes(n);
  // A small number of values makes repeats frequent and so yields many copies; the full 256 leaves
  // mostly literals.
  for (uint8_t& b : bytes) b = uint8_t(generator() % values);
  return bytes;
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Packs, then reads the stream by the format's description and by the unpacker.
void expectRoundTrip(const Bytes& input, const std::string& what) {
  const Bytes stream = pack(input);
  const packed_format::Reading reading = packed_format::read(stream);
  EXPECT_EQ(reading.fault, "") << what;
  EXPECT_EQ(reading.output, input) << what;
  EXPECT_EQ(unpack(stream), input) << what;
}

TEST(PackedStream, SpecimenStreams) {
  // Control 0x18 sets bits 3 and 4: after three literals, 0x42 copies 2 bytes from distance (0x42
  // & 0x3F) + 1 = 3, and 0x00 ends the stream.
  EXPECT_EQ(pack(text("abcab")), (Bytes{0x18, 0x61, 0x62, 0x63, 0x42, 0x00}));
  EXPECT_EQ(pack(Bytes{}), (Bytes{0x01, 0x00}));
  EXPECT_EQ(unpack(Bytes{0x01, 0x00}), Bytes{});

  const Bytes blank = pack(Bytes(kScreenBytes, 0));
  // The stream has 2 literals, 69 copies and the end token: 72 items, so 9 control bytes. The
  // literals and end token take 3 bytes and the copies 74, which makes 86.
  EXPECT_EQ(blank.size(), 86u);
  const Bytes start{0xFC, 0x00, 0x00, 0x02, 0x04, 0x08, 0x0F, 0x0F,
                    0x0F, 0x1F, 0x0F, 0x3F, 0xFF, 0x0F, 0x7F, 0x01};
  EXPECT_EQ(Bytes(blank.begin(), blank.begin() + 16), start);
  const packed_format::Reading reading = packed_format::read(blank);
  // Seven copies double the output from 2 to 256 bytes, 61 more add 256 each to reach 15872, and
  // one last copy supplies the remaining 128.
  ASSERT_EQ(reading.copies.size(), 7u + 61u + 1u);
  EXPECT_EQ(reading.copies.back().length, 128);  // stops at the input's end
  EXPECT_EQ(reading.output, Bytes(kScreenBytes, 0));
}

// These streams don't depend on what the packer chooses to emit. Where the distance is shorter
// than the length, as in 0x21 0x00 (3 bytes at distance 1), the copy reads bytes it has just
// written, so it must run forward one byte at a time.
TEST(PackedStream, UnpackerFollowsHandWrittenTokens) {
  const struct {
    const char* what;
    Bytes stream;
    Bytes output;
  } cases[] = {
      {"two bytes at distance 2", {0x0C, 0x78, 0x79, 0x41, 0x00}, {0x78, 0x79, 0x78, 0x79}},
      {"0F: four bytes at distance 4",
       {0x30, 0x61, 0x62, 0x63, 0x64, 0x0F, 0x03, 0x00},
       {0x61, 0x62, 0x63, 0x64, 0x61, 0x62, 0x63, 0x64}},
      {"distance below length repeats", {0x06, 0x07, 0x21, 0x00, 0x00}, {7, 7, 7, 7}},
      {"10-1F: 256 bytes at distance 1", {0x06, 0x05, 0x10, 0x00, 0xFF, 0x00},
       Bytes(257, 5)},
      {"80-FF: 3 bytes at distance 2", {0x0C, 1, 2, 0x80, 0x01, 0x00}, {1, 2, 1, 2, 1}},
      {"01: 256 at distance 256 after 256 literals",
       [] {
         Bytes s;
         for (int g = 0; g < 32; ++g) {
           s.push_back(0);
           for (int i = 0; i < 8; ++i) s.push_back(uint8_t(g * 8 + i));
         }
         // The 32 groups before this hold eight literals each, giving exactly the 256 bytes that
         // token 0x01 reaches back over. Control 0x03 marks that copy and the end token.
         s.insert(s.end(), {0x03, 0x01, 0x00});
         return s;
       }(),
       [] {
         Bytes o;
         for (int r = 0; r < 2; ++r)
           for (int i = 0; i < 256; ++i) o.push_back(uint8_t(i));
         return o;
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(packed_format::read(c.stream).output, c.output) << c.what;
    EXPECT_EQ(unpack(c.stream), c.output) << c.what;
  }
}

TEST(PackedStream, RoundTripsRandomAndStructuredBlocks) {
  Bytes screenLike(kScreenMemorySize);
  for (int i = 0; i < kScreenMemorySize; ++i) screenLike[i] = uint8_t((i / 80) ^ (i % 7 == 0 ? 0xF0 : 0));
  Bytes runs;
  // Run lengths vary from 1 to 700, so runs end at many different points within the packer's
  // longest copy of 256.
  for (int r = 0; runs.size() < 20000; ++r) runs.insert(runs.end(), 1 + r * 37 % 700, uint8_t(r));
  Bytes periodic(9000);
  for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = uint8_t("CPC 6128 "[i % 9]);
  Bytes farRepeat = randomBytes(3000, 7);
  farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 1500);
  Bytes tooFar = randomBytes(5000, 8);
  tooFar.insert(tooFar.end(), tooFar.begin(), tooFar.begin() + 600);  // 5000 back: no copy

  const struct {
    const char* what;
    Bytes input;
  } cases[] = {
      {"one byte", {0x42}},
      {"two equal bytes", {9, 9}},
      {"three equal bytes", {9, 9, 9}},
      {"random 1000", randomBytes(1000, 1)},
      {"random small alphabet", randomBytes(20000, 2, 3)},
      {"random two values", randomBytes(4097, 3, 2)},
      {"zeros 4095", Bytes(4095, 0)},
      {"zeros 4096", Bytes(4096, 0)},
      {"zeros 4097", Bytes(4097, 0)},
      {"ones 65535", Bytes(kPackInputLimit, 0xFF)},
      {"random 65535", randomBytes(kPackInputLimit, 4)},
      {"screen-like 16384", screenLike},
      {"runs", runs},
      {"periodic text", periodic},
      {"repeat 3000 back", farRepeat},
      {"repeat 5000 back", tooFar},
  };
  for (const auto& c : cases) expectRoundTrip(c.input, c.what);
}

TEST(PackedStream, EveryTokenFormAppears) {
  Bytes mixed;
  for (unsigned seed = 10; seed < 40; ++seed) {
    Bytes part = randomBytes(200 + seed * 13, seed, seed % 5 == 0 ? 4 : 256);
    mixed.insert(mixed.end(), part.begin(), part.end());
    mixed.insert(mixed.end(), seed * 7 % 300, uint8_t(seed));
    // The distance is capped at what exists: at seed 10 the block holds 330 + 70 = 400 bytes, so
    // 400 replaces the computed 1070. The size grows with each byte appended below, which moves
    // the source forward with it.
    const size_t back = std::min<size_t>(mixed.size(), 100 + seed * 97 % 3900);
    const size_t length = 2 + seed * 31 % 250;
    for (size_t i = 0; i < length; ++i) mixed.push_back(mixed[mixed.size() - back]);
  }
  mixed.insert(mixed.end(), 1000, 0x55);  // long runs double up to copies of 256
  const Bytes stream = pack(mixed);
  const packed_format::Reading reading = packed_format::read(stream);
  ASSERT_EQ(reading.fault, "");
  ASSERT_EQ(reading.output, mixed);
  EXPECT_EQ(unpack(stream), mixed);
  std::set<int> forms;
  for (const auto& copy : reading.copies) {
    const int t = copy.first;
    // Reduces a first byte to the lowest value of its form, for example 0x93 to 0x80. The end
    // token 0x00 cannot appear, because the reader does not record it as a copy.
    forms.insert(t == 1 ? 1 : t <= 0x0E ? 2 : t == 0x0F ? 0x0F : t < 0x20 ? 0x10 : t < 0x40 ? 0x20 : t < 0x80 ? 0x40 : 0x80);
  }
  EXPECT_EQ(forms, (std::set<int>{1, 2, 0x0F, 0x10, 0x20, 0x40, 0x80}));
}

TEST(PackedStream, ChoiceBetweenLiteralAndCopy) {
  // At the second "abcdef" a 2-byte copy of "ab" is possible, but the next position holds a
  // 5-byte copy of "bcdef": the packer emits 'a' as a literal and takes the longer copy.
  Bytes lazy = text("ab-bcdef-");
  Bytes tail = text("abcdef");
  lazy.insert(lazy.end(), tail.begin(), tail.end());
  packed_format::Reading reading = packed_format::read(pack(lazy));
  ASSERT_EQ(reading.copies.size(), 1u);
  EXPECT_EQ(reading.copies[0].length, 5);
  EXPECT_EQ(reading.copies[0].distance, 7);
  // Nine literals for "ab-bcdef-" and one for the 'a' come before the single copy.
  std::vector<bool> items(10, false);
  items.push_back(true);
  EXPECT_EQ(reading.isCopy, items);

  // A 2-byte copy 256 or more bytes back costs as much as two literals.
  Bytes far = text("ab");
  // The filler stays between 0x80 and 0xE3, so it offers no nearer "ab". The final pair lies 302
  // bytes after the first, where a copy of length 2 needs a three-byte token.
  for (int i = 0; i < 300; ++i) far.push_back(uint8_t(0x80 + i % 100));
  far.insert(far.end(), {'a', 'b'});
  reading = packed_format::read(pack(far));
  ASSERT_GE(reading.isCopy.size(), 2u);
  EXPECT_FALSE(reading.isCopy[reading.isCopy.size() - 1]);
  EXPECT_FALSE(reading.isCopy[reading.isCopy.size() - 2]);
  EXPECT_EQ(reading.output, far);

  // The nearest of two equally long copies wins.
  reading = packed_format::read(pack(text("xyz1xyz2xyz")));
  ASSERT_EQ(reading.copies.size(), 2u);
  EXPECT_EQ(reading.copies[1].distance, 4);
}

TEST(PackedStream, IncompressibleDataGrowsByOneEighth) {
  const Bytes stream = pack(randomBytes(5000, 99));
  // The lower bound leaves room for a few chance repeats in the random data.
  EXPECT_GT(stream.size(), 5550u);
  EXPECT_LE(stream.size(), 5627u);  // 5000 literals, the end token, 626 control bytes
  EXPECT_EQ(unpack(stream), randomBytes(5000, 99));
}

TEST(PackedStream, DamagedStreamsStopInsideTheirBuffers) {
  // Six values give many copies, so cuts also fall inside multi-byte tokens and not just between
  // literals.
  const Bytes input = randomBytes(3000, 5, 6);
  const Bytes stream = pack(input);
  // Cut anywhere: what comes out is a beginning of the input.
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    const Bytes output = unpack(Bytes(stream.begin(), stream.begin() + cut));
    ASSERT_LE(output.size(), input.size());
    ASSERT_EQ(output, Bytes(input.begin(), input.begin() + output.size())) << cut;
  }
  // The output's limit holds mid-copy.
  EXPECT_EQ(unpack(pack(Bytes(kScreenBytes, 3)), 100), Bytes(100, 3));
  // With no room at all, the first literal must already be held back.
  EXPECT_EQ(unpack(pack(Bytes(kScreenBytes, 3)), 0), Bytes{});
  // Copies that reach before the first byte end the stream.
  EXPECT_EQ(unpack(Bytes{0x01, 0x41, 0x00}), Bytes{});
  // Token 0x1F 0xFF 0x10 asks for 17 bytes from 15 * 256 + 255 + 1 = 4096 back when just one byte
  // exists, so the literal before it is the whole output.
  EXPECT_EQ(unpack(Bytes{0x06, 0x61, 0x1F, 0xFF, 0x10, 0x00}), Bytes{0x61});
  // Random bytes as a stream: no fault, whatever comes out.
  for (unsigned seed = 0; seed < 300; ++seed) {
    const Bytes noise = randomBytes(1 + seed * 3, 1000 + seed);
    // The marks behind the limit in unpack do the main check here; the size test alone would not
    // notice a stray write.
    const Bytes output = unpack(noise, 5000);
    EXPECT_LE(output.size(), 5000u);
  }
}

}  // namespace
