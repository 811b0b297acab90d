#pragma once
// The system's process table as /bin/ps prints it, and the search for a session's terminal
// device in it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lt {

struct ProcessEntry {
  std::int32_t ppid = 0;
  std::string tty;  // empty when the process has no controlling terminal
  std::string comm; // last path component of the command, leading "-" removed
};
using ProcessTable = std::map<std::int32_t, ProcessEntry>;

inline constexpr const char* PS_PROGRAM = "/bin/ps";

// A signed 32-bit decimal number: one optional leading "+" or "-", then digits only.
std::optional<std::int32_t> parse_decimal_i32(std::string_view text);

// The table from the output of `ps -Ao pid=,ppid=,tty=,comm=` (raw bytes; invalid UTF-8 becomes
// U+FFFD). Lines with fewer than three fields or an unreadable pid or ppid are passed over; a
// later line for the same pid replaces the earlier one.
ProcessTable parse_process_table(std::string_view ps_output);

// Runs `ps_program` -Ao pid=,ppid=,tty=,comm= to its end and parses its output; an empty table
// when it cannot be started or waited for. Its exit status does not matter.
ProcessTable read_process_table(const std::string& ps_program = PS_PROGRAM);

// The terminal device of `pid`: its own, else that of the nearest ancestor that has one, looking
// at no more than eight processes. Empty when none is found.
std::string find_session_tty(const ProcessTable& table, std::int32_t pid);

} // namespace lt
