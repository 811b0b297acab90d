#pragma once
// Core: the one shared state of the host, created once by on_setup and kept until the process ends.
//
// Every field that changes has its own lock and code holds at most one of them at a time, except
// these pairs, always taken in this order:
//   1. label_by_session, then session_by_label  (label_for_session)
//   2. setup_report, then sessions              (the status answer)
//   3. sessions, then store                     (window_state_for)
// Every other path copies what it needs, releases the lock and only then takes the next one.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "domain/panel_records.hpp"
#include "domain/panel_updates.hpp"
#include "domain/pending_size.hpp"
#include "domain/sessions.hpp"
#include "domain/setup_report.hpp"
#include "domain/store.hpp"
#include "domain/store_saver.hpp"
#include "domain/terminal_anchor.hpp"

namespace lt {

using LabelMap = std::map<std::string, std::string>;

struct Core {
  Core(std::filesystem::path state_path, Persisted store, std::filesystem::path data_dir)
      : state_path(std::move(state_path)), store(std::move(store)), data_dir(std::move(data_dir)) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const std::filesystem::path state_path; // data_dir / "state.json"
  Guarded<Persisted> store;
  const std::filesystem::path data_dir;
  // Shared with the arrow-key listener, which keeps its own reference.
  std::shared_ptr<PanelMap> panels = std::make_shared<PanelMap>();
  // Set once the arrow-key listener runs; shared like panels.
  std::shared_ptr<std::atomic<bool>> keys_ready = std::make_shared<std::atomic<bool>>(false);
  Guarded<SessionMap> sessions;
  Guarded<LabelMap> label_by_session;                     // session id -> window label
  Guarded<LabelMap> session_by_label;                     // window label -> session id
  Guarded<std::map<std::string, TerminalAnchor>> anchors; // window label -> anchor
  std::atomic<std::size_t> next_label{1}; // "trell-1", "trell-2", ...: fetch_add only
  Guarded<std::optional<PendingSize>> pending_size;
  Guarded<SetupReport> setup_report;
  // Panel updates queued for the main thread and not yet run (request_panel_update).
  PendingPanelUpdates panel_updates;
  // Set once the host has begun to end, whichever way (app/host_end.hpp: the last "/disarm", a
  // quit signal, the display lost, the data folder taken, the shell's loop ended); never cleared.
  // From then on the hook server answers every request 503.
  std::atomic<bool> quitting{false};
  // Today's date for the day roll-over of a change, read with the store locked; tests set a clock
  // of their own before any change runs.
  std::function<std::string()> today = today_in_zone;
  // Writes the store's records to state_path on a thread of its own (change_store hands them over).
  // Last, so that it is built after and ended before everything else.
  StoreSaver saver{state_path};
};

} // namespace lt
