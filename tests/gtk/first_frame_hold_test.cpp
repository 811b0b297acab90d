// When a panel is held invisible for its page's first frame, and when the bound's clock runs.
#include <gtest/gtest.h>

#include "platform/gtk/first_frame.hpp"

namespace lt {
namespace {

using Page = PageFrames::Page;

TEST(FirstFrameHold, HoldsUntilThePageDrewOrTheBoundPassedAndAgainForANewPage) {
  FirstFrameHold hold(Page::Loading);
  EXPECT_TRUE(hold.held());
  EXPECT_FALSE(hold.bound_running()) << "an unmapped window's page draws nothing yet";
  hold.mapped(true);
  EXPECT_TRUE(hold.bound_running());
  hold.page_changed(Page::Drawn);
  EXPECT_FALSE(hold.held());
  EXPECT_FALSE(hold.bound_running());

  // The web process died: held at once, but the bound waits for the new page's load.
  hold.page_changed(Page::Lost);
  EXPECT_TRUE(hold.held());
  EXPECT_FALSE(hold.bound_running());
  hold.page_changed(Page::Loading);
  EXPECT_TRUE(hold.bound_running());
  hold.bound_passed();
  EXPECT_FALSE(hold.held()) << "a page that never says it drew is shown after the bound";
  EXPECT_FALSE(hold.bound_running());

  // A page loading again after the bound let the panel go holds it again.
  hold.page_changed(Page::Lost);
  EXPECT_TRUE(hold.held());
  hold.page_changed(Page::Loading);
  EXPECT_TRUE(hold.held());
  EXPECT_TRUE(hold.bound_running());
  hold.mapped(false);
  EXPECT_FALSE(hold.bound_running()) << "an unmapped window's clock stops";
}

TEST(FirstFrameHold, AWindowWhosePageHasDrawnIsNeverHeld) {
  FirstFrameHold hold(Page::Drawn);
  hold.mapped(true);
  EXPECT_FALSE(hold.held());
  EXPECT_FALSE(hold.bound_running());
}

TEST(PageFrames, TellsItsWatcherEveryChangeAndNothingElse) {
  PageFrames frames;
  int told = 0;
  frames.watch([&] { ++told; });
  frames.loading(); // loading already
  EXPECT_EQ(told, 0);
  frames.drawn();
  frames.drawn();
  EXPECT_EQ(told, 1);
  frames.lost();
  frames.loading();
  EXPECT_EQ(told, 3);
  EXPECT_EQ(frames.page(), Page::Loading);
  frames.watch({});
  frames.drawn();
  EXPECT_EQ(told, 3);
}

} // namespace
} // namespace lt
