// A "state.json" the host refuses at start is not lost: it is kept beside the file, named on
// standard error, and the host goes on with the defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "../temp_dir.hpp"
#include "domain/store.hpp"
#include "host_process.hpp"

namespace lt {
namespace {

namespace fs = std::filesystem;

// What the user had: counts, a game, always mode and the welcome screen answered.
std::string users_file() {
  Persisted p;
  p.day = "2026-12-16";
  p.turns_today = 7;
  p.opened_today = 3;
  p.games["2048"] = nlohmann::json{{"summary", "Punkte: 96"}, {"felder", {2, 4, 8}}};
  p.active_game = "2048";
  p.onboarded = true;
  p.always = true;
  return *serialize_persisted(p);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// A host started on a data folder whose "state.json" holds `bytes`.
struct HostOnStateFile {
  explicit HostOnStateFile(const std::string& bytes)
      : data(home / ".local/share/de.quintabrook.lumatrellis"), host(options(bytes)) {}

  test::TempDir home;
  fs::path data;
  test::HostProcess host;

private:
  test::HostOptions options(const std::string& bytes) {
    fs::create_directories(data);
    test::write_file(data / "state.json", bytes);
    test::HostOptions o;
    o.home = home.path();
    return o;
  }
};

void expect_no_rejected_file(const fs::path& data) {
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_THAT(entry.path().filename().string(), testing::Not(testing::HasSubstr("rejected")));
}

struct RejectedCase {
  const char* name;
  std::string bytes;
};

class RejectedStateFile : public testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedStateFile, IsKeptNamedAndReplacedByTheDefaults) {
  const std::string bytes = GetParam().bytes;
  HostOnStateFile on(bytes);
  const fs::path& data = on.data;
  test::HostProcess& host = on.host;
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  ASSERT_TRUE(host.wait_for_stderr("es gelten die Grundeinstellungen.\n")) << host.stderr_text();
  const std::string err = host.stderr_text();
  std::smatch line;
  ASSERT_TRUE(std::regex_search(err, line,
                                std::regex("lumatrellis: state\\.json wurde nicht angenommen und "
                                           "liegt jetzt als (.+) bei; es gelten die "
                                           "Grundeinstellungen\\.\n")))
      << err;
  const fs::path kept = line[1].str();
  EXPECT_EQ(kept.parent_path(), data);
  EXPECT_THAT(kept.filename().string(), testing::StartsWith("state.json.rejected-"));
  EXPECT_EQ(test::read_file(kept), bytes);
  EXPECT_EQ(err.find("nicht angenommen", line.position(0) + line.length(0)), std::string::npos)
      << err;

  // The defaults: always mode off, no game stored.
  EXPECT_THAT(host.post("/status", R"({"session":"s"})").body,
              testing::HasSubstr("\"always\":false"));
  EXPECT_THAT(host.post("/games").body, testing::Not(testing::HasSubstr("Punkte")));

  // The first change writes the defaults over "state.json"; the kept file stays as it was.
  ASSERT_EQ(host.post("/switch", R"({"game":"minen"})").status, 200);
  std::optional<Persisted> now = parse_persisted(test::read_file(data / "state.json"));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->turns_today, 0u);
  EXPECT_TRUE(now->games.empty());
  EXPECT_EQ(now->active_game, "minen");
  EXPECT_EQ(test::read_file(kept), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedStateFile,
    testing::Values(RejectedCase{"byte_order_mark", "\xEF\xBB\xBF" + users_file()},
                    RejectedCase{"wrong_type", replaced(users_file(), "\"turns_today\": 7",
                                                        "\"turns_today\": \"7\"")},
                    RejectedCase{"missing_key",
                                 replaced(users_file(), "  \"day\": \"2026-12-16\",\n", "")},
                    RejectedCase{"truncated", users_file().substr(0, users_file().size() / 2)},
                    RejectedCase{"nul_and_junk", users_file() + '\0' + "junk"}),
    [](const testing::TestParamInfo<RejectedCase>& info) { return std::string(info.param.name); });

TEST(AcceptedStateFile, IsNeitherKeptNorReported) {
  HostOnStateFile on(users_file());
  test::HostProcess& host = on.host;
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  EXPECT_THAT(host.post("/status", R"({"session":"s"})").body,
              testing::HasSubstr("\"always\":true"));
  EXPECT_THAT(host.stderr_text(), testing::Not(testing::HasSubstr("nicht angenommen")));
  expect_no_rejected_file(on.data);
}

// Container tools make a missing bind-mount target as a folder: a folder at "state.json" is moved
// aside, and every turn is saved from the first on, also across a restart.
TEST(FolderAtTheStateFile, IsMovedAsideAndTheTurnsAreKept) {
  test::TempDir home;
  const fs::path data = home / ".local/share/de.quintabrook.lumatrellis";
  fs::create_directories(data / "state.json");
  test::write_file(data / "state.json/left-by-a-container", "x");
  test::HostOptions options;
  options.home = home.path();
  {
    test::HostProcess host(options);
    ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
    ASSERT_TRUE(host.wait_for_stderr("es gelten die Grundeinstellungen.\n")) << host.stderr_text();
    std::smatch line;
    const std::string err = host.stderr_text();
    ASSERT_TRUE(std::regex_search(err, line,
                                  std::regex("state\\.json wurde nicht angenommen und liegt jetzt "
                                             "als (.+) bei; es gelten die Grundeinstellungen")))
        << err;
    const fs::path kept = line[1].str();
    EXPECT_EQ(test::read_file(kept / "left-by-a-container"), "x");
    for (int turn = 0; turn < 3; ++turn) {
      ASSERT_EQ(host.post("/arm", R"({"session":"s"})").status, 200);
      ASSERT_EQ(host.post("/turn/start", R"({"session":"s"})").status, 204);
      ASSERT_EQ(host.post("/turn/stop", R"({"session":"s"})").status, 204);
    }
    // Each turn is on disk once it is answered.
    const std::optional<Persisted> now = parse_persisted(test::read_file(data / "state.json"));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->turns_today, 3u);
    EXPECT_THAT(host.stderr_text(), testing::Not(testing::HasSubstr("speichern")));
    host.stop();
  }
  test::HostProcess again(options);
  ASSERT_NE(again.wait_for_port(), 0) << again.stderr_text();
  ASSERT_EQ(again.post("/arm", R"({"session":"s"})").status, 200);
  ASSERT_EQ(again.post("/turn/start", R"({"session":"s"})").status, 204);
  const std::optional<Persisted> now = parse_persisted(test::read_file(data / "state.json"));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->turns_today, 4u);
  EXPECT_THAT(again.stderr_text(), testing::Not(testing::HasSubstr("nicht angenommen")));
}

struct SizeCase {
  const char* name;
  std::string width; // as the file holds it
};

class StoredPanelSize : public testing::TestWithParam<SizeCase> {};

// A panel size no window can have, as a hand-edited file or another program may hold (a number
// out of range, a text, null, a list): the record stays (counters, games, always mode), only that
// size takes its default, and one line says so.
TEST_P(StoredPanelSize, ThatNoWindowHasCostsOnlyThatSize) {
  const std::string& width = GetParam().width;
  // Counted today, so that the change below keeps the counters.
  const std::string today = today_string();
  HostOnStateFile on(replaced(replaced(users_file(), "\"width\": 384.0", "\"width\": " + width),
                              "\"day\": \"2026-12-16\"", "\"day\": \"" + today + "\""));
  const fs::path& data = on.data;
  test::HostProcess& host = on.host;
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  EXPECT_THAT(host.post("/status", R"({"session":"s"})").body,
              testing::HasSubstr("\"always\":true"));
  EXPECT_THAT(host.post("/games").body, testing::HasSubstr("Punkte: 96"));
  ASSERT_EQ(host.post("/switch", R"({"game":"minen"})").status, 200);
  const std::optional<Persisted> now = parse_persisted(test::read_file(data / "state.json"));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->width, 384.0);
  EXPECT_EQ(now->height, 480.0);
  EXPECT_EQ(now->day, today);
  EXPECT_EQ(now->turns_today, 7u);
  EXPECT_EQ(now->opened_today, 3u);
  EXPECT_EQ(now->games.at("2048").at("summary"), "Punkte: 96");
  EXPECT_TRUE(now->always && now->onboarded);

  const std::string err = host.stderr_text();
  const std::string line = "lumatrellis: state.json: \"width\" " + width +
                           " ist keine Fenstergröße (1 bis 32767), es gilt 384.0; alles andere "
                           "wird übernommen.\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line), err.rfind(line)) << err;
  EXPECT_THAT(err, testing::Not(testing::HasSubstr("nicht angenommen")));
  expect_no_rejected_file(data);
}

INSTANTIATE_TEST_SUITE_P(Table, StoredPanelSize,
                         testing::Values(SizeCase{"below_one_point", "0.5"},
                                         SizeCase{"text", "\"x\""}, SizeCase{"null", "null"},
                                         SizeCase{"beyond_a_double", "1e400"},
                                         SizeCase{"below_a_double", "-1e400"}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace lt
