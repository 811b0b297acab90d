#pragma once
// What the strict JSON readers (the hook body and "state.json") hand to nlohmann's parser.
#include <string_view>

namespace lt {

// Whether `text` may be given to nlohmann's parser as a whole JSON text. Its lexer takes a NUL
// byte for the end of the input, so "{...}" followed by a NUL and anything at all would pass as
// the object alone, and it skips a leading byte-order mark. Neither byte sequence can be part of a
// JSON text (a NUL inside a string must be escaped), so a text holding either is refused whole.
bool whole_json_text(std::string_view text);

} // namespace lt
