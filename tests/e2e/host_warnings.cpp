// A GLib, GTK or GDK warning or critical that a host wrote fails the test that ran it, as a crash
// of the host would.
#include <gtest/gtest.h>

#include "host_process.hpp"

namespace lt::test {
namespace {

[[maybe_unused]] const bool installed = [] {
  HostProcess::glib_warnings_seen = [](const std::string& warnings) {
    ADD_FAILURE() << "the host wrote GLib warnings:\n" << warnings;
  };
  return true;
}();

} // namespace
} // namespace lt::test
