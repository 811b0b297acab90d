// "state.json": what the writer produces byte for byte, and what the reader accepts.
#include <gtest/gtest.h>

#include "domain/store.hpp"

namespace lt {
namespace {

using nlohmann::json;

// Builds a record with every field set and values that stress the writer: the largest 32-bit
// counter, non-ASCII text with typographic quotes, and game states that mix objects, nested and
// empty arrays, a boolean, a fraction, a negative integer and null.
Persisted fixture() {
  Persisted p;
  p.width = 384.0;
  p.height = 512.5;
  p.day = "2026-03-01";
  p.turns_today = 7;
  p.opened_today = 3;
  // 4294967295 is 2^32 − 1, the top of the counter range: "counter_max" below accepts it and
  // "counter_too_big" refuses 4294967296. The expected text shows it written as a plain integer.
  p.longest_turn_sec = 4294967295u;
  p.shortest_turn_sec = 12;
  // Keys deliberately out of order: the writer sorts object keys.
  p.games["chess"] = json::parse(
      R"({"summary":"Weiß am Zug – „Läufer“","fen":"8/8 w","verlauf":[{"von":"e2","nach":"e4"},[],{}],"amZug":true,"x":1.5,"n":-3,"z":null})");
  // The expected text puts "2048" before "chess". Inside each state the keys come out sorted, so
  // "felder" comes before "leer", which comes before "summary".
  p.games["2048"] = json::parse(R"({"summary":"Punkte: 12","felder":[[2,0],[0,4]],"leer":{}})");
  p.active_game = "chess";
  p.onboarded = true;
  p.always = false;
  return p;
}

// The expected bytes fix the format: two-space indent, ": " after each key, and the record's own
// keys in a fixed order rather than sorted. Keys inside game states are sorted, empty containers
// are written as {} and [], 384.0 keeps its ".0", non-ASCII characters are written raw, and there
// is no newline at the end.
TEST(StoreFormat, WritesTheFixtureByteForByte) {
  const std::string expected = "{\n"
                               "  \"width\": 384.0,\n"
                               "  \"height\": 512.5,\n"
                               "  \"day\": \"2026-03-01\",\n"
                               "  \"turns_today\": 7,\n"
                               "  \"opened_today\": 3,\n"
                               "  \"longest_turn_sec\": 4294967295,\n"
                               "  \"shortest_turn_sec\": 12,\n"
                               "  \"games\": {\n"
                               "    \"2048\": {\n"
                               "      \"felder\": [\n"
                               "        [\n"
                               "          2,\n"
                               "          0\n"
                               "        ],\n"
                               "        [\n"
                               "          0,\n"
                               "          4\n"
                               "        ]\n"
                               "      ],\n"
                               "      \"leer\": {},\n"
                               "      \"summary\": \"Punkte: 12\"\n"
                               "    },\n"
                               "    \"chess\": {\n"
                               "      \"amZug\": true,\n"
                               "      \"fen\": \"8/8 w\",\n"
                               "      \"n\": -3,\n"
                               "      \"summary\": \"Weiß am Zug – „Läufer“\",\n"
                               "      \"verlauf\": [\n"
                               "        {\n"
                               "          \"nach\": \"e4\",\n"
                               "          \"von\": \"e2\"\n"
                               "        },\n"
                               "        [],\n"
                               "        {}\n"
                               "      ],\n"
                               "      \"x\": 1.5,\n"
                               "      \"z\": null\n"
                               "    }\n"
                               "  },\n"
                               "  \"active_game\": \"chess\",\n"
                               "  \"onboarded\": true,\n"
                               "  \"always\": false\n"
                               "}";
  // Writing returns a Result rather than plain text: on failure the test prints error() and stops
  // before comparing.
  Result<std::string> text = serialize_persisted(fixture());
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, expected);
}

TEST(StoreFormat, WritesDefaultsEmptyGamesAndEscapes) {
  Persisted p;
  p.width = 1.0 / 3.0;
  p.height = 1e300;
  p.day = "a\"b\\c\n\x01";
  Result<std::string> text = serialize_persisted(p);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "{\n  \"width\": 0.3333333333333333,\n  \"height\": 1e+300,\n"
                   "  \"day\": \"a\\\"b\\\\c\\n\\u0001\",\n  \"turns_today\": 0,\n"
                   "  \"opened_today\": 0,\n  \"longest_turn_sec\": 0,\n"
                   "  \"shortest_turn_sec\": 0,\n  \"games\": {},\n  \"active_game\": null,\n"
                   "  \"onboarded\": false,\n  \"always\": false\n}");
}

// Equality here goes through Persisted's operator==, so numbers that compare equal but are of
// different kinds pass. The round-trip test checks the bytes as well.
TEST(StoreFormat, ReadsBackWhatItWrites) {
  Persisted p = fixture();
  std::optional<Persisted> back = parse_persisted(*serialize_persisted(p));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
}

// Such a size costs the size only: it reads back as the default, the record stays.
TEST(StoreFormat, NonFiniteSizeIsWrittenAsNullAndReadBackAsTheDefault) {
  // Only the width is made non-finite. The expected record differs from the fixture in width
  // alone, which shows that the rest of the record survives the null.
  Persisted p = fixture();
  p.width = std::numeric_limits<double>::infinity();
  std::string text = *serialize_persisted(p);
  EXPECT_NE(text.find("\"width\": null,"), std::string::npos);
  const std::optional<Persisted> back = parse_persisted(text);
  ASSERT_TRUE(back);
  Persisted expected = p;
  expected.width = DEFAULT_PANEL_WIDTH;
  EXPECT_EQ(*back, expected);
}

// The string holds a lone 0xFF byte, which is not valid UTF-8. The writer must report failure
// instead of producing text.
TEST(StoreFormat, InvalidUtf8InAGameStateFailsTheWrite) {
  Persisted p;
  p.games["2048"] = json("\xff");
  EXPECT_FALSE(serialize_persisted(p).ok());
}

// The seven keys the reader requires ("missing_day" drops one and is refused). Their values differ
// from each other, so a test can tell which value ended up in which field.
constexpr const char* REQUIRED = R"("width":1,"height":2.5,"day":"d","turns_today":1,)"
                                 R"("opened_today":2,"longest_turn_sec":3,"shortest_turn_sec":4)";

// `extra` is pasted before the closing brace and must start with a comma, e.g. object(R"(,"x":1)")
// gives {…,"shortest_turn_sec":4,"x":1}.
std::string object(const std::string& extra = "") {
  return std::string("{") + REQUIRED + extra + "}";
}

// The required keys with one value replaced.
std::string with(const std::string& key, const std::string& value) {
  std::string s = object();
  // find returns the index of the opening quote, and key.size() + 3 skips both quotes and the
  // colon. For "width", find gives 1 and at = 1 + 5 + 3 = 9, the first character of its value "1".
  std::size_t at = s.find("\"" + key + "\":") + key.size() + 3;
  // The old value ends at the next comma or closing brace, which holds because every value in
  // REQUIRED is a plain scalar. The new value may contain commas, since only the old one is
  // measured.
  std::size_t end = s.find_first_of(",}", at);
  return s.replace(at, end - at, value);
}

// A document nested `levels` deep, the outer object and "games" counted.
std::string nested(int levels) {
  // Two levels come from the outer object and "games", so `levels` must be at least 2. nested(127)
  // puts 125 brackets around the 0; "depth_127" is accepted and "depth_128" refused.
  std::string open(static_cast<std::size_t>(levels - 2), '[');
  std::string close(static_cast<std::size_t>(levels - 2), ']');
  return std::string("{") + REQUIRED + R"(,"games":{"g":)" + open + "0" + close + "}}";
}

// `name` becomes the test's name through the lambda at the end of the instantiation, so it has to
// be a unique identifier.
struct LoaderCase {
  const char* name;
  std::string text;
  bool accepted;
};

class Loader : public testing::TestWithParam<LoaderCase> {};

// Only whether a record comes back is checked, not what it holds.
TEST_P(Loader, AcceptsOrRejects) {
  const LoaderCase& c = GetParam();
  EXPECT_EQ(parse_persisted(c.text).has_value(), c.accepted) << c.text;
}

// Taken together the cases show the reader's rules. A top-level known key given twice is refused,
// while duplicates among unknown keys or deeper down are allowed. Counters must be whole numbers
// from 0 to 4294967295 with no fraction, so 1.0 is refused. Width and height of any type pass and
// are replaced later. The array form takes 7 to 11 elements. A byte-order mark, trailing text, a
// raw NUL or invalid UTF-8 refuse the whole text.
INSTANTIATE_TEST_SUITE_P(
    Table, Loader,
    testing::Values(
        LoaderCase{"required_only", object(), true},
        LoaderCase{"blanks_around", " \t\r\n" + object() + "\n\t ", true},
        LoaderCase{"extra_key", object(R"(,"extra":{"deep":[1,{"x":null}]})"), true},
        LoaderCase{"extra_key_twice", object(R"(,"extra":1,"extra":2)"), true},
        LoaderCase{"all_keys",
                   object(R"(,"games":{},"active_game":null,"onboarded":true,"always":false)"),
                   true},
        LoaderCase{"array_form_seven", R"([1,2,"d",0,0,0,0])", true},
        LoaderCase{"array_form_eleven", R"([1,2,"d",0,0,0,0,{"2048":1},"chess",true,true])", true},
        LoaderCase{"counter_max", with("turns_today", "4294967295"), true},
        LoaderCase{"depth_127", nested(127), true}, LoaderCase{"depth_128", nested(128), false},
        LoaderCase{"width_integer", with("width", "700"), true},
        LoaderCase{"width_negative", with("width", "-5"), true},
        LoaderCase{"width_zero", with("width", "0"), true},
        LoaderCase{"width_below_one_point", with("width", "0.5"), true},
        LoaderCase{"width_largest_window", with("width", "32767"), true},
        LoaderCase{"width_beyond_any_window", with("width", "32767.5"), true},
        LoaderCase{"width_huge", with("width", "1e308"), true},
        LoaderCase{"height_negative", with("height", "-5"), true},
        LoaderCase{"height_huge", with("height", "1e308"), true},
        LoaderCase{"array_form_width_negative", R"([-5,2,"d",0,0,0,0])", true},
        LoaderCase{"width_string", with("width", "\"1\""), true},
        LoaderCase{"counter_one_point_zero", with("longest_turn_sec", "1.0"), false},
        LoaderCase{"array_form_six", R"([1,2,"d",0,0,0])", false},
        LoaderCase{"array_form_twelve", R"([1,2,"d",0,0,0,0,{},null,false,false,1])", false},
        LoaderCase{
            "missing_day",
            R"({"width":1,"height":2,"turns_today":1,"opened_today":2,"longest_turn_sec":3,"shortest_turn_sec":4})",
            false},
        LoaderCase{"duplicate_key", object(R"(,"width":3)"), false},
        LoaderCase{"duplicate_optional_key", object(R"(,"always":true,"always":true)"), false},
        LoaderCase{"known_key_twice_deeper", object(R"(,"games":{"g":{"width":1,"width":2}})"),
                   true},
        LoaderCase{"array_form_known_key_twice_deeper",
                   R"([1,2,"d",0,0,0,0,{"g":{"day":1,"day":2}}])", true},
        LoaderCase{"negative_counter", with("turns_today", "-1"), false},
        LoaderCase{"counter_too_big", with("turns_today", "4294967296"), false},
        LoaderCase{"fractional_counter", with("opened_today", "1.5"), false},
        LoaderCase{"width_null", with("width", "null"), true},
        // A number beyond a double's range counts where it stands: a side gives way, a counter
        // or a game state (which could not be written back as it was) refuses the record.
        LoaderCase{"width_overflow", with("width", "1e400"), true},
        LoaderCase{"counter_overflow", with("turns_today", "1e400"), false},
        LoaderCase{"counter_of_400_digits", with("opened_today", "1" + std::string(400, '0')),
                   false},
        LoaderCase{"game_state_overflow", object(R"(,"games":{"g":{"x":[1,-1e400]}})"), false},
        LoaderCase{"array_form_game_state_overflow", R"([1,2,"d",0,0,0,0,{"g":1e400}])", false},
        LoaderCase{"extra_key_overflow", object(R"(,"extra":{"n":1e400,"m":"1e400"})"), true},
        LoaderCase{"root_overflow", "1e400", false},
        LoaderCase{"overflow_after_an_invalid_number", object(R"(,"extra":[01e400])"), false},
        LoaderCase{"day_number", with("day", "5"), false},
        LoaderCase{"games_array", object(R"(,"games":[])"), false},
        LoaderCase{"active_game_number", object(R"(,"active_game":1)"), false},
        LoaderCase{"onboarded_number", object(R"(,"onboarded":1)"), false},
        LoaderCase{"trailing_text", object() + "x", false},
        LoaderCase{"two_objects", object() + object(), false},
        LoaderCase{"byte_order_mark", "\xEF\xBB\xBF" + object(), false},
        LoaderCase{"nul_then_junk", object() + '\0' + "junk", false},
        LoaderCase{"nul_at_the_end", object() + '\0', false},
        LoaderCase{"nul_in_a_string", with("day", std::string("\"d") + '\0' + "x\""), false},
        LoaderCase{"escaped_nul_in_a_string", with("day", R"("d\u0000x")"), true},
        LoaderCase{"not_utf8", object(R"(,"extra":")") + "\xC3\x28\"}", false},
        LoaderCase{"invalid_in_extra", object(R"(,"extra":[1,})"), false},
        LoaderCase{"scalar", "42", false}, LoaderCase{"empty", "", false}),
    [](const testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

// width and height are raw JSON text. used_* are the values the record must hold after reading,
// and replaced lists the keys that must be reported, in order.
struct SizeCase {
  const char* name;
  std::string width, height; // as written in the file
  double used_width, used_height;
  std::vector<std::string> replaced; // the keys reported, width first
};

class StoredSize : public testing::TestWithParam<SizeCase> {};

// A size no window can have costs that size, not the record.
TEST_P(StoredSize, KeepsTheRecordAndReplacesOnlyASideNoWindowHas) {
  const SizeCase& c = GetParam();
  // with() replaces the width first. The height is then swapped separately, because with() starts
  // from the untouched REQUIRED each time.
  std::string text = with("width", c.width);
  // 12 is the length of "height":2.5, the untouched pair from REQUIRED.
  text = text.replace(text.find(R"("height":2.5)"), 12, "\"height\":" + c.height);
  std::vector<ReplacedSide> replaced;
  // Passing the vector asks the reader to report each side it replaced.
  const std::optional<Persisted> p = parse_persisted(text, &replaced);
  ASSERT_TRUE(p) << text;
  EXPECT_EQ(p->width, c.used_width);
  EXPECT_EQ(p->height, c.used_height);
  EXPECT_EQ(p->day, "d");
  EXPECT_EQ(p->turns_today, 1u);
  EXPECT_EQ(p->shortest_turn_sec, 4u);
  std::vector<std::string> keys;
  for (const ReplacedSide& side : replaced) {
    keys.push_back(side.key);
    // Each report's `used` is the default for its own key: DEFAULT_PANEL_WIDTH for width,
    // DEFAULT_PANEL_HEIGHT for height.
    EXPECT_EQ(side.used, side.key == "width" ? DEFAULT_PANEL_WIDTH : DEFAULT_PANEL_HEIGHT);
  }
  EXPECT_EQ(keys, c.replaced);
}

// The table shows that a side is kept only when it is a number from 1 to 32767. Anything else
// falls back to 384 for width or 480 for height, including 0.9999999999999999, 32767.5, −0.0,
// text, lists and numbers beyond a double. The rest of the record is always kept.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredSize,
    testing::Values(
        SizeCase{"half_a_point", "0.5", "480", 384, 480, {"width"}},
        SizeCase{"zero", "0", "0", 384, 480, {"width", "height"}},
        SizeCase{"negative", "300", "-5", 300, 480, {"height"}},
        SizeCase{"negative_zero", "-0.0", "480", 384, 480, {"width"}},
        SizeCase{"just_below_one", "0.9999999999999999", "480", 384, 480, {"width"}},
        SizeCase{"one_point", "1", "1.0", 1, 1, {}},
        SizeCase{"fractional", "500.25", "1.5", 500.25, 1.5, {}},
        SizeCase{"largest_window", "32767", "32767.0", 32767, 32767, {}},
        SizeCase{"beyond_any_window", "32767.5", "600", 384, 600, {"width"}},
        SizeCase{"huge", "1e308", "-1e308", 384, 480, {"width", "height"}},
        SizeCase{"tiny", "5e-324", "480", 384, 480, {"width"}},
        // No number at all: the same, whatever the type.
        SizeCase{"text", "\"x\"", "480", 384, 480, {"width"}},
        SizeCase{"text_of_a_number", "\"500\"", "\"600\"", 384, 480, {"width", "height"}},
        SizeCase{"null", "null", "null", 384, 480, {"width", "height"}},
        SizeCase{"boolean", "true", "480", 384, 480, {"width"}},
        SizeCase{"list", "[1]", "500", 384, 500, {"width"}},
        SizeCase{"object", "300", "{}", 300, 480, {"height"}},
        SizeCase{"object_with_a_size", "{\"w\":300}", "{\"h\":1}", 384, 480, {"width", "height"}},
        // Beyond a double's range (the parser would refuse the whole text): that side only.
        SizeCase{"beyond_a_double", "1e400", "480", 384, 480, {"width"}},
        SizeCase{"below_a_double", "-1e400", "500", 384, 500, {"width"}},
        SizeCase{"height_beyond_a_double", "300", "1E+400", 300, 480, {"height"}},
        SizeCase{"both_beyond_a_double", "-1.5e999", "1e400", 384, 480, {"width", "height"}},
        SizeCase{"integer_of_400_digits", "1" + std::string(400, '0'), "480", 384, 480, {"width"}},
        SizeCase{"underflow_to_zero", "1e-400", "480", 384, 480, {"width"}},
        SizeCase{"in_a_list", "[1e400]", "500", 384, 500, {"width"}},
        SizeCase{"deep_in_an_object",
                 "300",
                 "{\"h\":[1,{\"x\":-1e400}],\"k\":\"1e400\"}",
                 300,
                 480,
                 {"height"}}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The line names such a side as the file writes it; the strings the file holds elsewhere, the
// keys and the day among them, stay as they were.
TEST(StoreFormat, ASideBeyondADoubleIsNamedAsTheFileWritesIt) {
  // "1e400" appears in a day, a game key and a string after an escaped quote, and all of these
  // stay as written. Only the number tokens under width and height count as sides beyond a double.
  std::vector<ReplacedSide> replaced;
  const std::optional<Persisted> p = parse_persisted(
      R"({"day":"1e400","width":-1e400,"games":{"1e400":{"t":"x\"1e400"}},"height":[2e400],)"
      R"("turns_today":1,"opened_today":2,"longest_turn_sec":3,"shortest_turn_sec":4})",
      &replaced);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->day, "1e400");
  EXPECT_EQ(p->games.at("1e400"), json({{"t", "x\"1e400"}}));
  EXPECT_EQ(p->turns_today, 1u);
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0].key, "width");
  // A bare width is shown as it was written in the file.
  EXPECT_EQ(replaced[0].shown, "-1e400");
  EXPECT_EQ(replaced[1].key, "height");
  // A height that is a list has its out-of-range number shown as null inside the list.
  EXPECT_EQ(replaced[1].shown, "[null]");
  // In the array form position matters: element 0 is width (replaced here), then height 2, day "d"
  // and turns_today 3.
  const std::optional<Persisted> q = parse_persisted(R"([1e400,2,"d",3,0,0,0])", &replaced);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->width, DEFAULT_PANEL_WIDTH);
  EXPECT_EQ(q->height, 2.0);
  EXPECT_EQ(q->turns_today, 3u);
}

TEST(StoreFormat, ASizeNoWindowHasIsReplacedInTheArrayFormToo) {
  std::vector<ReplacedSide> replaced;
  // 0.5 is below the smallest side, so the width takes the default while the other positions are
  // kept.
  const std::optional<Persisted> p = parse_persisted(R"([0.5,2,"d",3,0,0,0])", &replaced);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, DEFAULT_PANEL_WIDTH);
  EXPECT_EQ(p->height, 2.0);
  EXPECT_EQ(p->turns_today, 3u);
  ASSERT_EQ(replaced.size(), 1u);
  // `stored` keeps what the file held: 0.5 here, and null for the second read.
  EXPECT_EQ(replaced[0].stored, 0.5);
  // The vector is cleared first, so the count below holds only the second read's report.
  replaced.clear();
  const std::optional<Persisted> q = parse_persisted(R"([null,2,"d",3,0,0,0])", &replaced);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->width, DEFAULT_PANEL_WIDTH);
  EXPECT_EQ(q->turns_today, 3u);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].stored, nullptr);
}

// The size the bridge bounds a game state by is the size it takes in the file: what a state adds
// to "state.json" beside a state of one digit.
TEST(StoreFormat, AGameStateSizeIsWhatItTakesInTheFile) {
  // The cases cover scalars, escapes, non-ASCII text, empty containers and deep nesting, whose
  // indentation grows with depth.
  const json cases[] = {
      json(7),
      json("Punkte: 96 — ü\n\"x\""),
      json::array(),
      json::object(),
      json{{"summary", "s"}, {"felder", {2, 4, 8}}},
      json{{"a", {{"b", {{"c", json::array({json::object(), json::array({1.5, nullptr})})}}}}}},
      json::array({json::array({json::array({true, false})}), "x", -3}),
  };
  for (const json& state : cases) {
    Persisted p, one;
    p.day = one.day = "d";
    p.games["2048"] = state;
    one.games["2048"] = 0;
    // Only the "2048" state differs between the two records, so the difference in length is what
    // this state takes beyond a one-digit state.
    const std::size_t added = serialize_persisted(p)->size() - serialize_persisted(one)->size();
    // The +1 puts back the byte of the baseline "0". For json(7), for example, the files differ by
    // 0 bytes and the size is 1.
    EXPECT_EQ(game_state_file_size(state, MAX_GAME_STATE_FILE), added + 1) << state.dump();
  }
  // Counting stops past the bound.
  const json big(std::vector<int>(100000, 1));
  // With a bound of 1000, counting only has to go past 1000, so the test checks that the result is
  // greater rather than an exact size.
  EXPECT_GT(game_state_file_size(big, 1000), 1000u);
}

// The two "2048" objects show that the last one wins outright: {"a":1} is dropped, not merged.
// "extra" is ignored, and the optional keys left out fall back to their defaults.
TEST(StoreFormat, OptionalKeysTakeDefaultsAndGameKeysKeepTheLastValue) {
  std::optional<Persisted> p =
      parse_persisted(object(R"(,"games":{"2048":{"a":1},"2048":{"b":2}},"extra":true)"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 1.0);
  EXPECT_EQ(p->height, 2.5);
  EXPECT_EQ(p->day, "d");
  EXPECT_EQ(p->shortest_turn_sec, 4u);
  ASSERT_EQ(p->games.size(), 1u);
  EXPECT_EQ(p->games.at("2048"), json::parse(R"({"b":2})"));
  EXPECT_FALSE(p->active_game);
  EXPECT_FALSE(p->onboarded);
  EXPECT_FALSE(p->always);
}

// The game states come back exactly as nlohmann's own parser reads the same text.
TEST(StoreFormat, GameStatesReadAsTheLibraryReadsThem) {
  const std::string states[] = {
      R"({"a":[1,{"b":[]},[[],{}]],"c":{"d":{"e":null}},"f":"x"})",
      R"({"k":[1,2],"k":3,"m":4,"m":{"n":[5]},"o":{"p":1},"o":{"q":2}})",
      R"([[[[{"tief":[[[{"x":[]}]]]}]]],{"neben":true},[],"ende"])",
      R"({"zahlen":[-0,0.0,1e308,-1.5e-300,18446744073709551615,-9223372036854775808,1.0,7]})",
      R"({"text":"a\"b\\c\n\u0000\u00e4\ud83d\ude00 ü","":"leer"})",
      R"("nur ein Text")",
      R"(null)",
      std::string(60, '[') + "1" + std::string(60, ']')};
  for (const std::string& state : states) {
    std::optional<Persisted> p = parse_persisted(object(R"(,"games":{"g":)" + state + "}"));
    ASSERT_TRUE(p) << state;
    ASSERT_EQ(p->games.size(), 1u);
    const json& read = p->games.at("g");
    const json expected = json::parse(state);
    EXPECT_EQ(read, expected) << state;
    // == treats 1.0 and 1 as equal, but dump prints them differently, so this line also checks the
    // number kind.
    EXPECT_EQ(read.dump(), expected.dump()) << state; // the same number kinds too
  }
}

} // namespace
} // namespace lt
