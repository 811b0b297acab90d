/*
 * Parses one JSON object with a hand-written cursor over a string_view. object_members reads the
 * top-level keys and hands each value to scalar_or_skip, which keeps strings, booleans, null and
 * number literals. Nested objects and arrays are walked recursively for their syntax only. Every
 * helper advances pos_ and returns false on malformed input, and any such failure empties the
 * whole result. json_quote goes the other way, escaping a string for a request body.
 */
#include "trell/json_lite.hpp"

#include <cstdint>

namespace lt::trell {

namespace {

// Holds only a view, so the text must outlive the Reader. pos_ never moves back, so each instance
// parses once.
class Reader {
public:
  explicit Reader(std::string_view text) : s_(text) {}

  // "{}" gives an empty map. A repeated key is overwritten by the assignment below, so its last
  // value wins.
  std::optional<std::map<std::string, JsonScalar>> object_members() {
    std::map<std::string, JsonScalar> members;
    white();
    if (!eat('{'))
      return std::nullopt;
    white();
    if (!eat('}')) {
      do {
        white();
        std::string key;
        if (!string(key))
          return std::nullopt;
        white();
        if (!eat(':'))
          return std::nullopt;
        JsonScalar value;
        // Member values start at depth 0; scalar_or_skip skips its own leading white space.
        if (!scalar_or_skip(value, 0))
          return std::nullopt;
        members[std::move(key)] = std::move(value);
        white();
      } while (eat(','));
      if (!eat('}'))
        return std::nullopt;
    }
    white();
    // Anything after the closing brace other than white space, as in "{} x", fails the whole read.
    if (pos_ != s_.size())
      return std::nullopt;
    return members;
  }

private:
  // Nested values deeper than this are refused rather than followed.
  static constexpr int MAX_DEPTH = 64;

  bool eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // substr clamps at the end of the text, so a short remainder simply compares unequal.
  bool eat_word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w)
      return false;
    pos_ += w.size();
    return true;
  }
  void white() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Reads exactly four hex digits of either case; "00e9" gives 0xE9. It fails if fewer than four
  // characters remain or any digit is not hex.
  bool hex4(std::uint32_t& out) {
    if (s_.size() - pos_ < 4)
      return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  // Encodes by range into 1 to 4 bytes. For example, 0xE9 is below 0x800, so it becomes 0xC0|3 =
  // 0xC3, then 0x80|0x29 = 0xA9.
  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Appends the unescaped literal to out. Raw bytes below 0x20 are refused, and other bytes,
  // including UTF-8 sequences, are copied unchanged. Reaching the end of the text without a
  // closing quote fails.
  bool string(std::string& out) {
    if (!eat('"'))
      return false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"')
        return true;
      if (static_cast<unsigned char>(c) < 0x20)
        return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size())
        return false;
      const char e = s_[pos_++];
      switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t cp = 0;
        if (!hex4(cp))
          return false;
        // A high surrogate must be followed at once by an escaped low one. D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. A lone low surrogate is refused.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t lo = 0;
          if (!eat('\\') || !eat('u') || !hex4(lo) || lo < 0xDC00 || lo > 0xDFFF)
            return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return false;
        }
        put_utf8(out, cp);
        break;
      }
      default:
        return false;
      }
    }
    return false;
  }

  // Checks the number grammar and keeps the literal unconverted. "01" stops after the 0, and the
  // caller then fails on '1', where it expects ',' or '}'.
  bool number(std::string& out) {
    const std::size_t start = pos_;
    eat('-');
    if (eat('0')) {
    } else if (!digits()) {
      return false;
    }
    // "1." fails, because a dot must be followed by digits.
    if (eat('.') && !digits())
      return false;
    if (eat('e') || eat('E')) {
      if (!eat('+'))
        eat('-');
      if (!digits())
        return false;
    }
    out = std::string(s_.substr(start, pos_ - start));
    return true;
  }
  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
      ++pos_;
    return pos_ > start;
  }

  // The depth limit bounds the recursion on deeply nested input, since each nesting level adds one
  // stack frame.
  bool scalar_or_skip(JsonScalar& v, int depth) {
    if (depth > MAX_DEPTH)
      return false;
    white();
    if (pos_ >= s_.size())
      return false;
    const char c = s_[pos_];
    if (c == '"') {
      v.kind = JsonScalar::Kind::String;
      return string(v.text);
    }
    // A word like "trueX" matches "true" here and then fails at the caller on the 'X'.
    if (eat_word("true"))
      return v.kind = JsonScalar::Kind::True, true;
    if (eat_word("false"))
      return v.kind = JsonScalar::Kind::False, true;
    if (eat_word("null"))
      return v.kind = JsonScalar::Kind::Null, true;
    // Inner values are parsed only to check them and advance pos_, then dropped; v.text stays
    // empty.
    if (c == '{' || c == '[') {
      v.kind = JsonScalar::Kind::Nested;
      const char close = c == '{' ? '}' : ']';
      ++pos_;
      white();
      if (eat(close))
        return true;
      do {
        white();
        if (c == '{') {
          std::string key;
          if (!string(key))
            return false;
          white();
          if (!eat(':'))
            return false;
        }
        JsonScalar inner;
        if (!scalar_or_skip(inner, depth + 1))
          return false;
        white();
      } while (eat(','));
      return eat(close);
    }
    // Anything else is tried as a number, and a stray character fails there because no digit
    // follows.
    v.kind = JsonScalar::Kind::Number;
    return number(v.text);
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

} // namespace

std::optional<std::map<std::string, JsonScalar>> read_object_members(std::string_view text) {
  return Reader(text).object_members();
}

std::string json_quote(std::string_view s) {
  static const char* HEX = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += HEX[u >> 4];
      out += HEX[u & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

} // namespace lt::trell
