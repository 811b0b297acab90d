/*
 * Runs the real GTK shell for desktop tests: the constructor opens a private display and builds
 * the shell from a page source, and run() drives its loop with hooks that record the probe page's
 * reports, answer a few built-in commands and hand every other hook to the test's own callbacks.
 * finish() marks the exit as wanted, so the run-event hook lets that exit through. A time-out
 * fails the test and finishes with 99 if nothing ends the run, and finish_when polls a check on
 * the main loop. Both GLib timers are taken off the loop before run returns.
 */
#include "shell_harness.hpp"

#include <glib.h>
#include <utility>

namespace lt::test {

namespace {

const char* PROBE_HTML = R"(<!doctype html>
<html><head><meta charset="utf-8">
<script>window.inlineRan = true;</script>
<script type="module" src="/assets/probe.js"></script>
</head><body style="margin:0;background:#0a0a0a;color:#eee">probe</body></html>)";

// The page registers its handler under a fresh id before asking the host to listen, and drops it
// again if the host refuses, so no handler stays behind for a listen that never took hold.
const char* PROBE_JS = R"JS(
const b = window.__lumatrellis;
const report = (kind, data) => b.invoke('report', { kind, data: data === undefined ? null : data });
let next = 1;
async function listen(event) {
  const id = next++;
  let forEvent = b.handlers.get(event);
  if (!forEvent) { forEvent = new Map(); b.handlers.set(event, forEvent); }
  forEvent.set(id, (e) => { report('event', e); });
  try {
    const answer = await b.invoke('plugin:event|listen', { event, handler: id });
    return answer === id ? 'ok' : 'answered ' + JSON.stringify(answer);
  } catch (e) {
    forEvent.delete(id);
    return 'refused: ' + e.message;
  }
}
async function attempt(cmd, args) {
  try { return { answer: await b.invoke(cmd, args) }; } catch (e) { return { error: e.message }; }
}
(async () => {
  const found = { label: b.label, inline: window.inlineRan === true };
  found.listen = await listen('trell://game');
  await listen('trell://state');
  found.echo = await attempt('echo', { x: 1, s: 'Schach ä', list: [1, null] });
  found.unknown = await attempt('no_such_command', {});
  found.badArgs = await attempt('plugin:event|listen', { event: 5, handler: 1 });
  found.failing = await attempt('fail', {});
  await report('loaded', found);
  await b.invoke('plugin:event|ready', {});
  await report('ready');
  if (window.saysDrawn)
    requestAnimationFrame(() => requestAnimationFrame(() => b.invoke('plugin:window|drawn', {})));
})();
)JS";

// Put in front of the probe script, so the flag is already set when the script's last step checks
// it.
const char* SAYS_DRAWN_JS = "window.saysDrawn = true;\n";

} // namespace

PageSource probe_page(bool says_drawn) {
  PageSource page;
  page.asset = [says_drawn](const std::string& path) -> std::optional<PageAsset> {
    // The policy's script-src 'self' is what keeps the inline script from running; the module
    // script at /assets/probe.js is served below.
    if (path == "/index.html")
      return PageAsset{PROBE_HTML, "text/html; charset=utf-8",
                       "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'"};
    if (path == "/assets/probe.js")
      return PageAsset{std::string(says_drawn ? SAYS_DRAWN_JS : "") + PROBE_JS,
                       "text/javascript; charset=utf-8", std::nullopt};
    // Any other path is unknown to the page and answers nothing.
    return std::nullopt;
  };
  page.allows = [](const std::string&, const std::string& label, bool local) {
    // Only local pages in windows whose label starts with "trell-" may use the bridge; rfind at 0
    // is a prefix test, so "trell-2" passes and "xtrell-2" does not.
    return local && label.rfind("trell-", 0) == 0;
  };
  return page;
}

WindowSettings probe_window(const std::string& label) {
  WindowSettings s;
  s.label = label;
  s.title = "lumatrellis";
  s.width = 384;
  s.height = 480;
  s.decorations = false;
  s.focused = false;
  s.background = Rgba{10, 10, 10, 255};
  return s;
}

ShellHarness::ShellHarness(PageSource page, DisplayOptions display) : display_(display) {
  // On a failed display or shell, shell_ stays null, so ok() answers false and error() holds the
  // reason.
  if (!display_.ok()) {
    error_ = display_.error();
    return;
  }
  auto shell = make_gtk_shell(std::move(page));
  if (!shell) {
    error_ = shell.error();
    return;
  }
  shell_ = std::move(*shell);
}

std::vector<Report> ShellHarness::reports_of(const std::string& label,
                                             const std::string& kind) const {
  std::vector<Report> out;
  for (const auto& r : reports)
    if (r.label == label && r.kind == kind)
      out.push_back(r);
  return out;
}

void ShellHarness::finish(int code) {
  // Set before the request so the run-event hook answers true for this exit itself rather than
  // leaving it to the test's run_event.
  finishing_ = true;
  shell_->request_exit(code);
}

int ShellHarness::run(std::function<void(Shell&)> start, int timeout_ms) {
  ShellHooks hooks;
  hooks.setup = [&](Shell& shell) -> Status {
    start(shell);
    return ok_status();
  };
  hooks.command = [this](Window& w, const std::string& name,
                         const nlohmann::json& args) -> std::optional<CommandAnswer> {
    if (name == "report") {
      // A report without kind gets "", one without data gets null; on_report sees the stored copy.
      reports.push_back(Report{w.label(), args.value("kind", ""),
                               args.contains("data") ? args["data"] : nlohmann::json()});
      if (on_report)
        on_report(reports.back());
      return CommandAnswer(nlohmann::json(nullptr));
    }
    if (name == "echo")
      return CommandAnswer(args);
    if (name == "fail")
      return CommandAnswer(Error{"kaputt"});
    // Names the harness does not know go to the test's command hook, and with none set they stay
    // unanswered.
    if (command)
      return command(w, name, args);
    return std::nullopt;
  };
  hooks.window_event = [this](Window& w, const WindowEvent& e) {
    if (window_event)
      window_event(w, e);
  };
  hooks.run_event = [this](const RunEvent& e) {
    if (e.kind == RunEvent::Kind::ExitRequested && finishing_)
      return true;
    return run_event ? run_event(e) : false;
  };
  // Lives on this stack frame, which lasts as long as the loop, because shell_->run blocks until
  // the loop ends.
  struct Timeout {
    ShellHarness* self;
    bool fired = false;
  } timeout{this};
  const guint timer = g_timeout_add(
      static_cast<guint>(timeout_ms),
      [](gpointer p) -> gboolean {
        static_cast<Timeout*>(p)->fired = true;
        auto* self = static_cast<Timeout*>(p)->self;
        std::string seen;
        for (const Report& r : self->reports)
          seen += " " + r.label + ":" + r.kind;
        ADD_FAILURE() << "the shell test timed out; the pages reported:"
                      << (seen.empty() ? std::string(" nothing") : seen);
        self->finish(99);
        return G_SOURCE_REMOVE;
      },
      &timeout);
  const int code = shell_->run(std::move(hooks));
  // A fired time-out has already removed itself by returning G_SOURCE_REMOVE, so it is removed
  // here only when it never fired.
  if (!timeout.fired)
    g_source_remove(timer);
  if (finish_timer_ != 0)
    g_source_remove(std::exchange(finish_timer_, 0));
  return code;
}

void ShellHarness::finish_when(std::function<bool()> done, unsigned every_ms) {
  // A second call replaces the waiting check instead of adding another.
  if (finish_timer_ != 0)
    g_source_remove(finish_timer_);
  finish_check_ = std::move(done);
  finish_timer_ = g_timeout_add(
      every_ms,
      [](gpointer p) -> gboolean {
        auto* self = static_cast<ShellHarness*>(p);
        if (!self->finish_check_())
          return G_SOURCE_CONTINUE;
        // Cleared before finish() so that run() does not remove a source that is already removing
        // itself.
        self->finish_timer_ = 0;
        self->finish();
        return G_SOURCE_REMOVE;
      },
      this);
}

} // namespace lt::test
