// The capability of the panel windows and the shell's catalogue of its own commands.
#include <algorithm>

#include "config/application_config.hpp"

namespace lt {

LabelGlob::LabelGlob(std::string_view pattern) : pattern_(pattern) {
  for (std::size_t start = 0;;) {
    std::size_t star = pattern.find('*', start);
    literals_.emplace_back(pattern.substr(start, star - start));
    if (star == std::string_view::npos)
      break;
    start = star + 1;
  }
}

// literals_ holds n+1 texts for n stars: the first must start the label, the last must end
// it, the ones between must follow each other in order. Taking the earliest match of each
// middle text is enough: a later match never leaves more room for the rest.
bool LabelGlob::matches(std::string_view label) const {
  if (literals_.size() == 1)
    return label == literals_.front();
  const std::string& head = literals_.front();
  const std::string& tail = literals_.back();
  if (label.size() < head.size() + tail.size() || label.substr(0, head.size()) != head ||
      label.substr(label.size() - tail.size()) != tail)
    return false;
  std::string_view middle = label.substr(head.size(), label.size() - head.size() - tail.size());
  for (std::size_t i = 1; i + 1 < literals_.size(); ++i) {
    std::size_t at = middle.find(literals_[i]);
    if (at == std::string_view::npos)
      return false;
    middle.remove_prefix(at + literals_[i].size());
  }
  return true;
}

bool capability_allows(const Capability& capability, std::string_view label, bool local) {
  if (capability.local && !local)
    return false;
  return std::any_of(capability.windows.begin(), capability.windows.end(),
                     [&](const LabelGlob& glob) { return glob.matches(label); });
}

bool capability_allows(const Capability& capability, std::string_view command,
                       std::string_view label, bool local) {
  return std::find(capability.commands.begin(), capability.commands.end(), command) !=
             capability.commands.end() &&
         capability_allows(capability, label, local);
}

// This shell's own commands are the page's event subscription and its ready signal
// (docs/page-bridge.md); the other sets name no command this shell offers.
std::vector<std::string> shell_permission_commands(std::string_view permission_set) {
  if (permission_set == "core:event:default")
    return {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|ready"};
  return {};
}

} // namespace lt
