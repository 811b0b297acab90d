// The pieces of `trell` that need no host: the JSON it reads and writes, the lines it prints and
// the files it shares with the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link_test_support.hpp"
#include "socket_test_support.hpp"
#include "trell/host_files.hpp"
#include "trell/own_folder.hpp"
#include "trell/port_owner.hpp"
#include "trell/process_tree.hpp"
#include "trell/replies.hpp"
#include "trell/report_json.hpp"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace lt::trell;
using lt::testing::ScopedEnv;
using lt::testing::read_file;
using lt::testing::TempDir;
using lt::testing::write_file;

TEST(TrellJson, SessionIdOfTheHookInputOnly) {
  struct Case {
    std::string input;
    std::optional<std::string> session;
  };
  const std::string deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  const Case cases[] = {
      {R"( {"tool_input":{"session_id":"inner","x":[1,{"y":"}"}]},"session_id":"ab\"c\u00e9\ud83c\udfb2",)"
       R"("n":-1.5e3,"t":true,"f":false,"z":null} )",
       "ab\"cé🎲"},
      {R"({"prompt":"{\"session_id\":\"not-this\"}","session_id":"s"})", "s"},
      {R"({"session_id":"first","session_id":"last"})", "last"},
      {R"([{"session_id":"in-array"}])", std::nullopt},
      {R"({"session_id":42})", std::nullopt},
      {R"({"session_id":{"session_id":"nested"}})", std::nullopt},
      {deep.substr(0, deep.size() - 1) + ",\"session_id\":\"after-deep\"}", "after-deep"},
      {"", std::nullopt},
      {"\"s\"", std::nullopt},
      {"{", std::nullopt},
      {"{\"session_id\":\"s\",}", std::nullopt},
      {"{\"session_id\":\"\\ud800\"}", std::nullopt},
      {"{\"session_id\":\"x\ny\"}", std::nullopt},
      {"{\"session_id\":\"s\"} {}", std::nullopt},
      {"{\"session_id\":\"s\xff\"}", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_hook_input(c.input).session_id, c.session) << c.input;
}

TEST(TrellJson, ToolNameOfTheHookInputOnly) {
  struct Case {
    std::string input;
    std::optional<std::string> tool;
  };
  const Case cases[] = {
      {R"({"session_id":"s","tool_name":"Bash","tool_input":{"tool_name":"AskUserQuestion"}})",
       "Bash"},
      {R"({"tool_input":{"tool_name":"AskUserQuestion"},"session_id":"s"})", std::nullopt},
      {R"({"session_id":"s","tool_name":7})", std::nullopt},
      {R"({"tool_name":"AskUserQuestion","session_id":"s"})", "AskUserQuestion"},
      {R"({"tool_name":"AskUserQuestion","session_id":"s")", std::nullopt}, // cut short
  };
  for (const auto& c : cases) {
    const HookInput input = parse_hook_input(c.input);
    EXPECT_EQ(input.tool_name, c.tool) << c.input;
    if (c.tool) {
      EXPECT_EQ(input.session_id, "s") << c.input;
    }
  }
}

TEST(TrellJson, ReportBodyReadsBackAsSent) {
  const std::string odd = "x\"\\\t\x1f{}é";
  const auto body = nlohmann::json::parse(report_body(odd, -7, "chess", false));
  EXPECT_EQ(body, (nlohmann::json{{"session", odd}, {"pid", -7}, {"game", "chess"}, {"on", false}}));
  EXPECT_EQ(report_body("s", 1), R"({"pid":1,"session":"s"})");
  // A session id from the environment that is not UTF-8 still makes a well-formed body.
  EXPECT_EQ(nlohmann::json::parse(report_body("s\xff", 1))["session"], "s\xef\xbf\xbd");
}

namespace {
// The host's "/games" table and the games it names.
const std::string GAMES_TABLE = "·\t2048\t2048\tnoch keine Partie\n▸\tchess\tSchach\tZug 3\n"
                                "·\tvier\tVier gewinnt\tgewonnen\n·\tausfahrt\tAusfahrt\tZug 2\n"
                                "·\tminen\tMinen\tneues Feld\n";
const std::vector<GameRow> GAMES = {{"2048", "2048"},
                                    {"chess", "Schach"},
                                    {"vier", "Vier gewinnt"},
                                    {"ausfahrt", "Ausfahrt"},
                                    {"minen", "Minen"}};
} // namespace

TEST(TrellReplies, OneGermanLinePerAnswer) {
  const std::string status =
      R"({"always":false,"armed":true,"claudeMissing":true,"game":"chess","gameName":"Schach",)"
      R"("gate":"manual","setup":"Plugin 0.4.2 abgelegt · Plugin bei Claude Code angemeldet",)"
      R"("summary":"Zug 12","visible":true})";
  EXPECT_EQ(*arm_line(status), "Panel für diese Sitzung an · Spiel: Schach (Zug 12) · ohne Turn "
                               "weiterspielen: `!trell free`");
  EXPECT_EQ(*status_line(status), "Panel an · Spiel: Schach (Zug 12) · nur wo eingeschaltet · "
                                 "Plugin 0.4.2 abgelegt · Plugin bei Claude Code angemeldet");
  EXPECT_EQ(
      *status_line(R"({"always":true,"armed":false,"gameName":"2048","summary":"","setup":""})"),
      "Panel aus · Spiel: 2048 · in jeder Sitzung");
  EXPECT_EQ(*always_line(R"({"always":true})"), "Panel kommt jetzt in jeder Sitzung");
  EXPECT_EQ(*always_line(R"({"always":false})"),
            "Panel kommt nur noch, wo `trell` es eingeschaltet hat · Sitzungen, die es schon "
            "haben, behalten es — dort aus mit `!trell off`");

  EXPECT_EQ(*games_line("·\t2048\t2048\tnoch keine Partie\n▸\tchess\tSchach\tZug 3\n"
                       "·\tminen\tMinen\tnoch keine Partie\n"),
            "Spiele: 2048: noch keine Partie · ▸ chess (Schach): Zug 3 · minen (Minen): noch keine "
            "Partie");

  const SwitchLine ok =
      *switch_line(R"({"game":"minen","gameName":"Minen","summary":""})", "minen", GAMES);
  EXPECT_TRUE(ok.switched);
  EXPECT_EQ(ok.text, "Jetzt: Minen");
  const SwitchLine unknown = *switch_line(status, "Dame", GAMES);
  EXPECT_FALSE(unknown.switched);
  EXPECT_EQ(unknown.text, "Kein Spiel „Dame“ — zur Wahl: 2048, Schach, Vier gewinnt, Ausfahrt, Minen");

  EXPECT_EQ(off_line(""), "Panel für diese Sitzung aus");
  EXPECT_EQ(off_line(R"({"quitting":false})"), "Panel für diese Sitzung aus");
  EXPECT_EQ(off_line(R"({"quitting":true})"),
            "Panel für diese Sitzung aus — lumatrellis endet damit: keine Sitzung hat es mehr an");
}

TEST(TrellGames, AGameIsNamedByItsIdOrItsShownNameInAnyCase) {
  const auto rows = game_rows(GAMES_TABLE);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 5u);
  EXPECT_EQ((*rows)[3].id, "ausfahrt");
  EXPECT_EQ((*rows)[2].name, "Vier gewinnt");
  struct Case {
    const char* wanted;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"chess", "chess"},     {"Schach", "chess"},       {"SCHACH", "chess"},
      {"Chess", "chess"},     {"vier gewinnt", "vier"},  {"Vier", "vier"},
      {"2048", "2048"},       {"minen", "minen"},        {"Ausfahrt", "ausfahrt"},
      {"Vier  gewinnt", {}},  {"Schac", {}},             {"", {}},
      {" schach", {}},        {"Dame", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(game_id_for(*rows, c.wanted), c.id) << c.wanted;
  EXPECT_FALSE(game_rows(""));
  EXPECT_FALSE(game_rows("·\t2048\t2048\n"));
}

TEST(TrellReplies, AnswersTheHostNeverSendsGiveNoLine) {
  const std::string status_ok =
      R"({"always":false,"armed":true,"gameName":"2048","setup":"","summary":""})";
  ASSERT_TRUE(status_line(status_ok));
  struct Case {
    const char* what;
    std::string body;
  };
  const Case status_cases[] = {
      {"empty", ""},
      {"not JSON", "<html>busy</html>"},
      {"array", "[]"},
      {"armed missing", R"({"always":false,"gameName":"2048","setup":"","summary":""})"},
      {"armed a string", R"({"always":false,"armed":"true","gameName":"2048","setup":"","summary":""})"},
      {"gameName a number", R"({"always":false,"armed":true,"gameName":2048,"setup":"","summary":""})"},
      {"summary null", R"({"always":false,"armed":true,"gameName":"2048","setup":"","summary":null})"},
      {"trailing text", status_ok + "x"},
  };
  for (const auto& c : status_cases) {
    EXPECT_FALSE(status_line(c.body)) << c.what;
    EXPECT_FALSE(arm_line(c.body)) << c.what;
  }
  EXPECT_FALSE(always_line("{}"));
  EXPECT_FALSE(always_line(R"({"always":1})"));
  EXPECT_FALSE(switch_line(R"({"game":"minen"})", "minen", GAMES));
  EXPECT_FALSE(switch_line("Jetzt: Minen", "minen", GAMES));
  for (const std::string games : {"", "·\t2048\t2048\n", "x\t2048\t2048\tfrei\n",
                                  "·\t2048\t2048\tfrei\n\n", "·\t2048\t2048\tfrei\textra\n",
                                  "·\t2048\t2048\tfr\xff" "ei\n"})
    EXPECT_FALSE(games_line(games)) << games;
}

TEST(TrellReplies, ControlCharactersNeverReachTheLine) {
  // ESC sequences (colours, window title), BEL, CR, DEL and the C1 controls (CSI U+009B).
  const std::string status =
      R"({"always":false,"armed":true,"gameName":"Sch\u001b[31mach\u0007","setup":"a\rb\u009b2J",)"
      R"("summary":"Zug\u007f 3\u0000"})";
  EXPECT_EQ(*status_line(status), "Panel an · Spiel: Sch[31mach (Zug 3) · nur wo eingeschaltet · ab2J");
  EXPECT_EQ(*games_line("▸\t2048\t20\x1b]0;pwned\x07" "48\tZug\x0b 3\n"),
            "Spiele: ▸ 2048 (20]0;pwned48): Zug 3");
  EXPECT_EQ(switch_line(status, "Ch\x1b[2Jess", GAMES)->text,
            "Kein Spiel „Ch[2Jess“ — zur Wahl: 2048, Schach, Vier gewinnt, Ausfahrt, Minen");
  EXPECT_EQ(unknown_game_line("x", {{"a", "Sch\x1b[2Jach"}}), "Kein Spiel „x“ — zur Wahl: Sch[2Jach");
  EXPECT_EQ(printable("ä€😀 \xc2\xa0ok"), "ä€😀 \xc2\xa0ok"); // printable text stays whole
}

TEST(TrellHostFiles, DataDir) {
  TempDir tmp;
  {
    ScopedEnv xdg("XDG_DATA_HOME", (tmp / "xdg").string());
    EXPECT_EQ(data_dir(), tmp / "xdg/de.quintabrook.lumatrellis");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");
    ScopedEnv home("HOME", tmp.path().string());
    EXPECT_EQ(data_dir(), tmp / ".local/share/de.quintabrook.lumatrellis");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    // Like the host, fall back to the account's home directory.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(data_dir(), fs::path(pw->pw_dir) / ".local/share/de.quintabrook.lumatrellis");
  }
}

// The file "port" as the host writes it, as `echo` would write it, and what is wrong with others.
TEST(TrellHostFiles, PortFile) {
  struct Case {
    std::optional<std::string> text; // none: no file
    std::optional<std::uint16_t> port;
    const char* problem_part; // empty: no problem text
  };
  const Case cases[] = {
      {"47823", 47823, ""},
      {"1", 1, ""},
      {"65535", 65535, ""},
      {"47823\n", 47823, ""},
      {" 47823\r\n", 47823, ""},
      {std::nullopt, {}, ""},
      {"", {}, "ist leer"},
      {"\n", {}, "ist leer"},
      {"65536", {}, "nennt 65536, aber Ports gehen von 1 bis 65535"},
      {"0", {}, "nennt 0"},
      {"99999999999999999999", {}, "nennt 9999"},
      {"-1", {}, "enthält keine Portnummer, sondern „-1“"},
      {"47 823", {}, "enthält keine Portnummer"},
      {"port=\x1b[2J47823", {}, "sondern „port=?[2J47823“"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.text)
      write_file(dir / "port", *c.text);
    const PortFile file = read_port(dir.path());
    const std::string what = c.text.value_or("(no file)");
    EXPECT_EQ(file.port, c.port) << what;
    EXPECT_EQ(file.missing, !c.text) << what;
    if (*c.problem_part == '\0') {
      EXPECT_EQ(file.problem, "") << what;
    } else {
      EXPECT_NE(file.problem.find(c.problem_part), std::string::npos) << what << ": " << file.problem;
      EXPECT_NE(file.problem.find((dir / "port").string()), std::string::npos) << file.problem;
    }
  }
}

// A "port" that is no regular file or far too large is named, at once: neither a FIFO without a
// writer nor a link to /dev/zero holds `trell` up.
TEST(TrellHostFiles, APortFileThatIsNoFileIsNamedAtOnce) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* problem_part;
  };
  const Case cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directories(p); },
       "lässt sich nicht lesen (keine gewöhnliche Datei)"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "lässt sich nicht lesen (keine gewöhnliche Datei)"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "lässt sich nicht lesen (keine gewöhnliche Datei)"},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + "-gone", p); },
       "lässt sich nicht lesen"},
      {"a megabyte of digits", [](const fs::path& p) { write_file(p, std::string(1 << 20, '4')); },
       "ist zu groß für eine Portnummer"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.make(dir / "port");
    const PortFile file = read_port(dir.path());
    EXPECT_FALSE(file.port) << c.name;
    EXPECT_FALSE(file.missing) << c.name;
    EXPECT_NE(file.problem.find(c.problem_part), std::string::npos)
        << c.name << ": " << file.problem;
  }
}

// Who took `trell`'s connection, asked of the kernel for exactly that connection: a listener of
// another account on the same port that cannot take it (bound to IPv6 only) plays no part.
TEST(TrellPortOwner, TheListenerThatTookTheConnection) {
  const bool root = ::geteuid() == 0;
  lt::test::Listener own;
  ASSERT_NE(own.port(), 0);
  // Beside it, on the same port, a listener of the account nobody for IPv6 only.
  std::optional<lt::test::ForeignListener> v6_only;
  if (root)
    v6_only.emplace(lt::test::ForeignListener::Family::Ipv6Only, own.port());
  std::optional<lt::test::ForeignListener> foreign;
  if (root)
    foreign.emplace(lt::test::ForeignListener::Family::Ipv4, 0);

  struct Case {
    const char* name;
    std::uint16_t port;
    PortOwner owner;
    int accept_on = -1; // the listener takes the connection first
  };
  std::vector<Case> cases = {{"own listener", own.port(), PortOwner::Own, own.fd()}};
  if (root) {
    EXPECT_NE(v6_only->port(), 0) << "the kernel refused an IPv6-only listener beside ours";
    // It never accepts: the connection in its queue carries its account.
    cases.push_back({"listener of another account", foreign->port(), PortOwner::Other});
  }
  for (const auto& c : cases) {
    const int client = lt::test::connect_to(c.port);
    ASSERT_GE(client, 0) << c.name;
    const int taken = c.accept_on < 0 ? -1 : ::accept(c.accept_on, nullptr, nullptr);
    const auto [own_end, far_end] = lt::test::ends_of(client);
    EXPECT_EQ(connection_owner(own_end, far_end, ::geteuid()), c.owner) << c.name;
    ::close(client);
    ::close(taken);
  }
  // A connection that is not there (the far end went away): nobody took it.
  const int client = lt::test::connect_to(own.port());
  const auto [own_end, far_end] = lt::test::ends_of(client);
  ::close(client);
  const lt::Ipv4Endpoint elsewhere{own_end.address, static_cast<std::uint16_t>(own_end.port + 1)};
  EXPECT_EQ(connection_owner(elsewhere, far_end, ::geteuid()), PortOwner::Nobody);
  // A listener that took the connection and closed it at once: what is left of the far end is
  // listed with uid 0, and belongs to nobody, also for a `trell` run as root.
  {
    lt::test::Listener closing;
    const int connected = lt::test::connect_to(closing.port());
    ASSERT_GE(connected, 0);
    ::close(::accept(closing.fd(), nullptr, nullptr));
    const auto [closed_own, closed_far] = lt::test::ends_of(connected);
    EXPECT_EQ(connection_owner(closed_own, closed_far, ::geteuid()), PortOwner::Nobody);
    ::close(connected);
  }
  if (!root)
    GTEST_SKIP() << "the listeners of another account need root";
}

TEST(TrellHostFiles, SessionMapFindsTheAncestorAndForgets) {
  TempDir data;
  // This test's parent process stands in for Claude Code: the walk starts at our parent.
  const auto parent = static_cast<std::int32_t>(::getppid());
  EXPECT_EQ(find_own_session(data.path()), std::nullopt);
  remember_session(data.path(), parent, "sess-1");
  const auto found = find_own_session(data.path());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->pid, parent);
  EXPECT_EQ(found->session, "sess-1");

  // An entry whose process start time does not match belongs to an earlier process.
  write_file(data / ("sessions/" + std::to_string(parent)), "old-session\n1\n");
  EXPECT_EQ(find_own_session(data.path()), std::nullopt);

  remember_session(data.path(), parent, "sess-2");
  EXPECT_EQ(find_own_session(data.path())->session, "sess-2");
  forget_session(data.path(), parent);
  EXPECT_EQ(find_own_session(data.path()), std::nullopt);
}

// The session map is the account's alone, like the host's files, whatever the umask lets through:
// a missing map is made 0700 and entries 0600; a folder that exists keeps its mode, as the host
// keeps the data folder's. The data folder is the host's to make: without it nothing is written.
TEST(TrellHostFiles, SessionMapIsPrivate) {
  struct Case {
    const char* name;
    std::optional<mode_t> data;     // none: no data folder yet
    std::optional<mode_t> sessions; // none: no session map yet
    mode_t data_after;              // 0: still not there
    mode_t sessions_after;
  };
  const Case cases[] = {
      {"no data folder yet", std::nullopt, std::nullopt, 0, 0},
      {"the host's data folder", 0700, std::nullopt, 0700, 0700},
      {"an open data folder of an older version", 0755, std::nullopt, 0755, 0700},
      {"an open session map of an older version", 0755, 0755, 0755, 0755},
  };
  const auto parent = static_cast<std::int32_t>(::getppid());
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path data = tmp / "share/lumatrellis";
    if (c.data) {
      fs::create_directories(data);
      ::chmod(data.c_str(), *c.data);
    }
    if (c.sessions) {
      fs::create_directories(data / "sessions");
      ::chmod((data / "sessions").c_str(), *c.sessions);
    }
    const mode_t old_mask = ::umask(0);
    remember_session(data, parent, "sess-1");
    ::umask(old_mask);
    EXPECT_EQ(mode(data), c.data_after) << c.name;
    EXPECT_EQ(mode(data / "sessions"), c.sessions_after) << c.name;
    if (!c.data) {
      EXPECT_FALSE(fs::exists(tmp / "share")) << c.name;
      EXPECT_EQ(find_own_session(data), std::nullopt) << c.name;
      continue;
    }
    EXPECT_EQ(mode(data / "sessions" / std::to_string(parent)), 0600u) << c.name;
    EXPECT_EQ(find_own_session(data)->session, "sess-1") << c.name;
  }
}

namespace {

constexpr uid_t NOBODY = 65534;

struct OwnFolderCase {
  const char* name;
  std::function<void(const fs::path& at, const fs::path& elsewhere)> make;
  OwnFolder::State state;
};

// How `trell` sees a folder it might write in, opened by path, by name in its parent and made
// where nothing is: whatever is there stays as it was, and nothing appears where a link leads.
void expect_seen_as(const OwnFolderCase& c) {
  using State = OwnFolder::State;
  TempDir tmp, elsewhere;
  const fs::path at = tmp / "folder";
  c.make(at, elsewhere.path());
  for (const WayTaken way : {WayTaken::Openat2First, WayTaken::Walk}) {
    const OwnFolder by_path = OwnFolder::open_path(at, way);
    EXPECT_EQ(by_path.state(), c.state) << c.name;
    EXPECT_EQ(by_path.fd() >= 0, c.state == State::Own) << c.name;
  }
  const OwnFolder parent = OwnFolder::open_path(tmp.path());
  ASSERT_TRUE(parent.own());
  EXPECT_EQ(OwnFolder::open(parent.fd(), "folder").state(), c.state) << c.name;
  const OwnFolder made = OwnFolder::open_or_make(parent, "folder");
  EXPECT_EQ(made.state(), c.state == State::Missing ? State::Own : c.state) << c.name;
  EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.name;
}

} // namespace

// A folder is this account's own only when it is a real folder (not a link) of this account.
TEST(TrellOwnFolder, OnlyARealFolderOfThisAccountIsOwn) {
  using State = OwnFolder::State;
  const OwnFolderCase cases[] = {
      {"a folder of this account", [](auto& at, auto&) { fs::create_directory(at); }, State::Own},
      {"nothing", [](auto&, auto&) {}, State::Missing},
      {"a link to a folder of this account",
       [](auto& at, auto& elsewhere) { fs::create_directory_symlink(elsewhere, at); }, State::Link},
      {"a link leading nowhere",
       [](auto& at, auto& elsewhere) { fs::create_directory_symlink(elsewhere / "gone", at); },
       State::Link},
      {"a file", [](auto& at, auto&) { write_file(at, "x"); }, State::NotAFolder},
  };
  for (const auto& c : cases)
    expect_seen_as(c);
  // Nothing is made inside a folder that is not this account's own.
  TempDir tmp, elsewhere;
  fs::create_directory_symlink(elsewhere.path(), tmp / "link");
  const OwnFolder link = OwnFolder::open_path(tmp / "link");
  EXPECT_FALSE(OwnFolder::open_or_make(link, "sessions").own());
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Folders and links of another account need root to make.
TEST(TrellOwnFolder, AFolderOrLinkOfAnotherAccountIsNotOwn) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "folders of another account need root";
  using State = OwnFolder::State;
  const OwnFolderCase cases[] = {
      {"a folder of another account",
       [](auto& at, auto&) {
         fs::create_directory(at);
         ASSERT_EQ(::chown(at.c_str(), NOBODY, NOBODY), 0);
       },
       State::OtherAccount},
      {"a link of another account to a folder of this account",
       [](auto& at, auto& elsewhere) {
         fs::create_directory_symlink(elsewhere, at);
         ASSERT_EQ(::lchown(at.c_str(), NOBODY, NOBODY), 0);
       },
       State::Link},
  };
  for (const auto& c : cases)
    expect_seen_as(c);
}

namespace {

struct WayCase {
  const char* name;
  // Makes the way below `tmp` to the data folder tmp/"data" leads to (what the path names is
  // tmp/"way"/"data"), with the target folder `target`; answers the link named on failure,
  // relative to `tmp`.
  std::function<void(const fs::path& tmp, const fs::path& target)> make;
  OwnFolder::State state;
  std::string link; // ForeignLink: the link named, relative to tmp
  bool needs_root = false;
};

// The data folder at tmp/way/data, where tmp/target/data is a folder of this account's: which
// links on the way are followed. Both ways of taking it agree.
void expect_way(const WayCase& c) {
  TempDir tmp;
  const fs::path target = tmp / "target";
  fs::create_directories(target / "data");
  c.make(tmp.path(), target);
  for (const WayTaken way : {WayTaken::Openat2First, WayTaken::Walk}) {
    const char* how = way == WayTaken::Walk ? " (walked)" : " (openat2 first)";
    const OwnFolder data = OwnFolder::open_path(tmp / "way/data", way);
    EXPECT_EQ(data.state(), c.state) << c.name << how;
    if (c.state == OwnFolder::State::Own) {
      // It is the folder the links lead to.
      struct stat opened {};
      struct stat there {};
      ASSERT_EQ(::fstat(data.fd(), &opened), 0);
      ASSERT_EQ(::stat((tmp / "way/data").c_str(), &there), 0);
      EXPECT_EQ(opened.st_ino, there.st_ino) << c.name << how;
    }
    EXPECT_EQ(data.link(), c.link.empty() ? fs::path() : tmp / c.link) << c.name << how;
  }
}

} // namespace

// A link on the way to the data folder is followed only where no other account can change it: in
// a folder of root's or this account's that no one else may write, or in a sticky folder like
// /tmp when the link itself is root's or this account's.
TEST(TrellDataFolderWay, FollowsOnlyLinksNoOtherAccountCanChange) {
  using State = OwnFolder::State;
  const WayCase cases[] = {
      {"no link", [](auto& tmp, auto&) { fs::rename(tmp / "target", tmp / "way"); }, State::Own, "", false},
      {"a link in a folder of this account",
       [](auto& tmp, auto& target) { fs::create_directory_symlink(target, tmp / "way"); },
       State::Own, "", false},
      {"a relative link through ..",
       [](auto& tmp, auto&) {
         fs::create_directories(tmp / "deeper/inside");
         fs::create_directory_symlink("../deeper/inside/../../target", tmp / "deeper/way");
         fs::create_directory_symlink("deeper/way", tmp / "way");
       },
       State::Own, "", false},
      {"a link to a link",
       [](auto& tmp, auto& target) {
         fs::create_directory_symlink(target, tmp / "hop");
         fs::create_directory_symlink(tmp / "hop", tmp / "way");
       },
       State::Own, "", false},
      {"a link in a folder others may write",
       [](auto& tmp, auto& target) {
         fs::create_directory(tmp / "open");
         ::chmod((tmp / "open").c_str(), 0777);
         fs::create_directory_symlink(target, tmp / "open/share");
         fs::create_directory_symlink(tmp / "open/share", tmp / "way");
       },
       State::ForeignLink, "open/share", false},
      {"a link in a folder its group may write",
       [](auto& tmp, auto& target) {
         ::chmod(tmp.c_str(), 0770);
         fs::create_directory_symlink(target, tmp / "way");
       },
       State::ForeignLink, "way", false},
      {"a link of this account in a sticky folder",
       [](auto& tmp, auto& target) {
         fs::create_directory(tmp / "sticky");
         ::chmod((tmp / "sticky").c_str(), 01777);
         fs::create_directory_symlink(target, tmp / "sticky/share");
         fs::create_directory_symlink(tmp / "sticky/share", tmp / "way");
       },
       State::Own, "", false},
      {"a link in a folder of another account",
       [](auto& tmp, auto& target) {
         fs::create_directory(tmp / "theirs");
         fs::create_directory_symlink(target, tmp / "theirs/share");
         ASSERT_EQ(::chown((tmp / "theirs").c_str(), NOBODY, NOBODY), 0);
         fs::create_directory_symlink(tmp / "theirs/share", tmp / "way");
       },
       State::ForeignLink, "theirs/share", true},
      {"a link of another account in a sticky folder",
       [](auto& tmp, auto& target) {
         fs::create_directory(tmp / "sticky");
         ::chmod((tmp / "sticky").c_str(), 01777);
         fs::create_directory_symlink(target, tmp / "sticky/share");
         ASSERT_EQ(::lchown((tmp / "sticky/share").c_str(), NOBODY, NOBODY), 0);
         fs::create_directory_symlink(tmp / "sticky/share", tmp / "way");
       },
       State::ForeignLink, "sticky/share", true},
      {"a folder of another account on the way, without a link",
       [](auto& tmp, auto&) {
         fs::rename(tmp / "target", tmp / "way");
         ASSERT_EQ(::chown((tmp / "way").c_str(), NOBODY, NOBODY), 0);
       },
       State::Own, "", true},
      {"a folder missing on the way", [](auto&, auto&) {}, State::Missing, "", false},
      {"a file on the way", [](auto& tmp, auto&) { write_file(tmp / "way", "x"); },
       State::Unopenable, "", false},
      {"a loop of links",
       [](auto& tmp, auto&) {
         fs::create_directory_symlink(tmp / "loop", tmp / "way");
         fs::create_directory_symlink(tmp / "way", tmp / "loop");
       },
       State::Unopenable, "", false},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases)
    if (!c.needs_root || root)
      expect_way(c);
}

TEST(TrellDataFolderWay, TheLineNamesTheLinkAnotherAccountCanChange) {
  TempDir tmp, target;
  fs::create_directories(target / "data/sessions");
  fs::create_directory(tmp / "open");
  ::chmod((tmp / "open").c_str(), 0777);
  fs::create_directory_symlink(target.path(), tmp / "open/share");
  const auto found = foreign_folder(tmp / "open/share/data");
  ASSERT_TRUE(found);
  EXPECT_EQ(untouched_line(*found), "lumatrellis: Der Ordner " + (tmp / "open/share").string() +
                                        " ist ein Link, den ein anderes Konto ändern kann; trell "
                                        "lässt ihn unberührt");
  const auto parent = static_cast<std::int32_t>(::getppid());
  remember_session(tmp / "open/share/data", parent, "sess-1");
  EXPECT_TRUE(fs::is_empty(target / "data/sessions"));
}

// Planted links: `trell` names the first folder it leaves alone and writes, sweeps and forgets
// nothing through it. The target holds what a sweep would take: entries of processes that are
// gone and a temporary file of one.
TEST(TrellHostFiles, NothingIsWrittenOrSweptThroughALink) {
  struct Case {
    const char* name;
    bool data_is_link; // else "sessions" is
    std::string named; // the folder foreign_folder names, under the data folder's parent
  };
  const Case cases[] = {
      {"the session map is a link", false, "lumatrellis/sessions"},
      {"the data folder is a link", true, "lumatrellis"},
  };
  const auto parent = static_cast<std::int32_t>(::getppid());
  for (const auto& c : cases) {
    TempDir tmp, target;
    const fs::path data = tmp / "lumatrellis";
    const fs::path map = c.data_is_link ? target / "sessions" : target.path();
    write_file(map / "999999", "old\n1\n");
    write_file(map / "999998.tmp-abc", "old\n");
    write_file(map / std::to_string(parent), "kept\n1\n");
    if (c.data_is_link) {
      fs::create_directory_symlink(target.path(), data);
    } else {
      fs::create_directory(data);
      fs::create_directory_symlink(target.path(), data / "sessions");
    }
    const auto found = foreign_folder(data);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->path, tmp / c.named) << c.name;
    EXPECT_EQ(found->why, UntouchedFolder::Why::Link) << c.name;
    EXPECT_EQ(untouched_line(*found), "lumatrellis: Der Ordner " + (tmp / c.named).string() +
                                          " ist ein Link; trell lässt ihn unberührt")
        << c.name;

    remember_session(data, parent, "sess-1");
    EXPECT_TRUE(fs::exists(map / "999999")) << c.name;
    EXPECT_TRUE(fs::exists(map / "999998.tmp-abc")) << c.name;
    EXPECT_EQ(read_file(map / std::to_string(parent)), "kept\n1\n") << c.name;
    forget_session(data, parent);
    EXPECT_TRUE(fs::exists(map / std::to_string(parent))) << c.name;
  }
  // Folders of this account's own, or none yet: nothing to leave alone.
  TempDir tmp;
  EXPECT_EQ(foreign_folder(tmp / "lumatrellis"), std::nullopt);
  fs::create_directories(tmp / "lumatrellis/sessions");
  EXPECT_EQ(foreign_folder(tmp / "lumatrellis"), std::nullopt);
}

// A temporary entry that a `trell` ended before renaming is swept away with its process's entry;
// files that are not the map's stay.
TEST(TrellHostFiles, SessionMapSweepsGoneProcessesAndTheirTemporaryFiles) {
  TempDir data;
  const pid_t gone = ::fork();
  if (gone == 0)
    ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string g = std::to_string(gone);
  write_file(data / ("sessions/" + g), "old\n1\n");
  write_file(data / ("sessions/" + g + ".tmp-0123456789abcdef"), "old\n");
  write_file(data / "sessions/notes.txt", "mine");
  remember_session(data.path(), static_cast<std::int32_t>(::getppid()), "sess-1");
  EXPECT_FALSE(fs::exists(data / ("sessions/" + g)));
  EXPECT_FALSE(fs::exists(data / ("sessions/" + g + ".tmp-0123456789abcdef")));
  EXPECT_TRUE(fs::exists(data / "sessions/notes.txt"));
}

TEST(TrellProcessTree, ReadsOurOwnProcess) {
  const auto self = process_info(static_cast<std::int32_t>(::getpid()));
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->parent, static_cast<std::int32_t>(::getppid()));
  EXPECT_GT(self->start_ticks, 0u);
  EXPECT_TRUE(is_shell_name("bash"));
  EXPECT_FALSE(is_shell_name("claude"));
  EXPECT_FALSE(process_info(0).has_value());
}
