// Which moves of a window are the user's: a table of event sequences as a shell reports them.
#include "platform/move_origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lt {
namespace {

// One step of a sequence. Moves carry the position they report and whether a pointer button is
// held on the window at that moment, and the answer the step must get.
struct Step {
  // Host, Drag and Grab steps only feed the tracker through host_move, user_move with the
  // position, and pointer_grabbed; only a Move step is checked, against `user`.
  enum Kind { Host, Drag, Grab, Move } kind;
  // Read by Drag and Move steps; Host and Grab steps leave it at zero.
  PhysicalPosition at{};
  bool held = false;
  bool user = false;
};

Step host() { return {Step::Host}; }
Step drag(std::int32_t x, std::int32_t y) { return {Step::Drag, {x, y}}; }
Step grab() { return {Step::Grab}; }
// The arguments come as user then held, but the brace list follows the field order, held before
// user; move(300, 200, true, true) is a move with the button held that must count as the user's.
Step move(std::int32_t x, std::int32_t y, bool user, bool held = false) {
  return {Step::Move, {x, y}, held, user};
}

struct Case {
  // Labels each failed expectation, so a broken sequence can be found in the table.
  std::string name;
  std::vector<Step> steps;
};

TEST(MoveOrigin, TellsTheUsersMovesFromAllOthers) {
  const std::vector<Case> cases = {
      {"the transient position of a window being framed", {move(0, 0, false), move(40, 30, false)}},
      {"a placement and the window manager pushing it on screen",
       {host(), move(828, 652, false), move(828, 445, false)}},
      {"a placement while a button is held where the panel lands",
       {host(), move(500, 300, false, true)}},
      {"every step of a drag until it lands",
       {drag(90, 100), drag(80, 110), move(90, 100, true), move(80, 110, true),
        move(70, 70, false)}},
      {"a drag the window manager holds back stays the user's until the host moves the window",
       {drag(-50, 100), move(0, 100, true), move(0, 90, true), host(), move(10, 10, false)}},
      {"a placement asked for during a drag ends the drag", {drag(80, 110), host(), move(80, 110, false)}},
      {"a drag right after a placement: the placement's position counts too, the drag's comes last",
       {host(), drag(80, 110), move(500, 300, true), move(80, 110, true)}},
      {"the window manager's move for the user reports after the button is up",
       {grab(), move(300, 200, true), move(310, 200, false)}},
      {"a grab followed by the page's drag is the drag",
       {grab(), drag(10, 10), move(10, 10, true), move(0, 0, false)}},
      {"a grab is forgotten once the host places the window",
       {grab(), host(), move(300, 200, false)}},
      {"a move of the window manager while the button is held on the window",
       {move(300, 200, true, true), move(320, 200, true, true), move(330, 200, false)}},
  };
  for (const Case& c : cases) {
    // A fresh tracker for each case, so no grab, drag or placement carries into the next sequence.
    MoveOrigin origin;
    int index = 0;
    for (const Step& step : c.steps) {
      // Counted from 1 over all steps, not just moves: in the drag case, the first checked move is
      // reported as step 3.
      ++index;
      switch (step.kind) {
      case Step::Host:
        origin.host_move();
        break;
      case Step::Drag:
        origin.user_move(step.at);
        break;
      case Step::Grab:
        origin.pointer_grabbed();
        break;
      case Step::Move:
        // A mismatch names the case and the step, since a single expectation covers every row of
        // the table.
        EXPECT_EQ(origin.moved(step.at, step.held), step.user) << c.name << ", step " << index;
        break;
      }
    }
  }
}

} // namespace
} // namespace lt
