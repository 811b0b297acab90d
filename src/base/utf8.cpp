/*
 * Checks, repairs, trims and splits UTF-8 text around one decoder, decode, which every public
 * function uses. utf8_lossy asks ill_formed_length how many bytes one U+FFFD replaces.
 * trim_unicode_space and split_unicode_space instead treat each undecodable byte as a single
 * non-space character and test code points with is_space.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace lt {
namespace {

// Decodes one code point at `i`. Returns the length of a well-formed sequence, or 0.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b0 = byte(i);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size())
    return 0;
  for (std::size_t k = 1; k < len; ++k) {
    std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The `min` bound rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

// The length of the ill-formed part at `i` to replace as one: the lead byte and the
// continuation bytes that were still allowed after it (at least 1).
std::size_t ill_formed_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b0 = byte(i);
  std::size_t len;
  std::uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
  // The second byte's range narrows for E0 (overlong), ED (surrogates), F0 (overlong) and F4
  // (above U+10FFFF); for example ED A0 80 stops at k = 1, so ED, A0 and 80 each become one
  // replacement, while a cut-off E2 82 at the end becomes one.
  if (b0 >= 0xC2 && b0 <= 0xDF)
    len = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF)
    len = 3, lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
  else if (b0 >= 0xF0 && b0 <= 0xF4)
    len = 4, lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
  else
    return 1;
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    std::uint8_t b = byte(i + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
      break;
  }
  return k;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode(text, i, cp);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode(text, i, cp);
    if (n == 0) {
      // The UTF-8 encoding of U+FFFD.
      out += "\xEF\xBF\xBD";
      i += ill_formed_length(text, i);
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0, end = 0;
  bool seen = false;
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode(text, i, cp);
    // An undecodable byte counts as one non-space character and stays in the result.
    if (n == 0)
      n = 1, cp = 0xFFFD;
    if (!is_space(cp)) {
      if (!seen)
        begin = i, seen = true;
      // `end` follows the last non-space code point, so trailing space is cut while inner space
      // stays.
      end = i + n;
    }
    i += n;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = std::string_view::npos;
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode(text, i, cp);
    if (n == 0)
      n = 1, cp = 0xFFFD;
    bool space = is_space(cp);
    if (space && start != std::string_view::npos) {
      // A field ends at the first space after a run of non-space.
      fields.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  // The last field has no space after it to close it.
  if (start != std::string_view::npos)
    fields.push_back(text.substr(start));
  return fields;
}

} // namespace lt
