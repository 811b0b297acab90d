/*
 * Runs the claude tool to the end and turns a failed run into one line, the last line of standard
 * error or else of standard output.
 */
#include "link/run_claude.hpp"

#include "base/child_process.hpp"
#include "base/utf8.hpp"
#include "link/text_lines.hpp"

namespace lt {

std::string claude_error_text(std::string_view out, std::string_view err) {
  std::string text = trim_unicode_space(utf8_lossy(err));
  if (text.empty())
    text = trim_unicode_space(utf8_lossy(out));
  if (text.empty())
    return "ohne Ausgabe";
  // Text is not empty here, so split_lines yields at least one line for back() to take.
  const auto lines = split_lines(text);
  return trim_unicode_space(lines.back());
}

Status run_claude(const std::filesystem::path& claude, const std::vector<std::string>& args) {
  auto ran = run_to_end(claude.string(), args);
  if (!ran)
    return Error{ran.error()};
  if (ran->exited_with(0))
    return ok_status();
  return Error{claude_error_text(ran->out, ran->err)};
}

} // namespace lt
