// Start-up and run of the host: the shell's hooks, the setup hook and the run-event callback.
#include "app/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "app/data_folder.hpp"
#include "app/hook_startup.hpp"
#include "app/host_end.hpp"
#include "app/page_commands.hpp"
#include "app/port_file.hpp"
#include "app/quit_signals.hpp"
#include "app/start_note.hpp"
#include "app/window_events.hpp"
#include "base/diag.hpp"
#include "base/private_files.hpp"
#include "base/threads.hpp"
#include "config/application_config.hpp"
#include "domain/page_state.hpp"
#include "domain/store.hpp"
#include "link/claude_hookup.hpp"
#include "panels/key_listener.hpp"
#include "panels/session_watcher.hpp"
#include "platform/key_source.hpp"

namespace lt {
namespace {

constexpr std::size_t CONFIG_STACK_BYTES = 8 * 1024 * 1024;

// Runs `body` on a fresh thread with an 8 MiB stack and waits for it. The generated configuration
// is built there so that its large temporaries never depend on the size of the stack the main
// thread happened to get.
void run_on_big_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, CONFIG_STACK_BYTES);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  int rc = pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0)
    fatal_check(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
}

} // namespace

[[noreturn]] void run(const ShellFactory& make_shell) {
  std::shared_ptr<const ApplicationConfig> config;
  run_on_big_stack([&config] {
    Result<ApplicationConfig> built = build_application_config();
    if (!built)
      fatal_check("the application configuration cannot be built: " + built.error());
    config = std::make_shared<const ApplicationConfig>(std::move(*built));
  });
  Result<std::unique_ptr<Shell>> shell = make_shell(config);
  if (!shell) {
    // A start that cannot build its shell (no display) is the user's situation, not a fault of
    // the host: say why and end with status 1, without an abort and its core file. Nothing has
    // been started yet that would need cleaning up.
    std::string line = "lumatrellis ließ sich nicht starten: " + shell.error() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  AppHandle app(**shell);
  int code = (*shell)->run(make_shell_hooks(app));
  // The host's threads are never joined: end the process without running static destructors
  // under their feet.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

ShellHooks make_shell_hooks(const AppHandle& app) {
  ShellHooks hooks;
  hooks.setup = [app](Shell&) { return on_setup(app); };
  hooks.command = [app](Window& caller, const std::string& name, const nlohmann::json& args) {
    return dispatch_command(app, caller, name, args);
  };
  hooks.window_event = [app](Window& window, const WindowEvent& event) {
    on_window_event(app, window, event);
  };
  hooks.run_event = [app](const RunEvent& event) { return on_run_event(app, event); };
  return hooks;
}

Status on_setup(const AppHandle& app) {
  Shell& shell = app.shell();
  shell.set_background_only();

  Result<std::filesystem::path> dir = shell.data_dir();
  if (!dir)
    return Error{dir.error()};
  (void)create_private_dir(*dir); // a folder that cannot be made: every write into it fails
  take_data_folder(*dir);
  note_start_command(*dir);

  Persisted loaded = load_persisted(*dir / "state.json");
  auto core = std::make_shared<Core>(*dir / "state.json", std::move(loaded), *dir);
  app.manage(core);
  keep_data_folder_whole(core); // writes the marker "always" as the record has it
  quit_on_signals(app);

  // Arrow-key listener, first among the host's threads; a host without a desktop has no key
  // source and starts none.
  if (std::shared_ptr<KeySource> keys = key_source())
    start_host_thread([app, panels = core->panels, ready = core->keys_ready, keys] {
      run_key_listener(app, panels, ready, keys);
    });

  // Hook server: handler object, listener, HTTP server and request loop thread.
  Result<std::uint16_t> port = start_hook_server(app);
  if (!port)
    return Error{port.error()};

  start_host_thread([app] { watch_sessions(app); });

  std::optional<std::filesystem::path> plugin;
  if (Result<std::filesystem::path> res = shell.resource_dir())
    plugin = *res / "plugin";

  // Claude Code hook-up: runs once, last, and nothing waits for it. Its end is told to the open
  // panels' pages (the welcome card says when `claude` was not found).
  start_host_thread([app, dir = core->data_dir, plugin, core] {
    setup_claude_integration(dir, plugin, core);
    (void)app.shell().run_on_main(broadcast_state_task(app));
    if (plugin)
      keep_plugin_copy(*plugin);
  });

  // The file "port" and the start line come once every thread runs: a start that fails on the
  // way (a thread that cannot be started ends the process) leaves no "port" behind.
  publish_hook_port(core->data_dir, *port);
  return ok_status();
}

bool on_run_event(const AppHandle& app, const RunEvent& event) {
  switch (event.kind) {
  case RunEvent::Kind::Exit:
  case RunEvent::Kind::DisplayLost: {
    std::shared_ptr<Core> core = app.core();
    // Already begun for an end the host chose; not yet for a lost display.
    begin_host_end(*core);
    commit_pending_size(*core);
    // The newest record on disk, also when the folder or its record went a moment ago and the
    // watch has not put them back yet.
    leave_data_folder_whole(*core);
    save_again_if_failing(*core);
    remove_own_port_file(core->data_dir);
    return true;
  }
  case RunEvent::Kind::ExitRequested:
    return app.core()->quitting.load() || event.code == RESTART_EXIT_CODE;
  case RunEvent::Kind::Other:
    return true;
  }
  return true;
}

} // namespace lt
