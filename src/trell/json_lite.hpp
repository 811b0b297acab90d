#pragma once
// Just enough JSON for `trell`: the top-level members of an object (strings, booleans, null,
// numbers; nested values are skipped) and string escaping for the request body. `trell` runs on
// every tool use of Claude Code, so it carries no JSON library.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lt::trell {

struct JsonScalar {
  enum class Kind { String, True, False, Null, Number, Nested };
  Kind kind = Kind::Null;
  std::string text; // String: the unescaped value; Number: its literal
};

// The members of the top-level JSON object in `text`; none when `text` is not one well-formed
// object. A key given twice keeps its last value.
std::optional<std::map<std::string, JsonScalar>> read_object_members(std::string_view text);

// `s` as a JSON string literal, quotes included.
std::string json_quote(std::string_view s);

} // namespace lt::trell
