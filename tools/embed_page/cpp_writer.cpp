/*
 * Turns byte strings into C++ source text: escaped string_view literals, hex array initializers,
 * and named arrays of literals that are appended to a caller's declaration buffer, with the
 * array's name returned in place of the list.
 */
#include "cpp_writer.hpp"

#include <cstdio>

namespace embed {

std::string string_literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') { // '?' would start trigraphs in old modes
      out += static_cast<char>(c);
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\"sv";
}

std::string byte_initializer(std::string_view bytes) {
  std::string out = "{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0)
      out += "\n  ";
    char hex[6];
    std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(bytes[i]));
    out += hex;
  }
  return out + "\n}";
}

std::string string_list(std::string& decls, const std::string& name,
                        const std::vector<std::string>& items) {
  // An empty list yields an empty braced initializer and adds nothing to decls.
  if (items.empty())
    return "{}";
  decls += "const std::string_view " + name + "[] = {\n";
  for (const std::string& item : items)
    decls += "  " + string_literal(item) + ",\n";
  decls += "};\n";
  return name;
}

} // namespace embed
