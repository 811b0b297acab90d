// The GTK shell's display-free parts: event holding and the data directory.
#include <gtest/gtest.h>

#include <map>

#include "platform/gtk/app_dirs.hpp"
#include "platform/gtk/event_gate.hpp"

using lt::EventGate;

TEST(EventGate, HoldsEventsUntilReadyThenDeliversInOrderToListenedEventsOnly) {
  EventGate gate;
  EXPECT_EQ(gate.emit("trell://state", {{"n", 1}}), "");
  EXPECT_EQ(gate.emit("trell://key", "left"), "");
  EXPECT_EQ(gate.emit("trell://game", {{"n", 2}}), "");
  EXPECT_EQ(gate.held(), 3u);
  gate.listen("trell://state", 1);
  gate.listen("trell://game", 2);
  auto scripts = gate.ready();
  ASSERT_EQ(scripts.size(), 2u) << "trell://key has no listener";
  EXPECT_EQ(scripts[0],
            R"(window.__lumatrellis&&window.__lumatrellis.deliver("trell://state",{"n":1});)");
  EXPECT_EQ(scripts[1],
            R"(window.__lumatrellis&&window.__lumatrellis.deliver("trell://game",{"n":2});)");
  EXPECT_EQ(gate.held(), 0u);
  EXPECT_NE(gate.emit("trell://game", nullptr), "") << "ready: delivered at once";
}

TEST(EventGate, AReloadForgetsListenersAndHoldsAgain) {
  EventGate gate;
  gate.listen("trell://game", 1);
  gate.ready();
  gate.reset();
  EXPECT_FALSE(gate.is_ready());
  EXPECT_EQ(gate.emit("trell://game", 1), "");
  EXPECT_EQ(gate.held(), 1u);
  EXPECT_TRUE(gate.ready().empty()) << "the new page did not listen";
}

TEST(EventGate, UnlistenDropsOneHandlerOfAnEvent) {
  EventGate gate;
  gate.ready();
  gate.listen("trell://game", 1);
  gate.listen("trell://game", 2);
  gate.unlisten("trell://game", 1);
  EXPECT_NE(gate.emit("trell://game", 1), "");
  gate.unlisten("trell://game", 2);
  gate.unlisten("trell://game", 7); // unknown: no effect
  EXPECT_EQ(gate.emit("trell://game", 1), "");
}

TEST(EventGate, PayloadWithInvalidUtf8IsReplacedNotThrown) {
  EventGate gate;
  gate.ready();
  gate.listen("e", 1);
  EXPECT_NE(gate.emit("e", std::string("a\xff")).find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(BridgeScript, CarriesTheLabelAsAJsonString) {
  const std::string script = lt::bridge_script("trell-\"1\"");
  EXPECT_NE(script.find(R"(label: "trell-\"1\"")"), std::string::npos);
}

TEST(AppDataDir, FollowsTheBaseDirectoryRules) {
  struct Case {
    std::optional<std::string> xdg, home, passwd;
    std::string expected; // "" = error
  };
  const Case cases[] = {
      {"/x/data", "/home/a", std::nullopt, "/x/data/de.quintabrook.lumatrellis"},
      {"", "/home/a", std::nullopt, "/home/a/.local/share/de.quintabrook.lumatrellis"},
      {"relative/data", "/home/a", std::nullopt, "/home/a/.local/share/de.quintabrook.lumatrellis"},
      {std::nullopt, std::nullopt, "/home/pw", "/home/pw/.local/share/de.quintabrook.lumatrellis"},
      {std::nullopt, "", "/home/pw", "/home/pw/.local/share/de.quintabrook.lumatrellis"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto env = [&](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "XDG_DATA_HOME")
        return c.xdg;
      if (std::string(name) == "HOME")
        return c.home;
      return std::nullopt;
    };
    auto dir = lt::app_data_dir(env, c.passwd);
    if (c.expected.empty()) {
      EXPECT_FALSE(dir) << "expected an error";
    } else {
      ASSERT_TRUE(dir) << dir.error();
      EXPECT_EQ(dir->string(), c.expected);
    }
  }
}
