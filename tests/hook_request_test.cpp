// Reading hook requests: the route of a request target and the strict Report parser.
#include <gtest/gtest.h>

#include "link/hook_route.hpp"
#include "link/hook_server.hpp"
#include "link/report.hpp"

namespace lt {
namespace {

// One parser case: the name becomes the test's suffix, the body goes to parse_report as is, and
// expected is the whole Report it must give.
struct ReportCase {
  const char* name;
  std::string body;
  Report expected;
};

// Builds an expected Report. Unnamed fields keep the defaults that a body without them yields.
Report rep(std::string session, std::int32_t pid = 0, std::optional<std::string> game = {},
           std::optional<bool> on = {}) {
  return Report{std::move(session), pid, std::move(game), on};
}

class ReportParse : public testing::TestWithParam<ReportCase> {};

// A rejected body gives DEFAULTS as a whole, never a Report holding the fields read before the
// fault. In session_twice, for instance, neither a nor b is kept.
TEST_P(ReportParse, GivesFieldsOrAllDefaults) {
  EXPECT_EQ(parse_report(GetParam().body), GetParam().expected) << GetParam().body;
}

// Value-initialised Report: the result of every rejected or empty body.
const Report DEFAULTS{};

// Two texts joined by a NUL byte.
std::string nul_between(const std::string& before, const std::string& after) {
  // Adding a char keeps the NUL inside the std::string; a C string literal would end at it.
  return before + '\0' + after;
}

// Only space, tab, CR and LF may surround the value. An object gives fields by key; an array gives
// them by position in the order session, pid, game, on, with at most four. pid must be an integer
// within int32 with no fraction or exponent. null is accepted only for game and on, where it means
// absent. A known key may appear once, while unknown keys may repeat and their nested values are
// skipped. Escapes are decoded. Raw invalid UTF-8, a raw NUL, or anything after the value rejects
// the body.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportParse,
    testing::Values(
        ReportCase{"object", R"({"session":"s1","pid":42})", rep("s1", 42)},
        ReportCase{"all_fields", R"({"on":true,"game":"chess","pid":7,"session":"s"})",
                   rep("s", 7, "chess", true)},
        ReportCase{"white_space_around", " \t\r\n{\"session\" : \"s1\"}\n\r\t ", rep("s1")},
        ReportCase{"empty_object", "{}", DEFAULTS}, ReportCase{"empty_body", "", DEFAULTS},
        ReportCase{"only_space", "  \n", DEFAULTS},
        ReportCase{"byte_order_mark_first", "\xEF\xBB\xBF{\"session\":\"s1\"}", DEFAULTS},
        ReportCase{"other_space_first", "\f{\"session\":\"s1\"}", DEFAULTS},
        ReportCase{"top_level_string", R"("s1")", DEFAULTS},
        ReportCase{"top_level_number", "42", DEFAULTS},
        ReportCase{"top_level_null", "null", DEFAULTS},
        ReportCase{"pid_max", R"({"session":"s","pid":2147483647})", rep("s", 2147483647)},
        ReportCase{"pid_min", R"({"session":"s","pid":-2147483648})", rep("s", INT32_MIN)},
        ReportCase{"pid_above_range", R"({"session":"s","pid":2147483648})", DEFAULTS},
        ReportCase{"pid_below_range", R"({"session":"s","pid":-2147483649})", DEFAULTS},
        ReportCase{"pid_beyond_64_bits", R"({"session":"s","pid":18446744073709551616})", DEFAULTS},
        ReportCase{"pid_fraction", R"({"session":"s","pid":1.0})", DEFAULTS},
        ReportCase{"pid_exponent", R"({"session":"s","pid":1e2})", DEFAULTS},
        ReportCase{"pid_string", R"({"session":"s","pid":"42"})", DEFAULTS},
        ReportCase{"pid_null", R"({"session":"s","pid":null})", DEFAULTS},
        ReportCase{"session_null", R"({"session":null,"pid":3})", DEFAULTS},
        ReportCase{"session_number", R"({"session":42})", DEFAULTS},
        ReportCase{"session_twice", R"({"session":"a","session":"b"})", DEFAULTS},
        ReportCase{"on_twice_same_value", R"({"session":"a","on":true,"on":true})", DEFAULTS},
        ReportCase{"game_number", R"({"session":"s1","game":5})", DEFAULTS},
        ReportCase{"game_object", R"({"session":"s1","game":{"id":"chess"}})", DEFAULTS},
        ReportCase{"game_null_is_none", R"({"session":"s1","game":null})", rep("s1")},
        ReportCase{"on_false", R"({"session":"s1","on":false})", rep("s1", 0, {}, false)},
        ReportCase{"on_null_is_none", R"({"session":"s1","on":null})", rep("s1")},
        ReportCase{"on_string", R"({"session":"s1","on":"true"})", DEFAULTS},
        ReportCase{
            "extra_members_skipped",
            R"({"x":{"pid":"bad","session":[1,{"on":"no"}]},"session":"s1","y":[[]],"z":1.5})",
            rep("s1")},
        ReportCase{"unknown_key_twice", R"({"x":1,"x":2,"pid":9})", rep("", 9)},
        ReportCase{"key_case_matters", R"({"Session":"x","pid":7})", rep("", 7)},
        ReportCase{"key_unescaped", R"({"sess\u0069on":"s1"})", rep("s1")},
        ReportCase{"string_unescaped", R"({"session":"s\u00e4\ud83d\ude00\n"})",
                   rep("s\xc3\xa4\xf0\x9f\x98\x80\n")},
        ReportCase{"invalid_utf8", "{\"session\":\"s\xff\"}", DEFAULTS},
        ReportCase{"array_session_pid", R"(["s1",42])", rep("s1", 42)},
        ReportCase{"array_all", R"(["s1",42,"chess",true])", rep("s1", 42, "chess", true)},
        ReportCase{"array_nulls", R"(["s1",42,null,null])", rep("s1", 42)},
        ReportCase{"array_empty", "[]", DEFAULTS},
        ReportCase{"array_fifth_element", R"(["s1",42,"chess",true,1])", DEFAULTS},
        ReportCase{"array_wrong_order", R"([42,"s1"])", DEFAULTS},
        ReportCase{"array_nested", R"(["s1",[42]])", DEFAULTS},
        ReportCase{"second_object", R"({"session":"s1"}{"session":"s2"})", DEFAULTS},
        ReportCase{"stray_character", R"({"session":"s1"} x)", DEFAULTS},
        ReportCase{"trailing_comma", R"({"session":"s1",})", DEFAULTS},
        ReportCase{"unclosed", R"({"session":"s1")", DEFAULTS},
        ReportCase{"nul_then_junk", nul_between(R"({"session":"n","pid":1})", "junk"), DEFAULTS},
        ReportCase{"nul_then_nothing", nul_between(R"({"session":"n"})", ""), DEFAULTS},
        ReportCase{"nul_before_value", nul_between("", R"({"session":"n"})"), DEFAULTS},
        ReportCase{"nul_inside_string", nul_between(R"({"session":"n)", R"(x"})"), DEFAULTS},
        ReportCase{"escaped_nul_in_string", R"({"session":"n\u0000x"})",
                   rep(nul_between("n", "x"))}),
    [](const auto& info) { return std::string(info.param.name); });

// The route numbers are the enum values 0 to 11, and route_path turns each route back into its
// exact path.
TEST(HookRouteTable, EveryPathHasItsNumber) {
  const std::vector<std::pair<std::string, int>> table = {
      {"/arm", 0},         {"/disarm", 1},         {"/free", 2},      {"/turn/start", 3},
      {"/turn/resume", 4}, {"/turn/interrupt", 5}, {"/turn/stop", 6}, {"/session/end", 7},
      {"/switch", 8},      {"/games", 9},          {"/always", 10},   {"/status", 11}};
  for (const auto& [path, number] : table) {
    auto route = route_for_path(path_of_target(path));
    ASSERT_TRUE(route) << path;
    EXPECT_EQ(static_cast<int>(*route), number) << path;
    EXPECT_EQ(route_path(*route), path);
  }
}

// path_of_target only cuts at the first question mark. Nothing is decoded, folded or normalised,
// so a fragment, a trailing or doubled slash, percent escapes, a change of case or an absolute URL
// all miss.
TEST(HookRouteTable, TargetsMatchExactlyWithoutDecoding) {
  const std::vector<std::pair<std::string, std::optional<HookRoute>>> table = {
      {"/status?session=abc", HookRoute::Status},
      {"/turn/start?", HookRoute::TurnStart},
      {"/arm?a=1?b=2", HookRoute::Arm},
      {"/status/", std::nullopt},
      {"/Status", std::nullopt},
      {"/status#frag", std::nullopt},
      {"/statu%73", std::nullopt},
      {"%2Fstatus", std::nullopt},
      {"//arm", std::nullopt},
      {"/turn//start", std::nullopt},
      {"/arm/", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"http://127.0.0.1/status", std::nullopt},
  };
  for (const auto& [target, route] : table) {
    EXPECT_EQ(route_for_path(path_of_target(target)), route) << target;
  }
}

TEST(HookAnswerFor, StatusBodyAndContentTypeByRoute) {
  // No route gives 404, and a route with no answer text gives 204. Games text is sent as plain
  // UTF-8 text, and every other route's text as JSON, whatever the text holds.
  EXPECT_EQ(answer_for(std::nullopt, std::nullopt), (HookAnswer{404, "", ""}));
  EXPECT_EQ(answer_for(HookRoute::Arm, std::nullopt), (HookAnswer{204, "", ""}));
  EXPECT_EQ(answer_for(HookRoute::Games, "x\ty\n"),
            (HookAnswer{200, "x\ty\n", "text/plain; charset=utf-8"}));
  for (auto route : {HookRoute::Arm, HookRoute::Status, HookRoute::Switch, HookRoute::Always}) {
    EXPECT_EQ(answer_for(route, "x\ty\n"), (HookAnswer{200, "x\ty\n", "application/json"}));
  }
}

// serve_one decides the route before calling the handler, so a trailing slash gives 404 and the
// handler is never called.
TEST(HookServeOne, UnroutedRequestNeverReachesTheHandler) {
  int calls = 0;
  HookHandler handler = [&](HookRoute, const Report&) -> std::optional<std::string> {
    ++calls;
    return "x";
  };
  HookRequest request{"/status/", R"({"session":"s1"})"};
  EXPECT_EQ(serve_one(request, handler).status, 404);
  EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace lt
