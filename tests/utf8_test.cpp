/*
 * Checks two text helpers against expected outputs: utf8_lossy must keep well-formed UTF-8 and NUL
 * bytes and replace each ill-formed part, while the Unicode-space split and trim must treat
 * multibyte spaces like ASCII ones.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace lt {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(LossyUtf8, ReplacesEachIllFormedPartOnce) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  const Case cases[] = {
      {"ascii and umlauts kept", "Prozess \xC3\xBC \xE2\x86\x92 \xF0\x9F\x98\x80",
       "Prozess \xC3\xBC \xE2\x86\x92 \xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", "a" + FFFD + "z"},
      {"latin-1 byte", "caf\xE9", "caf" + FFFD},
      {"truncated three-byte sequence is one replacement", "\xE2\x86z", FFFD + "z"},
      {"overlong two-byte form", "\xC0\xAF", FFFD + FFFD},
      {"surrogate half", "\xED\xA0\x80", FFFD + FFFD + FFFD},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},
      {"truncated at the end", "ok\xF0\x9F\x98", "ok" + FFFD},
      {"nul byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // Each case's name is streamed into the failure message, so a mismatch points to its row of the
  // table.
  for (const Case& c : cases)
    EXPECT_EQ(utf8_lossy(c.in), c.want) << c.name;
}

TEST(UnicodeWhitespace, SplitsAndTrimsAtEveryKindOfSpace) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_unicode_space(" a\t\tb\xC2\xA0"
                                "c\xE3\x80\x80"
                                "d\n"),
            (V{"a", "b", "c", "d"}));
  // Input holding no words, whether empty or only spaces, yields an empty list rather than empty
  // pieces.
  EXPECT_EQ(split_unicode_space(""), V{});
  EXPECT_EQ(split_unicode_space(" \xE2\x80\x83 "), V{}); // em space only
  EXPECT_EQ(split_unicode_space("\xC3\xA4\xC3\xB6"), V{"\xC3\xA4\xC3\xB6"});
  EXPECT_EQ(trim_unicode_space("\xC2\x85 1280 25 \r\n"), "1280 25");
  EXPECT_EQ(trim_unicode_space(" \t "), "");
}

} // namespace
} // namespace lt
