#pragma once
// The body of a hook request.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lt {

struct Report {
  std::string session;             // Claude Code session id; empty when not given
  std::int32_t pid = 0;            // process id of the Claude Code process; 0 = unknown
  std::optional<std::string> game; // "/switch": the game to make current
  std::optional<bool> on;          // "/always": the switch

  bool operator==(const Report&) const = default;
};

// Reads a body strictly: a JSON object with the keys "session", "pid", "game", "on" (other keys
// are skipped whatever they hold), or a JSON array of those fields in that order. Any fault - not
// an object or array, a wrong type, a pid outside the signed 32-bit range or with a fraction or
// exponent, a known key given twice, a fifth array element, text after the value, invalid UTF-8 -
// gives the all-default Report: a half-read body is never used, so a bad request cannot act on
// some other session than the one it meant.
Report parse_report(std::string_view body);

} // namespace lt
