#pragma once
// A host core over the in-memory shell, without the threads of the setup hook.
#include <memory>
#include <string>

#include "app/app.hpp"
#include "domain/core.hpp"
#include "domain/store.hpp"
#include "platform/fake/fake_shell.hpp"
#include "temp_dir.hpp"

namespace lt::test {

class CoreFixture {
public:
  CoreFixture() {
    Persisted p;
    p.day = today_string();
    core = std::make_shared<Core>(dir / "state.json", std::move(p), dir.path());
    app.manage(core);
    shell.set_hooks(make_shell_hooks(app));
  }

  // A panel window for a session that exists in Core::sessions.
  FakeWindow* open_panel(const std::string& label, const std::string& session_id,
                         Session session = {}) {
    session.id = session_id;
    (*core->sessions.lock())[session_id] = session;
    (*core->label_by_session.lock())[session_id] = label;
    (*core->session_by_label.lock())[label] = session_id;
    return window(label);
  }

  // A window the host made, with no session behind it.
  FakeWindow* window(const std::string& label) {
    WindowSettings settings;
    settings.label = label;
    (void)shell.create_window(settings);
    return shell.fake_window(label);
  }

  // What "state.json" holds once every change so far is saved.
  Persisted stored() const {
    core->saver.flush();
    return load_persisted(dir / "state.json");
  }

  TempDir dir;
  FakeShell shell{dir.path()};
  AppHandle app{shell};
  std::shared_ptr<Core> core;
};

} // namespace lt::test
