// From a hook's answer to the first frame in which a panel is both on screen and drawn, on the
// real host with real panels, each mode on a private display of its own (Xvfb and openbox, with
// and without the xcompmgr compositing manager):
//   cold     "/arm" of the first session after the host started (its web process starts too)
//   new      "/arm" of a new session after the last panel closed (its web view is reused)
//   again    "/arm" of a session whose panel was faded out (the page is drawn already)
// For each: when something of the panel first showed, whether that first look showed its game, and
// when the panel first showed with its game, after the hook was sent. The figures start when the
// hook is sent; the hook's own answer comes within milliseconds. Prints figures; asserts nothing.
//
// Usage: first_frame_bench [ROUNDS, default 3] [HOST_BINARY]   (bench/first_frame.sh)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../tests/e2e/desktop_fixture.hpp"
#include "../tests/e2e/host_process.hpp"
#include "../tests/panels_e2e/desktop_tools.hpp"
#include "../tests/panels_e2e/first_look.hpp"
#include "../tests/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using lt::test::FirstLook;
using lt::test::HostOptions;
using lt::test::HostProcess;
using lt::test::watch_first_look;

struct Figures {
  std::vector<double> visible, drawn;
  int undrawn_first = 0, missing = 0;
};

void add(Figures& f, const FirstLook& look) {
  if (!look.appeared || look.drawn_after.count() <= 0) {
    ++f.missing;
    return;
  }
  f.visible.push_back(look.visible_after.count() * 1000);
  f.drawn.push_back(look.drawn_after.count() * 1000);
  if (!look.drawn_when_visible)
    ++f.undrawn_first;
}

double median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void print(const char* mode, const char* kind, const Figures& f) {
  std::printf("  %-14s %-6s %3zu runs  visible %7.0f ms  visible+drawn %7.0f ms (median; max %5.0f)"
              "  first look blank %d  no panel %d\n",
              mode, kind, f.drawn.size(), median(f.visible), median(f.drawn),
              f.drawn.empty() ? 0.0 : *std::max_element(f.drawn.begin(), f.drawn.end()),
              f.undrawn_first, f.missing);
}

// A HOME whose "state.json" is past the welcome card, with 2048 current and always mode on (so
// that the host stays when its last session is disarmed).
void seed(const fs::path& home) {
  const fs::path data = home / ".local/share/de.quintabrook.lumatrellis";
  fs::create_directories(data);
  nlohmann::json state = {{"width", 384.0},         {"height", 480.0},
                          {"day", "2000-01-01"},    {"turns_today", 0},
                          {"opened_today", 0},      {"longest_turn_sec", 0},
                          {"shortest_turn_sec", 0}, {"games", nlohmann::json::object()},
                          {"onboarded", true},      {"always", true},
                          {"active_game", "2048"}};
  std::ofstream(data / "state.json") << state.dump(2);
}

std::string body(const std::string& session) {
  return R"({"session":")" + session + R"(","pid":0})";
}

bool window_gone(const std::string& role) {
  return lt::test::eventually(
      [&] { return lt::test::window_with_role("lumatrellis", role).empty(); },
      std::chrono::seconds(15));
}

void run_mode(bool compositor, int rounds, const fs::path& binary) {
  const char* mode = compositor ? "compositor" : "no compositor";
  lt::test::DesktopDisplay display(lt::test::DisplayOptions{1280, 800, true, compositor});
  if (!display.ok()) {
    std::printf("  %-14s no display: %s\n", mode, display.error().c_str());
    return;
  }
  Figures cold, fresh, again;
  for (int round = 0; round < rounds; ++round) {
    lt::test::TempDir home;
    seed(home.path());
    HostOptions options;
    options.headless = false;
    options.home = home.path();
    options.binary = binary;
    HostProcess host(options);
    if (host.wait_for_port() == 0) {
      std::printf("  %-14s the host did not start: %s\n", mode, host.stderr_text().c_str());
      return;
    }
    // The first panel after the start.
    add(cold, watch_first_look("trell-1", [&] { host.post("/arm", body("s1")); }));
    // A new session's panel after that one closed: the closed panel's view shows its page.
    host.post("/session/end", body("s1"));
    window_gone("trell-1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    add(fresh, watch_first_look("trell-2", [&] { host.post("/arm", body("s2")); }));
    // The same panel faded out and asked for again.
    host.post("/disarm", body("s2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    add(again, watch_first_look("trell-2", [&] { host.post("/arm", body("s2")); }));
    host.stop();
  }
  print(mode, "cold", cold);
  print(mode, "new", fresh);
  print(mode, "again", again);
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path binary = argc > 2 ? fs::path(argv[2]) : fs::path();
  std::printf("from the hook to the panel on screen%s\n",
              binary.empty() ? "" : (" (host " + binary.string() + ")").c_str());
  run_mode(false, rounds, binary);
  run_mode(true, rounds, binary);
  return 0;
}
