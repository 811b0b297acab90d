/*
 * A loopback HTTP server on a kernel-chosen port answers the host's model requests with canned
 * streamed replies. The constructor binds, listens and starts a thread running serve, which
 * accepts one connection at a time, reads the request up to its Content-Length, sends one reply
 * and closes. Requests to /v1/messages are answered by answer as a server-sent event stream: a
 * Bash call of LONG_TOOL for a fresh prompt that carries a marker, otherwise the text "ok". The
 * destructor sets stopping_ and shuts the socket down so serve can end and the thread be joined.
 * long_tool_running looks for that tool among the running processes.
 */
#include "stand_in_model.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace lt::test {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// One server-sent event: an event line, a data line with the compact JSON, and the blank line that
// ends it.
std::string event(const char* name, const json& data) {
  return std::string("event: ") + name + "\ndata: " + data.dump() + "\n\n";
}

} // namespace

StandInModel::StandInModel() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd_, 16);
  // addr was zero-initialised, so port 0 lets the kernel pick a free port, which getsockname reads
  // back into port_.
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

StandInModel::~StandInModel() {
  // Set before the shutdown, so that when accept fails serve leaves its loop instead of trying
  // again.
  stopping_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  thread_.join();
}

std::string StandInModel::answer(const json& request) {
  // Interactive sessions end the conversation with a system-role message: the prompt is the
  // last message of another role.
  json last;
  // Keeps the last non-system message; with no messages last stays null, dumps as "null", matches
  // no marker and gets a text answer.
  for (const json& m : request.value("messages", json::array()))
    if (m.value("role", "") != "system")
      last = m;
  std::set<std::string> tools;
  for (const json& t : request.value("tools", json::array()))
    tools.insert(t.value("name", ""));
  const std::string text = last.dump();
  // A message holding a tool_result answers an earlier call; replying to it with text ends the
  // turn instead of calling the tool again.
  const bool fresh = text.find("tool_result") == std::string::npos;
  json call; // the tool_use block's name and input, or null for a text answer
  if (fresh && tools.count("Bash") &&
             (text.find("LTPROMPT") != std::string::npos ||
              text.find("<bash-input>trell") != std::string::npos)) {
    ++bash_calls_;
    call = {{"name", "Bash"}, {"input", {{"command", LONG_TOOL}, {"description", "warten"}}}};
  }
  // answers_ numbers every reply, so message and tool ids differ each time, e.g. the third answer
  // is msg_lt3 and toolu_lt3.
  const std::string id = std::to_string(++answers_);
  std::string out =
      event("message_start", {{"type", "message_start"},
                              {"message",
                               {{"id", "msg_lt" + id},
                                {"type", "message"},
                                {"role", "assistant"},
                                {"model", request.value("model", "m")},
                                {"content", json::array()},
                                {"stop_reason", nullptr},
                                {"stop_sequence", nullptr},
                                {"usage", {{"input_tokens", 5}, {"output_tokens", 1}}}}}});
  if (!call.is_null()) {
    out += event("content_block_start", {{"type", "content_block_start"},
                                         {"index", 0},
                                         {"content_block",
                                          {{"type", "tool_use"},
                                           {"id", "toolu_lt" + id},
                                           {"name", call["name"]},
                                           {"input", json::object()}}}});
    // The tool input goes out as one input_json_delta holding the whole dumped input, after a
    // start block whose input is empty.
    out += event("content_block_delta",
                 {{"type", "content_block_delta"},
                  {"index", 0},
                  {"delta", {{"type", "input_json_delta"}, {"partial_json", call["input"].dump()}}}});
  } else {
    out += event("content_block_start", {{"type", "content_block_start"},
                                         {"index", 0},
                                         {"content_block", {{"type", "text"}, {"text", ""}}}});
    out += event("content_block_delta", {{"type", "content_block_delta"},
                                         {"index", 0},
                                         {"delta", {{"type", "text_delta"}, {"text", "ok"}}}});
  }
  out += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
  out += event("message_delta",
               {{"type", "message_delta"},
                {"delta",
                 {{"stop_reason", call.is_null() ? "end_turn" : "tool_use"},
                  {"stop_sequence", nullptr}}},
                {"usage", {{"output_tokens", 1}}}});
  out += event("message_stop", {{"type", "message_stop"}});
  return out;
}

void StandInModel::serve() {
  while (!stopping_) {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0)
      continue;
    std::string in;
    char buf[65536];
    std::size_t body_at = std::string::npos, length = 0;
    for (;;) {
      const ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0)
        break;
      in.append(buf, static_cast<std::size_t>(n));
      // The header end is looked for until found; body_at then points past the blank line, and the
      // lowercased head gives the length read after the 15 characters of "content-length:", or 0
      // when the header is absent.
      if (body_at == std::string::npos && (body_at = in.find("\r\n\r\n")) != std::string::npos) {
        body_at += 4;
        std::string head = in.substr(0, body_at);
        for (char& ch : head)
          ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto at = head.find("content-length:");
        length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
      }
      // Reading also stops when the peer closes or a read fails, with whatever arrived so far.
      if (body_at != std::string::npos && in.size() >= body_at + length)
        break;
    }
    std::string type = "application/json", body = "{}";
    // The prefix test for count_tokens comes first because "POST /v1/messages" is a prefix of it.
    if (in.rfind("POST /v1/messages/count_tokens", 0) == 0) {
      body = R"({"input_tokens":5})";
    } else if (in.rfind("POST /v1/messages", 0) == 0 && body_at != std::string::npos) {
      // Parsed without exceptions: an unparsable body falls through to the plain "{}" reply.
      const json request = json::parse(in.substr(body_at), nullptr, false);
      if (!request.is_discarded()) {
        type = "text/event-stream";
        body = answer(request);
      }
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                              "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
    // Connection: close and the close right after mean one request per connection.
    [[maybe_unused]] const ssize_t sent = ::write(c, reply.data(), reply.size());
    ::close(c);
  }
}

bool long_tool_running() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), {});
    // Arguments in cmdline are NUL-separated; as spaces the whole command line can be matched
    // against the start of LONG_TOOL. Entries without a cmdline give an empty string.
    for (char& c : cmd)
      if (c == '\0')
        c = ' ';
    if (cmd.rfind(LONG_TOOL, 0) == 0)
      return true;
  }
  return false;
}

} // namespace lt::test
