#pragma once

#include "domain/sessions.hpp"

namespace lt::test {

// A session's panel changed; `opened` when it became visible.
inline TurnDelta changed_delta(bool opened = false) {
  TurnDelta d;
  d.changed = true;
  d.opened = opened;
  return d;
}

// The session ended: its panel goes.
inline TurnDelta removed_delta() {
  TurnDelta d;
  d.changed = true;
  d.removed = true;
  return d;
}

}  // namespace lt::test
