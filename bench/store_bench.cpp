// Figures for the persisted store: what one change of the store costs (the date child, the
// writer, the atomic save with its syncs) and what a reader's copy costs, for a typical store and
// one with large game states.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "domain/core.hpp"
#include "domain/page_state.hpp"
#include "domain/store.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Median and slowest of `runs` calls, in microseconds.
void measure(const char* what, int runs, const std::function<void()>& body) {
  // Results are sorted so that us[size/2] is the median and the last entry the slowest; runs must
  // be at least 1.
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    body();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  std::printf("  %-34s median %9.1f us   max %9.1f us   (%d runs)\n", what, us[us.size() / 2],
              us.back(), runs);
}

// Each game gets `cells` field objects, so the text grows linearly with cells; ids are used in
// turn, so more than five games overwrite earlier ones.
lt::Persisted store_with(std::size_t games, std::size_t cells) {
  lt::Persisted p;
  p.day = lt::today_string();
  const char* ids[] = {"2048", "chess", "vier", "ausfahrt", "minen"};
  for (std::size_t g = 0; g < games; ++g) {
    nlohmann::json felder = nlohmann::json::array();
    for (std::size_t i = 0; i < cells; ++i)
      felder.push_back({{"wert", i}, {"offen", i % 3 == 0}, {"name", "Feld " + std::to_string(i)}});
    p.games[ids[g % 5]] = {{"summary", "Punkte: 1234 – läuft"}, {"felder", felder}};
  }
  return p;
}

void run_case(const char* name, const lt::Persisted& p, const std::filesystem::path& dir) {
  // Serialized once up front: this text is the input to the parse timings, and its length is the
  // printed size.
  std::string text = *lt::serialize_persisted(p);
  std::printf("%s: %zu bytes in state.json\n", name, text.size());
  measure("serialize", 200, [&] { (void)lt::serialize_persisted(p); });
  measure("parse (strict)", 200, [&] { (void)lt::parse_persisted(text); });
  measure("save (temp, fsync, rename, fsync)", 50,
          [&] { (void)lt::write_state_file(dir / "state.json", p); });
  lt::Core core(dir / "state.json", p, dir);
  measure("store_snapshot", 200, [&] { (void)lt::store_snapshot(core); });
  (*core.sessions.lock())["bench"] = lt::Session{};
  measure("window_state_for", 200, [&] { (void)lt::window_state_for(core, "bench"); });
  // Each run increments turns_today, so every call really changes the store before it is saved.
  measure("one change (day + save)", 30,
          [&] { lt::change_store(core, [](lt::Persisted& s) { ++s.turns_today; }); });
}

} // namespace

int main() {
  char templ[] = "/tmp/lt-store-bench-XXXXXX";
  if (!mkdtemp(templ))
    return 1;
  std::filesystem::path dir = templ;
  std::printf("== persisted store (in %s)\n", dir.c_str());
  measure("today_string (C library)", 50, [] { (void)lt::today_string(); });
  run_case("typical: 5 games of 16 cells", store_with(5, 16), dir);
  run_case("large: 5 games of 4000 cells", store_with(5, 4000), dir);
  std::filesystem::remove_all(dir);
}
