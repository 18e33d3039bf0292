// The user's texts in both languages.
#include "ui/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The conversions of a format in order ("%s", "%-80s", "%02d"; "%%" is none).
std::string conversions(const char* format) {
  std::string found;
  for (const char* c = std::strchr(format, '%'); c; c = std::strchr(c + 1, '%')) {
    // Steps over the second sign as well, or it would be taken for the start of another
    // conversion.
    if (c[1] == '%') {
      ++c;
      continue;
    }
    // Counts the flags, width, precision and length letters, then adds 2 for the percent sign and
    // the conversion letter: "%-80s" has 3 between them, giving 5.
    const size_t length = std::strspn(c + 1, "-+ #0123456789.lhz") + 2;
    found += std::string(c, length) + " ";
  }
  return found;
}

// One set of arguments serves either language's format, so a conversion that differs in type or
// order would read the wrong argument.
TEST(Texts, EveryTextIsSetInBothLanguagesWithTheSameConversions) {
  for (int i = 0; i < static_cast<int>(TextId::count); ++i) {
    const TextId id = static_cast<TextId>(i);
    const char* french = textIn(Language::french, id);
    const char* english = textIn(Language::english, id);
    // Must stop the test here, since the next checks read through both pointers.
    ASSERT_TRUE(french && english) << i;
    EXPECT_NE(french[0], '\0') << i;
    EXPECT_NE(english[0], '\0') << i;
    EXPECT_EQ(conversions(french), conversions(english)) << french << " / " << english;
  }
}

TEST(Texts, ConversionsAreReadWithTheirFlagsAndWidths) {
  EXPECT_EQ(conversions("Disc=%-80s"), "%-80s ");
  EXPECT_EQ(conversions("%s at %02d%%"), "%s %02d ");
  EXPECT_NE(conversions("%s of %d"), conversions("%d of %s"));
}

// The status area draws each text over the other of its place.
TEST(Texts, StatusTextsOfOnePlaceHaveOneLengthInBothLanguages) {
  for (const Language language : {Language::french, Language::english}) {
    EXPECT_EQ(std::strlen(textIn(language, TextId::statusBanner)), 74u);
    const size_t mode = std::strlen(textIn(language, TextId::positionMode));
    EXPECT_EQ(std::strlen(textIn(language, TextId::characterMode)), mode);
    EXPECT_EQ(std::strlen(textIn(language, TextId::joystickKeys)), mode);
  }
}

}  // namespace
