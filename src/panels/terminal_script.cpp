/*
 * Builds AppleScript for iTerm2 or Terminal that finds the window showing a given tty and returns
 * that window's left and top edges, and reads the answer back. terminal_script assembles the
 * script from a fixed line table, inserting the tty where the slot marker stands.
 * ask_window_origin runs osascript under a time limit and passes its output to
 * parse_origin_answer, which splits the text and reads two numbers with parse_f64 independently of
 * the user's locale.
 */
#include "panels/terminal_script.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/child_process.hpp"
#include "base/utf8.hpp"

namespace lt {
namespace {

// indent is the number of spaces written before text; text may hold TTY_SLOT.
struct ScriptLine {
  int indent;
  std::string_view text;
};

// The line that compares the tty is split around the device name.
constexpr std::string_view TTY_SLOT = "\x01";

// iTerm2 keeps the tty on each session inside a tab, while Terminal keeps it on the tab itself.
// Both scripts return from the first matching window in the loop.
const std::vector<ScriptLine> ITERM_SCRIPT = {
    {0, "tell application \"iTerm2\""},
    {17, "repeat with w in windows"},
    {19, "repeat with t in tabs of w"},
    {21, "repeat with s in sessions of t"},
    {23, "if tty of s is \"/dev/\x01\" then"},
    {25, "set b to bounds of w"},
    {25, "return ((item 1 of b) as text) & \" \" & ((item 2 of b) as text)"},
    {23, "end if"},
    {21, "end repeat"},
    {19, "end repeat"},
    {17, "end repeat"},
    {15, "end tell"},
};

const std::vector<ScriptLine> TERMINAL_SCRIPT = {
    {0, "tell application \"Terminal\""},
    {17, "repeat with w in windows"},
    {19, "repeat with t in tabs of w"},
    {21, "if tty of t is \"/dev/\x01\" then"},
    {23, "set b to bounds of w"},
    {23, "return ((item 1 of b) as text) & \" \" & ((item 2 of b) as text)"},
    {21, "end if"},
    {19, "end repeat"},
    {17, "end repeat"},
    {15, "end tell"},
};

// A decimal floating-point number: optional sign, digits with an optional fraction (or a
// fraction alone), optional exponent; also "inf", "infinity" and "nan" in any case.
std::optional<double> parse_f64(std::string_view text) {
  // The keyword check comes before the digit scan, so "-Inf" gives negative infinity. A sign
  // before "nan" is accepted and dropped.
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  std::string word = lower(body);
  if (word == "inf" || word == "infinity")
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (word == "nan")
    return std::numeric_limits<double>::quiet_NaN();

  std::size_t i = 0, digits = 0;
  auto skip_digits = [&] {
    std::size_t n = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9')
      ++i, ++n;
    return n;
  };
  // digits counts both sides of the point, so "." alone fails while ".5" and "5." pass.
  digits += skip_digits();
  if (i < body.size() && body[i] == '.') {
    ++i;
    digits += skip_digits();
  }
  if (digits == 0)
    return std::nullopt;
  // An exponent needs at least one digit, so "1e" and "1e+" fail.
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
      ++i;
    if (skip_digits() == 0)
      return std::nullopt;
  }
  // Any character left over rejects the text, for example "12px" or "1,5".
  if (i != body.size())
    return std::nullopt;
  // Read in the "C" locale: the desktop shell sets the user's locale, and a German one would
  // take a decimal comma here. The text has been checked above, so strtod sees nothing else
  // (no hexadecimal form); too large gives infinity, too small zero.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // body has the sign already removed, so strtod sees unsigned text and the sign is applied
  // afterwards. The locale is made once, on the first call that reaches this point.
  std::string digits_text(body);
  double value = strtod_l(digits_text.c_str(), nullptr, c_locale);
  return negative ? -value : value;
}

} // namespace

// Example: tty "ttys003" turns the compare line into `if tty of t is "/dev/ttys003" then`. The tty
// is inserted as given, and the lines are joined by newlines with none at the end.
std::optional<std::string> terminal_script(std::string_view app, std::string_view tty) {
  const std::vector<ScriptLine>* lines = nullptr;
  if (app == "iTerm2")
    lines = &ITERM_SCRIPT;
  else if (app == "Terminal")
    lines = &TERMINAL_SCRIPT;
  else
    return std::nullopt;
  std::string script;
  for (const ScriptLine& line : *lines) {
    if (!script.empty())
      script += '\n';
    script.append(static_cast<std::size_t>(line.indent), ' ');
    std::string_view text = line.text;
    // Only the first slot in a line is replaced.
    if (auto slot = text.find(TTY_SLOT); slot != std::string_view::npos) {
      script.append(text.substr(0, slot));
      script.append(tty);
      script.append(text.substr(slot + TTY_SLOT.size()));
    } else {
      script.append(text);
    }
  }
  return script;
}

// Example: "12 34\n" gives (12, 34), and "12 34 56" gives the same. "12,5 34" fails because the
// field "12,5" is unreadable.
std::optional<Point> parse_origin_answer(std::string_view answer) {
  std::string text = utf8_lossy(answer);
  std::string trimmed = trim_unicode_space(text);
  auto fields = split_unicode_space(trimmed);
  if (fields.size() < 2)
    return std::nullopt;
  auto x = parse_f64(fields[0]);
  auto y = parse_f64(fields[1]);
  if (!x || !y)
    return std::nullopt;
  return Point{*x, *y};
}

std::optional<Point> ask_window_origin(const std::string& osascript, const std::string& script) {
  TimedRun run = run_with_limit(osascript, {"-e", script}, OSASCRIPT_LIMIT);
  // A timeout, a failed start or any non-zero exit gives none without the output being read.
  if (run.outcome != TimedOutcome::Ended || !run.message || !run.message->exited_with(0))
    return std::nullopt;
  return parse_origin_answer(run.message->out);
}

} // namespace lt
