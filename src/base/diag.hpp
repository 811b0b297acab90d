#pragma once
// Diagnostics: one German line on standard error, prefixed "lumatrellis: ".
#include <string_view>

namespace lt {

// Writes "lumatrellis: " + line + "\n" to standard error in one write.
void diag(std::string_view line);

// A failed internal check: prints the text and ends the whole process at once.
[[noreturn]] void fatal_check(std::string_view text);

} // namespace lt
