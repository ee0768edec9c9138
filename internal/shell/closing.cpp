// Closing the window with the page's consent: the page is asked first (its
// unload handlers keep unsaved work), and the shell's own question when a
// driven window runs those handlers itself.
#include "internal/shell/application_internal.h"

namespace nuvra::shell {

// Main thread. Asks the page to close, so its unload handlers can keep
// unsaved work; true when the window is left to close at once instead.
bool Application::Impl::RequestClose() {
  if (!main || !main->view) return true;
  // While the question is open, closing again only brings it forward.
  if (closeQuestion) {
    gtk_window_present(GTK_WINDOW(closeQuestion));
    return false;
  }
  // A page that never answered the first request (hung) does not keep the
  // window open against a second one.
  if (closePending) return true;
  closePending = true;
  if (options.automation) ProbeUnloadHandlers();
  else webkit_web_view_try_close(main->view);
  return false;
}

// Main thread. Shows the question and reports the choice once. In a driven
// window the test hook answers it ("cancel", "save", or anything else to
// close without saving); with no answer waiting it is cancelled, which keeps
// the work.
void Application::Impl::AskBeforeClosing(std::function<void(CloseAnswer)> answered) {
  GtkWidget* question = gtk_message_dialog_new(main && main->window ? GTK_WINDOW(main->window) : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", "Hay cambios sin guardar");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s",
                                           "Puedes guardarlos antes de cerrar. Si cierras sin guardar, se perderán.");
  gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancelar", GTK_RESPONSE_CANCEL, "Cerrar _sin guardar",
                         GTK_RESPONSE_REJECT, "_Guardar", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  struct Pending {
    std::function<void(CloseAnswer)> answered;
  };
  g_signal_connect_data(question, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                          auto* pending = static_cast<Pending*>(data);
                          // Once, however the question was closed (a close by the window manager cancels).
                          if (auto answer = std::exchange(pending->answered, nullptr))
                            answer(response == GTK_RESPONSE_ACCEPT   ? CloseAnswer::kSave
                                   : response == GTK_RESPONSE_REJECT ? CloseAnswer::kDiscard
                                                                     : CloseAnswer::kCancel);
                          gtk_widget_destroy(GTK_WIDGET(d));
                        }),
                        new Pending{std::move(answered)},
                        +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  g_signal_connect(question, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     if (impl->closeQuestion == w) impl->closeQuestion = nullptr;
                   }),
                   this);
  closeQuestion = question;
  gtk_widget_show(question);
  if (!options.automation || !answers) return;
  auto answer = answers->Take("Hay cambios sin guardar");
  if (!answer) kLog.Printf("{}", answer.error().Message());
  gint response = !answer || answer->empty() ? GTK_RESPONSE_CANCEL
                  : *answer == "save"        ? GTK_RESPONSE_ACCEPT
                                             : GTK_RESPONSE_REJECT;
  struct Reply {
    GtkWidget* question;
    gint response;
  };
  g_object_ref(question);
  g_idle_add(+[](gpointer data) -> gboolean {
               auto* reply = static_cast<Reply*>(data);
               gtk_dialog_response(GTK_DIALOG(reply->question), reply->response);
               g_object_unref(reply->question);
               delete reply;
               return G_SOURCE_REMOVE;
             },
             new Reply{question, response});
}

void Application::Impl::AskPageToSaveAndClose() { Push(EventItem{"nuvra:save-and-close", "null"}); }

// Driven windows only (WebKit closes a driven page without running its
// unload question): the shell runs the page's before-unload handlers itself
// and asks when one of them objects, as the page's own question would.
void Application::Impl::ProbeUnloadHandlers() {
  static constexpr char kProbe[] =
      "(() => { const e = new Event('beforeunload', { cancelable: true }); window.dispatchEvent(e); return e.defaultPrevented; })()";
  webkit_web_view_evaluate_javascript(
      main->view, kProbe, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        bool objects = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (error) {
          kLog.Printf("before-unload handlers: {}", error->message);
          g_error_free(error);
        }
        if (value) g_object_unref(value);
        impl->closePending = false;
        auto close = [impl] {
          if (impl->main && impl->main->window) gtk_widget_destroy(impl->main->window);
        };
        if (!objects) close();
        else impl->AskBeforeClosing([impl, close](CloseAnswer answer) {
          if (answer == CloseAnswer::kDiscard) close();
          else if (answer == CloseAnswer::kSave) impl->AskPageToSaveAndClose();
        });
      },
      this);
}

}  // namespace nuvra::shell
