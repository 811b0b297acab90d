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

// Every "… trell" hook <name>" command of the hooks file, by the event that runs it.
std::vector<std::pair<std::string, std::string>> hook_commands(const nlohmann::json& file) {
  static const std::regex TRELL_HOOK(R"re(/bin/trell"? hook (\S+)$)re");
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& [event, groups] : file.at("hooks").items()) {
    for (const auto& group : groups) {
      for (const auto& hook : group.at("hooks")) {
        const std::string command = hook.at("command").get<std::string>();
        std::smatch m;
        EXPECT_TRUE(std::regex_search(command, m, TRELL_HOOK))
            << event << ": not a `trell hook` command: " << command;
        if (!m.empty())
          found.emplace_back(event, m[1].str());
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
  }
}

TEST(HookContract, TheHostReadsWhatTrellSends) {
  struct Case {
    std::string session;
    std::int32_t pid;
    std::optional<std::string> game;
    std::optional<bool> on;
  };
  const Case cases[] = {
      {"4c1d-session", 4242, std::nullopt, std::nullopt},
      {"", 0, std::nullopt, std::nullopt},
      {"s", -7, "chess", std::nullopt},
      {"s", 1, std::nullopt, false},
      {"x\"\\\t\x1f{}é🎲", 2147483647, "Vier gewinnt", true},
  };
  for (const Case& c : cases) {
    const std::string body = trell::report_body(c.session, c.pid, c.game, c.on);
    EXPECT_EQ(parse_report(body), (Report{c.session, c.pid, c.game, c.on})) << body;
  }
}

} // namespace
} // namespace lt
