// `trell`: the command-line side of lumatrellis. Claude Code's hooks call `trell hook <route>`
// to report a session's turns to the host; the user types `!trell …` inside Claude Code to
// switch the panel of that session on or off, pick a game or ask how things stand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/hook_routes.hpp"
#include "trell/host_files.hpp"
#include "trell/http_post.hpp"
#include "trell/process_tree.hpp"
#include "trell/replies.hpp"
#include "trell/report_json.hpp"

using namespace lt::trell;
using std::chrono::milliseconds;

namespace {

// A hook blocks Claude Code until it ends: give up on a missing or stuck host quickly.
constexpr milliseconds HOOK_CONNECT{300}, HOOK_ANSWER{500}, HOOK_STDIN{500};
// The user waits for one line; a host busy saving its state still gets a moment.
constexpr milliseconds USER_CONNECT{1000}, USER_ANSWER{3000};

std::optional<std::int32_t> env_pid(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0')
    return std::nullopt;
  char* end = nullptr;
  const long pid = std::strtol(v, &end, 10);
  if (*end != '\0' || pid <= 0 || pid > 0x7FFFFFFF)
    return std::nullopt;
  return static_cast<std::int32_t>(pid);
}

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// The hook's JSON from standard input, read until end of file or the deadline.
std::string read_hook_input() {
  std::string text;
  if (::isatty(0))
    return text;
  const auto deadline = std::chrono::steady_clock::now() + HOOK_STDIN;
  char buf[8192];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd p{0, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready <= 0)
      break;
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0)
      break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > (4u << 20))
      break; // a transcript-sized input: session_id comes first
  }
  return text;
}

// `trell hook <route>`: prints nothing and ends with 0 whatever happens, so that Claude Code
// never shows a hook error or blocks a prompt because of us.
int run_hook(std::string_view name) {
  const lt::HookName* hook = lt::find_hook_name(name);
  if (hook == nullptr)
    return 0;
  const HookInput input = parse_hook_input(read_hook_input());
  const std::optional<lt::HookRoute> route = lt::hook_route(*hook, input.tool_name.value_or(""));
  const bool session_start = !route;

  std::string session = input.session_id.value_or("");
  if (session.empty())
    session = env_text("CLAUDE_CODE_SESSION_ID");
  if (session.empty())
    return 0;
  const std::int32_t pid = env_pid("CLAUDE_PID").value_or(first_non_shell_ancestor());

  const auto dir = data_dir();
  if (!dir || foreign_folder(*dir))
    return 0;
  // The map lets `trell` typed by the user find the session it runs in.
  if (pid > 0 && (session_start || route == lt::HookRoute::TurnStart))
    remember_session(*dir, pid, session);
  if (pid > 0 && route == lt::HookRoute::SessionEnd)
    forget_session(*dir, pid);
  if (session_start)
    return 0; // the host has no route for it

  const auto port = read_port(*dir).port;
  if (!port)
    return 0;
  // Whoever listens on the port, the hook stays silent: Claude Code shows nothing.
  post_local(*port, std::string(lt::route_path(*route)), report_body(session, pid),
             HOOK_CONNECT, HOOK_ANSWER);
  return 0;
}

int fail(const std::string& line, int code = 1) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return code;
}

int usage() {
  return fail("Aufruf: trell [off | free | always | only-here | games | switch <spiel> | status]",
              2);
}

int run_user_command(int argc, char** argv) {
  using lt::HookRoute;
  const std::string cmd = argc > 1 ? argv[1] : "";
  HookRoute route;
  std::optional<std::string> game;
  std::optional<bool> on;
  if (cmd.empty() && argc <= 1) {
    route = HookRoute::Arm;
  } else if (cmd == "off" && argc == 2) {
    route = HookRoute::Disarm;
  } else if (cmd == "free" && argc == 2) {
    route = HookRoute::Free;
  } else if (cmd == "always" && argc == 2) {
    route = HookRoute::Always, on = true;
  } else if (cmd == "only-here" && argc == 2) {
    route = HookRoute::Always, on = false;
  } else if (cmd == "games" && argc == 2) {
    route = HookRoute::Games;
  } else if (cmd == "switch" && argc >= 3) {
    // `trell switch Vier gewinnt` without quotes names one game.
    std::string name = argv[2];
    for (int i = 3; i < argc; ++i)
      name += std::string(" ") + argv[i];
    route = HookRoute::Switch, game = name;
  } else if (cmd == "status" && argc == 2) {
    route = HookRoute::Status;
  } else {
    return usage();
  }
  const std::string path(lt::route_path(route));
  const bool needs_session = lt::is_session_route(route);

  const auto dir = data_dir();
  if (!dir)
    return fail("lumatrellis: weder XDG_DATA_HOME noch HOME ist gesetzt");
  // A host never runs in a folder of another account either.
  if (const auto foreign = foreign_folder(*dir))
    return fail(untouched_line(*foreign));

  // Claude Code names its session and its process in the environment of `!` commands; older
  // versions do not, and then the map the hooks keep tells it.
  std::string session = env_text("CLAUDE_CODE_SESSION_ID");
  std::int32_t pid = env_pid("CLAUDE_PID").value_or(0);
  if (session.empty()) {
    if (auto own = find_own_session(*dir)) {
      session = own->session;
      if (pid == 0)
        pid = own->pid;
    }
  } else if (pid == 0) {
    pid = first_non_shell_ancestor();
  }
  if (needs_session && session.empty()) {
    return fail(
        "lumatrellis: keine Claude-Code-Sitzung gefunden — `!trell` in Claude Code eingeben");
  }

  const PortFile port_file = read_port(*dir);
  if (port_file.missing) {
    // The host is a program of the user's checkout, not on the PATH: the one that ran last
    // noted its path.
    const auto host = noted_host(*dir);
    return fail("lumatrellis läuft nicht (keine Datei " + (*dir / "port").string() +
                ") — in einem Terminal starten: `" + (host ? host->string() : "make run") + "`" +
                (host ? "" : " im Ordner von lumatrellis"));
  }
  if (!port_file.port)
    return fail("lumatrellis: " + port_file.problem);
  const std::uint16_t port = *port_file.port;
  const std::string where = "127.0.0.1:" + std::to_string(port);
  // One request to the host; what went wrong is printed and the answer is none.
  auto ask = [&](const std::string& to, const std::string& body) -> std::optional<PostResult> {
    PostResult answer = post_local(port, to, body, USER_CONNECT, USER_ANSWER);
    const std::string unexpected = "lumatrellis gab eine unerwartete Antwort auf " + to;
    // A host that ends removes "port" before its connections go: one that went with it was
    // ending.
    if (answer.outcome == PostResult::Outcome::Dropped && read_port(*dir).missing)
      fail("lumatrellis endet gerade");
    else if (answer.outcome == PostResult::Outcome::Silent ||
             answer.outcome == PostResult::Outcome::Dropped)
      fail("lumatrellis antwortet nicht auf " + where);
    else if (answer.outcome == PostResult::Outcome::Foreign)
      fail("lumatrellis läuft nicht: auf " + where +
           " lauscht ein Programm eines anderen Kontos; ihm wurde nichts gesendet");
    else if (answer.outcome == PostResult::Outcome::Unchecked)
      fail("lumatrellis: wem " + where +
           " gehört, lässt sich nicht prüfen (der Kernel gibt keine Auskunft über "
           "Verbindungen); nichts gesendet");
    else if (answer.outcome == PostResult::Outcome::NotHttp)
      fail(unexpected + " (kein HTTP)");
    else if (answer.status == 503) // the host has decided to end and took nothing in
      fail("lumatrellis endet gerade");
    else if (answer.status != 200 && answer.status != 204)
      fail(unexpected + " (HTTP " + std::to_string(answer.status) + ")");
    else
      return answer;
    return std::nullopt;
  };

  // A game is named by its id or by the name the panel shows ("Vier gewinnt"), case not
  // counting; the host's table of games tells both.
  std::vector<GameRow> games;
  if (route == HookRoute::Switch) {
    const std::string games_path(lt::route_path(HookRoute::Games));
    const auto table = ask(games_path, report_body(session, pid));
    if (!table)
      return 1;
    const auto rows = game_rows(table->body);
    if (!rows)
      return fail("lumatrellis gab eine unerwartete Antwort auf " + games_path);
    games = *rows;
    const auto id = game_id_for(games, *game);
    if (!id)
      return fail(unknown_game_line(*game, games));
    game = *id;
  }

  const auto answer = ask(path, report_body(session, pid, game, on));
  if (!answer)
    return 1;
  const std::string unexpected = "lumatrellis gab eine unerwartete Antwort auf " + path;

  // "/free" answers nothing, "/disarm" only when the host ends with it; every other command
  // answers a text to show.
  std::optional<std::string> line;
  if (route == HookRoute::Disarm) {
    line = off_line(answer->body);
  } else if (route == HookRoute::Free) {
    line = "Panel bleibt offen — freies Spiel, auch ohne Turn";
  } else if (answer->status != 200) {
    return fail(unexpected + " (ohne Inhalt)");
  } else if (route == HookRoute::Arm) {
    line = arm_line(answer->body);
  } else if (route == HookRoute::Always) {
    line = always_line(answer->body);
  } else if (route == HookRoute::Games) {
    line = games_line(answer->body);
  } else if (route == HookRoute::Switch) {
    const auto s = switch_line(answer->body, *game, games);
    if (s && !s->switched)
      return fail(s->text);
    if (s)
      line = s->text;
  } else {
    line = status_line(answer->body);
  }
  if (!line)
    return fail(unexpected);
  std::printf("%s\n", line->c_str());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "hook") {
    return run_hook(argc >= 3 ? argv[2] : "");
  }
  return run_user_command(argc, argv);
}
