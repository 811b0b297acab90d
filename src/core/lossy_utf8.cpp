/*
 * Walks UTF-8 with one validator, sequence_at, which serves both the lossy repair and the
 * white-space splitter. lossy_utf8 copies each well-formed sequence and puts one replacement
 * character in place of each maximal ill-formed part. split_unicode_whitespace decodes each
 * sequence to test it for white space, and trim_unicode_whitespace reuses that split to find the
 * first and last field.
 */
#include "core/lossy_utf8.hpp"

namespace lt {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `i`, or 0 with `bad` set to the length of the maximal
// ill-formed part to replace (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  bad = 1;
  if (b0 < 0x80)
    return 1;
  std::size_t need;
  // The lead byte narrows the second byte's range: E0 needs A0..BF (no overlong forms), ED needs
  // 80..9F (no surrogates), F0 needs 90..BF, and F4 needs 80..8F (nothing above U+10FFFF).
  unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF)
    need = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0)
      lo = 0xA0;
    if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0)
      lo = 0x90;
    if (b0 == 0xF4)
      hi = 0x8F;
  } else
    return 0;
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size())
      return 0;
    unsigned char b = byte(i + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
      return 0;
    // Each continuation byte accepted so far joins the ill-formed part: E2 82 followed by 41 is
    // replaced as one unit, and the walk resumes at 41.
    bad = k + 1;
  }
  return need;
}

// Decodes the valid sequence of length `n` at `i`.
char32_t decode(std::string_view s, std::size_t i, std::size_t n) {
  auto byte = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[k]));
  };
  if (n == 1)
    return byte(i);
  // The lead byte keeps its low 7-n bits; for n=3, 0x7F >> 3 is 0x0F, the four data bits of a
  // three-byte lead.
  char32_t c = byte(i) & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k)
    c = (c << 6) | (byte(i + k) & 0x3F);
  return c;
}

} // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    std::size_t n = sequence_at(bytes, i, bad);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(REPLACEMENT);
      i += bad;
    }
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < text.size()) {
    std::size_t bad = 0;
    std::size_t n = sequence_at(text, i, bad);
    bool space = false;
    if (n)
      space = is_unicode_space(decode(text, i, n));
    else
      n = bad; // not expected for valid input: such bytes count as field content
    if (space && start != std::string_view::npos) {
      fields.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos)
      start = i;
    i += n;
  }
  if (start != std::string_view::npos)
    fields.push_back(text.substr(start));
  return fields;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  auto fields = split_unicode_whitespace(text);
  if (fields.empty())
    return {};
  // The fields are views into `text`, so the span from the first field's start to the last field's
  // end keeps any inner white space.
  const char* begin = fields.front().data();
  const char* end = fields.back().data() + fields.back().size();
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

} // namespace lt
