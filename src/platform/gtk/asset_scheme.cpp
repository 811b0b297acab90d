#include "platform/gtk/asset_scheme.hpp"

#include <string>

#include "platform/gtk/gtk_shell_impl.hpp"

namespace lt {

namespace {

void answer(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body,
            const std::string& content_type, const std::optional<std::string>& csp) {
  const gsize size = body.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, reason);
  // set_http_headers replaces what set_content_type set: the type goes into the header set too,
  // or stylesheets and module workers are refused under nosniff.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (csp)
    soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* page = static_cast<const PageSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only lumatrellis://localhost/… is the page; any other host is not ours to answer.
  const bool ours = uri && g_str_has_prefix(uri, PAGE_ORIGIN) && path && path[0] == '/';
  std::optional<PageAsset> asset;
  if (ours && page->asset)
    asset = page->asset(path);
  if (!asset) {
    answer(request, 404, "Not Found", "", "text/plain; charset=utf-8", std::nullopt);
    return;
  }
  answer(request, 200, "OK", std::move(asset->bytes), asset->content_type, asset->csp);
}

} // namespace

void register_page_scheme(WebKitWebContext* context, const PageSource* page) {
  webkit_web_context_register_uri_scheme(context, PAGE_SCHEME, serve, const_cast<PageSource*>(page),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure, CORS-enabled scheme gets a real origin: module scripts and module workers load
  // from it like from an https site.
  webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_SCHEME);
}

} // namespace lt
