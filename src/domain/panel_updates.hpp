#pragma once
// Panel updates asked for and not yet run, at most one job's worth per session.
//
// Every session change asks the main thread to update that session's panel. When changes come
// faster than the main thread runs the updates (a flood of hook requests, a main thread busy
// placing a panel), one queued job per change would pile up without bound: memory grows and
// every later job, the exit included, waits behind them. So a change for a session whose update
// is still waiting joins that update instead of queuing another. The update reads the session
// as it is when it runs, so joined changes lose nothing; a removal stays a step of its own, so
// that a session ended and started again meanwhile still gets its old panel closed first.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "domain/sessions.hpp"

namespace lt {

class PendingPanelUpdates {
public:
  // Records `delta` for the session. True when nothing was waiting for it: the caller queues the
  // one job that will take() it.
  bool add(const std::string& session_id, const TurnDelta& delta);

  // What the job is to run for the session, in order, and forgets it: nothing, one update, or a
  // removal followed by the update that the changes after it add up to.
  std::vector<TurnDelta> take(const std::string& session_id);

  // Sessions with an update waiting.
  std::size_t waiting() const;

private:
  struct Waiting {
    bool removal = false;           // a removal comes first
    std::optional<TurnDelta> after; // the changes after the removal (or all of them), joined
  };
  mutable std::mutex mutex_;
  std::map<std::string, Waiting> waiting_;
};

} // namespace lt
