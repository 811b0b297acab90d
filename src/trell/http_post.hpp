#pragma once
// One HTTP/1.1 POST to the host on 127.0.0.1, with deadlines: a hook blocks Claude Code while it
// runs, so nothing here may wait long.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace lt::trell {

struct PostResult {
  enum class Outcome {
    Answered,  // an HTTP answer arrived whole
    Silent,    // no connection within the connect limit, or no whole answer within the answer limit
    Dropped,   // the connection stood, and the other end closed or reset it before a whole answer
    NotHttp,   // something answered, but not with HTTP (or with more than any host answer holds)
    Foreign,   // the port is held by a program of another account: nothing was sent
    Unchecked, // who took the connection cannot be told (neither socket diagnostics nor the
               // tables under /proc/net): nothing was sent
  };
  Outcome outcome = Outcome::Silent;
  int status = 0;
  std::string body;
};

// POSTs `body` as JSON to http://127.0.0.1:<port><path>, once the connection stands and the
// listener that took it is found to be this account's own (port_owner.hpp).
PostResult post_local(std::uint16_t port, std::string_view path, std::string_view body,
                      std::chrono::milliseconds connect_limit,
                      std::chrono::milliseconds answer_limit);

} // namespace lt::trell
