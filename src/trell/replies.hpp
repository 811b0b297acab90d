#pragma once
// The one German line `trell` prints for each of the host's answers to a user command. Each
// function answers none when the answer is not what the host sends (not JSON, a field missing or
// of another type); texts from the answer reach the line without control characters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lt::trell {

// "/arm": the status answer of the session that was just armed, and how to keep the panel past
// Claude Code's answer to the `!` command (which ends a turn: one more action, then it fades).
std::optional<std::string> arm_line(std::string_view status_json);
// "/status": the status answer.
std::optional<std::string> status_line(std::string_view status_json);
// "/always": the always answer.
std::optional<std::string> always_line(std::string_view always_json);
// "/games": the host's table (one row per game: marker, id, name, summary, tab-separated).
std::optional<std::string> games_line(std::string_view games_text);

// A game as the "/games" table names it: its id and the name the panel shows.
struct GameRow {
  std::string id;
  std::string name;
};
// The games of the "/games" table, in its order; none when it is not that table.
std::optional<std::vector<GameRow>> game_rows(std::string_view games_text);
// The id of the game that `wanted` names by its id or its shown name, case not counting.
std::optional<std::string> game_id_for(const std::vector<GameRow>& games, std::string_view wanted);
// The refusal of a game that is none of `games`; it lists their shown names.
std::string unknown_game_line(std::string_view wanted, const std::vector<GameRow>& games);

// "/switch": the switch answer; a status answer instead means the host did not know `wanted`.
struct SwitchLine {
  bool switched = false;
  std::string text;
};
std::optional<SwitchLine> switch_line(std::string_view answer_json, std::string_view wanted,
                                      const std::vector<GameRow>& games);

// "/disarm": nothing, or {"quitting":true} when it was the last armed session and the host ends.
std::string off_line(std::string_view answer_body);

// `text` without C0 and C1 control characters and DEL, so that it cannot move the cursor, change
// the title or colours, or ring the bell of the terminal it is printed on.
std::string printable(std::string_view text);

} // namespace lt::trell
