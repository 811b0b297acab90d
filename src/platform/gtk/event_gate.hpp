#pragma once
// Per-window bookkeeping of the page's event subscriptions and of the events held until the page
// says it is ready. No GTK here: the window feeds it and runs the scripts it hands back.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lt {

class EventGate {
public:
  // The page subscribed `handler` to `event`.
  void listen(const std::string& event, std::int64_t handler);
  void unlisten(const std::string& event, std::int64_t handler);
  // The page has installed its listeners: answers the scripts of the held events, in order.
  std::vector<std::string> ready();
  // A new page load: the old page's listeners are gone and the new page is not ready yet.
  void reset();
  // An event for the page: the script to run now, or "" when it is held or nobody listens.
  std::string emit(const std::string& event, const nlohmann::json& payload);

  bool is_ready() const { return ready_; }
  std::size_t held() const { return held_.size(); }

private:
  std::string deliver_script(const std::string& event, const nlohmann::json& payload) const;

  bool ready_ = false;
  std::map<std::string, std::multiset<std::int64_t>> listeners_;
  std::deque<std::pair<std::string, nlohmann::json>> held_;
};

// The script injected at document start of every page of the window `label`: defines
// window.__lumatrellis, whose commands carry `page`, the window's own mark.
std::string bridge_script(const std::string& label, const std::string& page);

// Compact JSON that never throws on invalid UTF-8 (replaced by U+FFFD).
std::string compact_json(const nlohmann::json& value);

} // namespace lt
