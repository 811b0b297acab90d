// The Vier gewinnt opponent's search in C++, move for move the one the page runs
// (page/src/games/four: bitboard.ts, search.ts, FourOpponent.ts), on plain 64-bit bitboards.
// It exists to measure the page's search against native code and to check that both search the
// same tree: same columns, same scores, same node counts for the same random numbers.
//
// A set of cells is a 49-bit number: column c owns the bits 7c to 7c + 6, bit 7c + h being the
// cell at height h (0 = bottom row); the top bit of every column is a spare that never holds a
// disc, so a shift never carries a line into the next column.
//
//   height 6   6 13 20 27 34 41 48   (spare)
//   height 5   5 12 19 26 33 40 47
//     ...
//   height 0   0  7 14 21 28 35 42
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace four {

using Set = std::uint64_t;

constexpr int kColumns = 7;
constexpr int kRows = 6;
constexpr int kCells = kColumns * kRows;

constexpr Set column_mask(int c) { return Set{0x3F} << (7 * c); }

constexpr Set kBoard = [] {
  Set mask = 0;
  for (int c = 0; c < kColumns; ++c) mask |= column_mask(c);
  return mask;
}();
constexpr Set kBottom = [] {
  Set mask = 0;
  for (int c = 0; c < kColumns; ++c) mask |= Set{1} << (7 * c);
  return mask;
}();
constexpr Set kCentre = column_mask(3);
constexpr Set kNearCentre = column_mask(2) | column_mask(4);
constexpr std::array<int, kColumns> kOrder{3, 2, 4, 1, 5, 0, 6};

constexpr int kWin = 100000;
constexpr int kForcedWin = kWin - kCells;
constexpr int kInfinite = 1 << 29;

inline int popcount(Set x) { return std::popcount(x); }

/** The empty cells at which the discs p would complete four in a line, with o occupied. */
inline Set threat_cells(Set p, Set o) {
  Set r = (p << 1) & (p << 2) & (p << 3);
  for (int s = 6; s <= 8; ++s) {
    Set two = (p << s) & (p << 2 * s);
    r |= two & ((p << 3 * s) | (p >> s));
    two = (p >> s) & (p >> 2 * s);
    r |= two & ((p >> 3 * s) | (p << s));
  }
  return r & kBoard & ~o;
}

inline Set playable_cells(Set o) { return (o + kBottom) & kBoard; }

inline int evaluate_four(Set a, Set b, Set ta, Set tb) {
  return 20 * (popcount(ta) - popcount(tb)) +
         6 * (popcount(a & kCentre) - popcount(b & kCentre)) +
         2 * (popcount(a & kNearCentre) - popcount(b & kNearCentre));
}

/** The clock of one search; `now` answers milliseconds. */
struct Clock {
  double frist = 0;
  std::int64_t knoten = 0;
  std::function<double()> now;
};

struct TimeOut {};

/**
 * ta: the threat cells of the side to move, which the caller knows already: its disc only took a
 * cell away from the threats this side had before.
 */
inline int negamax_four(Set a, Set o, Set ta, int depth, int alpha, int beta, int ply, Clock& clock) {
  const std::int64_t visited = clock.knoten++;
  if ((visited & 1023) == 0 && clock.now() > clock.frist) throw TimeOut{};

  const Set l = playable_cells(o);
  if (l == 0) return 0;
  if ((ta & l) != 0) return kWin - ply;
  const Set b = a ^ o;
  const Set tb = threat_cells(b, o);
  if (depth == 0) return evaluate_four(a, b, ta, tb);

  Set c = l;
  const Set forced = tb & l;
  if (forced != 0) {
    if ((forced & (forced - 1)) != 0) return -kWin + ply + 1;
    c = forced;
  }
  c &= ~(tb >> 1);
  if (c == 0) return -kWin + ply + 1;

  int best = -kInfinite;
  for (int column : kOrder) {
    const Set move = c & column_mask(column);
    if (move == 0) continue;
    const int score = -negamax_four(b, o | move, tb & ~move, depth - 1, -beta, -alpha, ply + 1, clock);
    if (score > best) best = score;
    if (best > alpha) alpha = best;
    if (alpha >= beta) break;
  }
  return best;
}

struct Candidate {
  int spalte;
  double wert;
  double key;
};

struct SearchResult {
  int column = -1;  // -1: none
  std::vector<Candidate> ranking;
  int depth = 0;
  std::int64_t nodes = 0;
  bool erred = false;
};

inline double error_rate(const std::string& level) {
  if (level == "leicht") return 0.35;
  if (level == "mittel") return 0.12;
  return 0;
}

/**
 * The computer's column for the side `am_zug` of a board given as `felder` (index row × 7 +
 * column, row 0 at the top; 0 empty, 1 and 2 the two sides).
 */
inline SearchResult search_four(const std::array<int, kCells>& felder, int am_zug, int ende,
                                const std::string& level, const std::function<double()>& random,
                                double budget, const std::function<double()>& now) {
  SearchResult result;
  if (ende != 0) return result;
  Set eigen = 0;
  Set belegt = 0;
  for (int index = 0; index < kCells; ++index) {
    const Set bit = Set{1} << ((index % kColumns) * 7 + (kRows - 1 - index / kColumns));
    if (felder[index] == am_zug) eigen |= bit;
    if (felder[index] != 0) belegt |= bit;
  }
  const Set l = playable_cells(belegt);
  struct Column {
    int spalte;
    Set cell;
  };
  std::vector<Column> columns;
  for (int c : kOrder) {
    if ((l & column_mask(c)) != 0) columns.push_back({c, l & column_mask(c)});
  }
  if (columns.empty()) return result;
  if (columns.size() == 1) {
    result.column = columns[0].spalte;
    result.ranking.push_back({columns[0].spalte, 0, 0});
    return result;
  }

  const Set b = eigen ^ belegt;
  std::vector<double> keys;
  for (std::size_t i = 0; i < columns.size(); ++i) keys.push_back(random());
  const Set w = threat_cells(eigen, belegt) & l;
  const Set tb = threat_cells(b, belegt);

  std::vector<Candidate> ranking;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    ranking.push_back({columns[i].spalte, (columns[i].cell & w) != 0 ? kWin : keys[i], keys[i]});
  }
  Clock clock{now() + budget, 0, now};
  for (int d = 1; d <= kCells; ++d) {
    std::vector<Candidate> scored;
    try {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const Set cell = columns[i].cell;
        const int wert = (cell & w) != 0
                             ? kWin
                             : -negamax_four(b, belegt | cell, tb & ~cell, d - 1, -kInfinite,
                                             kInfinite, 1, clock);
        scored.push_back({columns[i].spalte, static_cast<double>(wert), keys[i]});
      }
    } catch (const TimeOut&) {
      break;
    }
    ranking = scored;
    result.depth = d;
    if (std::any_of(scored.begin(), scored.end(),
                    [](const Candidate& candidate) { return candidate.wert >= kForcedWin; })) {
      break;
    }
  }
  std::stable_sort(ranking.begin(), ranking.end(), [](const Candidate& x, const Candidate& y) {
    return x.wert > y.wert || (x.wert == y.wert && x.key > y.key);
  });

  auto is_gift = [&](int spalte) {
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [spalte](const Column& column) { return column.spalte == spalte; });
    if ((it->cell & w) != 0) return false;
    const Set after = belegt | it->cell;
    return (threat_cells(b, after) & playable_cells(after)) != 0;
  };
  result.erred = ranking.size() > 1 && random() < error_rate(level);
  if (!result.erred) {
    result.column = ranking[0].spalte;
  } else {
    result.column = -1;
    for (std::size_t i = 1; i < ranking.size() && result.column < 0; ++i) {
      if (!is_gift(ranking[i].spalte)) result.column = ranking[i].spalte;
    }
    if (result.column < 0) {
      result.column = is_gift(ranking[0].spalte) ? ranking[1].spalte : ranking[0].spalte;
    }
  }
  result.ranking = ranking;
  result.nodes = clock.knoten;
  return result;
}

}  // namespace four
