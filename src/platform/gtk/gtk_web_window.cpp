#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "platform/gtk/background_css.hpp"
#include "platform/gtk/game_view_policy.hpp"
#include "platform/gtk/gtk_shell_impl.hpp"
#include "platform/gtk/live_natives.hpp"
#include "platform/gtk/spare_view.hpp"

namespace lt {

namespace {

void apply_background(GtkWidget* window, const Rgba& c) {
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = window_background_css(c);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

std::optional<nlohmann::json> parse_message(JSCValue* value) {
  gchar* text =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  if (!text)
    return std::nullopt;
  auto message = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  if (message.is_discarded() || !message.is_object())
    return std::nullopt;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return std::nullopt;
  return message;
}

std::string arg_error(const std::string& command, const std::string& key, const char* expected) {
  return "invalid args `" + key + "` for command `" + command + "`: expected " + expected;
}

// A new view with its content manager, in the web process the panels share when `related` is
// given. Each view counts as alive until it is finalized.
PanelView make_panel_view(WebKitWebContext* context, WebKitWebView* related) {
  PanelView made;
  made.content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(made.content,
                                                                         BRIDGE_CHANNEL, nullptr);
  // Panels share one web process: every view after the first is related to a live one.
  if (related)
    made.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                             "user-content-manager", made.content, nullptr));
  else
    made.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "user-content-manager", made.content, nullptr));
  g_object_ref_sink(made.view);
  guard_game_view(made.view);
  count_native_view(GTK_WIDGET(made.view));
  return made;
}

} // namespace

GtkWebWindow::GtkWebWindow(GtkShell& shell, const WindowSettings& settings,
                           WebKitWebContext* context, WebKitWebView* related,
                           std::optional<PanelView> reused)
    : shell_(shell), label_(settings.label) {
  const PanelView panel_view = reused ? *reused : make_panel_view(context, related);
  view_ = panel_view.view;
  content_ = panel_view.content;
  gchar* mark = g_uuid_string_random();
  page_mark_ = mark;
  g_free(mark);
  WebKitUserScript* script = webkit_user_script_new(
      bridge_script(label_, page_mark_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_remove_all_scripts(content_);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  g_signal_connect(content_,
                   (std::string("script-message-with-reply-received::") + BRIDGE_CHANNEL).c_str(),
                   G_CALLBACK(on_script_message), this);

  const Rgba& bg = settings.background;
  GdkRGBA rgba{bg.r / 255.0, bg.g / 255.0, bg.b / 255.0, bg.a / 255.0};
  webkit_web_view_set_background_color(view_, &rgba);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  count_native_window(window_);
  gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
  // The label as the window role (WM_WINDOW_ROLE) tells the windows apart for tools and tests.
  gtk_window_set_role(GTK_WINDOW(window_), label_.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(std::lround(settings.width)),
                              static_cast<int>(std::lround(settings.height)));
  if (settings.min_width > 0 || settings.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(settings.min_width));
    hints.min_height = static_cast<int>(std::lround(settings.min_height));
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window_), settings.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), settings.decorations);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), settings.focused);
  apply_background(window_, bg);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_object_unref(view_); // the window holds the view now
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // The window manager's pointer grab for a move of the user shows as a crossing of the pointer.
  gtk_widget_add_events(window_, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(on_crossing), this);
  // The web view is where the pointer usually is; it takes its crossings itself.
  g_signal_connect(view_, "leave-notify-event", G_CALLBACK(on_crossing), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  grip_.attach(window_, GTK_WIDGET(view_));

  gtk_widget_show(GTK_WIDGET(view_));
  if (settings.visible)
    gtk_widget_show(window_);
  if (settings.focused)
    gtk_widget_grab_focus(GTK_WIDGET(view_));

  page_uri_ = PAGE_ORIGIN;
  page_uri_ += settings.page.rfind('/', 0) == 0 ? settings.page.substr(1) : settings.page;
  load_page();
}

// The view's own address is no guide: after its web process died the view answers "".
void GtkWebWindow::load_page() {
  expect_host_load(view_, page_uri_.c_str());
  webkit_web_view_load_uri(view_, page_uri_.c_str());
}

GtkWebWindow::~GtkWebWindow() {
  cancel_reload();
  grip_.detach();
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_)
      g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

std::optional<double> GtkWebWindow::scale_factor() const {
  if (!window_)
    return std::nullopt;
  return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

std::optional<PhysicalSize> GtkWebWindow::inner_size() const {
  if (!window_)
    return std::nullopt;
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  const int scale = gtk_widget_get_scale_factor(window_);
  return PhysicalSize{static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale)};
}

std::optional<PhysicalPosition> GtkWebWindow::outer_position() const {
  if (!window_)
    return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  int x = 0, y = 0;
  if (gdk && gtk_widget_get_mapped(window_)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    x = frame.x;
    y = frame.y;
  } else {
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  }
  return PhysicalPosition{x * scale, y * scale};
}

Status GtkWebWindow::set_position(double x, double y) {
  if (!window_)
    return Error{"the window is closed"};
  origin_.host_move();
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(x)),
                  static_cast<int>(std::lround(y)));
  return ok_status();
}

Status GtkWebWindow::move_by_user(double x, double y) {
  if (!window_)
    return Error{"the window is closed"};
  const int scale = gtk_widget_get_scale_factor(window_);
  const int left = static_cast<int>(std::lround(x)), top = static_cast<int>(std::lround(y));
  origin_.user_move(PhysicalPosition{left * scale, top * scale});
  gtk_window_move(GTK_WINDOW(window_), left, top);
  return ok_status();
}

// Whether a pointer button is down while the pointer is over the window's frame.
bool GtkWebWindow::button_held_on_window() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!gdk)
    return false;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer)
    return false;
  GdkModifierType mask{};
  gdk_device_get_state(pointer, gdk, nullptr, &mask);
  if (!(mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)))
    return false;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
}

Status GtkWebWindow::close() {
  if (!window_)
    return Error{"the window is closed"};
  if (!closing_) {
    closing_ = true;
    hand_over_view();
    gtk_widget_destroy(window_); // on_destroy tells the shell
  }
  return ok_status();
}

Status GtkWebWindow::emit(const std::string& event, const nlohmann::json& payload) {
  if (!window_ || closing_)
    return Error{"the window is closed"};
  run_script(gate_.emit(event, payload));
  return ok_status();
}

void GtkWebWindow::run_script(const std::string& script) {
  if (script.empty() || !view_)
    return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool GtkWebWindow::page_is_local() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && g_str_has_prefix(uri, PAGE_ORIGIN);
}

CommandAnswer GtkWebWindow::event_command(const std::string& name, const nlohmann::json& args) {
  const auto& allows = shell_.page().allows;
  if (!allows || !allows(name, label_, page_is_local()))
    return Error{name + " not allowed on window \"" + label_ + "\""};
  auto event = args.find("event");
  if (event == args.end() || !event->is_string())
    return Error{arg_error(name, "event", "a string")};
  const char* id_key = name == "plugin:event|listen" ? "handler" : "eventId";
  auto id = args.find(id_key);
  if (id == args.end() || !id->is_number_integer())
    return Error{arg_error(name, id_key, "an integer")};
  if (name == "plugin:event|listen") {
    gate_.listen(*event, id->get<std::int64_t>());
    return nlohmann::json(id->get<std::int64_t>());
  }
  gate_.unlisten(*event, id->get<std::int64_t>());
  return nlohmann::json(nullptr);
}

CommandAnswer GtkWebWindow::answer(const std::string& name, const nlohmann::json& args) {
  if (name == "plugin:event|listen" || name == "plugin:event|unlisten")
    return event_command(name, args);
  if (name == "plugin:event|ready") {
    for (const auto& script : gate_.ready())
      run_script(script);
    if (const auto& ready = shell_.hooks().page_ready)
      ready(*this);
    return nlohmann::json(nullptr);
  }
  if (name == "plugin:window|drawn") {
    frames_->drawn();
    return nlohmann::json(nullptr);
  }
  const auto& command = shell_.hooks().command;
  std::optional<CommandAnswer> answer;
  if (command)
    answer = command(*this, name, args);
  if (!answer)
    return Error{"command " + name + " not found"};
  return std::move(*answer);
}

gboolean GtkWebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  auto message = parse_message(value);
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, "invalid command message");
    return TRUE;
  }
  // A reused view may still hold the closed window's page, whose worker goes on posting until the
  // document is replaced: a message without this window's mark is not its page's.
  const auto page = message->find("page");
  if (page == message->end() || !page->is_string() || *page != self->page_mark_) {
    webkit_script_message_reply_return_error_message(reply, "not this window's page");
    return TRUE;
  }
  const std::string name = (*message)["cmd"].get<std::string>();
  nlohmann::json args = message->value("args", nlohmann::json::object());
  if (!args.is_object())
    args = nlohmann::json::object();
  // Nothing may unwind through WebKit's C frames: a throwing command answers with its error.
  CommandAnswer result = Error{"command " + name + " failed"};
  try {
    result = self->answer(name, args);
  } catch (const std::exception& e) {
    result = Error{"command " + name + " failed: " + e.what()};
  }
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return TRUE;
  }
  JSCValue* out =
      jsc_value_new_from_json(jsc_value_get_context(value), compact_json(*result).c_str());
  webkit_script_message_reply_return_value(reply, out);
  g_object_unref(out);
  return TRUE;
}

void GtkWebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A (re)load replaces the page: its listeners are gone until the new page says it is ready,
  // and nothing of it is drawn until it says so.
  if (event == WEBKIT_LOAD_STARTED) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->gate_.reset();
    self->frames_->loading();
  }
}

// A web process that crashed or was killed leaves its views blank: the panel is held invisible
// (first_frame.hpp) and the page is loaded again, and asks for its state as every new page does.
// Panels share one web process, so each of them comes here.
void GtkWebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                             gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  if (self->closing_ || self->reload_timer_)
    return;
  self->frames_->lost();
  const auto wait = self->reload_pacer_.crashed(std::chrono::steady_clock::now());
  self->reload_timer_ = g_timeout_add(
      static_cast<guint>(wait.count()),
      [](gpointer p) -> gboolean {
        auto* window = static_cast<GtkWebWindow*>(p);
        window->reload_timer_ = 0;
        if (window->view_ && !window->closing_)
          window->load_page();
        return G_SOURCE_REMOVE;
      },
      self);
}

// The view leaves the closing window for the shell's spare (spare_view.hpp), with its content
// manager; nothing of this window stays connected to either, and the window forgets both: the
// spare may let go of them at once (when it keeps another view already).
void GtkWebWindow::hand_over_view() {
  grip_.detach();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_ref(view_);
  gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  const PanelView leaving{std::exchange(view_, nullptr), std::exchange(content_, nullptr)};
  shell_.spare_view().keep(leaving);
}

void GtkWebWindow::cancel_reload() {
  if (reload_timer_)
    g_source_remove(reload_timer_);
  reload_timer_ = 0;
}

void GtkWebWindow::report_geometry() {
  const auto& handler = shell_.hooks().window_event;
  auto size = inner_size();
  auto position = outer_position();
  const bool resized = size && (!last_size_ || last_size_->width != size->width ||
                                last_size_->height != size->height);
  const bool moved = position && (!last_position_ || last_position_->x != position->x ||
                                  last_position_->y != position->y);
  if (size)
    last_size_ = size;
  if (position)
    last_position_ = position;
  if (!handler)
    return;
  if (resized)
    handler(*this, WindowEvent{WindowEvent::Kind::Resized, *size, {}});
  if (moved && !closing_) {
    WindowEvent event{WindowEvent::Kind::Moved, {}, *position};
    event.by_user = origin_.moved(*position, button_held_on_window());
    handler(*this, event);
  }
}

gboolean GtkWebWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  // GDK has already taken the new geometry into the window when this handler runs.
  static_cast<GtkWebWindow*>(data)->report_geometry();
  return FALSE;
}

gboolean GtkWebWindow::on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  // The window manager takes the pointer to move (or resize) the window for the user: the
  // pointer leaves for the window manager's frame (or, as the grab's own crossing, for wherever
  // it grabbed) while a button is held. The move's final position comes after the button was
  // let go, so the grab is noted here.
  auto* self = static_cast<GtkWebWindow*>(data);
  const bool to_frame = event->detail == GDK_NOTIFY_ANCESTOR || event->detail == GDK_NOTIFY_VIRTUAL;
  if (event->mode != GDK_CROSSING_GRAB && !to_frame)
    return FALSE;
  const bool held = (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) ||
                    self->button_held_on_window();
  if (held)
    self->origin_.pointer_grabbed();
  return FALSE;
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  self->closing_ = true;
  self->cancel_reload();
  self->grip_.detach();
  // A view handed over to the spare is no longer this window's (view_ is null then).
  if (self->view_)
    g_signal_handlers_disconnect_by_data(self->view_, self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->shell_.window_destroyed(*self);
}

} // namespace lt
