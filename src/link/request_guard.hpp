#pragma once
// The check every hook request passes before anything else looks at it.
//
// The hook server listens on 127.0.0.1 only, but any web page in the user's browser can still
// reach 127.0.0.1 - directly (a cross-site request) or through a name of its own that it points at
// 127.0.0.1 (DNS rebinding). Claude Code's hooks and `trell` send a Host of 127.0.0.1:<port> and no
// browser headers; browsers always name the page's own host in Host and send Origin or
// Sec-Fetch-Site. So a request is taken only with exactly one Host header that names this server
// by its loopback address or "localhost" with its port, and without Origin and Sec-Fetch-Site.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace lt {

// A request's header fields as received: name (any letter case) and value.
using HeaderFields = std::vector<std::pair<std::string_view, std::string_view>>;

bool is_local_tool_request(const HeaderFields& headers, std::uint16_t port);

} // namespace lt
