#include "domain/panel_updates.hpp"

namespace lt {

namespace {

// The update reads only `opened` and `removed` of a delta (and `changed` decides that it runs):
// joined, a panel that became visible at any point is placed.
void join(TurnDelta& into, const TurnDelta& delta) {
  into.changed = into.changed || delta.changed;
  into.opened = into.opened || delta.opened;
}

TurnDelta removal() {
  TurnDelta d;
  d.changed = true;
  d.removed = true;
  return d;
}

} // namespace

bool PendingPanelUpdates::add(const std::string& session_id, const TurnDelta& delta) {
  std::lock_guard lock(mutex_);
  auto [it, first] = waiting_.try_emplace(session_id);
  Waiting& w = it->second;
  if (delta.removed) {
    // Whatever waited is moot: the panel closes.
    w.removal = true;
    w.after.reset();
  } else {
    if (!w.after)
      w.after.emplace();
    join(*w.after, delta);
  }
  return first;
}

std::vector<TurnDelta> PendingPanelUpdates::take(const std::string& session_id) {
  Waiting w;
  {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(session_id);
    if (it == waiting_.end())
      return {};
    w = std::move(it->second);
    waiting_.erase(it);
  }
  std::vector<TurnDelta> steps;
  if (w.removal)
    steps.push_back(removal());
  if (w.after)
    steps.push_back(*w.after);
  return steps;
}

std::size_t PendingPanelUpdates::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

} // namespace lt
