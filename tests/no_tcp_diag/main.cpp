// The tests of this program run as on a kernel without TCP socket diagnostics: before anything
// else the program starts itself again with the shim of tests/shims/no_tcp_diag.cpp preloaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* preloaded = std::getenv("LD_PRELOAD");
  if (preloaded == nullptr || std::strstr(preloaded, LT_NO_TCP_DIAG_SHIM) == nullptr) {
    ::setenv("LD_PRELOAD", LT_NO_TCP_DIAG_SHIM, 1);
    // A sanitizer build wants its runtime first among the loaded libraries; the shim comes first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(),
             1);
    ::execv("/proc/self/exe", argv);
    return 127;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
