// Reading a whole file of the host's or `trell`'s: only a regular file, never past a bound, and
// without waiting on anything that is not a file.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "base/private_files.hpp"
#include "link_test_support.hpp"

namespace fs = std::filesystem;
using lt::FileRead;
using lt::testing::TempDir;
using lt::testing::write_file;

// Every outcome is checked against a bound of 16 bytes: the bound is inclusive, links are followed
// to their target, and any outcome but Read leaves bytes empty.
TEST(ReadRegularFile, OnlyARegularFileWithinTheBound) {
  constexpr std::size_t BOUND = 16;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    FileRead::Outcome outcome;
    std::string bytes;
  };
  const Case cases[] = {
      {"good file", [](const fs::path& p) { write_file(p, "47823"); }, FileRead::Outcome::Read,
       "47823"},
      {"empty file", [](const fs::path& p) { write_file(p, ""); }, FileRead::Outcome::Read, ""},
      {"exactly the bound", [](const fs::path& p) { write_file(p, std::string(BOUND, 'x')); },
       FileRead::Outcome::Read, std::string(BOUND, 'x')},
      {"link to a good file",
       [](const fs::path& p) {
         // The target sits beside the link in the same temporary folder.
         write_file(p.string() + "-target", "1");
         fs::create_symlink(p.string() + "-target", p);
       },
       FileRead::Outcome::Read, "1"},
      {"one byte over", [](const fs::path& p) { write_file(p, std::string(BOUND + 1, 'x')); },
       FileRead::Outcome::TooLarge, ""},
      {"oversize file", [](const fs::path& p) { write_file(p, std::string(4 << 20, '{')); },
       FileRead::Outcome::TooLarge, ""},
      {"FIFO without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       FileRead::Outcome::NotAFile, ""},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       FileRead::Outcome::NotAFile, ""},
      {"directory", [](const fs::path& p) { fs::create_directories(p); },
       FileRead::Outcome::NotAFile, ""},
      {"missing", [](const fs::path&) {}, FileRead::Outcome::Missing, ""},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + "-gone", p); },
       FileRead::Outcome::Missing, ""},
  };
  // Each case gets a fresh folder, so one case's file never meets another's.
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir / "file";
    c.make(file);
    // The FIFO and /dev/zero cases pass only if this call returns without blocking on a writer or
    // reading without end.
    const FileRead got = lt::read_regular_file(file, BOUND);
    EXPECT_EQ(got.outcome, c.outcome) << c.name;
    EXPECT_EQ(got.bytes, c.bytes) << c.name;
    // read_whole_file gives a value exactly when read_regular_file's outcome is Read.
    EXPECT_EQ(lt::read_whole_file(file, BOUND).has_value(), c.outcome == FileRead::Outcome::Read)
        << c.name;
  }
}

TEST(ReadRegularFile, AFileThatCannotBeOpenedSaysWhy) {
  // Root passes permission checks, so mode 0000 would not stop it and the case cannot be tested.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root reads a file of mode 0000 all the same";
  TempDir dir;
  write_file(dir / "file", "x");
  ::chmod((dir / "file").c_str(), 0);
  const FileRead got = lt::read_regular_file(dir / "file", 16);
  EXPECT_EQ(got.outcome, FileRead::Outcome::Failed);
  // The error field keeps EACCES, the errno for denied permission, so a caller can tell why the
  // read failed.
  EXPECT_EQ(got.error, EACCES);
}
