#pragma once
// Asking a terminal application through AppleScript which of its windows shows a tty.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lt {

inline constexpr const char* OSASCRIPT_PROGRAM = "/usr/bin/osascript";
inline constexpr std::chrono::milliseconds OSASCRIPT_LIMIT{800};

// The script for the terminal application `app` ("iTerm2" or "Terminal", exactly) that answers
// the left and top edge of the window showing /dev/<tty>, as "<left> <top>". None for any other
// application.
std::optional<std::string> terminal_script(std::string_view app, std::string_view tty);

struct Point {
  double x = 0, y = 0;
};

// The two numbers of a script's answer (raw bytes): the first two fields after trimming, each a
// decimal floating-point number. None when the answer is empty or either number is missing or
// unreadable; further fields do not matter.
std::optional<Point> parse_origin_answer(std::string_view answer);

// Runs `osascript` -e `script` for at most OSASCRIPT_LIMIT and reads its answer. None when it
// cannot be started, does not end in time (it is killed then), fails, or answers no two numbers.
std::optional<Point> ask_window_origin(const std::string& osascript, const std::string& script);

} // namespace lt
