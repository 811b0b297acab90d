// Whatever the host saves, it loads back equal: records generated at random, game states nested
// up to the deepest a page command accepts, numbers and texts at their edges.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "domain/store.hpp"
#include "temp_dir.hpp"

namespace lt {
namespace {

using nlohmann::json;

class Generator {
public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  Persisted record() {
    Persisted p;
    p.width = side();
    p.height = side();
    p.day = text();
    p.turns_today = counter();
    p.opened_today = counter();
    p.longest_turn_sec = counter();
    p.shortest_turn_sec = counter();
    const int games = below(6);
    for (int i = 0; i < games; ++i) {
      const char* ids[] = {"2048", "chess", "vier", "ausfahrt", "minen"};
      p.games[below(2) ? ids[below(5)] : text()] = below(8) == 0 ? deep() : value(4);
    }
    if (below(2))
      p.active_game = below(2) ? "chess" : text();
    p.onboarded = below(2);
    p.always = below(2);
    return p;
  }

private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::uint32_t counter() {
    const std::uint32_t edges[] = {0, 1, 4294967295u};
    return below(3) ? random_() : edges[below(3)];
  }

  // Any finite 64-bit float: random bit patterns and the values at the edges.
  double number() {
    const double edges[] = {0.0,
                            -0.0,
                            384.0,
                            1.0 / 3,
                            5e-324,
                            -2.2250738585072014e-308,
                            1.7976931348623157e308,
                            9007199254740993.0,
                            1e21,
                            123456789012.5};
    if (below(3) == 0)
      return edges[below(10)];
    for (;;) {
      const double d = std::bit_cast<double>((static_cast<std::uint64_t>(random_()) << 32) |
                                             static_cast<std::uint64_t>(random_()));
      if (std::isfinite(d))
        return d;
    }
  }

  // A side a window can have: its edges, whole and odd numbers, random bit patterns in range.
  double side() {
    const double edges[] = {MIN_WINDOW_SIDE, MAX_WINDOW_SIDE, 384.0, 1.0 + 1.0 / 3,
                            std::nextafter(MAX_WINDOW_SIDE, 0.0)};
    if (below(3) == 0)
      return edges[below(5)];
    for (;;) {
      const double d = number();
      if (d >= MIN_WINDOW_SIDE && d <= MAX_WINDOW_SIDE)
        return d;
      if (below(2))
        return MIN_WINDOW_SIDE + std::fmod(std::fabs(d), MAX_WINDOW_SIDE - MIN_WINDOW_SIDE);
    }
  }

  // Valid UTF-8 over the whole range: control characters, quotes, backslashes, NUL, the line
  // separators JavaScript minds, non-characters and characters beyond the first plane.
  std::string text() {
    const char32_t picks[] = {0,      0x1f,   '"',    '\\',   '/',    0x7f,    0xe4,
                              0x2028, 0x2029, 0xfeff, 0xfffd, 0xffff, 0x1f600, 0x10ffff};
    std::string out;
    const int length = below(8);
    for (int i = 0; i < length; ++i) {
      char32_t c = below(2) ? picks[below(14)] : static_cast<char32_t>(below(0x10ffff));
      if (c >= 0xd800 && c <= 0xdfff)
        c = 'x';
      append_utf8(out, c);
    }
    return out;
  }

  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }

  json value(int depth_left) {
    switch (below(depth_left > 0 ? 9 : 7)) {
    case 0:
      return nullptr;
    case 1:
      return below(2) == 1;
    case 2: {
      const std::int64_t edges[] = {0, -1, std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max()};
      return below(2) ? json(edges[below(4)]) : json(static_cast<std::int32_t>(random_()));
    }
    case 3:
      return std::numeric_limits<std::uint64_t>::max() - random_();
    case 4:
    case 5:
      return number();
    case 6:
      return text();
    case 7: {
      json a = json::array();
      for (int n = below(4); n > 0; --n)
        a.push_back(value(depth_left - 1));
      return a;
    }
    default: {
      json o = json::object();
      for (int n = below(4); n > 0; --n)
        o[text()] = value(depth_left - 1);
      return o;
    }
    }
  }

  // A state nested exactly as deep as a page command lets through.
  json deep() {
    json inner = value(0);
    for (std::size_t level = 1; level < MAX_GAME_STATE_DEPTH; ++level)
      inner = below(2) ? json::array({inner}) : json{{text(), inner}};
    EXPECT_TRUE(storable_game_state(inner));
    return inner;
  }

  std::mt19937 random_;
};

TEST(StoreRoundTrip, EveryGeneratedRecordLoadsBackEqualAndWritesTheSameBytes) {
#if defined(__SANITIZE_THREAD__)
  // One thread only, so there is nothing for ThreadSanitizer to find, and its shadow memory of
  // thousands of deeply nested documents outgrows the machine's memory.
  GTEST_SKIP() << "single-threaded; run in the other builds";
#endif
  Generator generate(20261216);
  for (int i = 0; i < 3000; ++i) {
    const Persisted p = generate.record();
    Result<std::string> text = serialize_persisted(p);
    ASSERT_TRUE(text) << "record " << i << ": " << text.error();
    std::optional<Persisted> back = parse_persisted(*text);
    ASSERT_TRUE(back) << "record " << i << " was written but is refused:\n" << *text;
    EXPECT_EQ(*back, p) << "record " << i << ":\n" << *text;
    // Equal numbers of another kind (5 and 5.0) compare equal: the bytes tell them apart.
    EXPECT_EQ(*serialize_persisted(*back), *text) << "record " << i;
  }
}

TEST(StoreRoundTrip, SavedFilesLoadBackEqual) {
  test::TempDir dir;
  Generator generate(7);
  for (int i = 0; i < 25; ++i) {
    const Persisted p = generate.record();
    ASSERT_TRUE(write_state_file(dir / "state.json", p).ok()) << i;
    EXPECT_EQ(load_persisted(dir / "state.json"), p) << i;
  }
}

} // namespace
} // namespace lt
