/*
 * Scans header names once, ignoring ASCII letter case; any browser header fails at once, and Host
 * headers are counted so that a repeated one also fails.
 */
#include "link/request_guard.hpp"

#include <string>

namespace lt {

namespace {
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII capitals are folded, by adding 32; every other byte must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}
} // namespace

bool is_local_tool_request(const HeaderFields& headers, std::uint16_t port) {
  int hosts = 0;
  std::string_view host;
  for (const auto& [name, value] : headers) {
    if (same_name(name, "Origin") || same_name(name, "Sec-Fetch-Site"))
      return false;
    if (same_name(name, "Host")) {
      ++hosts;
      host = value;
    }
  }
  if (hosts != 1)
    return false;
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

} // namespace lt
