#include "base/json_text.hpp"

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace lt {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number_form(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && is_digit(t[i]))
      ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-')
    ++i;
  if (i < t.size() && t[i] == '0')
    ++i;
  else if (!digits())
    return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits())
      return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
      ++i;
    if (!digits())
      return false;
  }
  return i == t.size();
}

// Whether the number reads as an infinity, as the parser reads it (strtod with a point for the
// decimal sign, whatever the process's locale).
bool beyond_a_double(const std::string& number) {
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  if (c_locale == locale_t{})
    return false;
  return std::isinf(::strtod_l(number.c_str(), nullptr, c_locale));
}

} // namespace

bool whole_json_text(std::string_view text) {
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos;
}

QuotedNumbers quote_out_of_range_numbers(std::string_view text) {
  QuotedNumbers out;
  std::size_t strings = 0;
  std::size_t copied = 0; // text before this is in out.text already (once a number was quoted)
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      // A string to its closing quote; an escape takes the character after it along.
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\')
          ++i;
      ++i;
      ++strings;
      continue;
    }
    if (c != '-' && !is_digit(c)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && (is_digit(text[end]) || text[end] == '-' || text[end] == '+' ||
                                 text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
      ++end;
    const std::string number(text.substr(i, end - i));
    if (json_number_form(number) && beyond_a_double(number)) {
      out.text.append(text.substr(copied, i - copied));
      out.text += '"' + number + '"';
      copied = end;
      out.numbers.push_back(number);
      out.strings_before.push_back(strings);
      ++strings;
    }
    i = end;
  }
  if (!out.numbers.empty())
    out.text.append(text.substr(copied));
  return out;
}

} // namespace lt
