#include "trell/report_json.hpp"

#include <nlohmann/json.hpp>

#include "base/hook_routes.hpp"

namespace lt::trell {

namespace {

using Json = nlohmann::json;

// Keeps the string values of the top-level members "session_id" and "tool_name" while the parser
// streams past everything else, however deep or long.
class HookInputReader : public nlohmann::json_sax<Json> {
public:
  HookInput found;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (wanted_ != nullptr)
      *wanted_ = value;
    return scalar();
  }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    wanted_ = nullptr;
    if (depth_ == 1 && name == "session_id")
      wanted_ = &found.session_id;
    else if (depth_ == 1 && name == "tool_name")
      wanted_ = &found.tool_name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) override {
    return false;
  }

private:
  bool scalar() {
    wanted_ = nullptr;
    return true;
  }
  // Only a member of the top-level object is at depth 1: in a top-level array every object is
  // one deeper.
  bool open() {
    wanted_ = nullptr;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  std::optional<std::string>* wanted_ = nullptr;
};

} // namespace

HookInput parse_hook_input(std::string_view hook_input) {
  HookInputReader reader;
  if (!Json::sax_parse(hook_input, &reader))
    return {};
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
