#pragma once
// Whether the page of a panel window has put its first frame on screen, and the hold that keeps
// the panel from showing before it has. No GTK here.
//
// A panel's page loads while its window is still unmapped, and WebKit draws nothing for a view
// that is not on screen: a panel shown at once would fade in blank and only later show its game.
// The window is therefore mapped but held invisible (alpha 0, and without a compositing manager
// shaped away: panel_concealment) until its page says it has drawn ("plugin:window|drawn",
// docs/page-bridge.md), or until BOUND has passed since the window was mapped with its page
// loading: a page that never says so is shown anyway. A page that is lost (its web process died)
// holds the panel again at once; the bound counts again from the new page's load.
#include <chrono>
#include <functional>

namespace lt {

// The page of one window, as its window hears of it. Shared by the window and its native panel.
class PageFrames {
public:
  enum class Page { Loading, Drawn, Lost };

  Page page() const { return page_; }
  // A page began to load: nothing of it is drawn yet.
  void loading() { set(Page::Loading); }
  // The page has drawn its first frame.
  void drawn() { set(Page::Drawn); }
  // The web process died: the page is gone and none loads yet.
  void lost() { set(Page::Lost); }
  // The one watcher, told after every change (none: nobody).
  void watch(std::function<void()> changed) { changed_ = std::move(changed); }

private:
  void set(Page page) {
    if (page == page_)
      return;
    page_ = page;
    if (changed_)
      changed_();
  }

  Page page_ = Page::Loading;
  std::function<void()> changed_;
};

// Whether a panel is held invisible, and whether the bound's clock runs.
class FirstFrameHold {
public:
  // A cold start (the web process starts with the first panel) drew in about 1.1 s after the
  // map on an idle machine: the bound leaves room for a busy one.
  static constexpr std::chrono::milliseconds BOUND{2000};

  explicit FirstFrameHold(PageFrames::Page page) { page_changed(page); }

  // The window's page changed.
  void page_changed(PageFrames::Page page) {
    page_ = page;
    if (page != PageFrames::Page::Drawn)
      bound_passed_ = false;
  }
  void mapped(bool on) { mapped_ = on; }
  // The bound's clock ran out.
  void bound_passed() { bound_passed_ = true; }

  bool held() const { return page_ != PageFrames::Page::Drawn && !bound_passed_; }
  // Whether the bound's clock should run now: while held, mapped, with a page loading.
  bool bound_running() const { return held() && mapped_ && page_ == PageFrames::Page::Loading; }

private:
  PageFrames::Page page_ = PageFrames::Page::Loading;
  bool mapped_ = false;
  bool bound_passed_ = false;
};

} // namespace lt
