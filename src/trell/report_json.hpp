#pragma once
// The JSON `trell` reads from Claude Code and writes to the host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lt::trell {

// What `trell hook` reads of a hook's input: "session_id" and "tool_name", each a string member
// of the top-level object; members of nested values (a tool's input, a prompt that quotes JSON)
// are not looked at. Both none when the input is not one well-formed JSON object; one is none
// when the object has no such string member. A key given twice keeps its last value.
struct HookInput {
  std::optional<std::string> session_id;
  std::optional<std::string> tool_name;
};
HookInput parse_hook_input(std::string_view hook_input);

// The request body the host reads: {"game":…,"on":…,"pid":…,"session":…}, "game" and "on" only
// when given. Invalid UTF-8 (from the environment or the command line) is sent replaced.
std::string report_body(const std::string& session, std::int32_t pid,
                        const std::optional<std::string>& game = std::nullopt,
                        std::optional<bool> on = std::nullopt);

} // namespace lt::trell
