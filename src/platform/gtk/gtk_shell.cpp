#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "base/app_dirs.hpp"
#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/display_loss.hpp"
#include "platform/gtk/gtk_native_panel.hpp"
#include "platform/gtk/gtk_shell_impl.hpp"
#include "platform/x11_key_source.hpp"
#include "platform/x11_window_system.hpp"

namespace lt {

namespace {

// A job queued from another thread reaches the main loop under GLib's own lock, which
// ThreadSanitizer does not see (GLib is not instrumented and locks with futexes): the hand-over
// is told to it, or it takes the job's construction and its run for a race.
void job_handed_over([[maybe_unused]] void* job) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(job);
#endif
}

void job_taken_over([[maybe_unused]] void* job) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(job);
#endif
}

// Why GTK found no display, as the second half of the start-failure line.
std::string no_display_reason() {
  const char* name = gdk_get_display_arg_name();
  if (!name)
    name = std::getenv("DISPLAY");
  if (name && *name)
    return std::string("Die X-Anzeige ") + name + " ist nicht erreichbar.";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland)
    return "Es fehlt eine X-Anzeige (DISPLAY ist nicht gesetzt; unter Wayland braucht lumatrellis "
           "XWayland).";
  return "Es fehlt eine X-Anzeige (DISPLAY ist nicht gesetzt).";
}

} // namespace

Result<std::unique_ptr<Shell>> make_gtk_shell(PageSource page) {
  // The window list and the arrow keys speak X11: on a Wayland session GTK goes through XWayland.
  gdk_set_allowed_backends("x11");
  // Small panels draw fine without GL compositing, which costs every view tens of MiB (on a
  // machine without a GPU it runs on a software GL anyway). Set before any web process starts;
  // a value the user set is kept.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  if (!gtk_init_check(nullptr, nullptr))
    return Error{no_display_reason()};
  // The terminal locator and the session watcher read this display's window list, in the same
  // logical points the shell places windows in.
  const double scale = gdk_window_get_scale_factor(gdk_get_default_root_window());
  set_window_system(make_x11_window_system(scale));
  // The arrow keys over a panel come from the same display.
  set_key_source(make_x11_key_source(scale));
  return std::unique_ptr<Shell>(new GtkShell(std::move(page)));
}

namespace {

// WebKit's own memory limit for a web process is the machine's RAM up to 3 GB, and a process
// releases nothing before it uses a third of it: the process the panels share kept what pages
// closed long ago left behind (about 150 KiB each). Under this limit it lets go of caches and
// collects garbage from 100 MB on, and more thoroughly from 150 MB on; a few panels with their
// games stay below that. It is never killed for its size.
constexpr unsigned WEB_PROCESS_MEMORY_LIMIT_MB = 300;
constexpr double WEB_PROCESS_MEMORY_POLL_SECONDS = 10;

WebKitMemoryPressureSettings* web_process_memory_pressure() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, WEB_PROCESS_MEMORY_LIMIT_MB);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.33);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, WEB_PROCESS_MEMORY_POLL_SECONDS);
  return settings;
}

} // namespace

GtkShell::GtkShell(PageSource page) : page_(std::move(page)) {}

GtkShell::~GtkShell() {
  end_when_display_lost({});
  {
    std::lock_guard lock(jobs_mutex_);
    loop_ended_ = true;
  }
  windows_.clear();
  spare_view_.drop();
  if (context_)
    g_object_unref(context_);
  if (loop_)
    g_main_loop_unref(loop_);
}

WebKitWebContext* GtkShell::context() {
  if (!context_) {
    // Ephemeral: the page keeps no storage, and WebKit writes no caches under HOME.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitMemoryPressureSettings* pressure = web_process_memory_pressure();
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                               "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_scheme(context_, &page_);
  }
  return context_;
}

int GtkShell::run(ShellHooks hooks) {
  hooks_ = std::move(hooks);
  loop_ = g_main_loop_new(nullptr, FALSE);
  // A lost display is the host's to finish, as any other end; the process ends with status 1.
  end_when_display_lost([this] {
    if (hooks_.run_event)
      hooks_.run_event(RunEvent{RunEvent::Kind::DisplayLost, 1});
  });
  if (hooks_.setup) {
    Status started = hooks_.setup(*this);
    if (!started) {
      std::string line = "Failed to setup app: " + started.error() + "\n";
      ssize_t ignored = ::write(2, line.data(), line.size());
      (void)ignored;
      // Threads of the host may already run: end at once instead of unwinding under them.
      std::_Exit(1);
    }
  }
  if (!quit_requested_)
    g_main_loop_run(loop_);
  {
    std::lock_guard lock(jobs_mutex_);
    loop_ended_ = true;
  }
  if (hooks_.run_event)
    hooks_.run_event(RunEvent{RunEvent::Kind::Exit, exit_code_});
  return exit_code_;
}

bool GtkShell::run_on_main(std::function<void()> job) {
  std::lock_guard lock(jobs_mutex_);
  if (loop_ended_)
    return false;
  // An idle source always queues, also when called on the main thread itself: the job runs after
  // the caller's own work, never inside it.
  auto* queued = new std::function<void()>(std::move(job));
  job_handed_over(queued);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        job_taken_over(p);
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  return true;
}

void GtkShell::request_exit(std::int32_t code) {
  exit_requested(code);
}

void GtkShell::exit_requested(std::optional<std::int32_t> code) {
  if (hooks_.run_event && !hooks_.run_event(RunEvent{RunEvent::Kind::ExitRequested, code}))
    return;
  exit_code_ = code.value_or(0);
  // A request before the loop runs (during setup) must still end it.
  quit_requested_ = true;
  if (loop_)
    g_main_loop_quit(loop_);
}

Result<Window*> GtkShell::create_window(const WindowSettings& settings) {
  if (settings.label.empty())
    return Error{"a window needs a label"};
  if (windows_.count(settings.label))
    return Error{"a window labelled \"" + settings.label + "\" already exists"};
  WebKitWebView* related = nullptr;
  for (auto& [label, window] : windows_)
    if (!window->closing() && window->view())
      related = window->view();
  auto window =
      std::make_unique<GtkWebWindow>(*this, settings, context(), related, spare_view_.take());
  Window* raw = window.get();
  windows_.emplace(settings.label, std::move(window));
  return raw;
}

Window* GtkShell::window(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->closing())
    return nullptr;
  return it->second.get();
}

void GtkShell::window_destroyed(GtkWebWindow& window) {
  auto it = windows_.find(window.label());
  if (it == windows_.end() || it->second.get() != &window)
    return;
  // Callers may still hold the pointer for the rest of their main-thread turn: free it later.
  auto* doomed = it->second.release();
  windows_.erase(it);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, doomed,
      [](gpointer p) { delete static_cast<GtkWebWindow*>(p); });
  // Like other shells, the last window going away asks to exit (without a code); the host's
  // run-event hook decides.
  if (windows_.empty()) {
    spare_view_.windows_gone();
    exit_requested(std::nullopt);
  }
}

Result<std::filesystem::path> GtkShell::data_dir() {
  return app_data_dir();
}

Result<std::filesystem::path> GtkShell::resource_dir() {
  return executable_dir();
}

void GtkShell::set_background_only() {
  // An X11 application has no dock icon or menu bar of its own; each panel keeps itself out of
  // the taskbar (NativePanel), so there is nothing to switch here.
}

} // namespace lt

namespace lt {

Result<std::unique_ptr<NativePanel>> GtkShell::make_native_panel(Window& window) {
  auto* ours = dynamic_cast<GtkWebWindow*>(&window);
  if (!ours || ours->closing() || !ours->native_handle())
    return Error{"the window \"" + window.label() + "\" has no native window"};
  return make_gtk_native_panel(GTK_WINDOW(ours->native_handle()), ours->frames());
}

std::optional<Bounds> GtkShell::work_area_at(double x, double y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display)
    return std::nullopt;
  // The monitor at the point or the nearest one; its work area is the desktop's work area
  // (_NET_WORKAREA) cut to the monitor, or the whole monitor where the desktop names none.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(std::floor(x)),
                                                         static_cast<int>(std::floor(y)));
  if (!monitor)
    return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0)
    return std::nullopt;
  return Bounds{static_cast<double>(area.x), static_cast<double>(area.y),
                static_cast<double>(area.width), static_cast<double>(area.height)};
}

} // namespace lt
