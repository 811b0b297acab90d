// The window background rule as GTK's CSS parser must read it, whatever the user's locale.
#include "platform/gtk/background_css.hpp"

#include <gtest/gtest.h>

#include "../german_numbers.hpp"

namespace lt {
namespace {

TEST(WindowBackgroundCss, AlphaIsWrittenWithADecimalPointUnderEveryLocale) {
  struct Case {
    Rgba color;
    const char* want;
  };
  // Alpha is the byte over 255 with four decimals: 255 gives 1.0000, 0 gives 0.0000, and 128 gives
  // 128/255 ≈ 0.50196, which is 0.5020.
  const Case cases[] = {
      {Rgba{10, 10, 10, 255}, "window { background-color: rgba(10,10,10,1.0000); }"},
      {Rgba{0, 128, 255, 0}, "window { background-color: rgba(0,128,255,0.0000); }"},
      {Rgba{1, 2, 3, 128}, "window { background-color: rgba(1,2,3,0.5020); }"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_background_css(c.color), c.want);

  // For its lifetime the object puts a decimal-comma LC_NUMERIC in force. Running the same cases
  // again then catches a "0,5020".
  test::GermanNumbers german;
  if (!german.built())
    GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
  ASSERT_TRUE(german.in_force());
  for (const Case& c : cases)
    EXPECT_EQ(window_background_css(c.color), c.want) << "under a decimal-comma locale";
}

} // namespace
} // namespace lt
