/*
 * Builds each diagnostic line and writes it to standard error (fd 2) with raw write calls, looping
 * over partial writes; fatal_check writes its text without the prefix and then aborts.
 */
#include "base/diag.hpp"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace lt {

namespace {
void write_all(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // An error or a zero-byte write ends the loop, and the rest of the line is dropped.
    if (n <= 0)
      return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}
} // namespace

void diag(std::string_view line) {
  std::string out = "lumatrellis: ";
  out.append(line);
  out.push_back('\n');
  write_all(2, out);
}

void fatal_check(std::string_view text) {
  std::string out(text);
  out.push_back('\n');
  write_all(2, out);
  std::abort();
}

} // namespace lt
