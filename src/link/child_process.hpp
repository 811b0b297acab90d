#pragma once
// Runs a program as a child process without a shell: the arguments reach it as they are, so no
// path or text is ever interpreted by a shell on the way.
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace lt {

struct ChildOutput {
  bool exited_zero = false; // a normal exit with code 0
  std::string out;          // standard output, raw bytes
  std::string err;          // standard error, raw bytes
};

// Starts `program` with `args` (argv[0] is the program path), an empty standard input and the
// host's environment, collects its standard output and standard error and waits for it to end,
// without a time-out. Fails only when the child cannot be started; the error text is the
// system's description of why.
Result<ChildOutput> run_child(const std::filesystem::path& program,
                              const std::vector<std::string>& args);

} // namespace lt
