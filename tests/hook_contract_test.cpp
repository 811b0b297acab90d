// Claude Code's hooks, `trell` and the host speak one set of words (base/hook_routes.hpp): the
// plugin's hooks file names only what `trell hook` takes, and the host reads every body `trell`
// writes as it was meant.
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/hook_routes.hpp"
#include "link/report.hpp"
#include "trell/report_json.hpp"

namespace lt {
namespace {

// The name of a "… trell" hook <name>" command, or none for any other command.
std::optional<std::string> trell_hook_name(const std::string& command) {
  static const std::regex TRELL_HOOK(R"re(/bin/trell"? hook (\S+)$)re");
  std::smatch m;
  if (!std::regex_search(command, m, TRELL_HOOK))
    return std::nullopt;
  return m[1].str();
}

// Every "… trell" hook <name>" command of the hooks file, by the event that runs it.
std::vector<std::pair<std::string, std::string>> hook_commands(const nlohmann::json& file) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& [event, groups] : file.at("hooks").items()) {
    for (const auto& group : groups) {
      for (const auto& hook : group.at("hooks")) {
        const std::string command = hook.at("command").get<std::string>();
        const auto name = trell_hook_name(command);
        EXPECT_TRUE(name) << event << ": not a `trell hook` command: " << command;
        if (name)
          found.emplace_back(event, *name);
      }
    }
  }
  return found;
}

TEST(HookContract, PluginHooksNameOnlyWhatTrellTakes) {
  std::ifstream in(LT_PLUGIN_HOOKS);
  ASSERT_TRUE(in) << LT_PLUGIN_HOOKS;
  const auto commands = hook_commands(nlohmann::json::parse(in));
  ASSERT_FALSE(commands.empty());
  std::set<std::string_view> used;
  for (const auto& [event, name] : commands) {
    const HookName* hook = find_hook_name(name);
    EXPECT_NE(hook, nullptr) << event << " calls `trell hook " << name << "`, which trell ignores";
    if (hook != nullptr)
      used.insert(hook->name);
  }
  // A name no hook uses is a route the host waits for in vain.
  for (const HookName& hook : HOOK_NAMES)
    EXPECT_TRUE(used.count(hook.name)) << "no hook calls `trell hook " << hook.name << "`";
}

TEST(HookContract, EveryHookNameReportsToASessionRoute) {
  for (const HookName& hook : HOOK_NAMES) {
    if (hook.route) {
      EXPECT_TRUE(is_session_route(*hook.route)) << hook.name;
      EXPECT_EQ(route_path(*hook.route), "/" + std::string(hook.name));
    }
    for (std::string_view tool : {"Bash", "AskUserQuestion", ""}) {
      const auto route = hook_route(hook, tool);
      if (route) {
        EXPECT_TRUE(is_session_route(*route)) << hook.name << " " << tool;
      }
    }
  }
}

TEST(HookContract, AToolThatStartsResumesTheTurnUnlessItAsksTheUser) {
  const HookName* tool_start = find_hook_name("tool/start");
  ASSERT_NE(tool_start, nullptr);
  const std::pair<std::string_view, HookRoute> cases[] = {
      {"Bash", HookRoute::TurnResume},
      {"Read", HookRoute::TurnResume},
      {"mcp__x__AskUserQuestion", HookRoute::TurnResume},
      {"askuserquestion", HookRoute::TurnResume},
      {"", HookRoute::TurnResume},
      {"AskUserQuestion", HookRoute::TurnInterrupt},
      {"ExitPlanMode", HookRoute::TurnInterrupt},
  };
  for (const auto& [tool, route] : cases)
    EXPECT_EQ(hook_route(*tool_start, tool), route) << tool;
  // The other names keep their route whatever tool the input names.
  EXPECT_EQ(hook_route(*find_hook_name("turn/resume"), "AskUserQuestion"), HookRoute::TurnResume);
  EXPECT_EQ(hook_route(*find_hook_name("session/start"), "Bash"), std::nullopt);
}

// The routes the entries of `event` report for a start of `tool`, one per entry that runs.
std::vector<std::optional<HookRoute>> routes_for(const nlohmann::json& file, const std::string& event,
                                                 std::string_view tool) {
  std::vector<std::optional<HookRoute>> routes;
  if (!file.at("hooks").contains(event))
    return routes;
  for (const auto& group : file.at("hooks").at(event)) {
    const std::string matcher = group.value("matcher", "");
    if (!matcher.empty() && matcher != "*" &&
        !std::regex_match(std::string(tool), std::regex(matcher)))
      continue;
    for (const auto& hook : group.at("hooks")) {
      const auto name = trell_hook_name(hook.at("command").get<std::string>());
      if (const HookName* known = name ? find_hook_name(*name) : nullptr)
        routes.push_back(hook_route(*known, tool));
    }
  }
  return routes;
}

// Claude Code runs the hooks of one event side by side: entries of one event that both run for a
// tool must report the same route, or the gate ends on whichever request the host took last.
TEST(HookContract, NoTwoEntriesOfOneEventDisagreeOnATool) {
  std::ifstream in(LT_PLUGIN_HOOKS);
  ASSERT_TRUE(in) << LT_PLUGIN_HOOKS;
  const auto file = nlohmann::json::parse(in);
  for (const auto& [event, groups] : file.at("hooks").items()) {
    for (std::string_view tool : {"Bash", "Read", "AskUserQuestion", "ExitPlanMode", "mcp__x__y"}) {
      const auto routes = routes_for(file, event, tool);
      EXPECT_LE(std::set(routes.begin(), routes.end()).size(), 1u) << event << ", " << tool;
    }
  }
  // A tool that starts: one report, resume or, for a question to the user, interrupt.
  using Routes = std::vector<std::optional<HookRoute>>;
  EXPECT_EQ(routes_for(file, "PreToolUse", "Bash"), Routes{HookRoute::TurnResume});
  EXPECT_EQ(routes_for(file, "PreToolUse", "mcp__x__y"), Routes{HookRoute::TurnResume});
  EXPECT_EQ(routes_for(file, "PreToolUse", "AskUserQuestion"), Routes{HookRoute::TurnInterrupt});
  EXPECT_EQ(routes_for(file, "PreToolUse", "ExitPlanMode"), Routes{HookRoute::TurnInterrupt});
}

} // namespace
} // namespace lt
