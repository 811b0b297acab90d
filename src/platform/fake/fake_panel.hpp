/*
 * A NativePanel for tests. It stores every property in a shared State and appends a short text per
 * call to State::calls, so a test can check both the final values and the order of calls. Several
 * getters derive from converted: a converted panel reports floating and key-only-if-needed
 * whatever the stored flags say, and it cannot become main or key unless takes_focus_anyway is
 * set. The page-drawn watcher lives in State, fires only on a real change, and is dropped when the
 * panel is destroyed.
 */
#pragma once
// An in-memory NativePanel: keeps every property the panel code sets and records the calls, so
// tests can check what a panel was told and in which order.
#include <functional>
#include <string>
#include <vector>

#include "platform/native_panel.hpp"

namespace lt {

class FakePanel final : public NativePanel {
public:
  struct State {
    bool converted = false, visible = false, floating = false, key_only_if_needed = false;
    bool hides_on_deactivate = true, works_when_modal = false, released_when_closed = false;
    bool ignores_mouse = false, has_shadow = true, opaque = true, transparent = false;
    std::int64_t level = 0;
    std::int64_t window_number = 0;
    // style_mask starts at 0x0F and collection and autoresizing at 0 until the panel code sets
    // them.
    std::uint64_t style_mask = 0x0F, collection = 0, autoresizing = 0;
    double alpha = 1.0;
    bool reduce_motion = false;
    bool has_content = true;
    bool takes_focus_anyway = false; // a platform whose panel settings do not hold
    std::vector<std::string> calls;  // operation names, in order ("alpha=0", "animate=1", ...)
    bool page_drawn = true;
    std::function<void(bool)> page_watcher; // the live panel's watcher

    // The page draws (true), or is lost or loads again (false): the watcher hears of a change.
    void set_page_drawn(bool drawn) {
      // Setting the value it already has fires nothing: true after true calls the watcher zero
      // times.
      const bool changed = drawn != page_drawn;
      page_drawn = drawn;
      if (changed && page_watcher)
        page_watcher(drawn);
    }
  };

  // The state lives outside the panel so a test can read it after the panel is gone.
  explicit FakePanel(std::shared_ptr<State> state) : s_(std::move(state)) {}
  // State can outlive the panel, so a later set_page_drawn no longer calls the closure this panel
  // was given.
  ~FakePanel() override { s_->page_watcher = nullptr; }
  FakePanel(const FakePanel&) = delete;
  FakePanel& operator=(const FakePanel&) = delete;

  // Each setter uses the comma operator to store into State and then record the call.
  void convert() override { s_->converted = true, note("convert"); }
  void restore_window() override { s_->converted = false, note("restore"); }
  void order_front_regardless() override { s_->visible = true, note("order_front"); }
  void order_out() override { s_->visible = false, note("order_out"); }
  bool is_visible() const override { return s_->visible; }
  std::int64_t window_number() const override { return s_->window_number; }
  // convert() alone makes these two answer true, without touching the stored floating or
  // key_only_if_needed flags.
  bool is_floating() const override { return s_->converted || s_->floating; }
  bool becomes_key_only_if_needed() const override {
    return s_->converted || s_->key_only_if_needed;
  }
  // A converted panel still becomes key when takes_focus_anyway is set, but it never becomes main.
  bool can_become_key() const override { return !s_->converted || s_->takes_focus_anyway; }
  bool can_become_main() const override { return !s_->converted; }
  bool hides_on_deactivate() const override { return s_->hides_on_deactivate; }
  void make_key() override { note("make_key"); }
  void make_main() override { note("make_main"); }
  void resign_key() override { note("resign_key"); }
  void resign_main() override { note("resign_main"); }
  void set_level(std::int64_t v) override { s_->level = v, note("level=" + std::to_string(v)); }
  void set_floating(bool on) override { s_->floating = on, note("floating=" + b(on)); }
  void set_becomes_key_only_if_needed(bool on) override {
    s_->key_only_if_needed = on, note("key_only_if_needed=" + b(on));
  }
  void set_hides_on_deactivate(bool on) override {
    s_->hides_on_deactivate = on, note("hides_on_deactivate=" + b(on));
  }
  void set_works_when_modal(bool on) override {
    s_->works_when_modal = on, note("works_when_modal=" + b(on));
  }
  void set_alpha(double a) override { s_->alpha = a, note("alpha=" + num(a)); }
  double alpha() const override { return s_->alpha; }
  // The alpha jumps to the target at once and the call always succeeds; the duration only shows in
  // the record.
  bool animate_alpha(double target, double seconds) override {
    s_->alpha = target;
    note("animate=" + num(target) + "/" + num(seconds));
    return true;
  }
  bool reduce_motion() const override { return s_->reduce_motion; }
  void set_released_when_closed(bool on) override {
    s_->released_when_closed = on, note("released_when_closed=" + b(on));
  }
  // The size is only recorded, never stored, so a test checks it through calls.
  void set_content_size(double w, double h) override {
    note("content_size=" + num(w) + "x" + num(h));
  }
  // Shadow, opacity and transparency change State but add no entry to calls.
  void set_has_shadow(bool on) override { s_->has_shadow = on; }
  void set_opaque(bool on) override { s_->opaque = on; }
  void set_accepts_mouse_moved(bool) override {}
  void set_ignores_mouse(bool on) override {
    s_->ignores_mouse = on, note("ignores_mouse=" + b(on));
  }
  bool ignores_mouse() const override { return s_->ignores_mouse; }
  void set_movable_by_background(bool) override {}
  void set_collection_behavior(std::uint64_t m) override {
    s_->collection = m, note("collection=" + std::to_string(m));
  }
  void set_style_mask(std::uint64_t m) override {
    s_->style_mask = m, note("style=" + std::to_string(m));
  }
  std::uint64_t style_mask() const override { return s_->style_mask; }
  // The panel object stands for its own content view; it is null when has_content is false.
  void* content_view() override { return s_->has_content ? this : nullptr; }
  // Accepts only null or the pointer content_view() hands out.
  bool make_first_responder(void* view) override { return view == nullptr || view == this; }
  bool set_subviews_autoresizing_mask(std::uint64_t m) override {
    // Without content the call fails and records nothing.
    if (!s_->has_content)
      return false;
    s_->autoresizing = m;
    note("autoresizing=" + std::to_string(m));
    return true;
  }
  void set_corner_radius(double) override {}
  void set_transparent(bool t) override { s_->transparent = t; }
  std::shared_ptr<PanelEventHandler> delegate() const override { return delegate_; }
  void set_delegate(std::shared_ptr<PanelEventHandler> h) override {
    delegate_ = std::move(h);
    // Recorded as delegate or delegate=none, so clearing the delegate is visible in calls.
    note(delegate_ ? "delegate" : "delegate=none");
  }
  bool page_drawn() const override { return s_->page_drawn; }
  void watch_page_drawn(std::function<void(bool)> changed) override {
    // Only replaces the watcher; it is not called with the current page_drawn value.
    s_->page_watcher = std::move(changed);
  }

private:
  // Booleans are recorded as 1 or 0, as in alpha=0 or floating=1.
  static std::string b(bool on) { return on ? "1" : "0"; }
  static std::string num(double v) {
    std::string s = std::to_string(v);
    // Trims to_string's fixed six decimals: 0.500000 becomes 0.5, and 100.000000 becomes 100.
    // after this line and 100 after the dot is dropped.
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.')
      s.pop_back();
    return s;
  }
  void note(std::string call) { s_->calls.push_back(std::move(call)); }

  std::shared_ptr<State> s_;
  std::shared_ptr<PanelEventHandler> delegate_;
};

} // namespace lt
