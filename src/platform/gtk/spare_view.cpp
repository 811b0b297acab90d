#include "platform/gtk/spare_view.hpp"

#include "platform/gtk/game_view_policy.hpp"
#include "platform/gtk/gtk_shell_impl.hpp"

namespace lt {

SpareView::~SpareView() {
  drop();
}

void SpareView::keep(PanelView closed) {
  if (kept_ || !closed.view || !closed.content) {
    release(closed);
    return;
  }
  // The page of the closed window ends here (its timers and workers with it); an empty document
  // of the page's own origin keeps the view in the web process the panels share.
  webkit_user_content_manager_remove_all_scripts(closed.content);
  expect_host_load(closed.view, PAGE_ORIGIN);
  webkit_web_view_load_html(closed.view, "", PAGE_ORIGIN);
  kept_ = closed;
}

std::optional<PanelView> SpareView::take() {
  cancel_timer();
  auto view = kept_;
  kept_.reset();
  return view;
}

void SpareView::windows_gone() {
  if (!kept_ || timer_)
    return;
  timer_ = g_timeout_add_seconds(
      IDLE_SECONDS,
      [](gpointer self) -> gboolean {
        auto* spare = static_cast<SpareView*>(self);
        spare->timer_ = 0;
        spare->drop();
        return G_SOURCE_REMOVE;
      },
      this);
}

void SpareView::drop() {
  cancel_timer();
  if (kept_)
    release(*kept_);
  kept_.reset();
}

void SpareView::release(PanelView view) {
  if (view.view) {
    gtk_widget_destroy(GTK_WIDGET(view.view));
    g_object_unref(view.view);
  }
  if (view.content)
    g_object_unref(view.content);
}

void SpareView::cancel_timer() {
  if (timer_)
    g_source_remove(timer_);
  timer_ = 0;
}

} // namespace lt
