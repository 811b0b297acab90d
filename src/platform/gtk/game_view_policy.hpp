#pragma once
// A panel's web view shows a game, not a web site: it opens no context menu (WebKit's would offer
// Back, Forward, Stop and Reload), follows no navigation but the loads the host starts itself (no
// back or forward by key, mouse button or gesture, no file or link dropped onto it, no reload from
// inside), opens no new windows, and keeps the inspector off.
#include <webkit2/webkit2.h>

namespace lt {

// Puts the rules on `view`. What they need lives on the view itself.
void guard_game_view(WebKitWebView* view);

// The host is about to load or reload the page in `view`: the next navigation to the page's own
// origin is let through.
void expect_host_load(WebKitWebView* view);

} // namespace lt
