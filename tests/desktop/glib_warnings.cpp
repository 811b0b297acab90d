// The shell runs inside these tests: a GLib, GTK or GDK warning or critical logged while a test
// runs fails that test, as it would fail the host (a warning from the host is a fault like a
// crash). The message still goes to standard error as before.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace lt::test {
namespace {

std::string field(const GLogField* fields, gsize count, const char* key) {
  for (gsize i = 0; i < count; ++i)
    if (g_str_equal(fields[i].key, key) && fields[i].value)
      return fields[i].length < 0
                 ? std::string(static_cast<const char*>(fields[i].value))
                 : std::string(static_cast<const char*>(fields[i].value), fields[i].length);
  return {};
}

GLogWriterOutput fail_on_warnings(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    ADD_FAILURE() << "GLib " << ((level & G_LOG_LEVEL_WARNING) ? "warning" : "critical") << " of "
                  << field(fields, count, "GLIB_DOMAIN") << ": " << field(fields, count, "MESSAGE");
  return g_log_writer_default(level, fields, count, nullptr);
}

// Before main: the writer can be set only once, before anything is logged.
[[maybe_unused]] const bool installed = [] {
  g_log_set_writer_func(fail_on_warnings, nullptr, nullptr);
  return true;
}();

} // namespace
} // namespace lt::test
