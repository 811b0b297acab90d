#include "trell/report_json.hpp"

#include <nlohmann/json.hpp>

#include "base/hook_routes.hpp"

namespace lt::trell {

namespace {

using Json = nlohmann::json;

// Keeps the string value of the top-level member "session_id" while the parser streams past
// everything else, however deep or long.
class SessionIdReader : public nlohmann::json_sax<Json> {
public:
  std::optional<std::string> found;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (wanted_)
      found = value;
    return scalar();
  }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    wanted_ = depth_ == 1 && name == "session_id";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) override {
    return false;
  }

private:
  bool scalar() {
    wanted_ = false;
    return true;
  }
  // Only a member of the top-level object is at depth 1: in a top-level array every object is
  // one deeper.
  bool open() {
    wanted_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  bool wanted_ = false;
};

} // namespace

std::optional<std::string> hook_session_id(std::string_view hook_input) {
  SessionIdReader reader;
  if (!Json::sax_parse(hook_input, &reader))
    return std::nullopt;
  return reader.found;
}

std::string report_body(const std::string& session, std::int32_t pid,
                        const std::optional<std::string>& game, std::optional<bool> on) {
  Json body = Json::object();
  body[report_key::SESSION] = session;
  body[report_key::PID] = pid;
  if (game)
    body[report_key::GAME] = *game;
  if (on)
    body[report_key::ON] = *on;
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace lt::trell
