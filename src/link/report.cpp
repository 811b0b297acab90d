#include "link/report.hpp"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/hook_routes.hpp"
#include "base/json_text.hpp"

namespace lt {

namespace {

using json = nlohmann::json;

enum Field : int { SESSION = 0, PID = 1, GAME = 2, ON = 3, FIELD_COUNT = 4, SKIP = -1 };

constexpr std::array<std::string_view, FIELD_COUNT> FIELD_KEYS = {report_key::SESSION, report_key::PID,
                                                                  report_key::GAME, report_key::ON};

// Event reader for nlohmann's SAX parser. Every callback answers false on the first fault, which
// stops the parse; the caller then throws the partial result away.
class ReportReader : public nlohmann::json_sax<json> {
public:
  Report report;

  bool null() override { return scalar(Kind::Null); }
  bool boolean(bool v) override {
    if (!enter_scalar())
      return false;
    if (depth_ > 1 || field_ == SKIP)
      return true;
    if (field_ != ON)
      return false;
    report.on = v;
    return true;
  }
  bool number_integer(number_integer_t v) override {
    if (!enter_scalar())
      return false;
    if (depth_ > 1 || field_ == SKIP)
      return true;
    if (field_ != PID)
      return false;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
      return false;
    report.pid = static_cast<std::int32_t>(v);
    return true;
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (!enter_scalar())
      return false;
    if (depth_ > 1 || field_ == SKIP)
      return true;
    if (field_ != PID)
      return false;
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int32_t>::max()))
      return false;
    report.pid = static_cast<std::int32_t>(v);
    return true;
  }
  // A fraction, an exponent, or an integer too large for 64 bits: never a pid.
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
  bool string(string_t& v) override {
    if (!enter_scalar())
      return false;
    if (depth_ > 1 || field_ == SKIP)
      return true;
    if (field_ == SESSION) {
      report.session = std::move(v);
      return true;
    }
    if (field_ == GAME) {
      report.game = std::move(v);
      return true;
    }
    return false;
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    if (depth_ > 1)
      return true;
    field_ = SKIP;
    for (int i = 0; i < FIELD_COUNT; ++i) {
      if (FIELD_KEYS[static_cast<std::size_t>(i)] == k) {
        if (seen_[static_cast<std::size_t>(i)])
          return false; // the same key twice
        seen_[static_cast<std::size_t>(i)] = true;
        field_ = i;
      }
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception&) override {
    return false;
  }

private:
  enum class Kind { Null, Other };

  // Called at the start of every scalar: picks the field the value belongs to. A scalar at the top
  // level (the body is not an object or array) is a fault, and so is a fifth array element.
  bool enter_scalar() {
    if (depth_ == 0)
      return false;
    if (depth_ == 1 && top_is_array_) {
      if (next_index_ >= FIELD_COUNT)
        return false;
      field_ = next_index_++;
    }
    return true;
  }

  // null (allowed for the optional fields) and values that fit no field.
  bool scalar(Kind kind) {
    if (!enter_scalar())
      return false;
    if (depth_ > 1 || field_ == SKIP)
      return true;
    return kind == Kind::Null && (field_ == GAME || field_ == ON);
  }

  // A nested container is skipped when it is the value of an unknown key (or lies deeper inside
  // one); as the value of a field it is a type fault.
  bool open(bool is_array) {
    if (depth_ == 0) {
      top_is_array_ = is_array;
    } else if (depth_ == 1) {
      if (!enter_scalar())
        return false;
      if (field_ != SKIP)
        return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool top_is_array_ = false;
  int field_ = SKIP;
  int next_index_ = 0;
  std::array<bool, FIELD_COUNT> seen_{};
};

} // namespace

Report parse_report(std::string_view body) {
  // Only the four JSON white space characters may come before and after the value: a body that
  // starts with a byte-order mark, or holds a NUL byte anywhere, is no report.
  if (!whole_json_text(body))
    return Report{};
  ReportReader reader;
  // strict: only white space may follow the value. The lexer rejects invalid UTF-8 inside
  // strings, and any other byte outside the JSON grammar is a syntax fault.
  const bool ok = json::sax_parse(body, &reader, nlohmann::json::input_format_t::json, true, false);
  if (!ok)
    return Report{};
  return std::move(reader.report);
}

} // namespace lt
