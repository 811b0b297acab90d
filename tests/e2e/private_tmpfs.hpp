#pragma once
// A small file system of a test's own over one folder: a tmpfs in a mount namespace that only the
// programs the test starts through launcher() see. Its size and its read-only flag can be changed
// while they run, so a test can fill the host's disk or take its write access away and give it
// back. A user namespace makes it work without root; where the system allows none, make()
// answers nothing and the test skips.
//
//   auto fs = lt::test::PrivateTmpfs::make(host_home / ".local/share/de.quintabrook.lumatrellis",
//                                          "4m");
//   if (!fs) GTEST_SKIP() << "no private mount namespaces here";
//   options.launcher = fs->launcher();
//   options.view_root = fs->view_root();
//   fs->remount("ro");
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lt::test {

class PrivateTmpfs {
public:
  // Mounts a tmpfs of `size` (as mount's size= takes it) over the existing folder `at`.
  static std::unique_ptr<PrivateTmpfs> make(const std::filesystem::path& at,
                                            const std::string& size);
  ~PrivateTmpfs(); // ends the namespace; processes started in it should have ended first
  PrivateTmpfs(const PrivateTmpfs&) = delete;
  PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

  // The words that start a program inside the namespace (put the program and its arguments after).
  std::vector<std::string> launcher() const;
  // The namespace's "/" as this process sees it: view_root() / at.relative_path() is the tmpfs.
  std::filesystem::path view_root() const;
  // Runs a shell command inside the namespace; true when it exits with 0.
  bool run(const std::string& command) const;
  // mount -o remount,<options> of the tmpfs, e.g. "ro", "rw", "size=1m".
  bool remount(const std::string& options) const;

private:
  PrivateTmpfs(std::filesystem::path at, pid_t holder) : at_(std::move(at)), holder_(holder) {}
  std::filesystem::path at_;
  pid_t holder_; // keeps the namespaces alive
};

} // namespace lt::test
