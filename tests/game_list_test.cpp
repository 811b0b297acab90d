// The host's game list and the page's game manifests (page/src/games/*/manifest.json) describe
// the same games: every manifest there is must match the host's entry of its id.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "domain/page_state.hpp"

namespace lt {
namespace {

namespace fs = std::filesystem;

struct Manifest {
  fs::path file;
  nlohmann::json json;
};

std::vector<Manifest> page_manifests() {
  std::vector<Manifest> found;
  for (const auto& folder : fs::directory_iterator(LT_PAGE_GAMES_DIR)) {
    fs::path file = folder.path() / "manifest.json";
    if (!folder.is_directory() || !fs::exists(file))
      continue;
    std::ifstream in(file);
    found.push_back({file, nlohmann::json::parse(in)});
  }
  return found;
}

TEST(GameList, EveryPageManifestMatchesTheHostsEntry) {
  const std::vector<Manifest> manifests = page_manifests();
  // 2048 is the game every build has: finding none means the folder was not read.
  ASSERT_FALSE(manifests.empty()) << LT_PAGE_GAMES_DIR;
  std::set<std::string> ids;
  std::set<int> orders;
  for (const Manifest& m : manifests) {
    SCOPED_TRACE(m.file.string());
    const std::string id = m.json.at("id").get<std::string>();
    EXPECT_TRUE(ids.insert(id).second) << "two manifests with id " << id;
    EXPECT_TRUE(orders.insert(m.json.at("order").get<int>()).second) << "order taken twice";
    auto entry =
        std::find_if(GAMES.begin(), GAMES.end(), [&](const GameInfo& g) { return g.id == id; });
    ASSERT_NE(entry, GAMES.end()) << "the host does not know the game " << id;
    EXPECT_EQ(m.json.at("name").get<std::string>(), entry->name);
    // "order" counts from 1 in the host's fixed order.
    EXPECT_EQ(m.json.at("order").get<int>(), entry - GAMES.begin() + 1);
    EXPECT_TRUE(is_known_game(id));
  }
  EXPECT_TRUE(ids.count("2048"));
}

} // namespace
} // namespace lt
