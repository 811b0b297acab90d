#pragma once
// The embedded page as the desktop shell serves it: every asset with its content type, the
// policy of HTML assets, and the capability check of the shell's own commands.
#include "config/application_config.hpp"
#include "platform/gtk_shell.hpp"

namespace lt {

// `config` must outlive the shell that uses the answer.
PageSource page_source(const ApplicationConfig& config);

} // namespace lt
