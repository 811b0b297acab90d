/*
 * Holds either a value or an Error text in one variant, and ok() tells which is held. Status is a
 * Result of the empty Unit, and ok_status() makes its success.
 */
#pragma once
// A value or an error text. Small on purpose: clang 14 cannot use libstdc++'s std::expected.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lt {

struct Error {
  std::string text;
};

template <typename T> class Result {
public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  // value() and error() throw std::bad_variant_access when the other alternative is held, so test
  // ok() first.
  const std::string& error() const { return std::get<1>(v_).text; }

private:
  std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() {
  return Unit{};
}

} // namespace lt
