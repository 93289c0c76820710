// The GTK 3 back end: a dialog is a fixed-layout top-level window whose
// controls sit where the template puts them, converted from dialog units
// with the base units of the Japanese gothic font that stands in for the
// template's; message boxes are GTK message dialogs.
#include <gtk/gtk.h>

#include <map>

#include "platform/ui/backend.h"

namespace kv::ui {
namespace {

constexpr const char* kFontFamily = "IPAGothic";

// Makes the dialog font the font of every window of the program (the
// updater's dialog and its message boxes).
void UseFont(int point_size) {
  // Kept between calls so that the next dialog can take the old rule off the screen before adding
  // its own.
  static GtkCssProvider* css = nullptr;
  GdkScreen* screen = gdk_screen_get_default();
  if (css != nullptr) {
    gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(css));
    // The removal dropped the screen's reference; this drops the one held since
    // gtk_css_provider_new.
    g_object_unref(css);
  }
  css = gtk_css_provider_new();
  std::string rule = "* { font-family: \"" + std::string(kFontFamily) +
                     "\"; font-size: " + std::to_string(point_size) + "pt; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The font's base units: the average width of the Latin letters and the
// line height, in pixels.
void BaseUnits(GtkWidget* widget, int point_size, int& base_x, int& base_y) {
  PangoLayout* layout = gtk_widget_create_pango_layout(
      widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kFontFamily);
  // Pango takes sizes in units of 1/PANGO_SCALE point.
  pango_font_description_set_size(font, point_size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  pango_font_description_free(font);
  g_object_unref(layout);
  // The text has 52 letters, so width / 26 is twice the average, and adding 1 before halving
  // rounds it: 390 pixels give 15, then 8 for an average of 7.5. A measurement of zero falls back
  // to 6 by 12.
  base_x = width > 0 ? (width / 26 + 1) / 2 : 6;
  base_y = height > 0 ? height : 12;
}

// Holds its own reference to the top-level window. The labels and bars belong to GTK as children
// of that window; the maps only borrow them, so they must not be used once it is destroyed.
class GtkDialogWindow : public DialogWindow {
 public:
  GtkDialogWindow(const DialogTemplate& dialog, WindowListener* listener) : listener_(listener) {
    // Comes before BaseUnits so that the labels are drawn in the same font and size that the
    // layout is measured with.
    UseFont(dialog.point_size);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK owns top-level windows itself; this extra reference keeps window_ a valid pointer until
    // the destructor's unref, even after gtk_widget_destroy.
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), dialog.caption.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);

    int base_x = 0, base_y = 0;
    BaseUnits(window_, dialog.point_size, base_x, base_y);
    GtkWidget* area = gtk_fixed_new();
    // With a base_x of 7, a dialog 186 units wide becomes (186 * 7 + 2) / 4 = 326 pixels.
    gtk_widget_set_size_request(area, DialogUnitsToPixelsX(dialog.cx, base_x),
                                DialogUnitsToPixelsY(dialog.cy, base_y));
    gtk_container_add(GTK_CONTAINER(window_), area);
    for (const ControlTemplate& control : dialog.controls) {
      GtkWidget* widget = nullptr;
      if (control.kind == ControlKind::kProgressBar) {
        widget = gtk_progress_bar_new();
        bars_[control.id] = GTK_PROGRESS_BAR(widget);
      } else {
        widget = gtk_label_new(control.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        // A label that may be ellipsized can be narrower than its text, so a long text is cut with
        // dots and does not widen the control.
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
        labels_[control.id] = GTK_LABEL(widget);
      }
      gtk_widget_set_size_request(widget, DialogUnitsToPixelsX(control.cx, base_x),
                                  DialogUnitsToPixelsY(control.cy, base_y));
      gtk_fixed_put(GTK_FIXED(area), widget, DialogUnitsToPixelsX(control.x, base_x),
                    DialogUnitsToPixelsY(control.y, base_y));
    }
    gtk_window_move(GTK_WINDOW(window_), DialogUnitsToPixelsX(dialog.x, base_x),
                    DialogUnitsToPixelsY(dialog.y, base_y));
    gtk_widget_show_all(window_);
    // Gets the window drawn before the constructor returns. Events already waiting are handled
    // too, so the listener must be ready for OnCommand during creation.
    PumpMessages();
  }

  ~GtkDialogWindow() override {
    // The handlers go first, so that neither the destruction nor the pumping below can call the
    // listener through this dying object.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    PumpMessages();
  }

  void SetCaption(std::string_view text) override {
    // GTK wants a null-terminated string, which a string_view does not promise, hence the copy.
    gtk_window_set_title(GTK_WINDOW(window_), std::string(text).c_str());
  }
  void SetItemText(int id, std::string_view text) override {
    auto it = labels_.find(id);
    if (it != labels_.end()) gtk_label_set_text(it->second, std::string(text).c_str());
  }
  std::string GetItemText(int id) const override {
    auto it = labels_.find(id);
    // The returned text belongs to the label; converting it to std::string copies it before a
    // later SetItemText replaces it.
    return it == labels_.end() ? std::string() : gtk_label_get_text(it->second);
  }
  void SetProgress(int id, int lower, int upper, int position) override {
    auto it = bars_.find(id);
    if (it == bars_.end()) return;
    // The cast keeps the division from being integral: position 50 in 0 to 200 gives 0.25. An
    // empty or reversed range gives 0 without dividing, and the next line clamps a position such
    // as 250 to 1.
    double fraction = upper > lower ? static_cast<double>(position - lower) / (upper - lower) : 0;
    gtk_progress_bar_set_fraction(it->second, fraction < 0 ? 0 : fraction > 1 ? 1 : fraction);
  }
  void SetEnabled(bool enabled) override { gtk_widget_set_sensitive(window_, enabled); }
  bool IsEnabled() const override { return gtk_widget_get_sensitive(window_); }
  // Key and close events arrive in this loop, so OnCommand runs inside it, on the caller's stack.
  void PumpMessages() override {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkDialogWindow*>(self)->listener_->OnCommand(kCommandCancel);
    // TRUE stops GTK's default handling, which would destroy the window.
    return TRUE;  // the window stays
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    WindowListener* listener = static_cast<GtkDialogWindow*>(self)->listener_;
    switch (event->keyval) {
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        listener->OnCommand(kCommandOk);
        return TRUE;
      case GDK_KEY_Escape:
        listener->OnCommand(kCommandCancel);
        return TRUE;
      default:
        // FALSE passes the key on to GTK's own handling.
        return FALSE;
    }
  }

  WindowListener* listener_;
  GtkWidget* window_ = nullptr;
  std::map<int, GtkLabel*> labels_;
  std::map<int, GtkProgressBar*> bars_;
};

class GtkBackend : public Backend {
 public:
  std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog,
                                                   WindowListener* listener) override {
    return std::make_unique<GtkDialogWindow>(dialog, listener);
  }
  void ShowMessageBox(DialogWindow* owner, std::string_view text,
                      std::string_view caption) override {
    // The cast is unchecked: owner must be a window made by this back end.
    GtkWindow* parent = owner != nullptr ? static_cast<GtkDialogWindow*>(owner)->gtk_window() : nullptr;
    // The text goes through "%s" because this parameter is a printf format; a percent sign in the
    // text would otherwise start a conversion.
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_OK, "%s", std::string(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), std::string(caption).c_str());
    // Runs a nested main loop until the user answers, so other events of the program are handled
    // meanwhile. It leaves the box in place; destroying it and pumping once more takes it off the
    // screen before returning.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
};

}  // namespace

std::unique_ptr<Backend> MakeGtkBackend() {
  // Unlike gtk_init, this reports failure instead of ending the program, so ChooseBackend can go
  // on to the console.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkBackend>();
}

}  // namespace kv::ui
