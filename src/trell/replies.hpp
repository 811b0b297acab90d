#pragma once
// The one German line `trell` prints for each of the host's answers to a user command.
#include <string>
#include <string_view>

namespace lt::trell {

// "/arm": the status answer of the session that was just armed.
std::string arm_line(std::string_view status_json);
// "/status": the status answer.
std::string status_line(std::string_view status_json);
// "/always": the always answer.
std::string always_line(std::string_view always_json);
// "/games": the host's table (one row per game: marker, id, name, summary, tab-separated).
std::string games_line(std::string_view games_text);

// "/switch": the switch answer; a status answer instead means the host did not know `wanted`.
struct SwitchLine {
  bool switched = false;
  std::string text;
};
SwitchLine switch_line(std::string_view answer_json, std::string_view wanted);

} // namespace lt::trell
