#pragma once
// The web view of the last closed window, kept for the next window.
//
// Every new WebKitWebView leaves some memory in the host that GTK and WebKit never give back
// (signal closures, style providers, widgets WebKit makes per view): tens of KiB per view, so
// that a host that opens and closes many panels grows without end. A closed window's view is
// therefore taken out of its window, emptied and handed to the next window instead. It is kept
// while windows come and go; a while after the last window closed it is let go, and with it the
// web process it holds.
#include <webkit2/webkit2.h>

#include <optional>

namespace lt {

// A web view and the content manager it was made with (each view keeps the manager it was made
// with; the manager holds the window's scripts).
struct PanelView {
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
};

class SpareView {
public:
  static constexpr unsigned IDLE_SECONDS = 60;

  SpareView() = default;
  ~SpareView();
  SpareView(const SpareView&) = delete;
  SpareView& operator=(const SpareView&) = delete;

  // Keeps `closed` (one reference to each of view and manager, which this takes over; the view
  // in no container): its page is emptied. With a view kept already, `closed` is let go instead.
  void keep(PanelView closed);
  // The kept view for a new window (the caller takes over both references), or nothing.
  std::optional<PanelView> take();
  // No window is open any more: the kept view is let go after IDLE_SECONDS, unless taken before.
  void windows_gone();
  // Lets go of the kept view now.
  void drop();

private:
  static void release(PanelView view);
  void cancel_timer();

  std::optional<PanelView> kept_;
  unsigned timer_ = 0;
};

} // namespace lt
