// Splitting child output into lines.
#include <gtest/gtest.h>

#include "link/text_lines.hpp"

// A \r is dropped only before \n. A final newline adds no empty line, and empty input gives no
// lines.
TEST(Lines, SplitAndTrim) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(lt::split_lines("a\nb\r\n\nc"), (V{"a", "b", "", "c"}));
  EXPECT_EQ(lt::split_lines("a\n"), (V{"a"}));
  EXPECT_EQ(lt::split_lines(""), V{});
  EXPECT_EQ(lt::split_lines("a\rb\n"), (V{"a\rb"}));
}
