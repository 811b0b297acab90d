#pragma once
// Sessions, their gates and the turn statistics.
//
// Every change of a session is a transition: a function that gets the locked session map (the
// caller holds Core::sessions), the session id and, for hook requests, the process id, and says
// in a TurnDelta what happened. `now` is the wall clock in milliseconds since the Unix epoch.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/clock.hpp"

namespace lt {

struct Core;

enum class Gate : std::uint8_t { Closed = 0, Open = 1, Trailing = 2, Free = 3, Manual = 4 };

// "closed", "open", "trailing", "free", "manual".
const char* gate_name(Gate gate);

struct Session {
  std::optional<std::uint64_t> opened_at;       // when it last became visible; none while hidden
  std::optional<std::uint64_t> turn_started_at; // start of the timed turn of an armed session
  std::string id;
  std::int32_t pid = 0; // 0: unknown
  bool armed = false;
  bool dismissed = false;
  bool disarmed = false;
  Gate gate = Gate::Closed;

  bool operator==(const Session&) const = default;
};

struct TurnDelta {
  std::optional<std::uint32_t> ended_secs; // length of the turn that just ended
  bool opened = false;                     // the session became visible
  bool changed = false;                    // the session's panel is to be updated
  bool turn_started = false;               // a turn of an armed session started
  bool removed = false;                    // the session was removed

  bool operator==(const TurnDelta&) const = default;
};

using SessionMap = std::map<std::string, Session>;

// Armed, not dismissed and the gate not closed.
bool session_visible(const Session& s);

// The session of that id, created when absent. A pid > 0 replaces the stored one.
Session& session_entry(SessionMap& sessions, const std::string& id, std::int32_t pid);

TurnDelta hook_arm(SessionMap& sessions, const std::string& id, std::int32_t pid,
                   std::uint64_t now = now_ms());
TurnDelta hook_disarm(SessionMap& sessions, const std::string& id, std::int32_t pid,
                      std::uint64_t now = now_ms());
TurnDelta hook_free(SessionMap& sessions, const std::string& id, std::int32_t pid,
                    std::uint64_t now = now_ms());
TurnDelta hook_turn_start(SessionMap& sessions, const std::string& id, std::int32_t pid,
                          std::uint64_t now = now_ms());
TurnDelta hook_turn_resume(SessionMap& sessions, const std::string& id, std::int32_t pid,
                           std::uint64_t now = now_ms());
TurnDelta hook_turn_interrupt(SessionMap& sessions, const std::string& id, std::int32_t pid,
                              std::uint64_t now = now_ms());
TurnDelta hook_turn_stop(SessionMap& sessions, const std::string& id, std::int32_t pid,
                         std::uint64_t now = now_ms());

// Page transitions: they never create a session (all-false delta for an unknown id).
TurnDelta dismiss_session(SessionMap& sessions, const std::string& id,
                          std::uint64_t now = now_ms());
TurnDelta close_trailing_gate(SessionMap& sessions, const std::string& id,
                              std::uint64_t now = now_ms());

// Adds a delta to today's statistics and saves the store (the change rule). Does nothing, not
// even the day roll-over, for a delta that started no turn, ended none and opened nothing.
// Called with no Core lock held.
void apply_turn_delta(Core& core, const TurnDelta& delta);

} // namespace lt
