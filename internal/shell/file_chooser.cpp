// Native file choosers, or a driven launch's answers to them.
#include "internal/shell/application_internal.h"

namespace nuvra::shell {

namespace {

// "*.docx" -> "*.[dD][oO][cC][xX]": file types match in any letter case.
std::string CaseInsensitivePattern(std::string_view pattern) {
  // Each ASCII letter becomes a two-letter set; everything else, including "*" and the bytes of
  // accented letters, is copied as it is, so an accented letter matches only in the case written.
  std::string out;
  for (char c : pattern) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // ASCII cases differ in bit 0x20 alone: 'd' is 0x64 and 'D' is 0x44, so setting or clearing
      // the bit gives either form.
      char lo = static_cast<char>(c | 0x20), up = static_cast<char>(c & ~0x20);
      out += '[';
      out += lo;
      out += up;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Adds the filters, answers with the chosen path ("" when cancelled), and
// answers "context canceled" if the application quits first.
template <class ImplT>
void ShowChooser(ImplT* impl, GtkFileChooserNative* dialog, const std::vector<bridge::FileFilter>& filters,
                 std::function<void(Result<std::string>)> done) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.displayName.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, CaseInsensitivePattern(p).c_str());
    // The chooser takes over the new filter's floating reference, so there is nothing to release
    // here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // The entry stays in the list after the dialog has answered, so `done` has to bear a second call
  // at shutdown.
  impl->cancelOnShutdown.push_back([done] { done(Fail(Error::Canceled())); });
  // The signal needs a plain pointer, so the callback is copied to the heap; the connection's
  // destroy function deletes it when the connection ends.
  auto* heap = new std::function<void(Result<std::string>)>(done);
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
              auto& cb = *static_cast<std::function<void(Result<std::string>)>*>(data);
              std::string path;
              // Any other response, such as closing the dialog, leaves the path empty, which
              // callers read as cancelled.
              if (response == GTK_RESPONSE_ACCEPT) {
                gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                if (name) path = name;
                g_free(name);
              }
              // The callback runs before the dialog's reference is dropped, because dropping it
              // can end the connection that owns the callback.
              cb(path);
              g_object_unref(d);
              }),
              heap, [](gpointer data, GClosure*) { delete static_cast<std::function<void(Result<std::string>)>*>(data); },
              GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Returns at once; the choice arrives later through "response".
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

namespace {

// Shows a native file chooser attached to the main window and waits for it
// (off the main thread); a driven launch takes the test hook's answer instead.
template <typename ImplT>
Result<std::string> RunChooser(ImplT* impl, const std::string& title, GtkFileChooserAction action,
                               const char* accept, const std::vector<bridge::FileFilter>& filters,
                               std::function<void(GtkFileChooser*)> configure) {
  // Taken on the calling thread, with neither a dialog nor a trip to the main thread.
  if (impl->answers) return impl->answers->Take(title);
  // The arguments are captured by copy, and the calling thread stays blocked until `done` is
  // called.
  return RunOnMainAndWait<Result<std::string>>([=](std::function<void(Result<std::string>)> done) {
    // Tested on the main thread when the work gets its turn, since the application may have
    // stopped after the call was made.
    if (!impl->running) {
      done(Fail(Error::Canceled()));
      return;
    }
    GtkWindow* parent = impl->main && impl->main->window ? GTK_WINDOW(impl->main->window) : nullptr;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancelar");
    // The chooser is set up before it is shown, so it opens with its folder and name in place.
    configure(GTK_FILE_CHOOSER(dialog));
    ShowChooser(impl, dialog, filters, std::move(done));
  });
}

}  // namespace

Result<std::string> Application::SaveFileDialog(const bridge::SaveDialogOptions& options) {
  // RunChooser blocks until the main thread has run the dialog; waiting on that same thread would
  // never end.
  if (OnMainThread()) return Fail(Error("save dialog: must not be called on the main thread"));
  return RunChooser(impl_.get(), options.title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Guardar", options.filters,
                    [options](GtkFileChooser* chooser) {
                      // GTK asks before an existing file is chosen for replacement, so a returned
                      // path has already been confirmed.
                      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                      gtk_file_chooser_set_create_folders(chooser, TRUE);
                      // An empty directory or name leaves GTK's own choice in place.
                      if (!options.defaultDirectory.empty())
                        gtk_file_chooser_set_current_folder(chooser, options.defaultDirectory.c_str());
                      if (!options.defaultFilename.empty())
                        gtk_file_chooser_set_current_name(chooser, options.defaultFilename.c_str());
                    });
}

Result<std::string> Application::OpenFileDialog(const bridge::OpenDialogOptions& options) {
  // Refused for the same reason as in SaveFileDialog: the wait would block the thread that has to
  // show the dialog.
  if (OnMainThread()) return Fail(Error("open dialog: must not be called on the main thread"));
  return RunChooser(impl_.get(), options.title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Abrir", options.filters,
                    [options](GtkFileChooser* chooser) {
                      if (!options.defaultDirectory.empty())
                        gtk_file_chooser_set_current_folder(chooser, options.defaultDirectory.c_str());
                    });
}

}  // namespace nuvra::shell
