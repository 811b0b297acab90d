/*
 * Locks a web view down to loads the host starts itself. Settings and two signal handlers are
 * attached once, and expect_host_load stores on the view the one address that the navigation
 * policy lets through, cleared once that navigation is taken.
 */
#include "platform/gtk/game_view_policy.hpp"

#include "platform/gtk/gtk_shell_impl.hpp"

namespace lt {

namespace {

// The address of the load the host announced on a view, kept until that navigation comes.
constexpr const char* HOST_LOAD_KEY = "lt-host-load";

gboolean no_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE; // handled: no menu is shown
}

// True only when an address is stored and the requested address starts with the page origin and
// equals it exactly. A missing request or address counts as foreign.
bool host_load(WebKitWebView* view, WebKitNavigationAction* action) {
  const auto* expected = static_cast<const char*>(g_object_get_data(G_OBJECT(view), HOST_LOAD_KEY));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return expected && uri && g_str_has_prefix(uri, PAGE_ORIGIN) && g_str_equal(uri, expected);
}

gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
  case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (host_load(view, action)) {
      // Clearing the key frees the stored copy, so the same address needs a new announcement
      // before it is allowed again.
      g_object_set_data(G_OBJECT(view), HOST_LOAD_KEY, nullptr);
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    webkit_policy_decision_ignore(decision);
    return TRUE;
  default:
    return FALSE; // responses: WebKit's own choice
  }
}

} // namespace

void guard_game_view(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(view, "context-menu", G_CALLBACK(no_context_menu), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr);
}

void expect_host_load(WebKitWebView* view, const char* uri) {
  // g_object_set_data_full frees the copy stored before, so each announcement replaces the last.
  g_object_set_data_full(G_OBJECT(view), HOST_LOAD_KEY, g_strdup(uri ? uri : ""), g_free);
}

} // namespace lt
