#pragma once
#include <webkit2/webkit2.h>

#include "platform/gtk_shell.hpp"

namespace lt {

// Serves the embedded page under PAGE_SCHEME in `context`. `page` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const PageSource* page);

} // namespace lt
