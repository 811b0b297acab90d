// Session transitions. Each one changes the record by its row of the transition table and then
// applies the common visibility step: a session that became visible is stamped with the current
// time (and counts as an opening), one that stopped being visible loses its opening time.
#include "domain/sessions.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "domain/core.hpp"
#include "domain/store.hpp"

namespace lt {
namespace {

// Runs the common frame of a transition around `change`, which edits the record and may set
// fields of the delta beyond the defaults.
TurnDelta transition(Session& s, std::uint64_t now,
                     const std::function<void(Session&, TurnDelta&)>& change) {
  // Visibility is read before and after the change so that only a crossing stamps or clears
  // opened_at; a session that stays visible keeps its opening time and counts no second opening.
  bool was_visible = session_visible(s);
  TurnDelta delta;
  // Every transition that reaches a session marks its panel for an update, even when the change
  // edits nothing.
  delta.changed = true;
  change(s, delta);
  bool visible = session_visible(s);
  if (visible && !was_visible) {
    s.opened_at = now;
    delta.opened = true;
  } else if (!visible && was_visible) {
    s.opened_at.reset();
  }
  return delta;
}

TurnDelta hook_transition(SessionMap& sessions, const std::string& id, std::int32_t pid,
                          std::uint64_t now,
                          const std::function<void(Session&, TurnDelta&)>& change) {
  // session_entry makes an unknown id into a fresh session (not armed, gate closed), so a hook for
  // a session never seen before still yields a changed delta.
  return transition(session_entry(sessions, id, pid), now, change);
}

TurnDelta page_transition(SessionMap& sessions, const std::string& id, std::uint64_t now,
                          const std::function<void(Session&, TurnDelta&)>& change) {
  auto it = sessions.find(id);
  // An unknown id gives the default delta: changed is false, so no panel update is asked for and
  // apply_turn_delta does nothing.
  if (it == sessions.end())
    return TurnDelta{};
  return transition(it->second, now, change);
}

} // namespace

const char* gate_name(Gate gate) {
  switch (gate) {
  case Gate::Closed:
    return "closed";
  case Gate::Open:
    return "open";
  case Gate::Trailing:
    return "trailing";
  case Gate::Free:
    return "free";
  case Gate::Manual:
    return "manual";
  }
  // Only a value outside the five named gates gets here; it is named as closed.
  return "closed";
}

bool session_visible(const Session& s) {
  return s.armed && !s.dismissed && s.gate != Gate::Closed;
}

Session& session_entry(SessionMap& sessions, const std::string& id, std::int32_t pid) {
  auto [it, created] = sessions.try_emplace(id);
  Session& s = it->second;
  if (created) {
    s.id = id;
    s.pid = pid;
  }
  // A pid of 0 or below leaves the stored pid as it is.
  if (pid > 0)
    s.pid = pid;
  return s;
}

TurnDelta hook_arm(SessionMap& sessions, const std::string& id, std::int32_t pid,
                   std::uint64_t now) {
  return hook_transition(sessions, id, pid, now, [](Session& s, TurnDelta&) {
    s.armed = true;
    s.dismissed = false;
    s.disarmed = false;
    // Arming keeps an open, trailing or free gate; only a closed one becomes Manual, so the armed
    // session becomes visible.
    if (s.gate == Gate::Closed)
      s.gate = Gate::Manual;
  });
}

TurnDelta hook_disarm(SessionMap& sessions, const std::string& id, std::int32_t pid,
                      std::uint64_t now) {
  return hook_transition(sessions, id, pid, now, [](Session& s, TurnDelta&) {
    s.armed = false;
    s.dismissed = false;
    s.disarmed = true;
    // Closing the gate as well as clearing armed hides the session, and transition then clears
    // opened_at.
    s.gate = Gate::Closed;
  });
}

TurnDelta hook_free(SessionMap& sessions, const std::string& id, std::int32_t pid,
                    std::uint64_t now) {
  return hook_transition(sessions, id, pid, now, [](Session& s, TurnDelta&) {
    s.armed = true;
    s.dismissed = false;
    s.disarmed = false;
    s.gate = Gate::Free;
  });
}

TurnDelta hook_turn_start(SessionMap& sessions, const std::string& id, std::int32_t pid,
                          std::uint64_t now) {
  return hook_transition(sessions, id, pid, now, [now](Session& s, TurnDelta& d) {
    s.dismissed = false;
    if (s.gate != Gate::Free)
      s.gate = Gate::Open;
    if (s.armed)
      s.turn_started_at = now;
    // An unarmed session starts no timed turn, so apply_turn_delta counts nothing for it.
    d.turn_started = s.armed;
  });
}

TurnDelta hook_turn_resume(SessionMap& sessions, const std::string& id, std::int32_t pid,
                           std::uint64_t now) {
  return hook_transition(sessions, id, pid, now, [](Session& s, TurnDelta&) {
    // A trailing gate is not reopened and a free one stays free; a closed, open or manual gate
    // becomes open.
    if (s.gate != Gate::Trailing && s.gate != Gate::Free)
      s.gate = Gate::Open;
  });
}

TurnDelta hook_turn_interrupt(SessionMap& sessions, const std::string& id, std::int32_t pid,
                              std::uint64_t now) {
  return hook_transition(sessions, id, pid, now, [](Session& s, TurnDelta&) {
    // Any gate but a free one closes; turn_started_at stays, so a later stop still measures from
    // the first start.
    if (s.gate != Gate::Free)
      s.gate = Gate::Closed;
  });
}

TurnDelta hook_turn_stop(SessionMap& sessions, const std::string& id, std::int32_t pid,
                         std::uint64_t now) {
  return hook_transition(sessions, id, pid, now, [now](Session& s, TurnDelta& d) {
    if (s.gate != Gate::Free)
      s.gate = Gate::Trailing;
    // Only a turn with a recorded start gets a length: started at 1000 ms and stopped at 66500 ms
    // gives 65500 ms, then 65 seconds.
    if (s.turn_started_at) {
      // A clock set back since the start counts as a turn of no length.
      std::uint64_t ms = now > *s.turn_started_at ? now - *s.turn_started_at : 0;
      d.ended_secs = static_cast<std::uint32_t>(ms / 1000);
      s.turn_started_at.reset();
    }
  });
}

TurnDelta dismiss_session(SessionMap& sessions, const std::string& id, std::uint64_t now) {
  return page_transition(sessions, id, now, [](Session& s, TurnDelta&) {
    // A free session is hidden by closing its gate; any other is marked dismissed, which a later
    // arm, free or turn start clears.
    if (s.gate == Gate::Free)
      s.gate = Gate::Closed;
    else
      s.dismissed = true;
  });
}

TurnDelta close_trailing_gate(SessionMap& sessions, const std::string& id, std::uint64_t now) {
  return page_transition(sessions, id, now, [](Session& s, TurnDelta&) {
    // Any other gate stays, yet the delta still asks for a panel update.
    if (s.gate == Gate::Trailing)
      s.gate = Gate::Closed;
  });
}

void apply_turn_delta(Core& core, const TurnDelta& delta) {
  // Returning before change_store means a delta that counts nothing neither rolls the day over nor
  // saves.
  if (!delta.turn_started && !delta.ended_secs && !delta.opened)
    return;
  change_store(core, [&](Persisted& p) {
    // A counter at its largest value stays there rather than wrapping to 0.
    auto count = [](std::uint32_t& n) { n += n < UINT32_MAX ? 1 : 0; };
    if (delta.turn_started)
      count(p.turns_today);
    if (delta.opened)
      count(p.opened_today);
    if (delta.ended_secs) {
      std::uint32_t d = *delta.ended_secs;
      p.longest_turn_sec = std::max(p.longest_turn_sec, d);
      // Zero stands for no turn measured yet, so a turn of 0 seconds is replaced by the next one:
      // turns of 0 s and then 40 s leave 40.
      if (p.shortest_turn_sec == 0 || d < p.shortest_turn_sec)
        p.shortest_turn_sec = d;
    }
  });
}

} // namespace lt
