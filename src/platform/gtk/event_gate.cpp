#include "platform/gtk/event_gate.hpp"

namespace lt {

std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void EventGate::listen(const std::string& event, std::int64_t handler) {
  listeners_[event].insert(handler);
}

void EventGate::unlisten(const std::string& event, std::int64_t handler) {
  auto it = listeners_.find(event);
  if (it == listeners_.end())
    return;
  auto one = it->second.find(handler);
  if (one != it->second.end())
    it->second.erase(one);
  if (it->second.empty())
    listeners_.erase(it);
}

std::vector<std::string> EventGate::ready() {
  ready_ = true;
  std::vector<std::string> scripts;
  while (!held_.empty()) {
    auto [event, payload] = std::move(held_.front());
    held_.pop_front();
    std::string script = emit(event, payload);
    if (!script.empty())
      scripts.push_back(std::move(script));
  }
  return scripts;
}

void EventGate::reset() {
  ready_ = false;
  listeners_.clear();
}

std::string EventGate::emit(const std::string& event, const nlohmann::json& payload) {
  if (!ready_) {
    held_.emplace_back(event, payload);
    return {};
  }
  // Only events the page listens to are delivered: a page whose subscriptions were refused gets
  // nothing at all.
  if (listeners_.find(event) == listeners_.end())
    return {};
  return deliver_script(event, payload);
}

std::string EventGate::deliver_script(const std::string& event,
                                      const nlohmann::json& payload) const {
  return "window.__lumatrellis&&window.__lumatrellis.deliver(" + compact_json(event) + "," +
         compact_json(payload) + ");";
}

std::string bridge_script(const std::string& label, const std::string& page) {
  // The page reaches the host only through this object. invoke() posts one JSON string so the
  // host reads exactly what the page meant, whatever the JS value types were, and marks it with
  // the page's mark, by which the window knows its own page's messages.
  return R"JS((function () {
  if (window.__lumatrellis || !window.webkit || !window.webkit.messageHandlers) return;
  const channel = window.webkit.messageHandlers.lumatrellis;
  const page = )JS" +
         compact_json(page) + R"JS(;
  const handlers = new Map();
  const bridge = {
    label: )JS" +
         compact_json(label) +
         R"JS(,
    handlers: handlers,
    invoke(cmd, args) {
      let message;
      try {
        message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, page });
      } catch (e) {
        return Promise.reject(new Error(String(e && e.message || e)));
      }
      return channel.postMessage(message).then(
        (answer) => (answer === undefined ? null : answer),
        (e) => { throw new Error(typeof e === 'string' ? e : String(e && e.message || e)); });
    },
    deliver(event, payload) {
      const forEvent = handlers.get(event);
      if (!forEvent) return;
      for (const [id, handler] of Array.from(forEvent)) {
        try {
          handler({ event: event, id: id, payload: payload });
        } catch (e) {
          console.error('lumatrellis: ' + String(e && e.message || e));
        }
      }
    },
  };
  Object.defineProperty(window, '__lumatrellis', { value: Object.freeze(bridge), writable: false });
})();)JS";
}

} // namespace lt
