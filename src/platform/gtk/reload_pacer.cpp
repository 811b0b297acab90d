/*
 * Doubles the wait for each crash that comes within CALM of the last reload, from FIRST_RETRY up
 * to LONGEST_WAIT.
 */
#include "platform/gtk/reload_pacer.hpp"

#include <algorithm>

namespace lt {

std::chrono::milliseconds ReloadPacer::crashed(Clock::time_point now) {
  const bool again_soon = last_reload_ && now - *last_reload_ < CALM;
  // Example: crashes at 10 s and 13 s after each reload wait max(1 s, 0) = 1 s, then 2 s.
  if (!again_soon)
    wait_ = std::chrono::milliseconds{0};
  else
    wait_ = std::min(LONGEST_WAIT, std::max(FIRST_RETRY, wait_ * 2));
  // The reload time is stored, not the crash time, so CALM counts from when the page loads again.
  last_reload_ = now + wait_;
  return wait_;
}

} // namespace lt
