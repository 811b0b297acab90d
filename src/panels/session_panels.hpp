#pragma once
// The panels of the sessions: every session change ends with a panel update on the main thread.
#include <string>

#include "domain/app_handle.hpp"
#include "domain/core.hpp"
#include "domain/sessions.hpp"

namespace lt {

// Queues the panel update of a session on the main thread when the delta changed or removed
// something; while one for the session still waits, the change joins it instead
// (PendingPanelUpdates), so the main thread's queue holds at most one update per session. Any
// thread; takes only the lock of Core::panel_updates. A refused job (the event loop has ended) is
// dropped.
void request_panel_update(const AppHandle& app, std::string session_id, const TurnDelta& delta);

// The queued job: brings the session's panel in line with the session. Main thread only.
void update_session_panel(const AppHandle& app, const std::string& session_id,
                          const TurnDelta& delta);

// The session's window label ("trell-" and a counter from 1), made at its first panel update.
// Main thread.
std::string label_for_session(Core& core, const std::string& session_id);

// Removes a session (the caller holds Core::sessions). The running turn, if any, is not measured.
TurnDelta end_session(SessionMap& sessions, const std::string& session_id);

} // namespace lt
