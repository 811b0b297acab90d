#pragma once
// A panel's web view shows a game, not a web site: it opens no context menu (WebKit's would offer
// Back, Forward, Stop and Reload), follows no navigation but the loads the host starts itself (no
// back or forward by key, mouse button or gesture, no file or link dropped onto it, no reload from
// inside), opens no new windows, and keeps the inspector off.
#include <webkit2/webkit2.h>

namespace lt {

// Puts the rules on `view`. What they need lives on the view itself.
void guard_game_view(WebKitWebView* view);

// The host is about to load or reload `uri` (of the page's own origin) in `view`: the next
// navigation to exactly that address is let through. A later announcement replaces an earlier one
// whose navigation has not come yet (a load that the next one superseded).
void expect_host_load(WebKitWebView* view, const char* uri);

} // namespace lt
