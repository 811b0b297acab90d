/*
 * Turns a hook request into its answer, and holds that answer back until the store's saver has
 * written what the handler changed; a handler exception becomes a 500.
 */
#include "link/hook_changes.hpp"

#include <cstdint>
#include <exception>
#include <utility>

#include "domain/store.hpp"

namespace lt {

HookAnswer serve_safely(const HookRequest& request, const HookHandler& handler) {
  try {
    return serve_one(request, handler);
  } catch (const std::exception&) {
    return HookAnswer{500, {}, {}};
  }
}

void answer_after_save(const HookRequest& request, const HookHandler& handler,
                       const SaveWaiter& wait_for_save, AnswerDone done) {
  const std::uint64_t before = newest_change_on_this_thread();
  HookAnswer answer = serve_safely(request, handler);
  const std::uint64_t after = newest_change_on_this_thread();
  // An unchanged number on this thread means the handler made no change, so there is no save to
  // wait for.
  if (after == before || !wait_for_save) {
    done(std::move(answer));
    return;
  }
  wait_for_save(after, [done = std::move(done), answer = std::move(answer)]() mutable {
    done(std::move(answer));
  });
}

} // namespace lt
