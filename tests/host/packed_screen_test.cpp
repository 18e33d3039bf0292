// Windows of the screen: the gathering orders, the headers and the box of changes, and their
// bytes packed and read back.
#include "host/packed_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "host/packed_format.h"
#include "host/packed_stream.h"

namespace {

using packed_format::Bytes;
using Offsets = std::vector<uint16_t>;

// Checks the path from a screen window to packed bytes and back. A window is clamped to the
// screen, turned into a list of screen offsets in one of two orders, gathered through that list
// and packed; unpacking scatters the bytes through the same list. The helpers build offset lists
// and repeatable screens, and the last test joins the steps, with windows that are fixed or found
// by changeBox.
Offsets offsetsOf(const ScreenWindow& window, int lineOrder) {
  Offsets offsets(kScreenBytes);
  // The buffer starts with room for the whole visible screen because windowOffsets fills it before
  // its count is known; the returned count then trims it.
  offsets.resize(windowOffsets(window, lineOrder, offsets.data()));
  return offsets;
}

Offsets at(std::initializer_list<std::pair<int, int>> points) {
  Offsets offsets;
  for (auto [x, y] : points) offsets.push_back(uint16_t(screenOffset(x, y)));
  return offsets;
}

Bytes randomScreen(unsigned seed) {
  std::mt19937 generator(seed);
  Bytes screen(kScreenMemorySize);
  // About one byte in five is random and the rest are 0x0F, which gives the packer both runs and
  // literals. The fixed seed repeats the same screen.
  for (uint8_t& b : screen) b = uint8_t(generator() % 5 == 0 ? generator() : 0x0F);
  return screen;
}

TEST(PackedScreen, ScreenLayout) {
  EXPECT_EQ(screenOffset(0, 0), 0);
  EXPECT_EQ(screenOffset(10, 20), 0x20AA);
  EXPECT_EQ(screenOffset(79, 199), 7 * 2048 + 24 * 80 + 79);
  const Offsets all = offsetsOf({0, 0, 79, 199}, 1);
  ASSERT_EQ(all.size(), size_t(kScreenBytes));
  const std::set<uint16_t> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), size_t(kScreenBytes));
  // A 2048-byte raster block shows 25 rows of 80 bytes, so its last 48 bytes lie outside the
  // picture.
  for (uint16_t offset : all) ASSERT_LT(offset % 2048, 2000);
}

TEST(PackedScreen, GatheringOrders) {
  const ScreenWindow window{10, 20, 12, 21};
  EXPECT_EQ(offsetsOf(window, 1), at({{10, 20}, {11, 20}, {12, 20}, {10, 21}, {11, 21}, {12, 21}}));
  EXPECT_EQ(offsetsOf(window, 0), at({{10, 20}, {10, 21}, {11, 20}, {11, 21}, {12, 20}, {12, 21}}));
  EXPECT_EQ(offsetsOf(window, 0x80), offsetsOf(window, 1));  // any nonzero value
}

// Edges beyond the screen are pulled onto it: 70 to 255 by 190 to 255 becomes 10 columns by 10
// lines, 100 bytes. A window whose right or bottom edge comes before its left or top keeps its
// edges and yields no offsets.
TEST(PackedScreen, WindowsFromCpcValuesStayOnTheScreen) {
  const struct {
    int left, top, right, bottom;
    ScreenWindow expected;
    int count;
  } cases[] = {
      {0, 0, 79, 199, {0, 0, 79, 199}, 16000},
      {70, 190, 255, 255, {70, 190, 79, 199}, 100},
      {200, 250, 255, 255, {79, 199, 79, 199}, 1},
      {10, 10, 9, 20, {10, 10, 9, 20}, 0},
      {10, 10, 20, 9, {10, 10, 20, 9}, 0},
      {-5, -5, 0, 0, {0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    const ScreenWindow window = clampWindow(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(window.left, c.expected.left);
    EXPECT_EQ(window.top, c.expected.top);
    EXPECT_EQ(window.right, c.expected.right);
    EXPECT_EQ(window.bottom, c.expected.bottom);
    // Taking the order from the lowest bit of left gathers the case at -5 line by line and the
    // others column by column.
    const Offsets offsets = offsetsOf(window, c.left & 1);
    EXPECT_EQ(int(offsets.size()), c.count) << c.left << " " << c.top;
    for (uint16_t offset : offsets) ASSERT_LT(offset, kScreenMemorySize);
  }
}

// A zero flag stores left, top, right and bottom. A nonzero flag stores the first byte's offset,
// low byte first, then width and height: (10, 20) to (19, 29) gives 0x20AA, 10 and 10. The
// inverted box that means no change gives 0 and 0, so a reader sees it as empty.
TEST(PackedScreen, WindowHeaders) {
  const struct {
    ScreenWindow window;
    int offsetHeader;
    Bytes header;
  } cases[] = {
      {{10, 20, 19, 29}, 1, {0xAA, 0x20, 0x0A, 0x0A}},
      {{10, 20, 19, 29}, 0, {0x0A, 0x14, 0x13, 0x1D}},
      {{0, 0, 79, 199}, 1, {0x00, 0x00, 80, 200}},
      {{0, 0, 79, 199}, 0, {0, 0, 79, 199}},
      {{79, 199, 0, 0}, 0, {79, 199, 0, 0}},                      // no change found
      {{79, 199, 0, 0}, 1, {0xCF, 0x3F, 0, 0}},                   // the same, empty
      {{5, 3, 5, 3}, 0x40, {uint8_t(3 * 2048 + 5), (3 * 2048) >> 8, 1, 1}},
  };
  for (const auto& c : cases) {
    Bytes header(4);
    windowHeader(c.window, c.offsetHeader, header.data());
    EXPECT_EQ(header, c.header) << c.window.left << "," << c.window.top << " " << c.offsetHeader;
  }
}

TEST(PackedScreen, ChangeBox) {
  const Bytes reference(kScreenMemorySize, 0);
  Bytes screen = reference;
  const auto box = [&] { return changeBox(screen.data(), reference.data()); };
  ScreenWindow found = box();
  EXPECT_EQ(found.left, 79);
  EXPECT_EQ(found.top, 199);
  EXPECT_EQ(found.right, 0);
  EXPECT_EQ(found.bottom, 0);

  // Bytes outside the visible 16,000 do not count.
  screen[2000] = screen[kScreenMemorySize - 1] = 1;
  found = box();
  EXPECT_EQ(found.left, 79);
  EXPECT_EQ(found.bottom, 0);

  screen[screenOffset(30, 150)] = 7;
  found = box();
  EXPECT_EQ(found.left, 30);
  EXPECT_EQ(found.top, 150);
  EXPECT_EQ(found.right, 30);
  EXPECT_EQ(found.bottom, 150);

  // These two points stretch the box on three sides: (60, 9) sets the top and right, (12, 100) the
  // left, while the bottom stays at 150 from the earlier change.
  screen[screenOffset(60, 9)] = 7;
  screen[screenOffset(12, 100)] = 7;
  found = box();
  EXPECT_EQ(found.left, 12);
  EXPECT_EQ(found.top, 9);
  EXPECT_EQ(found.right, 60);
  EXPECT_EQ(found.bottom, 150);
}

// Gathers the window, packs it, reads the stream by the format and scatters it on a blank
// screen: the window comes back and nothing else is touched.
void expectWindowRoundTrip(const Bytes& screen, const ScreenWindow& window, int lineOrder) {
  const Offsets offsets = offsetsOf(window, lineOrder);
  Bytes gathered;
  for (uint16_t offset : offsets) gathered.push_back(screen[offset]);
  Bytes stream(packedSizeBound(int(gathered.size())));
  stream.resize(packBlock(gathered.data(), int(gathered.size()), stream.data()));
  const packed_format::Reading reading = packed_format::read(stream);
  ASSERT_EQ(reading.fault, "");
  ASSERT_EQ(reading.output, gathered);

  // The 0xA5 fill marks bytes the scatter must leave alone, so an offset that strays outside the
  // window shows up below.
  Bytes copy(kScreenMemorySize, 0xA5);
  Bytes unpacked(gathered.size());
  ASSERT_EQ(unpackBlock(stream.data(), int(stream.size()), unpacked.data(), int(unpacked.size())),
            int(gathered.size()));
  for (size_t i = 0; i < offsets.size(); ++i) copy[offsets[i]] = unpacked[i];
  for (int y = 0; y < kScreenLines; ++y) {
    for (int x = 0; x < kScreenColumns; ++x) {
      const bool inside = x >= window.left && x <= window.right && y >= window.top && y <= window.bottom;
      ASSERT_EQ(copy[screenOffset(x, y)], inside ? screen[screenOffset(x, y)] : 0xA5)
          << x << "," << y << " order " << lineOrder;
    }
  }
}

TEST(PackedScreen, ScreensWindowsAndChangeBoxesRoundTrip) {
  Bytes stripes(kScreenMemorySize);
  for (int y = 0; y < kScreenLines; ++y) {
    for (int x = 0; x < kScreenColumns; ++x) stripes[screenOffset(x, y)] = uint8_t(x / 4 * 0x11 + y % 3);
  }
  for (const Bytes& screen : {randomScreen(1), stripes, Bytes(kScreenMemorySize, 0)}) {
    for (int lineOrder : {0, 1}) {
      expectWindowRoundTrip(screen, {0, 0, 79, 199}, lineOrder);
      expectWindowRoundTrip(screen, {10, 20, 19, 29}, lineOrder);
      expectWindowRoundTrip(screen, {79, 0, 79, 199}, lineOrder);
      expectWindowRoundTrip(screen, {0, 199, 79, 199}, lineOrder);
      Bytes changed = screen;
      for (int i = 0; i < 40; ++i) changed[screenOffset(17 + i % 9, 33 + i)] ^= 0xFF;
      const ScreenWindow box = changeBox(changed.data(), screen.data());
      EXPECT_EQ(box.left, 17);
      EXPECT_EQ(box.right, 25);
      EXPECT_EQ(box.top, 33);
      EXPECT_EQ(box.bottom, 72);
      expectWindowRoundTrip(changed, box, lineOrder);
    }
  }
}

}  // namespace
