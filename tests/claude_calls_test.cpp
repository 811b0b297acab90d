// Finding `claude`, what Claude Code already knows, and how a failed call is reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/claude_lookup.hpp"
#include "link/run_claude.hpp"
#include "link_test_support.hpp"

namespace fs = std::filesystem;
using lt::testing::read_file;
using lt::testing::ScopedEnv;
using lt::testing::TempDir;
using lt::testing::write_file;
using lt::testing::write_script;

// Where the text comes from: stderr when it holds any non-blank line, otherwise stdout. From that
// stream the last non-blank line is taken and trimmed, so "a\n   \nb" gives "b". When both streams
// are blank, the fixed text "ohne Ausgabe" is used.
TEST(ClaudeErrorText, TakesTheLastLineOfTheRightStream) {
  struct Case {
    const char* out;
    const char* err;
    const char* expected;
  };
  // The second case shows stderr winning over stdout. The fourth has stderr of only " \n\t", so
  // stdout's "line two" is used and the trailing \r is dropped. The last case replaces a stray
  // \xff byte, so the result stays valid UTF-8.
  const Case cases[] = {
      {"", "error: first\nerror: marketplace not found\n", "error: marketplace not found"},
      {"ignored\n", "  only line  \n", "only line"},
      {"line one\n  line two  \n", "", "line two"},
      {"line one\r\nline two\r\n", " \n\t", "line two"},
      {"", "", "ohne Ausgabe"},
      {" \n ", "\r\n", "ohne Ausgabe"},
      {"a\n   \nb", "", "b"},
      {"", "bad \xff byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lt::claude_error_text(c.out, c.err), c.expected) << c.out << "|" << c.err;
  }
}

// The script appends each argument it gets as its own line to the log. It then prints "first" and
// "  second  " to stdout and exits with LT_TEST_EXIT, so a single script covers both the success
// path and the failure path.
TEST(RunClaude, PassesArgumentsAsTheyAreAndJudgesTheExit) {
  TempDir tmp;
  const fs::path claude = tmp / "claude";
  const fs::path log = tmp / "args.log";
  write_script(claude, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                           "'; done\n"
                           "printf 'first\\n  second  \\n'\nexit \"$LT_TEST_EXIT\"\n");
  {
    ScopedEnv exit_code("LT_TEST_EXIT", "0");
    // A path with a space and shell characters reaches the tool as one argument.
    EXPECT_TRUE(lt::run_claude(claude, {"plugin", "add", "/a b/$(x);'q'"}).ok());
    // "$(x)" and the quotes come back literally. The arguments reach the program unchanged and are
    // not read by a shell on the way.
    EXPECT_EQ(read_file(log), "plugin\nadd\n/a b/$(x);'q'\n");
  }
  {
    ScopedEnv exit_code("LT_TEST_EXIT", "1");
    const lt::Status failed = lt::run_claude(claude, {"plugin"});
    ASSERT_FALSE(failed.ok());
    // stderr is empty here, so the error is the last stdout line, trimmed from "  second  " to
    // "second".
    EXPECT_EQ(failed.error(), "second");
  }
  // A program that cannot be started is reported as a failed Status carrying the system's error
  // text, not as an exception.
  const lt::Status missing = lt::run_claude(tmp / "no-such-claude", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.error(), ::testing::HasSubstr("No such file or directory"));
}

// The first line whose trimmed start is "LTCLAUDE:" decides, and its rest is trimmed. "LTCLAUDE:"
// alone gives an empty path rather than nullopt. "LTCLAUDE" without a colon, or a marker in
// mid-line, gives nullopt. Later marker lines are ignored.
TEST(ProbeAnswer, FirstMarkerLineDecides) {
  struct Case {
    const char* output;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"LTCLAUDE:/usr/bin/claude\n", "/usr/bin/claude"},
      {"Welcome to zsh!\n  LTCLAUDE:  /x/claude  \nLTCLAUDE:/y/claude\n", "/x/claude"},
      {"LTCLAUDE:\n", ""},
      {"LTCLAUDE", std::nullopt},
      {"say LTCLAUDE:/x\n", std::nullopt},
      {"", std::nullopt},
      {"noise\r\nLTCLAUDE:/z/claude\r\n", "/z/claude"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lt::probe_answer(c.output), c.expected) << c.output;
}

// A plugin counts as known when settings.json has an extraKnownMarketplaces object with a member
// "lumatrellis" of any value. It counts as installed only when it is known and
// installed_plugins.json has "lumatrellis@lumatrellis" at its top level; the same key nested under
// "plugins" does not count. Broken JSON reads as false, not as an error.
TEST(ClaudeKnowledge, ReadsMarketplaceThenInstalledList) {
  struct Case {
    const char* name;
    std::optional<std::string> settings;
    std::optional<std::string> installed;
    bool known, is_installed;
  };
  const std::string market = R"({"extraKnownMarketplaces":{"lumatrellis":{"source":{}}}})";
  const Case cases[] = {
      {"nothing there", std::nullopt, std::nullopt, false, false},
      {"known and installed", market, R"({"lumatrellis@lumatrellis":[]})", true, true},
      {"known, id only nested", market,
       R"({"version":2,"plugins":{"lumatrellis@lumatrellis":[{}]}})", true, false},
      {"installed list without a known marketplace is not read",
       R"({"extraKnownMarketplaces":{"other":{}}})", R"({"lumatrellis@lumatrellis":[]})", false,
       false},
      {"marketplace member of any value", R"({"extraKnownMarketplaces":{"lumatrellis":null}})",
       std::nullopt, true, false},
      {"marketplaces not an object", R"({"extraKnownMarketplaces":["lumatrellis"]})", std::nullopt,
       false, false},
      {"broken settings", "{\"extraKnownMarketplaces\":", std::nullopt, false, false},
      {"broken installed list", market, "{", true, false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh home, so no file from an earlier case is seen.
    TempDir home;
    if (c.settings)
      write_file(home / ".claude/settings.json", *c.settings);
    if (c.installed)
      write_file(home / ".claude/plugins/installed_plugins.json", *c.installed);
    const auto k = lt::read_claude_knowledge(home.path());
    EXPECT_EQ(k.known, c.known) << c.name;
    EXPECT_EQ(k.installed, c.is_installed) << c.name;
  }
  // Without a home folder there is nothing to read, so the plugin is not known.
  EXPECT_FALSE(lt::read_claude_knowledge(std::nullopt).known);
}

// SetUp skips the test when either system folder already holds a claude. claude_folders always
// includes those folders, so find would return the machine's own copy.
class FindClaude : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* p : {"/usr/local/bin/claude", "/usr/bin/claude"}) {
      if (fs::exists(p))
        GTEST_SKIP() << p << " exists on this machine";
    }
  }
  std::optional<fs::path> find() const { return lt::find_claude(lt::claude_folders(home.path())); }
  TempDir home;
  // Login shells must not find a `claude` of this machine's own.
  ScopedEnv path{"PATH", "/usr/bin:/bin"};
  // This can use home.path() because members are initialised in declaration order and home is
  // declared above. The login-shell probes then read dotfiles from the temporary home.
  ScopedEnv home_env{"HOME", home.path().string()};
};

// The folders under home come first, then the two system folders. Each has a shown form with "~"
// in place of home, and the missing line joins the shown forms with ", ".
TEST(ClaudeFolders, TheUsersInstallsThenTheSystemsAndTheLineNamesEachOne) {
  const fs::path home = "/home/someone";
  const std::vector<std::pair<fs::path, std::string>> expected = {
      {home / ".local/bin", "~/.local/bin"},     // the native installer
      {home / ".claude/local", "~/.claude/local"}, // Claude Code's own local install
      {home / "bin", "~/bin"},
      {"/usr/local/bin", "/usr/local/bin"}, // npm install -g, as root
      {"/usr/bin", "/usr/bin"},             // npm of the distribution
  };
  const auto folders = lt::claude_folders(home);
  ASSERT_EQ(folders.size(), expected.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(folders[i].path, expected[i].first);
    EXPECT_EQ(folders[i].shown, expected[i].second);
  }
  EXPECT_EQ(lt::claude_missing_line(folders),
            "Claude Code nicht gefunden — gesucht in ~/.local/bin, ~/.claude/local, ~/bin, "
            "/usr/local/bin, /usr/bin und über die Anmelde-Shell. Ohne es kommt kein Signal an.");

  // Without HOME only the system's folders are looked in, and only they are named.
  const auto system = lt::claude_folders(std::nullopt);
  ASSERT_EQ(system.size(), 2u);
  EXPECT_EQ(system[0].path, "/usr/local/bin");
  EXPECT_EQ(system[1].path, "/usr/bin");
  EXPECT_EQ(lt::claude_missing_line(system),
            "Claude Code nicht gefunden — gesucht in /usr/local/bin, /usr/bin und über die "
            "Anmelde-Shell. Ohne es kommt kein Signal an.");
}

// The first loop puts a claude in one folder at a time, each under a fresh root. After that every
// folder has one, and removing the first one lets the second win.
TEST_F(FindClaude, FoundInEachFolderAndTheFirstFolderWins) {
  // Folders of the test's own in the places of ~/.local/bin, /usr/local/bin and /usr/bin.
  auto folders_in = [](const fs::path& root) {
    return std::vector<lt::ClaudeFolder>{{root / "local-bin", "~/.local/bin"},
                                         {root / "usr-local-bin", "/usr/local/bin"},
                                         {root / "usr-bin", "/usr/bin"}};
  };
  for (std::size_t only = 0; only < 3; ++only) {
    TempDir root;
    const auto folders = folders_in(root.path());
    // An empty script is enough to count as a candidate.
    write_script(folders[only].path / "claude", "");
    EXPECT_EQ(lt::find_claude(folders), folders[only].path / "claude") << folders[only].shown;
  }
  TempDir root;
  const auto folders = folders_in(root.path());
  for (const auto& f : folders)
    write_script(f.path / "claude", "");
  EXPECT_EQ(lt::find_claude(folders), folders[0].path / "claude");
  fs::remove(folders[0].path / "claude");
  EXPECT_EQ(lt::find_claude(folders), folders[1].path / "claude");
}

// Each script is written into a folder earlier in the order than the last one, so every step
// changes the answer. The order is .local/bin, then .claude/local, then bin.
TEST_F(FindClaude, CandidatesUnderHomeComeFirstInOrder) {
  write_script(home / "bin/claude", "");
  EXPECT_EQ(find(), home / "bin/claude");
  write_script(home / ".claude/local/claude", "");
  EXPECT_EQ(find(), home / ".claude/local/claude");
  write_script(home / ".local/bin/claude", "");
  EXPECT_EQ(find(), home / ".local/bin/claude");
  // Without HOME the candidates under it are not looked at.
  EXPECT_EQ(lt::find_claude(lt::claude_folders(std::nullopt)), std::nullopt);
}

// A directory named claude is passed over. With nothing else present, find returns nullopt.
TEST_F(FindClaude, AFolderIsNoCandidate) {
  fs::create_directories(home / ".local/bin/claude");
  EXPECT_EQ(find(), std::nullopt);
}

TEST_F(FindClaude, FirstMarkerLineNamingNoFileFailsTheProbe) {
  // The bash login probe prints a marker line of its own first, naming no file, and only then
  // the real answer (a login-only claude); that probe must fail as a whole, and the next probe,
  // which sources ~/.bash_profile without being a login shell, finds the other claude.
  write_script(home / "login-tools/claude", "");
  write_script(home / "tools/claude", "");
  write_file(home / ".bash_profile",
             "echo 'LTCLAUDE:" + (home / "not-a-file").string() +
                 "'\n"
                 "if shopt -q login_shell; then export PATH=\"$HOME/login-tools:$PATH\";\n"
                 "else export PATH=\"$HOME/tools:$PATH\"; fi\n");
  // The login-tools claude exists but is not returned. The login probe's first marker names a
  // missing file, and per probe_answer that first marker decides, so the whole probe fails.
  EXPECT_EQ(find(), home / "tools/claude");
}

// .zshrc and .bash_profile each put their own claude first on PATH. The zsh answer wins because
// that probe runs first.
TEST_F(FindClaude, ZshrcProbeComesBeforeTheBashProbes) {
  if (!fs::exists("/bin/zsh"))
    GTEST_SKIP() << "no /bin/zsh";
  write_script(home / "zsh-tools/claude", "");
  write_script(home / "bash-tools/claude", "");
  write_file(home / ".zshrc", "export PATH=\"$HOME/zsh-tools:$PATH\"\n");
  write_file(home / ".bash_profile", "export PATH=\"$HOME/bash-tools:$PATH\"\n");
  EXPECT_EQ(find(), home / "zsh-tools/claude");
}

// The home is empty, PATH holds only /usr/bin:/bin and SetUp ruled out a system claude, so neither
// the folders nor the probes find anything.
TEST_F(FindClaude, NothingAnywhere) {
  EXPECT_EQ(find(), std::nullopt);
}
