// The `trell` link in ~/.local/bin and the PATH block in ~/.zshrc.
#include <gtest/gtest.h>

#include "link/tool_link.hpp"
#include "link_test_support.hpp"

namespace fs = std::filesystem;
using lt::testing::read_file;
using lt::testing::ScopedEnv;
using lt::testing::TempDir;
using lt::testing::write_file;

namespace {
// The block puts ~/.local/bin on PATH. Its marker line is what later runs look for.
const std::string BLOCK = "\n# lumatrellis\nexport PATH=\"$HOME/.local/bin:$PATH\"\n";
}

// The marker counts anywhere, even inside another line, but the match is case-sensitive, so a
// capitalised marker still gets the block appended. An empty file gets the block with its leading
// newline.
TEST(ZshrcBlock, AppendsOnceAndRespectsTheMarkerAnywhere) {
  EXPECT_EQ(lt::zshrc_with_path_block(""), BLOCK);
  EXPECT_EQ(lt::zshrc_with_path_block("alias ll='ls -l'"), "alias ll='ls -l'" + BLOCK);
  EXPECT_EQ(lt::zshrc_with_path_block("x\n# lumatrellis\n"), std::nullopt);
  EXPECT_EQ(lt::zshrc_with_path_block("echo hi # lumatrellis-ish"), std::nullopt);
  EXPECT_EQ(lt::zshrc_with_path_block("# Lumatrellis"), "# Lumatrellis" + BLOCK);
}

// Each test gets empty data and home folders, a PATH without ~/.local/bin, HOME set to the
// temporary home, and a tool file in the plugin copy.
class LinkTrell : public ::testing::Test {
protected:
  void SetUp() override { write_file(copy / "bin/trell", "tool"); }
  std::vector<std::string> link() { return lt::link_trell_tool(copy, home.path()); }
  fs::path tool_link() const { return home / ".local/bin/trell"; }
  std::string linked_line() const {
    return "`trell` liegt jetzt in " + (home / ".local/bin").string();
  }

  // These are declared before the ScopedEnv members and copy, which use them, so they are built
  // first.
  TempDir data, home;
  ScopedEnv path{"PATH", "/usr/bin:/bin"};
  ScopedEnv home_env{"HOME", home.path().string()};
  fs::path copy = data / "plugin";
};

// A second run reports nothing and leaves a single block in .zshrc.
TEST_F(LinkTrell, FirstRunLinksAndAddsThePathBlockThenNeverAgain) {
  EXPECT_EQ(link(),
            (std::vector<std::string>{linked_line(), "`~/.local/bin` in ~/.zshrc eingetragen"}));
  EXPECT_EQ(fs::read_symlink(tool_link()), copy / "bin/trell");
  EXPECT_EQ(read_file(home / ".zshrc"), BLOCK);

  EXPECT_TRUE(link().empty());
  EXPECT_EQ(read_file(home / ".zshrc"), BLOCK);
}

TEST_F(LinkTrell, ExistingZshrcKeepsItsTextAndAMarkedOneIsLeftAlone) {
  write_file(home / ".zshrc", "export EDITOR=vi\n");
  link();
  EXPECT_EQ(read_file(home / ".zshrc"), "export EDITOR=vi\n" + BLOCK);

  fs::remove(tool_link());
  write_file(home / ".zshrc", "source ~/x # lumatrellis was here\n");
  EXPECT_EQ(link(), std::vector<std::string>{linked_line()});
  EXPECT_EQ(read_file(home / ".zshrc"), "source ~/x # lumatrellis was here\n");
}

// A .zshrc that is not valid UTF-8 keeps its bytes, while the link is still made and reported.
TEST_F(LinkTrell, ZshrcThatIsNotTextIsNotTouched) {
  write_file(home / ".zshrc", "binary \xff\xfe");
  EXPECT_EQ(link(), std::vector<std::string>{linked_line()});
  EXPECT_EQ(read_file(home / ".zshrc"), "binary \xff\xfe");
}

// A symlink whose target is missing is replaced by one that points at the plugin copy.
TEST_F(LinkTrell, StaleOrDanglingLinkIsReplaced) {
  fs::create_directories(home / ".local/bin");
  fs::create_symlink(home / "gone/trell", tool_link());
  EXPECT_EQ(link().front(), linked_line());
  EXPECT_EQ(fs::read_symlink(tool_link()), copy / "bin/trell");
}

// A real file or folder at the link path stays as it is: no link, no report and no .zshrc.
TEST_F(LinkTrell, UsersOwnFileOrFolderStaysAndNothingIsReported) {
  write_file(tool_link(), "my own trell");
  EXPECT_TRUE(link().empty());
  EXPECT_EQ(read_file(tool_link()), "my own trell");
  EXPECT_FALSE(fs::exists(home / ".zshrc"));

  fs::remove(tool_link());
  fs::create_directories(tool_link() / "inside");
  EXPECT_TRUE(link().empty());
  EXPECT_TRUE(fs::is_directory(tool_link() / "inside"));
}

// symlink_status makes sure that not even a dangling link appeared. A file where the .local folder
// belongs also stops everything.
TEST_F(LinkTrell, NothingWithoutTheToolSourceOrAToolFolder) {
  fs::remove(copy / "bin/trell");
  EXPECT_TRUE(link().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tool_link())));

  write_file(copy / "bin/trell", "tool");
  write_file(home / ".local", "a file where the folder belongs");
  EXPECT_TRUE(link().empty());
  EXPECT_FALSE(fs::exists(home / ".zshrc"));
}

// With ~/.local/bin already on PATH the link is reported but no block is written. This check needs
// /bin/zsh.
TEST_F(LinkTrell, LoginShellThatHasTheFolderAlreadyNeedsNoBlock) {
  if (!fs::exists("/bin/zsh"))
    GTEST_SKIP() << "no /bin/zsh: the PATH check cannot run";
  ScopedEnv with_folder("PATH", (home / ".local/bin").string() + ":/usr/bin:/bin");
  EXPECT_EQ(link(), std::vector<std::string>{linked_line()});
  EXPECT_FALSE(fs::exists(home / ".zshrc"));
}
