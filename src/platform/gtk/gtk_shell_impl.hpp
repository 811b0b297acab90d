#pragma once
// The GTK shell's own types, shared by the files of platform/gtk only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gtk/event_gate.hpp"
#include "platform/gtk/first_frame.hpp"
#include "platform/gtk/pointer_grip.hpp"
#include "platform/gtk/reload_pacer.hpp"
#include "platform/gtk/spare_view.hpp"
#include "platform/gtk_shell.hpp"
#include "platform/move_origin.hpp"
#include "platform/shell.hpp"

namespace lt {

// The scheme the page is served under; its only host is "localhost".
inline constexpr const char* PAGE_SCHEME = "lumatrellis";
inline constexpr const char* PAGE_ORIGIN = "lumatrellis://localhost/";
// Name of the script message channel of window.webkit.messageHandlers.
inline constexpr const char* BRIDGE_CHANNEL = "lumatrellis";

class GtkShell;

class GtkWebWindow final : public Window {
public:
  // Shows the page in `reused` (the spare view) or else in a new view, related to `related`
  // when given.
  GtkWebWindow(GtkShell& shell, const WindowSettings& settings, WebKitWebContext* context,
               WebKitWebView* related, std::optional<PanelView> reused);
  ~GtkWebWindow() override;

  const std::string& label() const override { return label_; }
  std::optional<double> scale_factor() const override;
  std::optional<PhysicalSize> inner_size() const override;
  std::optional<PhysicalPosition> outer_position() const override;
  Status set_position(double x, double y) override;
  Status move_by_user(double x, double y) override;
  std::optional<PointerGrip> pointer_grip() const override { return grip_.grip(); }
  Status close() override;
  Status emit(const std::string& event, const nlohmann::json& payload) override;
  void* native_handle() override { return window_; }

  WebKitWebView* view() const { return view_; }
  bool closing() const { return closing_; }
  // What this window hears of its page's first frame; its native panel shows the window by it.
  const std::shared_ptr<PageFrames>& frames() const { return frames_; }

private:
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  void load_page();
  void cancel_reload();
  void hand_over_view();
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_crossing(GtkWidget*, GdkEventCrossing*, gpointer self);
  bool button_held_on_window() const;
  static void on_destroy(GtkWidget*, gpointer self);

  CommandAnswer answer(const std::string& name, const nlohmann::json& args);
  CommandAnswer event_command(const std::string& name, const nlohmann::json& args);
  bool page_is_local() const;
  void run_script(const std::string& script);
  void report_geometry();

  GtkShell& shell_;
  std::string label_;
  std::string page_uri_;  // the address of this window's page
  std::string page_mark_; // carried by every message of this window's page, of no other
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  EventGate gate_;
  std::shared_ptr<PageFrames> frames_ = std::make_shared<PageFrames>();
  ReloadPacer reload_pacer_;
  guint reload_timer_ = 0; // a reload waiting after the web process died
  bool closing_ = false;
  std::optional<PhysicalSize> last_size_;
  std::optional<PhysicalPosition> last_position_;
  MoveOrigin origin_;
  PointerGripTracker grip_;
};

class GtkShell final : public Shell {
public:
  explicit GtkShell(PageSource page);
  ~GtkShell() override;

  int run(ShellHooks hooks) override;
  bool run_on_main(std::function<void()> job) override;
  void request_exit(std::int32_t code) override;
  Result<Window*> create_window(const WindowSettings& settings) override;
  Window* window(const std::string& label) override;
  Result<std::filesystem::path> data_dir() override;
  Result<std::filesystem::path> resource_dir() override;
  void set_background_only() override;
  Result<std::unique_ptr<NativePanel>> make_native_panel(Window& window) override;
  std::optional<Bounds> work_area_at(double x, double y) override;

  // For the windows.
  const ShellHooks& hooks() const { return hooks_; }
  const PageSource& page() const { return page_; }
  void window_destroyed(GtkWebWindow& window);
  SpareView& spare_view() { return spare_view_; }

private:
  WebKitWebContext* context();
  void exit_requested(std::optional<std::int32_t> code);

  PageSource page_;
  ShellHooks hooks_;
  WebKitWebContext* context_ = nullptr;
  SpareView spare_view_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool quit_requested_ = false;
  std::map<std::string, std::unique_ptr<GtkWebWindow>> windows_;

  std::mutex jobs_mutex_;
  bool loop_ended_ = false;
};

} // namespace lt
