#pragma once
// The one German line `trell` prints for each of the host's answers to a user command. Each
// function answers none when the answer is not what the host sends (not JSON, a field missing or
// of another type); texts from the answer reach the line without control characters.
#include <optional>
#include <string>
#include <string_view>

namespace lt::trell {

// "/arm": the status answer of the session that was just armed.
std::optional<std::string> arm_line(std::string_view status_json);
// "/status": the status answer.
std::optional<std::string> status_line(std::string_view status_json);
// "/always": the always answer.
std::optional<std::string> always_line(std::string_view always_json);
// "/games": the host's table (one row per game: marker, id, name, summary, tab-separated).
std::optional<std::string> games_line(std::string_view games_text);

// "/switch": the switch answer; a status answer instead means the host did not know `wanted`.
struct SwitchLine {
  bool switched = false;
  std::string text;
};
std::optional<SwitchLine> switch_line(std::string_view answer_json, std::string_view wanted);

// `text` without C0 and C1 control characters and DEL, so that it cannot move the cursor, change
// the title or colours, or ring the bell of the terminal it is printed on.
std::string printable(std::string_view text);

} // namespace lt::trell
