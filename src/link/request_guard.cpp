#include "link/request_guard.hpp"

#include <string>

namespace lt {

bool is_local_tool_request(const httplib::Headers& headers, std::uint16_t port) {
  if (headers.count("Origin") != 0 || headers.count("Sec-Fetch-Site") != 0)
    return false;
  if (headers.count("Host") != 1)
    return false;
  const std::string& host = headers.find("Host")->second;
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

} // namespace lt
