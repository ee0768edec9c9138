// Printing the page, to a printer or to a PDF file.
#include "internal/shell/application_internal.h"

namespace nuvra::shell {

Status Application::Impl::Print(const std::string& pdfPath) {
  // The call blocks until the main thread has done the work, so waiting on that same thread would
  // never end.
  if (OnMainThread()) return Fail(Error("print: must not be called on the main thread"));
  return RunOnMainAndWait<Status>([this, pdfPath](std::function<void(Status)> done) {
    if (!running) {
      done(Fail(Error::Canceled()));
      return;
    }
    if (!main || !main->view) {
      done(Fail(Error("no window", Error::Kind::kPlain, std::string(bridge::kNoWindowTag))));
      return;
    }
    WebKitPrintOperation* op = webkit_print_operation_new(main->view);
    struct Pending {
      std::function<void(Status)> done;
      bool released = false;
    };
    // Shutdown may come while printing is still under way; this ends the caller's wait then.
    cancelOnShutdown.push_back([done] { done(Fail(Error::Canceled())); });
    auto* pending = new Pending{done};
    auto release = [](WebKitPrintOperation* o, Pending* p) {
      if (p->released) return;
      // Set before the unref, which may destroy the operation and with it its signal closures,
      // whose cleanup deletes p.
      p->released = true;
      g_object_unref(o);
    };
    // WebKit emits "finished" after "failed" too, so this handler only reports the error and
    // leaves the release to the other.
    g_signal_connect_data(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* err, gpointer d) {
                            static_cast<Pending*>(d)->done(Fail(Error(std::string("print: ") + err->message)));
                          }),
                          pending, nullptr, GConnectFlags(0));
    g_signal_connect_data(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* o, gpointer d) {
                            auto* p = static_cast<Pending*>(d);
                            p->done(Ok());
                            if (!p->released) {
                              p->released = true;
                              g_object_unref(o);
                            }
                          }),
                          pending, [](gpointer d, GClosure*) { delete static_cast<Pending*>(d); }, GConnectFlags(0));
    // A path prints straight to that file through GTK's file printer, with no dialog. An empty
    // path falls through to the dialog below.
    if (!pdfPath.empty()) {
      GtkPrintSettings* settings = gtk_print_settings_new();
      gtk_print_settings_set_printer(settings, "Print to File");
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      gchar* uri = g_filename_to_uri(pdfPath.c_str(), nullptr, nullptr);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri : "");
      g_free(uri);
      webkit_print_operation_set_print_settings(op, settings);
      g_object_unref(settings);
      webkit_print_operation_print(op);
      return;
    }
    if (webkit_print_operation_run_dialog(op, GTK_WINDOW(main->window)) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
      done(Ok());  // the user chose not to print
      // Nothing was started, so no "finished" signal will come to drop the reference.
      release(op, pending);
    }
  });
}


Status Application::PrintCurrentWindow() { return impl_->Print(""); }

Status Application::PrintCurrentWindowToPDF(const std::string& path) {
  // Print takes an empty path as a request for the dialog, so it must be refused here.
  if (path.empty()) return Fail(Error("print: empty output path"));
  return impl_->Print(path);
}

}  // namespace nuvra::shell
