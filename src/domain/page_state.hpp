#pragma once
// What a panel's page is told about its session, and the small shared helpers around it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "domain/app_handle.hpp"
#include "domain/sessions.hpp"

namespace lt {

struct Core;

struct GameInfo {
  std::string_view id;
  std::string_view name; // display name
};

// The five games in their fixed order.
inline constexpr std::array<GameInfo, 5> GAMES{{
    {"2048", "2048"},
    {"chess", "Schach"},
    {"vier", "Vier gewinnt"},
    {"ausfahrt", "Ausfahrt"},
    {"minen", "Minen"},
}};

enum class Reason : std::uint8_t { Working = 0, LastAction = 1, Free = 2, Manual = 3 };

// "working", "lastAction", "free", "manual".
const char* reason_text(Reason reason);
// open -> working, trailing -> lastAction, free -> free, closed and manual -> manual.
Reason reason_for(Gate gate);

// JSON keys (in this order): sessionId, reason, openedAt, turnsToday, openedToday,
// longestTurnSec, shortestTurnSec, keysReady, game, onboarding, claudeNotFound.
struct WindowState {
  std::string session_id;
  Reason reason = Reason::Manual;
  std::uint64_t opened_at = 0;
  std::uint32_t turns_today = 0;
  std::uint32_t opened_today = 0;
  std::uint32_t longest_turn_sec = 0;
  std::uint32_t shortest_turn_sec = 0;
  bool keys_ready = false;
  std::string game;
  bool onboarding = false;
  // The Claude Code hook-up has ended without finding `claude`: no hook reaches the host. False
  // while the hook-up runs (nothing is known yet), unlike the status answer's "claudeMissing",
  // which is true until the hook-up has found `claude`.
  bool claude_not_found = false;

  bool operator==(const WindowState&) const = default;
};

// The record as a JSON object with its keys in field order.
nlohmann::ordered_json window_state_json(const WindowState& ws);
// Appends its compact form (no white space, keys in field order) to `out`.
void serialize_window_state(const WindowState& ws, std::string& out);

// True for exactly the five ids of GAMES (byte for byte).
bool is_known_game(std::string_view id);

// The stored active game when it is a known id, else "2048".
std::string current_game(Core& core);
// The same, of a record the caller holds (under Core::store or a copy).
std::string current_game(const Persisted& p);

// The page state of a session; none when Core holds no session with that id.
std::optional<WindowState> window_state_for(Core& core, const std::string& session_id);

// Sends "trell://state" with the session's page state to the window `label` only.
// Nothing is sent when the session or the window does not exist. Main thread.
void emit_window_state(const AppHandle& app, Core& core, const std::string& session_id,
                       const std::string& label);

// emit_window_state for every window label that has a session.
void broadcast_window_state(const AppHandle& app);

// A main-thread job that broadcasts the page state, for Shell::run_on_main.
std::function<void()> broadcast_state_task(AppHandle app);

} // namespace lt
