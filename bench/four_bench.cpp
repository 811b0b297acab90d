// The C++ build of the Vier gewinnt opponent's search (four_search.hpp), driven by position
// tables that the page's search reads as well (bench/four_driver.mjs):
//
//   four_bench table FILE          every position searched to the end (no time limit) with the
//                                  random numbers of its line; one result line per position
//   four_bench speed FILE BUDGET   every position searched within BUDGET milliseconds; prints
//                                  the depth reached, the nodes and the milliseconds taken
//   four_bench nps FILE ROUNDS     the whole table searched to the end ROUNDS times; prints the
//                                  nodes and the processor time they took
//
// A position line: 42 cells ("." empty, "x" side 1, "o" side 2; row 0, the top row, first), the
// side to move, `ende`, the level, and the random numbers separated by commas ("-" for none).
// Lines starting with "#" and empty lines are skipped.
#include "four_search.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

struct Position {
  std::array<int, four::kCells> felder{};
  int am_zug = 0;
  int ende = 0;
  std::string level;
  std::vector<double> randoms;
};

Position parse(const std::string& line) {
  std::istringstream in(line);
  std::string cells;
  std::string randoms;
  Position position;
  in >> cells >> position.am_zug >> position.ende >> position.level >> randoms;
  if (!in || cells.size() != four::kCells) throw std::runtime_error("bad position line: " + line);
  for (int i = 0; i < four::kCells; ++i) {
    position.felder[i] = cells[i] == 'x' ? 1 : cells[i] == 'o' ? 2 : 0;
  }
  if (randoms != "-") {
    std::istringstream numbers(randoms);
    std::string number;
    while (std::getline(numbers, number, ',')) position.randoms.push_back(std::strtod(number.c_str(), nullptr));
  }
  return position;
}

std::vector<Position> read_table(const char* path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  std::vector<Position> positions;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    positions.push_back(parse(line));
  }
  return positions;
}

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

/** The random numbers of a line in turn; running out of them is an error of the table. */
std::function<double()> scripted(const std::vector<double>& numbers) {
  auto next = std::make_shared<std::size_t>(0);
  return [numbers, next]() {
    if (*next >= numbers.size()) throw std::runtime_error("the line has too few random numbers");
    return numbers[(*next)++];
  };
}

std::string number(double value) {
  char text[32];
  if (value == std::floor(value)) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(text, sizeof text, "%.17g", value);
  }
  return text;
}

int table(const char* path) {
  for (const Position& p : read_table(path)) {
    const auto r = four::search_four(p.felder, p.am_zug, p.ende, p.level, scripted(p.randoms), 1e15, now_ms);
    std::cout << "col=" << r.column << " depth=" << r.depth << " nodes=" << r.nodes
              << " erred=" << (r.erred ? 1 : 0) << " ranking=";
    for (std::size_t i = 0; i < r.ranking.size(); ++i) {
      std::cout << (i ? "," : "") << r.ranking[i].spalte << ':' << number(r.ranking[i].wert);
    }
    std::cout << '\n';
  }
  return 0;
}

int speed(const char* path, double budget) {
  for (const Position& p : read_table(path)) {
    const double start = now_ms();
    const auto r = four::search_four(p.felder, p.am_zug, p.ende, p.level, scripted(p.randoms), budget, now_ms);
    const double took = now_ms() - start;
    std::printf("depth=%d nodes=%lld ms=%.1f\n", r.depth, static_cast<long long>(r.nodes), took);
  }
  return 0;
}

double cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int nps(const char* path, int rounds) {
  const auto positions = read_table(path);
  std::int64_t nodes = 0;
  const double start = cpu_ms();
  for (int round = 0; round < rounds; ++round) {
    for (const Position& p : positions) {
      nodes += four::search_four(p.felder, p.am_zug, p.ende, p.level, scripted(p.randoms), 1e15, now_ms).nodes;
    }
  }
  std::printf("nodes=%lld cpu_ms=%.1f\n", static_cast<long long>(nodes), cpu_ms() - start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "table" && argc == 3) return table(argv[2]);
    if (mode == "speed" && argc == 4) return speed(argv[2], std::strtod(argv[3], nullptr));
    if (mode == "nps" && argc == 4) return nps(argv[2], std::atoi(argv[3]));
  } catch (const std::exception& error) {
    std::cerr << "four_bench: " << error.what() << '\n';
    return 1;
  }
  std::cerr << "usage: four_bench table FILE | speed FILE BUDGET_MS | nps FILE ROUNDS\n";
  return 2;
}
