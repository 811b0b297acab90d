#pragma once
// The session panels by window label, one registry per shell. The handles themselves are the
// panels layer's (panels/panel_handle.hpp); the registry only keeps them.
#include <map>
#include <memory>
#include <string>

#include "base/guarded.hpp"

namespace lt {

class PanelHandle;

class PanelRegistry {
public:
  // Puts the handle under `label` (its own label); an earlier one there is replaced.
  void put(const std::string& label, std::shared_ptr<PanelHandle> handle);
  std::shared_ptr<PanelHandle> get(const std::string& label);
  // Removes and answers the entry, or nullptr.
  std::shared_ptr<PanelHandle> take(const std::string& label);

private:
  Guarded<std::map<std::string, std::shared_ptr<PanelHandle>>> panels_;
};

} // namespace lt
