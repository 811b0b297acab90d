/*
 * Turns the host's answers to user commands into single display lines. JSON answers are parsed
 * without exceptions and checked member by member before any field is read, while the "/games"
 * body is split into tab-separated four-field rows. Every text taken from an answer passes through
 * printable before it joins a line. switch_line first tries the answer as a status answer, because
 * the host sends that for an unknown game, and only then reads it as a switch answer. game_rows
 * and game_id_for let a caller resolve a typed name to an id before asking the host.
 */
#include "trell/replies.hpp"

#include <array>
#include <vector>

#include <nlohmann/json.hpp>

namespace lt::trell {

namespace {

using Json = nlohmann::json;

std::optional<Json> object_of(std::string_view text) {
  // With false as the third argument, a parse error gives a discarded value instead of throwing.
  // Malformed text and JSON that is not an object both give none.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    return std::nullopt;
  return j;
}

// The named members, each a string; none when one is missing or of another type.
bool has_strings(const Json& j, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const auto it = j.find(k);
    if (it == j.end() || !it->is_string())
      return false;
  }
  return true;
}
bool has_booleans(const Json& j, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const auto it = j.find(k);
    if (it == j.end() || !it->is_boolean())
      return false;
  }
  return true;
}

std::string text_of(const Json& j, const char* key) {
  // get_ref throws when the member is not a string, so every caller has first checked the key with
  // has_strings.
  return printable(j.at(key).get_ref<const std::string&>());
}

// "Schach (Matt in 3)", or just the name when nothing was played yet.
std::string game_with_summary(const Json& j) {
  std::string game = text_of(j, "gameName");
  const std::string summary = text_of(j, "summary");
  if (!summary.empty())
    game += " (" + summary + ")";
  return game;
}

// Both "/arm" and "/status" rely on this check. All three strings and both booleans must be
// present, so the later at() and get<bool>() calls on them cannot throw.
std::optional<Json> status_answer(std::string_view text) {
  auto j = object_of(text);
  if (!j || !has_strings(*j, {"gameName", "summary", "setup"}) ||
      !has_booleans(*j, {"armed", "always"}))
    return std::nullopt;
  return j;
}

bool is_valid_utf8(std::string_view text) {
  // Dumping with the default strict error handler throws type_error on invalid UTF-8, so the dump
  // serves only as a test and its text is discarded.
  try {
    (void)Json(std::string(text)).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

} // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes below 0x20 and DEL are dropped one by one. For example "a\x1b[31mb" loses only the ESC
    // byte and becomes "a[31mb".
    if (c < 0x20 || c == 0x7F)
      continue;
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // Skipping the continuation byte together with the C2 lead drops the whole two-byte C1
      // character. Other C2 sequences, such as C2 A0, are copied unchanged.
      ++i;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::optional<std::string> arm_line(std::string_view status_json) {
  const auto j = status_answer(status_json);
  if (!j)
    return std::nullopt;
  return "Panel für diese Sitzung an · Spiel: " + game_with_summary(*j) +
         " · ohne Turn weiterspielen: `!trell free`";
}

std::optional<std::string> status_line(std::string_view status_json) {
  const auto j = status_answer(status_json);
  if (!j)
    return std::nullopt;
  std::string line = (*j)["armed"].get<bool>() ? "Panel an" : "Panel aus";
  line += " · Spiel: " + game_with_summary(*j);
  line += (*j)["always"].get<bool>() ? " · in jeder Sitzung" : " · nur wo eingeschaltet";
  const std::string setup = text_of(*j, "setup");
  if (!setup.empty())
    line += " · " + setup;
  return line;
}

std::optional<std::string> always_line(std::string_view always_json) {
  const auto j = object_of(always_json);
  if (!j || !has_booleans(*j, {"always"}))
    return std::nullopt;
  // Switching always mode off hides no panel: the sessions it armed keep theirs until they are
  // switched off there.
  return (*j)["always"].get<bool>() ? "Panel kommt jetzt in jeder Sitzung"
                                    : "Panel kommt nur noch, wo `trell` es eingeschaltet hat · "
                                      "Sitzungen, die es schon haben, behalten es — dort aus mit "
                                      "`!trell off`";
}

namespace {

// One row of the host's "/games" table: marker, id, name, summary.
using TableRow = std::array<std::string_view, 4>;

std::optional<std::vector<TableRow>> table_rows(std::string_view games_text) {
  // An empty body is refused even though the loop would give zero rows. Invalid UTF-8 is refused
  // before any row is split.
  if (games_text.empty() || !is_valid_utf8(games_text))
    return std::nullopt;
  std::vector<TableRow> rows;
  while (!games_text.empty()) {
    const std::size_t nl = games_text.find('\n');
    std::string_view row = games_text.substr(0, nl);
    // A trailing newline leaves the rest empty and ends the loop, so "row\n" gives one row. A
    // blank line in the middle gives a single field and refuses the whole table.
    games_text = nl == std::string_view::npos ? std::string_view() : games_text.substr(nl + 1);
    std::vector<std::string_view> fields;
    for (std::size_t tab; (tab = row.find('\t')) != std::string_view::npos;) {
      fields.push_back(row.substr(0, tab));
      row.remove_prefix(tab + 1);
    }
    fields.push_back(row);
    // One malformed row refuses the whole table, not just that row.
    if (fields.size() != 4 || (fields[0] != "▸" && fields[0] != "·"))
      return std::nullopt; // not a row of the host's table
    rows.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return rows;
}

// ASCII letters folded to lower case; the games' ids and names are ASCII.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

} // namespace

std::optional<std::string> games_line(std::string_view games_text) {
  const auto rows = table_rows(games_text);
  if (!rows)
    return std::nullopt;
  std::string line = "Spiele:";
  bool first = true;
  for (const TableRow& row : *rows) {
    line += first ? " " : " · ";
    first = false;
    if (row[0] == "▸")
      line += "▸ ";
    const std::string id = printable(row[1]), name = printable(row[2]);
    line += id;
    // The name follows the id only when it differs. An id "schach" with name "Schach" prints
    // "schach (Schach)", while equal texts print once.
    if (name != id)
      line += " (" + name + ")";
    line += ": " + printable(row[3]);
  }
  return line;
}

std::optional<std::vector<GameRow>> game_rows(std::string_view games_text) {
  const auto rows = table_rows(games_text);
  if (!rows)
    return std::nullopt;
  std::vector<GameRow> games;
  for (const TableRow& row : *rows)
    games.push_back({std::string(row[1]), std::string(row[2])});
  return games;
}

std::optional<std::string> game_id_for(const std::vector<GameRow>& games, std::string_view wanted) {
  const std::string w = folded(wanted);
  for (const GameRow& g : games) {
    // The first row whose folded id or folded name equals the folded request wins, so "SCHACH"
    // finds id "schach". Letters outside ASCII must match exactly.
    if (folded(g.id) == w || folded(g.name) == w)
      return g.id;
  }
  return std::nullopt;
}

std::string unknown_game_line(std::string_view wanted, const std::vector<GameRow>& games) {
  std::string names;
  for (const GameRow& g : games)
    names += (names.empty() ? "" : ", ") + printable(g.name);
  return "Kein Spiel „" + printable(wanted) + "“ — zur Wahl: " + names;
}

std::optional<SwitchLine> switch_line(std::string_view answer_json, std::string_view wanted,
                                      const std::vector<GameRow>& games) {
  // The host answers a game it does not know with the status answer instead.
  if (status_answer(answer_json))
    return SwitchLine{false, unknown_game_line(wanted, games)};
  // Only an answer that is not a status answer reaches this point. It needs all three strings,
  // though only gameName and summary end up in the line.
  const auto j = object_of(answer_json);
  if (!j || !has_strings(*j, {"game", "gameName", "summary"}))
    return std::nullopt;
  return SwitchLine{true, "Jetzt: " + game_with_summary(*j)};
}

std::string off_line(std::string_view answer_body) {
  std::string line = "Panel für diese Sitzung aus";
  const auto j = object_of(answer_body);
  // Comparing with true matches only a JSON boolean true. A missing member, another type or an
  // unparseable body all keep the plain line.
  if (j && j->contains("quitting") && (*j)["quitting"] == true)
    line += " — lumatrellis endet damit: keine Sitzung hat es mehr an";
  return line;
}

} // namespace lt::trell
