#include "base/json_text.hpp"

namespace lt {

bool whole_json_text(std::string_view text) {
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos;
}

} // namespace lt
