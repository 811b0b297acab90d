/*
 * Runs a holder process in new user and mount namespaces that mounts a tmpfs over the folder,
 * creates a marker file beside it and then sleeps, so the holder's pid stands for those
 * namespaces. make waits for the marker; launcher and run enter the namespaces with nsenter on
 * that pid, and view_root reaches them through /proc. The destructor kills and reaps the holder.
 */
#include "private_tmpfs.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "tool_run.hpp"

extern char** environ;

namespace lt::test {

namespace fs = std::filesystem;

std::unique_ptr<PrivateTmpfs> PrivateTmpfs::make(const fs::path& at, const std::string& size) {
  fs::create_directories(at);
  // For "/x/data" the marker is "/x/data.mounted": outside the tmpfs, so this process sees it.
  const fs::path ready = at.parent_path() / (at.filename().string() + ".mounted");
  // The holder mounts the tmpfs, says so in a file beside the folder (outside the tmpfs, so the
  // test sees it) and then only waits.
  const std::string script = "mount -t tmpfs -o size=\"$1\",mode=0755 tmpfs \"$2\" && : > \"$3\" "
                             "&& exec sleep 100000";
  std::vector<std::string> words = {
      "unshare", "--user", "--map-root-user", "--mount",     "sh", "-c", script,
      "sh",      size,     at.string(),       ready.string()};
  std::vector<char*> argv;
  for (auto& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t holder = -1;
  const int rc = posix_spawnp(&holder, "unshare", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return nullptr;
  // Polls up to 500 times with 10 ms between polls, about five seconds. A holder that has exited
  // means there is no mount, and one still silent at the end is killed and reaped.
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(ready)) {
      // Removed so that a later make on the same folder waits for a marker of its own.
      fs::remove(ready);
      return std::unique_ptr<PrivateTmpfs>(new PrivateTmpfs(at, holder));
    }
    int status = 0;
    if (::waitpid(holder, &status, WNOHANG) == holder)
      return nullptr; // no namespaces, or no tmpfs in them
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  return nullptr;
}

PrivateTmpfs::~PrivateTmpfs() {
  ::kill(holder_, SIGKILL);
  ::waitpid(holder_, nullptr, 0);
}

std::vector<std::string> PrivateTmpfs::launcher() const {
  return {"/usr/bin/nsenter",       "--target", std::to_string(holder_), "--user", "--mount",
          "--preserve-credentials", "--"};
}

fs::path PrivateTmpfs::view_root() const {
  return fs::path("/proc") / std::to_string(holder_) / "root";
}

bool PrivateTmpfs::run(const std::string& command) const {
  // The first launcher word becomes the program and the rest become its arguments, followed by sh
  // -c and the command.
  std::vector<std::string> words = launcher();
  const std::string program = words.front();
  words.erase(words.begin());
  words.insert(words.end(), {"sh", "-c", command});
  return run_tool(program, words, {}).exit_code == 0;
}

bool PrivateTmpfs::remount(const std::string& options) const {
  return run("mount -o remount," + options + " '" + at_.string() + "'");
}

} // namespace lt::test
