#pragma once
// How soon a page whose web process died is loaded again. No GTK here.
//
// The first crash after a calm spell reloads at once. A page that dies again soon after it was
// loaded again waits twice as long each time (1 s, 2 s, 4 s, ... up to a minute), so a page that
// crashes on every load costs a reload a minute, not a busy loop; once a reloaded page has lived
// through a calm spell, the next crash reloads at once again.
#include <chrono>
#include <optional>

namespace lt {

class ReloadPacer {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds FIRST_RETRY{1000};
  static constexpr std::chrono::milliseconds LONGEST_WAIT{60000};
  static constexpr std::chrono::milliseconds CALM{60000};

  // A crash at `now`: answers how long to wait before the page is loaded again.
  std::chrono::milliseconds crashed(Clock::time_point now);

private:
  std::optional<Clock::time_point> last_reload_;
  std::chrono::milliseconds wait_{0};
};

} // namespace lt
