#pragma once
// The CSS rule that gives a window its background colour.
#include <string>

#include "platform/shell.hpp"

namespace lt {

// "window { background-color: rgba(r,g,b,alpha); }", written the same under every locale: GTK sets
// the user's locale at start, and a decimal comma in the alpha would make GTK reject the rule.
std::string window_background_css(const Rgba& color);

} // namespace lt
