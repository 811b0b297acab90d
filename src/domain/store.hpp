#pragma once
// The persisted store: the user's lasting choices and today's statistics, mirrored in "state.json".
//
// The change rule: every change of the store locks Core::store, rolls the day over, makes the
// change, copies the record, releases the lock and then hands the copy to the store's saver
// (store_saver.hpp), which writes it on a thread of its own. `change_store` does exactly that;
// readers take a copy with `store_snapshot` and never roll the day over.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "domain/panel_size.hpp"

namespace lt {

struct Core;

struct Persisted {
  double width = DEFAULT_PANEL_WIDTH;   // new panels, logical points
  double height = DEFAULT_PANEL_HEIGHT; // new panels, logical points
  std::string day;                      // the local date the four counters belong to (today_string)
  std::uint32_t turns_today = 0;
  std::uint32_t opened_today = 0;
  std::uint32_t longest_turn_sec = 0;
  std::uint32_t shortest_turn_sec = 0;         // 0: no turn measured yet that day
  std::map<std::string, nlohmann::json> games; // game id -> the state the page stored
  std::optional<std::string> active_game;
  bool onboarded = false;
  bool always = false;

  bool operator==(const Persisted&) const = default;
};

// The reader refuses a file nested deeper than this, the outermost object counting as level 1.
inline constexpr std::size_t MAX_STATE_DEPTH = 127;
// A game state sits two levels down in the file (the record, then "games"): one nested deeper,
// the state itself counting as level 1, would make the whole file unreadable.
inline constexpr std::size_t MAX_GAME_STATE_DEPTH = MAX_STATE_DEPTH - 2;
// The reader refuses a file larger than this, like any file it cannot read. The largest state the
// page keeps, Ausfahrt with its 200 earlier layouts, takes about 0.6 MB in the file, the five
// games together less than 1 MB: a file sixteen times that is no record this host wrote.
inline constexpr std::size_t MAX_STATE_FILE = 16u << 20;

// The most one game state may take in the file. The five games together stay at 10 MiB, well
// within MAX_STATE_FILE with everything else of the record; the largest state the page keeps
// takes less than a third of it.
inline constexpr std::size_t MAX_GAME_STATE_FILE = 2u << 20;

// Whether `state` can be stored as a game state and read back: its nesting stays within
// MAX_GAME_STATE_DEPTH.
bool storable_game_state(const nlohmann::json& state);

// The bytes `state` takes in "state.json" as a game state (indented as the file holds it under
// "games", the key not counted). Counting stops once it is past `bound`: the answer is then some
// number above `bound`.
std::size_t game_state_file_size(const nlohmann::json& state, std::size_t bound);

// The record used when "state.json" is missing or not accepted: the day is today_string().
Persisted default_persisted();

// A stored panel side that no window can have (a number outside MIN_WINDOW_SIDE to
// MAX_WINDOW_SIDE, one beyond a double's range included, or no number at all): the record is kept
// and the side takes its default.
struct ReplacedSide {
  std::string key;       // "width" or "height"
  nlohmann::json stored; // the value as the file holds it (a number beyond a double: an infinity)
  double used = 0;
  std::string shown;     // the value as a line names it: compact, cut after a few dozen characters
};

// Strict reading of the file's text. Nothing (no error text) when the text is not accepted. A
// width or height that is no window's side is replaced by its default and, when `replaced` is
// given, listed there.
std::optional<Persisted> parse_persisted(std::string_view text,
                                         std::vector<ReplacedSide>* replaced = nullptr);

// Reads "state.json". Never fails: anything not accepted gives default_persisted(). A file that is
// there but not accepted is kept beside it (keep_rejected_state) and named on standard error; a
// panel size replaced by its default is named there in one line.
Persisted load_persisted(const std::filesystem::path& path);

// The file's exact bytes: two-space indentation, keys in field order, no final newline.
// Fails only when a text in the record is not valid UTF-8.
Result<std::string> serialize_persisted(const Persisted& p);

// Writes the record to `state_path` atomically (a new file of mode 0600 under a fresh name, write,
// fsync, rename, fsync of the directory; see private_files.hpp), creating the folder (0700) when
// it is missing. On failure "state.json" keeps its old content and no temporary file is left.
// The data folder this process holds (data_dir_claim.hpp) is checked first: when it belongs to
// another account now, nothing is written. Saves of the whole process are
// serialised, so two threads never interleave on the temporary file.
//
// `change` numbers the record by the change it comes from (numbers grow in the order of the
// changes): a record older than the one already written to `state_path` is not written, so a save
// that reaches the disk late cannot undo a later change. Without a number the record is written.
Status write_state_file(const std::filesystem::path& state_path, const Persisted& p,
                        std::optional<std::uint64_t> change = std::nullopt);

// Hands the current record to the saver as it stands (no day roll-over): for a file that lost it,
// such as a data folder made again.
void save_store_again(Core& core);

// When the last save of Core::state_path failed, saves the current record again; then waits until
// every change handed to the saver is written (at exit).
void save_again_if_failing(Core& core);

// The number of the newest change of any store made on the calling thread (0: none yet). A caller
// that compares it before and after some work learns whether that work changed a store, and which
// save to wait for (StoreSaver::when_saved).
std::uint64_t newest_change_on_this_thread();

// The number of the newest change of any store in the process (0: none yet).
std::uint64_t newest_change();

// A copy of the current record (lock, copy, release).
Persisted store_snapshot(Core& core);

// Today's local date as `date +%F` prints it in the same time zone ("2026-12-16"), from the C
// library; empty when the clock or the zone gives none. Reads the zone again first (refresh_zone).
std::string today_string();
// Makes the C library's zone the one set now (TZ, else the system's), as `date` would read it. May
// read the zone file.
void refresh_zone();
// Today's local date in the zone as last refreshed, as today_string() writes it: reads the clock,
// never a file.
std::string today_in_zone();
// The local date of the moment `t` in the current zone, as today_string() writes it.
std::string local_date(std::time_t t);

// A new date resets the four counters; an empty one (no date to be had) changes nothing. Called
// with Core::store locked, with Core::today() (change_store).
void roll_over_day(Persisted& p, const std::string& today);

// The change rule: lock, roll the day over to Core::today(), change(record), copy, unlock, hand
// the copy to Core::saver. Returns before the copy is on disk.
void change_store(Core& core, const std::function<void(Persisted&)>& change);

// Saves a pending panel size (whatever its age) as the width and height of new panels.
void commit_pending_size(Core& core);

} // namespace lt
