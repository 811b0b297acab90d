#include "platform/gtk/background_css.hpp"

#include <charconv>

namespace lt {

std::string window_background_css(const Rgba& c) {
  // to_chars ignores the C locale, unlike printf and std::to_string.
  char alpha[32];
  auto end =
      std::to_chars(alpha, alpha + sizeof alpha, c.a / 255.0, std::chars_format::fixed, 4).ptr;
  return "window { background-color: rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) +
         "," + std::to_string(c.b) + "," + std::string(alpha, end) + "); }";
}

} // namespace lt
