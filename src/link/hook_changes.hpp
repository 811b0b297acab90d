#pragma once
// A hook request's answer, held back until what its handler changed is saved. The handler runs
// on the loop's thread; the store's save runs on the saver's thread, so the loop never waits for
// the disk and a request that changed nothing is answered at once, also while saves run.
#include <functional>

#include "link/hook_server.hpp"

namespace lt {

// Called with the answer on the calling thread (nothing to wait for) or on whichever thread
// `wait_for_save` releases it from; must be quick.
using AnswerDone = std::function<void(HookAnswer)>;

// Runs the handler for `request` and hands its answer to `done` once the save of the newest change
// the handler made is done (at once when it made none, or without `wait_for_save`).
void answer_after_save(const HookRequest& request, const HookHandler& handler,
                       const SaveWaiter& wait_for_save, AnswerDone done);

// serve_one, with a handler that throws answered 500.
HookAnswer serve_safely(const HookRequest& request, const HookHandler& handler);

} // namespace lt
