#pragma once
// What the strict JSON readers (the hook body and "state.json") hand to nlohmann's parser.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lt {

// Whether `text` may be given to nlohmann's parser as a whole JSON text. Its lexer takes a NUL
// byte for the end of the input, so "{...}" followed by a NUL and anything at all would pass as
// the object alone, and it skips a leading byte-order mark. Neither byte sequence can be part of a
// JSON text (a NUL inside a string must be escaped), so a text holding either is refused whole.
bool whole_json_text(std::string_view text);

// nlohmann's parser refuses a number beyond the range of a double (1e400, -1e400, an integer of
// 400 digits) for the whole text: it ends the parse at that number ("number overflow", 406), so no
// reader can let such a number count for the one value it is part of. `quote_out_of_range_numbers`
// writes each such number as a JSON string of its own text instead; a reader that counts the
// strings the parser hands it (keys included) knows them by their place: `strings_before[i]` is
// the count of strings before the i-th of them.
struct QuotedNumbers {
  std::string text;                        // the JSON text with the numbers quoted
  std::vector<std::string> numbers;        // their text, in the order of the text
  std::vector<std::size_t> strings_before; // for each, the strings (keys included) before it
};

// Empty `numbers` (and `text`) when the text holds no such number. Only tokens outside strings
// that have the form of a JSON number count; anything else is left for the parser to judge.
QuotedNumbers quote_out_of_range_numbers(std::string_view text);

} // namespace lt
