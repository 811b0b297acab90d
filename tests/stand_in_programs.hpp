#pragma once
// Stand-in programs for tests of code that runs system programs: small shell scripts in a
// temporary directory of their own (removed with the object).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lt::test {

class StandInDir {
public:
  StandInDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lt-stand-in-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      std::abort();
    dir_ = pattern;
  }
  ~StandInDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  StandInDir(const StandInDir&) = delete;
  StandInDir& operator=(const StandInDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }

  // Writes an executable /bin/sh script `name` with `body` and answers its path.
  std::string script(const std::string& name, const std::string& body) const {
    auto file = dir_ / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
    return file.string();
  }

  // A stand-in `claude` that writes its process id into the file "pid" and then waits, as the
  // session's process in a terminal would; answers its path.
  std::string waiting_claude() const {
    return script("claude", "echo $$ > \"" + (dir_ / "pid").string() + "\"\nexec sleep 300");
  }

  // Writes `content` into the file `name` and answers its path.
  std::string file(const std::string& name, const std::string& content) const {
    auto file = dir_ / name;
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }

  // The content of file `name`, empty when it does not exist.
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::filesystem::path dir_;
};

} // namespace lt::test
