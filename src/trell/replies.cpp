#include "trell/replies.hpp"

#include <map>
#include <vector>

#include "trell/json_lite.hpp"

namespace lt::trell {

namespace {

using Members = std::map<std::string, JsonScalar>;

Members members_of(std::string_view json) {
  auto m = read_object_members(json);
  return m ? std::move(*m) : Members{};
}

std::string text_of(const Members& m, const std::string& key) {
  const auto it = m.find(key);
  return it != m.end() && it->second.kind == JsonScalar::Kind::String ? it->second.text : "";
}

bool flag_of(const Members& m, const std::string& key) {
  const auto it = m.find(key);
  return it != m.end() && it->second.kind == JsonScalar::Kind::True;
}

// "Schach (Matt in 3)", or just the name when nothing was played yet.
std::string game_with_summary(const Members& m) {
  std::string game = text_of(m, "gameName");
  const std::string summary = text_of(m, "summary");
  if (!summary.empty())
    game += " (" + summary + ")";
  return game;
}

} // namespace

std::string arm_line(std::string_view status_json) {
  const Members m = members_of(status_json);
  return "Panel für diese Sitzung an · Spiel: " + game_with_summary(m);
}

std::string status_line(std::string_view status_json) {
  const Members m = members_of(status_json);
  std::string line = flag_of(m, "armed") ? "Panel an" : "Panel aus";
  line += " · Spiel: " + game_with_summary(m);
  line += flag_of(m, "always") ? " · in jeder Sitzung" : " · nur wo eingeschaltet";
  const std::string setup = text_of(m, "setup");
  if (!setup.empty())
    line += " · " + setup;
  return line;
}

std::string always_line(std::string_view always_json) {
  const Members m = members_of(always_json);
  return flag_of(m, "always") ? "Panel kommt jetzt in jeder Sitzung"
                              : "Panel kommt nur noch, wo `trell` es eingeschaltet hat";
}

std::string games_line(std::string_view games_text) {
  std::string line = "Spiele:";
  bool first = true;
  while (!games_text.empty()) {
    const std::size_t nl = games_text.find('\n');
    std::string_view row = games_text.substr(0, nl);
    games_text = nl == std::string_view::npos ? std::string_view() : games_text.substr(nl + 1);
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::size_t tab = row.find('\t');
      if (tab == std::string_view::npos)
        break;
      fields.push_back(row.substr(0, tab));
      row.remove_prefix(tab + 1);
    }
    if (fields.size() < 3)
      continue; // not a row of the table
    fields.push_back(row);
    line += first ? " " : " · ";
    first = false;
    if (fields[0] == "▸")
      line += "▸ ";
    line += fields[1];
    if (fields[2] != fields[1])
      line += " (" + std::string(fields[2]) + ")";
    line += ": " + std::string(fields[3]);
  }
  return line;
}

SwitchLine switch_line(std::string_view answer_json, std::string_view wanted) {
  const Members m = members_of(answer_json);
  // The host answers a game it does not know with the status answer instead.
  if (m.count("armed") != 0 || m.count("game") == 0) {
    return {false, "Kein Spiel „" + std::string(wanted) +
                       "“ — zur Wahl: 2048, chess, vier, ausfahrt, minen"};
  }
  return {true, "Jetzt: " + game_with_summary(m)};
}

} // namespace lt::trell
