// The Claude Code hook-up of the whole host: a temporary HOME, a stand-in `claude` that records
// its arguments and exits as told, and what the host prints, reports and leaves on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "../link_test_support.hpp"
#include "host_process.hpp"
#include "link/plugin_copy.hpp"
#include "private_tmpfs.hpp"

namespace fs = std::filesystem;
using lt::test::HostOptions;
using lt::test::HostProcess;
using lt::testing::read_file;
using lt::testing::write_file;
using lt::testing::write_script;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string VERSION = "0.4.4";
const std::string LINE_COPIED = "lumatrellis: Plugin 0.4.4 abgelegt\n";
const std::string LINE_REGISTERED = "lumatrellis: Plugin bei Claude Code angemeldet\n";
const std::string LINE_NO_CLAUDE =
    "lumatrellis: Claude Code nicht gefunden — gesucht in ~/.local/bin, ~/.claude/local, ~/bin, "
    "/usr/local/bin, /usr/bin und über die Anmelde-Shell. Ohne es kommt kein Signal an.\n";
const std::string LINE_ZSHRC = "lumatrellis: `~/.local/bin` in ~/.zshrc eingetragen\n";
const std::string ZSHRC_BLOCK = "\n# lumatrellis\nexport PATH=\"$HOME/.local/bin:$PATH\"\n";

// Records each call as one line of its arguments, each followed by "|"; prints the files
// claude-stdout and claude-stderr and exits with the code in claude-exit (0 without it). Like
// the real tool, a successful call leaves what it learned in Claude Code's files.
const char* STAND_IN = R"(c="$HOME/.claude"
for a in "$@"; do printf '%s|' "$a" >> "$HOME/claude-calls.log"; done
echo >> "$HOME/claude-calls.log"
[ -f "$HOME/claude-stdout" ] && cat "$HOME/claude-stdout"
[ -f "$HOME/claude-stderr" ] && cat "$HOME/claude-stderr" >&2
code=$(cat "$HOME/claude-exit" 2>/dev/null || echo 0)
if [ "$code" = 0 ]; then
  mkdir -p "$c/plugins"
  case "$2" in
    marketplace) echo '{"extraKnownMarketplaces":{"lumatrellis":{}}}' > "$c/settings.json" ;;
    install) echo '{"lumatrellis@lumatrellis":[]}' > "$c/plugins/installed_plugins.json" ;;
  esac
fi
exit "$code"
)";

class ClaudeHookup : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* p : {"/usr/local/bin/claude", "/usr/bin/claude"}) {
      if (fs::exists(p))
        GTEST_SKIP() << p << " exists on this machine";
    }
  }

  void install_stand_in() { write_script(home / ".local/bin/claude", STAND_IN); }
  fs::path data_dir() const { return home / ".local/share/de.quintabrook.lumatrellis"; }
  fs::path copy() const { return data_dir() / "plugin"; }
  std::string calls() const { return read_file(home / "claude-calls.log"); }
  std::string add_call() const { return "plugin|marketplace|add|" + copy().string() + "|\n"; }
  const std::string install_call = "plugin|install|lumatrellis@lumatrellis|\n";

  // Starts the host on `home` and waits until the hook-up has published its report, which the
  // status answer shows. The first line of the report (when there is one) comes last on
  // standard error, so waiting for the status answer is enough.
  std::unique_ptr<HostProcess> start(std::vector<std::string> unset = {},
                                     const lt::test::PrivateTmpfs* tmpfs = nullptr) {
    HostOptions options;
    options.unset = std::move(unset);
    options.home = home.path();
    if (tmpfs) {
      options.launcher = tmpfs->launcher();
      options.view_root = tmpfs->view_root();
    }
    // Only the stand-in may be found; login shells see the system's folders only.
    options.env = {{"PATH", "/usr/bin:/bin"}};
    auto host = std::make_unique<HostProcess>(options);
    EXPECT_NE(host->wait_for_port(), 0);
    return host;
  }

  // The status answer once the hook-up has ended: it has ended when "claudeMissing" turned
  // false or a status line arrived; `expect_lines` says which of the two to wait for.
  std::string settled_status(HostProcess& host, bool claude_expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string body;
    while (std::chrono::steady_clock::now() < deadline) {
      body = host.post("/status", "{}").body;
      if (claude_expected ? body.find("\"claudeMissing\":false") != std::string::npos
                          : body.find("\"setup\":\"\"") == std::string::npos)
        return body;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the hook-up did not finish: " << body;
    return body;
  }

  lt::testing::TempDir home;
};

} // namespace

TEST_F(ClaudeHookup, FirstStartCopiesRegistersLinksOnceAndNeverAgain) {
  install_stand_in();
  {
    auto host = start();
    const std::string status = settled_status(*host, true);
    EXPECT_THAT(status, HasSubstr("\"setup\":\"Plugin 0.4.4 abgelegt · Plugin bei Claude Code "
                                  "angemeldet · `trell` liegt jetzt in " +
                                  (home / ".local/bin").string() +
                                  " · `~/.local/bin` in ~/.zshrc eingetragen\""));
    ASSERT_TRUE(host->wait_for_stderr(LINE_ZSHRC));
    const std::string err = host->stderr_text();
    const std::string lines = LINE_COPIED + LINE_REGISTERED +
                              "lumatrellis: `trell` liegt jetzt in " +
                              (home / ".local/bin").string() + "\n" + LINE_ZSHRC;
    EXPECT_THAT(err, HasSubstr(lines));
  }
  EXPECT_EQ(calls(), add_call() + install_call);
  EXPECT_EQ(lt::read_plugin_version(copy()), VERSION);
  EXPECT_TRUE((fs::status(copy() / "bin/trell").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  EXPECT_EQ(fs::read_symlink(home / ".local/bin/trell"), copy() / "bin/trell");
  EXPECT_EQ(read_file(home / ".zshrc"), ZSHRC_BLOCK);

  // The next start finds everything in place: no call, no line, nothing written twice.
  fs::remove(home / "claude-calls.log");
  fs::remove(data_dir() / "port"); // the stopped host had no chance to remove it
  auto again = start();
  const std::string status = settled_status(*again, true);
  EXPECT_THAT(status, HasSubstr("\"setup\":\"\""));
  EXPECT_THAT(again->stderr_text(), Not(HasSubstr("lumatrellis: Plugin")));
  EXPECT_FALSE(fs::exists(home / "claude-calls.log"));
  EXPECT_EQ(read_file(home / ".zshrc"), ZSHRC_BLOCK);
}

TEST_F(ClaudeHookup, NewVersionOverwritesTheCopy) {
  install_stand_in();
  write_file(copy() / ".claude-plugin/plugin.json", R"({"version":"0.4.1"})");
  write_file(copy() / "bin/trell", "old");
  auto host = start();
  EXPECT_THAT(settled_status(*host, true),
              HasSubstr("\"setup\":\"Plugin von 0.4.1 auf 0.4.4 gebracht · "));
  EXPECT_TRUE(host->wait_for_stderr("lumatrellis: Plugin von 0.4.1 auf 0.4.4 gebracht\n"));
  EXPECT_NE(read_file(copy() / "bin/trell"), "old");
}

TEST_F(ClaudeHookup, AlreadyInstalledPluginCallsNothing) {
  install_stand_in();
  write_file(home / ".claude/settings.json", R"({"extraKnownMarketplaces":{"lumatrellis":{}}})");
  write_file(home / ".claude/plugins/installed_plugins.json", R"({"lumatrellis@lumatrellis":[]})");
  auto host = start();
  const std::string status = settled_status(*host, true);
  EXPECT_THAT(status, Not(HasSubstr("angemeldet")));
  EXPECT_FALSE(fs::exists(home / "claude-calls.log"));
}

TEST_F(ClaudeHookup, KnownMarketplaceOnlyInstalls) {
  install_stand_in();
  write_file(home / ".claude/settings.json", R"({"extraKnownMarketplaces":{"lumatrellis":{}}})");
  // Claude Code keeps the id inside "plugins", not as a root member: that does not count.
  write_file(home / ".claude/plugins/installed_plugins.json",
             R"({"version":2,"plugins":{"lumatrellis@lumatrellis":[]}})");
  auto host = start();
  EXPECT_THAT(settled_status(*host, true), HasSubstr("Plugin bei Claude Code angemeldet"));
  EXPECT_EQ(calls(), install_call);
}

TEST_F(ClaudeHookup, FailingClaudeReportsItsLastOutputLine) {
  install_stand_in();
  write_file(home / "claude-exit", "1");
  write_file(home / "claude-stdout",
             "Adding marketplace…\n  Error: the folder is no marketplace  \n");
  auto host = start();
  const std::string line = "Plugin ließ sich nicht anmelden: Error: the folder is no marketplace "
                           "— beim nächsten Start erneut";
  EXPECT_THAT(settled_status(*host, true), HasSubstr(line));
  EXPECT_TRUE(host->wait_for_stderr("lumatrellis: " + line + "\n"));
  // The install is not tried after the marketplace failed.
  EXPECT_EQ(calls(), add_call());
}

TEST_F(ClaudeHookup, NoClaudeAnywhere) {
  auto host = start();
  const std::string status = settled_status(*host, false);
  EXPECT_THAT(status, HasSubstr("\"claudeMissing\":true"));
  EXPECT_THAT(status, HasSubstr("Claude Code nicht gefunden"));
  EXPECT_TRUE(host->wait_for_stderr(LINE_NO_CLAUDE));
  // The tool is linked all the same: it is the user's way to arm a session.
  EXPECT_TRUE(fs::is_symlink(home / ".local/bin/trell"));
}

TEST_F(ClaudeHookup, InstalledPluginWithoutClaudeSaysNothingButStaysMissing) {
  write_file(home / ".claude/settings.json", R"({"extraKnownMarketplaces":{"lumatrellis":{}}})");
  write_file(home / ".claude/plugins/installed_plugins.json", R"({"lumatrellis@lumatrellis":[]})");
  auto host = start();
  const std::string status = settled_status(*host, false);
  EXPECT_THAT(status, HasSubstr("\"claudeMissing\":true"));
  EXPECT_THAT(status, Not(HasSubstr("nicht gefunden")));
  EXPECT_THAT(status, HasSubstr("\"setup\":\"Plugin 0.4.4 abgelegt · `trell` liegt jetzt in "));
}

TEST_F(ClaudeHookup, UsersOwnTrellStaysUntouched) {
  install_stand_in();
  write_file(home / ".local/bin/trell", "#!/bin/sh\necho mine\n");
  auto host = start();
  const std::string status = settled_status(*host, true);
  EXPECT_THAT(status, Not(HasSubstr("liegt jetzt in")));
  EXPECT_EQ(read_file(home / ".local/bin/trell"), "#!/bin/sh\necho mine\n");
  EXPECT_FALSE(fs::exists(home / ".zshrc"));
}

TEST_F(ClaudeHookup, WithoutHomeOnlyTheCopyHappens) {
  // The stand-in under HOME must not count: without HOME nothing there is looked at.
  install_stand_in();
  auto host = start({"HOME"});
  const std::string status = settled_status(*host, false);
  // The line names only the folders that were looked in.
  EXPECT_THAT(status, HasSubstr("\"setup\":\"Plugin 0.4.4 abgelegt · Claude Code nicht gefunden — "
                                "gesucht in /usr/local/bin, /usr/bin und über die Anmelde-Shell."));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".local/bin/trell")));
  EXPECT_FALSE(fs::exists(home / ".zshrc"));
}

// `npm install -g` as root puts `claude` into /usr/local/bin: a folder of the test's own in that
// place, seen only by the host.
TEST_F(ClaudeHookup, ClaudeInUsrLocalBinIsFoundAndRegistersThePlugin) {
  const auto usr_local_bin = lt::test::PrivateTmpfs::make("/usr/local/bin", "4m");
  if (!usr_local_bin)
    GTEST_SKIP() << "this system gives a test no mount namespace of its own";
  write_script(usr_local_bin->view_root() / "usr/local/bin/claude", STAND_IN);
  auto host = start({}, usr_local_bin.get());
  const std::string status = settled_status(*host, true);
  EXPECT_THAT(status, HasSubstr("\"claudeMissing\":false"));
  EXPECT_TRUE(host->wait_for_stderr(LINE_REGISTERED));
  EXPECT_EQ(calls(), add_call() + install_call);
}

// The copy lands on a disk too small for it: the failure is reported, the half copy is not handed
// to Claude Code, and the next start with room copies it whole and registers it.
TEST_F(ClaudeHookup, ACopyIntoAFullFolderIsNotRegisteredAndIsRepairedAtTheNextStart) {
  install_stand_in();
  fs::create_directories(copy());
  const auto small = lt::test::PrivateTmpfs::make(copy(), "1m"); // the tool alone is larger
  if (!small)
    GTEST_SKIP() << "this system gives a test no mount namespace of its own";
  {
    auto host = start({}, small.get());
    settled_status(*host, true);
    EXPECT_THAT(host->stderr_text(), HasSubstr("lumatrellis: Plugin ließ sich nicht ablegen: "));
    EXPECT_THAT(host->stderr_text(), Not(HasSubstr(LINE_REGISTERED)));
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(lt::read_plugin_version(small->view_root() / copy().relative_path()), std::nullopt);
  }
  ASSERT_TRUE(small->remount("size=64m"));
  {
    auto host = start({}, small.get());
    settled_status(*host, true);
    EXPECT_THAT(host->stderr_text(), HasSubstr(LINE_COPIED));
    EXPECT_THAT(host->stderr_text(), HasSubstr(LINE_REGISTERED));
    EXPECT_EQ(calls(), add_call() + install_call);
    EXPECT_EQ(lt::read_plugin_version(small->view_root() / copy().relative_path()), VERSION);
  }
}
