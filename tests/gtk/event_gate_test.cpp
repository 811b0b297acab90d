// The GTK shell's display-free part: which events reach a page, and when.
#include <gtest/gtest.h>

#include <map>

#include "platform/gtk/event_gate.hpp"

using lt::EventGate;

TEST(EventGate, HoldsEventsUntilReadyThenDeliversInOrderToListenedEventsOnly) {
  EventGate gate;
  // Before `ready`, `emit` returns no script and holds the event instead.
  EXPECT_EQ(gate.emit("trell://state", {{"n", 1}}), "");
  EXPECT_EQ(gate.emit("trell://key", "left"), "");
  EXPECT_EQ(gate.emit("trell://game", {{"n", 2}}), "");
  EXPECT_EQ(gate.held(), 3u);
  gate.listen("trell://state", 1);
  gate.listen("trell://game", 2);
  // `ready` returns the held events in the order they were emitted. It keeps only those with a
  // listener and empties the hold.
  auto scripts = gate.ready();
  ASSERT_EQ(scripts.size(), 2u) << "trell://key has no listener";
  EXPECT_EQ(scripts[0],
            R"(window.__lumatrellis&&window.__lumatrellis.deliver("trell://state",{"n":1});)");
  EXPECT_EQ(scripts[1],
            R"(window.__lumatrellis&&window.__lumatrellis.deliver("trell://game",{"n":2});)");
  EXPECT_EQ(gate.held(), 0u);
  // Once ready, `emit` returns the delivery script at once.
  EXPECT_NE(gate.emit("trell://game", nullptr), "") << "ready: delivered at once";
}

TEST(EventGate, AReloadForgetsListenersAndHoldsAgain) {
  EventGate gate;
  gate.listen("trell://game", 1);
  gate.ready();
  // `reset` drops the readiness and every listener, so events are held again.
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
  // Handler 2 still listens, so the event is still delivered.
  EXPECT_NE(gate.emit("trell://game", 1), "");
  gate.unlisten("trell://game", 2);
  // Unlistening an id that was never registered changes nothing.
  gate.unlisten("trell://game", 7); // unknown: no effect
  EXPECT_EQ(gate.emit("trell://game", 1), "");
}

TEST(EventGate, PayloadWithInvalidUtf8IsReplacedNotThrown) {
  EventGate gate;
  gate.ready();
  gate.listen("e", 1);
  // The stray byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_NE(gate.emit("e", std::string("a\xff")).find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(BridgeScript, CarriesTheLabelAndThePageMarkAsJsonStrings) {
  // Both strings contain quotes, so the script must escape them as JSON strings.
  const std::string script = lt::bridge_script("trell-\"1\"", "mark\"1");
  EXPECT_NE(script.find(R"(label: "trell-\"1\"")"), std::string::npos);
  EXPECT_NE(script.find(R"(const page = "mark\"1";)"), std::string::npos);
}
