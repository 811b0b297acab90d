#pragma once
// A German LC_NUMERIC (decimal comma) in force for the life of the object, as the desktop shell
// runs under a German user's locale. The machine may have no compiled German locale: one is
// built into a temporary directory. Skip the test when it could not be built; once built, it
// must be in force.
#include <clocale>
#include <cstdlib>
#include <string>

#include "stand_in_programs.hpp"

namespace lt::test {

class GermanNumbers {
public:
  GermanNumbers() {
    const std::string build = "localedef -i de_DE -f UTF-8 '" +
                              (dir_.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    built_ = std::system(build.c_str()) == 0;
    if (!built_)
      return;
    ::setenv("LOCPATH", dir_.path().c_str(), 1);
    in_force_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  ~GermanNumbers() {
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
  }
  GermanNumbers(const GermanNumbers&) = delete;
  GermanNumbers& operator=(const GermanNumbers&) = delete;

  bool built() const { return built_; }
  bool in_force() const { return in_force_; }

private:
  StandInDir dir_;
  bool built_ = false, in_force_ = false;
};

} // namespace lt::test
