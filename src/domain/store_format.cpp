// "state.json": the strict reader and the byte-exact writer.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "base/diag.hpp"
#include "base/json_text.hpp"
#include "base/private_files.hpp"
#include "base/utf8.hpp"
#include "domain/rejected_state.hpp"
#include "domain/store.hpp"

namespace lt {
namespace {

using json = nlohmann::json;

constexpr std::array<const char*, 11> KEYS{"width",
                                           "height",
                                           "day",
                                           "turns_today",
                                           "opened_today",
                                           "longest_turn_sec",
                                           "shortest_turn_sec",
                                           "games",
                                           "active_game",
                                           "onboarded",
                                           "always"};
constexpr std::size_t REQUIRED_KEYS = 7;

int key_index(const std::string& key) {
  for (std::size_t i = 0; i < KEYS.size(); ++i)
    if (key == KEYS[i])
      return static_cast<int>(i);
  return -1;
}

// Builds the document from the parser's events and refuses what a plain parse lets through: a
// known top-level key given twice, and nesting deeper than MAX_STATE_DEPTH. Any other key given
// twice keeps its last value.
//
// A number beyond a double's range reaches it as a string (quote_out_of_range_numbers): inside a
// panel side, or under a key the record does not know, it stands as an infinity there, which no
// window's side is; anywhere else (a counter, a game state, which the writer could not write back
// as it was) it refuses the document, as the parser would have.
class StrictSax : public nlohmann::json_sax<json> {
public:
  StrictSax(json& root, const QuotedNumbers& quoted) : root_(root), quoted_(quoted) {}

  // The first such number inside field `index` (0 width, 1 height); empty when none.
  const std::string& out_of_range_text(std::size_t index) const { return side_numbers_[index]; }

  bool null() override { return value(nullptr); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override { return value(v); }
  bool number_float(number_float_t v, const string_t&) override {
    return std::isfinite(v) && value(v);
  }
  bool string(string_t& v) override {
    if (next_quoted_ < quoted_.numbers.size() && strings_ == quoted_.strings_before[next_quoted_]) {
      ++strings_;
      return out_of_range_number(quoted_.numbers[next_quoted_++]);
    }
    ++strings_;
    return value(std::move(v));
  }
  // Only the binary formats produce these; a JSON text never does.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    ++strings_;
    if (open_.size() == 1 && key_index(k) >= 0 && !top_keys_.insert(k).second)
      return false;
    if (open_.size() == 1)
      top_key_ = k;
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) override {
    return false;
  }

private:
  // The field of the record the parser is in: the top-level member or element being read, and
  // whatever it holds. -1 for a key the record does not know; -2 at the root itself.
  int field() const {
    if (open_.empty())
      return -2;
    const json& top = *open_.front();
    if (top.is_object())
      return key_index(open_.size() == 1 ? key_ : top_key_);
    const std::size_t index = open_.size() == 1 ? top.size() : top.size() - 1;
    return index < KEYS.size() ? static_cast<int>(index) : -2;
  }
  bool out_of_range_number(const std::string& number) {
    const int at = field();
    if (at != 0 && at != 1 && at != -1)
      return false;
    if (at >= 0 && side_numbers_[static_cast<std::size_t>(at)].empty())
      side_numbers_[static_cast<std::size_t>(at)] = number;
    const double inf = std::numeric_limits<double>::infinity();
    return value(number.starts_with('-') ? -inf : inf);
  }

  // Puts `v` where the parser stands: the root, the next element of the open array, or the
  // member of the open object named by the last key.
  json* place(json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    json& member = parent[std::move(key_)];
    member = std::move(v);
    return &member;
  }
  bool value(json v) {
    place(std::move(v));
    return true;
  }
  // A container's address stays valid while it is open: only its own parent could move it, and
  // nothing is added to the parent before the container is closed.
  bool open(json v) {
    if (open_.size() >= MAX_STATE_DEPTH)
      return false;
    open_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  json& root_;
  const QuotedNumbers& quoted_;
  std::vector<json*> open_; // the containers the parser is inside, outermost first
  std::string key_;
  std::string top_key_; // the last key of the top-level object
  std::set<std::string> top_keys_;
  std::size_t strings_ = 0; // strings the parser handed over so far, keys included
  std::size_t next_quoted_ = 0;
  std::array<std::string, 2> side_numbers_;
};

bool read_f64(const json& v, double& out) {
  if (!v.is_number())
    return false;
  out = v.get<double>();
  return std::isfinite(out);
}

// A panel's width or height: a number a window's side can measure. Anything else (a number no
// window has, a text, null, a list) gives `fallback`, and the record is kept.
bool read_side(const json& v, const char* key, double fallback, double& out,
               std::vector<ReplacedSide>* replaced) {
  double stored = 0;
  const bool usable = read_f64(v, stored) && stored >= MIN_WINDOW_SIDE && stored <= MAX_WINDOW_SIDE;
  out = usable ? stored : fallback;
  if (!usable && replaced)
    replaced->push_back(ReplacedSide{key, v, fallback, {}});
  return true;
}

bool read_u32(const json& v, std::uint32_t& out) {
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
    return true;
  }
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    std::int64_t i = v.get<std::int64_t>();
    if (i >= 0 && i <= std::numeric_limits<std::uint32_t>::max()) {
      out = static_cast<std::uint32_t>(i);
      return true;
    }
  }
  return false;
}

// Reads the value of field `index` into `p`.
bool read_field(std::size_t index, json& v, Persisted& p, std::vector<ReplacedSide>* replaced) {
  switch (index) {
  case 0:
    return read_side(v, "width", DEFAULT_PANEL_WIDTH, p.width, replaced);
  case 1:
    return read_side(v, "height", DEFAULT_PANEL_HEIGHT, p.height, replaced);
  case 2:
    if (!v.is_string())
      return false;
    p.day = v.get<std::string>();
    return true;
  case 3:
    return read_u32(v, p.turns_today);
  case 4:
    return read_u32(v, p.opened_today);
  case 5:
    return read_u32(v, p.longest_turn_sec);
  case 6:
    return read_u32(v, p.shortest_turn_sec);
  case 7:
    if (!v.is_object())
      return false;
    p.games.clear();
    for (auto& [id, state] : v.items())
      p.games[id] = std::move(state);
    return true;
  case 8:
    if (v.is_null())
      p.active_game.reset();
    else if (v.is_string())
      p.active_game = v.get<std::string>();
    else
      return false;
    return true;
  case 9:
    if (!v.is_boolean())
      return false;
    p.onboarded = v.get<bool>();
    return true;
  case 10:
    if (!v.is_boolean())
      return false;
    p.always = v.get<bool>();
    return true;
  }
  return false;
}

// Indents every line after the first by `by` spaces. The dump never holds a raw line break
// inside a string, so every '\n' starts a new line of the document.
std::string reindent(const std::string& text, std::size_t by) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\n')
      out.append(by, ' ');
  }
  return out;
}

// A stored value as the line shows it: compact JSON, ASCII only, cut after a few dozen
// characters (a side may hold a whole list).
std::string shown_value(const json& v) {
  constexpr std::size_t SHOWN = 40;
  std::string text = v.dump(-1, ' ', true);
  if (text.size() > SHOWN)
    text = text.substr(0, SHOWN) + "…";
  return text;
}

// One line for all sides replaced: a size from elsewhere (a hand-edited file, another program)
// costs the user that size and nothing else.
std::string replaced_sides_line(const std::string& name, const std::vector<ReplacedSide>& sides) {
  const std::string range = "(" + std::to_string(static_cast<int>(MIN_WINDOW_SIDE)) + " bis " +
                            std::to_string(static_cast<int>(MAX_WINDOW_SIDE)) + ")";
  std::string line = name + ":";
  for (const ReplacedSide& side : sides)
    line += " \"" + side.key + "\" " + side.shown + " ist keine Fenstergröße " + range +
            ", es gilt " + json(side.used).dump() + ";";
  return line + " alles andere wird übernommen.";
}

} // namespace

bool storable_game_state(const json& state) {
  // Without recursion: the page's value may be nested far deeper than the stack allows.
  std::vector<std::pair<const json*, std::size_t>> open{{&state, 1}};
  while (!open.empty()) {
    const auto [value, depth] = open.back();
    open.pop_back();
    if (!value->is_structured())
      continue;
    if (depth > MAX_GAME_STATE_DEPTH)
      return false;
    for (const json& inner : *value)
      open.emplace_back(&inner, depth + 1);
  }
  return true;
}

std::size_t game_state_file_size(const json& state, std::size_t bound) {
  // The file indents by two per level; a state's own lines start four in (the record, "games").
  constexpr std::size_t STEP = 2, STATE_INDENT = 4;
  const auto text_size = [](const json& scalar) {
    return scalar.dump(-1, ' ', false, json::error_handler_t::replace).size();
  };
  std::size_t size = 0;
  // Without recursion, like storable_game_state: each value with the indent of its line.
  std::vector<std::pair<const json*, std::size_t>> open{{&state, STATE_INDENT}};
  while (!open.empty() && size <= bound) {
    const auto [value, indent] = open.back();
    open.pop_back();
    if (!value->is_structured()) {
      size += text_size(*value);
      continue;
    }
    if (value->empty()) {
      size += 2; // "[]" or "{}"
      continue;
    }
    // The brackets, a comma after every member but the last, and the closing bracket's own line.
    size += 2 + (value->size() - 1) + 1 + indent;
    const std::size_t inner = indent + STEP;
    for (auto it = value->begin(); it != value->end(); ++it) {
      size += 1 + inner; // the member's line: a line feed and its indent
      if (value->is_object())
        size += text_size(json(it.key())) + 2; // the key, a colon, a space
      open.emplace_back(&*it, inner);
    }
  }
  return size;
}

std::optional<Persisted> parse_persisted(std::string_view text,
                                         std::vector<ReplacedSide>* replaced) {
  // The file must start with blanks or the value itself and end with blanks after it.
  if (!whole_json_text(text) || !is_valid_utf8(text))
    return std::nullopt;
  const QuotedNumbers quoted = quote_out_of_range_numbers(text);
  json doc;
  StrictSax sax(doc, quoted);
  bool ok = false;
  try {
    ok = json::sax_parse(quoted.numbers.empty() ? text : std::string_view(quoted.text), &sax,
                         json::input_format_t::json, true);
  } catch (const json::exception&) {
    ok = false;
  }
  if (!ok)
    return std::nullopt;

  Persisted p;
  std::vector<ReplacedSide> sides;
  if (doc.is_object()) {
    std::size_t required = 0;
    for (auto& [key, value] : doc.items()) {
      int index = key_index(key);
      if (index < 0)
        continue;
      if (!read_field(static_cast<std::size_t>(index), value, p, &sides))
        return std::nullopt;
      if (static_cast<std::size_t>(index) < REQUIRED_KEYS)
        ++required;
    }
    if (required != REQUIRED_KEYS)
      return std::nullopt;
  } else if (doc.is_array()) {
    if (doc.size() < REQUIRED_KEYS || doc.size() > KEYS.size())
      return std::nullopt;
    for (std::size_t i = 0; i < doc.size(); ++i)
      if (!read_field(i, doc[i], p, &sides))
        return std::nullopt;
  } else {
    return std::nullopt;
  }
  for (ReplacedSide& side : sides) {
    const std::string& number =
        sax.out_of_range_text(static_cast<std::size_t>(key_index(side.key)));
    side.shown =
        side.stored.is_number_float() && !number.empty() ? number : shown_value(side.stored);
  }
  if (replaced) {
    // In the order of the fields, whatever the order of the keys in the file.
    std::sort(sides.begin(), sides.end(), [](const ReplacedSide& a, const ReplacedSide& b) {
      return key_index(a.key) < key_index(b.key);
    });
    replaced->insert(replaced->end(), sides.begin(), sides.end());
  }
  return p;
}

Persisted load_persisted(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return default_persisted(); // a first start: nothing to lose
  const std::string name = path.filename().string();
  if (std::optional<std::string> text = read_whole_file(path, MAX_STATE_FILE)) {
    std::vector<ReplacedSide> replaced;
    if (auto p = parse_persisted(*text, &replaced)) {
      if (!replaced.empty())
        diag(replaced_sides_line(name, replaced));
      return *p;
    }
  }
  // The first change writes the defaults over the file: keep what the user had.
  if (Result<std::filesystem::path> kept = keep_rejected_state(path))
    diag(name + " wurde nicht angenommen und liegt jetzt als " + kept->string() +
         " bei; es gelten die Grundeinstellungen.");
  else
    diag(name + " wurde nicht angenommen und ließ sich nicht aufbewahren (" + kept.error() +
         "); es gelten die Grundeinstellungen.");
  return default_persisted();
}

Result<std::string> serialize_persisted(const Persisted& p) {
  try {
    auto str = [](const std::string& s) { return json(s).dump(); };
    json games = json::object();
    for (const auto& [id, state] : p.games)
      games[id] = state;
    std::string out = "{\n";
    out += "  \"width\": " + json(p.width).dump() + ",\n";
    out += "  \"height\": " + json(p.height).dump() + ",\n";
    out += "  \"day\": " + str(p.day) + ",\n";
    out += "  \"turns_today\": " + std::to_string(p.turns_today) + ",\n";
    out += "  \"opened_today\": " + std::to_string(p.opened_today) + ",\n";
    out += "  \"longest_turn_sec\": " + std::to_string(p.longest_turn_sec) + ",\n";
    out += "  \"shortest_turn_sec\": " + std::to_string(p.shortest_turn_sec) + ",\n";
    out += "  \"games\": " + reindent(games.dump(2), 2) + ",\n";
    out += "  \"active_game\": " + (p.active_game ? str(*p.active_game) : "null") + ",\n";
    out += std::string("  \"onboarded\": ") + (p.onboarded ? "true" : "false") + ",\n";
    out += std::string("  \"always\": ") + (p.always ? "true" : "false") + "\n";
    out += "}";
    return out;
  } catch (const json::exception& e) {
    return Error{e.what()};
  }
}

} // namespace lt
