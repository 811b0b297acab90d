// Reading child output and user files as text.
#include <gtest/gtest.h>

#include "link/text_lines.hpp"

TEST(Utf8, ValidityAndLossyReplacement) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"Grüße — ▸ 🎲", true, "Grüße — ▸ 🎲"},
      {"a\xff"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", false, "\xEF\xBF\xBD"},                                 // cut-off sequence
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lt::is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(lt::lossy_utf8(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(Lines, SplitAndTrim) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(lt::split_lines("a\nb\r\n\nc"), (V{"a", "b", "", "c"}));
  EXPECT_EQ(lt::split_lines("a\n"), (V{"a"}));
  EXPECT_EQ(lt::split_lines(""), V{});
  EXPECT_EQ(lt::split_lines("a\rb\n"), (V{"a\rb"}));
  EXPECT_EQ(lt::trim_white(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(lt::trim_white(" \n"), "");
}
