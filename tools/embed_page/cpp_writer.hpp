#pragma once
// Writing C++ source text: literals for strings and bytes.
#include <string>
#include <string_view>
#include <vector>

namespace embed {

// A string_view literal ("..."sv) holding exactly these bytes.
std::string string_literal(std::string_view bytes);

// The initializer of an unsigned char array ({0x.., ...}), 20 bytes a line.
std::string byte_initializer(std::string_view bytes);

// A std::span<const std::string_view> over a named array of literals, declared into `decls`
// (empty spans need no array: C++ has no empty arrays).
std::string string_list(std::string& decls, const std::string& name,
                        const std::vector<std::string>& items);

} // namespace embed
