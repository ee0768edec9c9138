// The web view: the application scheme, the navigation policy, the
// script messages and their replies, and the page's window and context.
#include "internal/shell/application_internal.h"

namespace nuvra::shell {

namespace {

// The text of one string value posted from the page, appended to `out`;
// false when it is not a string.
bool AppendString(JSCValue* value, std::string& out) {
  GBytes* bytes = jsc_value_is_string(value) ? jsc_value_to_string_as_bytes(value) : nullptr;
  if (!bytes) return false;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size) out.append(data, size);
  g_bytes_unref(bytes);
  return true;
}

guint LengthOf(JSCValue* array) {
  JSCValue* count = jsc_value_object_get_property(array, "length");
  const guint n = static_cast<guint>(std::max(0, jsc_value_to_int32(count)));
  g_object_unref(count);
  return n;
}

// Room for a text the page says is `declared` characters long, no more
// than `pieces` pieces can hold (a text outside ASCII grows past it).
size_t Room(JSCValue* declared, guint pieces) {
  const double length = jsc_value_is_number(declared) ? jsc_value_to_double(declared) : 0;
  return static_cast<size_t>(std::clamp(length, 0.0, static_cast<double>(pieces) * bridge::kPieceBytes));
}

// A call as the page runtime posts it: the JSON text of {id, args}, and
// the long string arguments it holds as "", each apart with its index.
struct PostedCall {
  std::string text;
  std::vector<std::pair<uint32_t, std::string>> kept;
};

// The call posted as an array of its text's length, the text's pieces and
// then, for each long string argument, an array of its index, its length
// and its pieces; nothing when the value is of any other form. Each piece
// is let go as soon as it is copied, so the next one takes the same memory.
std::optional<PostedCall> CallText(JSCValue* value) {
  if (!jsc_value_is_array(value)) return std::nullopt;
  const guint pieces = LengthOf(value);
  if (pieces == 0) return std::nullopt;
  PostedCall call;
  JSCValue* length = jsc_value_object_get_property_at_index(value, 0);
  call.text.reserve(Room(length, pieces - 1));
  g_object_unref(length);
  for (guint i = 1; i < pieces; i++) {
    JSCValue* piece = jsc_value_object_get_property_at_index(value, i);
    bool ok = true;
    if (jsc_value_is_array(piece)) {
      const guint parts = LengthOf(piece);
      JSCValue* index = parts >= 2 ? jsc_value_object_get_property_at_index(piece, 0) : nullptr;
      JSCValue* size = parts >= 2 ? jsc_value_object_get_property_at_index(piece, 1) : nullptr;
      const double at = index && jsc_value_is_number(index) ? jsc_value_to_double(index) : -1;
      ok = at >= 0 && at < 1024 && at == static_cast<uint32_t>(at);
      std::string text;
      if (ok) text.reserve(Room(size, parts - 2));
      for (guint k = 2; ok && k < parts; k++) {
        JSCValue* part = jsc_value_object_get_property_at_index(piece, k);
        ok = AppendString(part, text);
        g_object_unref(part);
      }
      if (index) g_object_unref(index);
      if (size) g_object_unref(size);
      if (ok) call.kept.emplace_back(static_cast<uint32_t>(at), std::move(text));
    } else {
      ok = AppendString(piece, call.text);
    }
    g_object_unref(piece);
    if (!ok) return std::nullopt;
  }
  return call;
}

// Adds `text` to `items` as strings of message pieces. Pieces go through
// memory that is used again, where one long text would take fresh memory
// at each step of its way.
void AddPieces(GPtrArray* items, JSCContext* context, std::string_view text) {
  bridge::ForEachPiece(text, [&](std::string_view piece) {
    GBytes* bytes = g_bytes_new_static(piece.data(), piece.size());
    g_ptr_array_add(items, jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
  });
}

}  // namespace

std::string RejectionText(std::string_view message, ErrorCode code) {
  std::string text = "{";
  bridge::AppendFailure(text, message, code);
  text += '}';
  return text;
}

Answer AnswerFor(bridge::Reply reply) {
  Answer a;
  if (reply.Failed()) {
    a.error = std::move(reply.error);
    a.code = reply.code;
  } else if (reply.encode) {
    // A document member goes apart as its own text, which the page parses
    // once, instead of being escaped into the answer and read out of it.
    auto pieces = bridge::EncodeApart(reply.encode);
    if (pieces) {
      a.text = std::move(pieces->text);
      a.kept = std::move(pieces->apart);
    } else {
      a.error = pieces.error().Message();
      a.code = pieces.error().Code();
    }
  } else if (reply.result) {
    a.text.push_back(std::move(*reply.result));
  } else {
    a.nothing = true;
  }
  return a;
}

// The result's JSON text as an array of strings, which the page runtime
// joins and parses, and each kept member as an element of its own after
// them: an array of its key and its text's pieces.
JSCValue* AnswerValue(JSCContext* context, Answer& answer) {
  if (answer.nothing) return jsc_value_new_undefined(context);
  GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
  for (auto& piece : answer.text) {
    AddPieces(items, context, piece);
    std::string().swap(piece);
  }
  for (auto& [key, pieces] : answer.kept) {
    GPtrArray* member = g_ptr_array_new_with_free_func(g_object_unref);
    GBytes* name = g_bytes_new(key.data(), key.size());
    g_ptr_array_add(member, jsc_value_new_string_from_bytes(context, name));
    g_bytes_unref(name);
    for (auto& piece : pieces) {
      AddPieces(member, context, piece);
      std::string().swap(piece);
    }
    g_ptr_array_add(items, jsc_value_new_array_from_garray(context, member));
    g_ptr_array_unref(member);
  }
  JSCValue* value = jsc_value_new_array_from_garray(context, items);
  g_ptr_array_unref(items);
  return value;
}

namespace {

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse r;
  std::string prefix = std::string(kOrigin) + "/";
  if (!text::HasPrefix(uri, prefix)) {
    r.status = 404;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "404 page not found\n";
  } else {
    r = ServeAsset(impl->options.assets, webkit_uri_scheme_request_get_path(request));
  }
  // The bytes are static; the stream only borrows them.
  GInputStream* stream = g_memory_input_stream_new_from_data(r.body.data(), static_cast<gssize>(r.body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), r.status == 200 ? "OK" : "Not Found");
  std::string type(r.contentType);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

bool IsOwnURI(const char* uri) {
  return uri && (text::HasPrefix(uri, std::string(kOrigin) + "/") || std::string_view(uri) == kOrigin);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  // New windows never open; the page stays on the application's own files.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !IsOwnURI(uri)) {
    kLog.Printf("refused navigation away from the application");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The page runtime reports whether the page holds unsaved work.
gboolean OnUnsavedMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (impl->logout && impl->main && impl->main->view && IsOwnURI(webkit_web_view_get_uri(impl->main->view)))
    impl->logout->SetUnsaved(jsc_value_is_boolean(value) && jsc_value_to_boolean(value));
  JSCValue* none = jsc_value_new_undefined(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
  return TRUE;
}

// The page's theme ("light" or "dark"), reported by the page runtime
// whenever the root element's data-theme changes.
gboolean OnThemeMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (impl->main && impl->main->view && IsOwnURI(webkit_web_view_get_uri(impl->main->view)) && jsc_value_is_string(value)) {
    char* name = jsc_value_to_string(value);
    impl->ApplyPageTheme(name ? name : "");
    g_free(name);
  }
  JSCValue* none = jsc_value_new_undefined(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
  return TRUE;
}

gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (!impl->main || !impl->main->view || !IsOwnURI(webkit_web_view_get_uri(impl->main->view))) {
    webkit_script_message_reply_return_error_message(reply, "calls are only accepted from the application's pages");
    return TRUE;
  }
  // The page runtime posts the call's JSON text in pieces after its length;
  // they are joined here and parsed off the main loop.
  std::optional<PostedCall> call = CallText(value);
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  bool taken = impl->dispatcher->Submit([impl, call = std::move(call), reply, context]() mutable {
    impl->idleTrim.CallStarted();
    bridge::Reply outcome;
    auto parsed = bridge::ParseRequest(call ? std::string_view(call->text) : std::string_view());
    if (call) std::string().swap(call->text);  // the tree holds everything now
    json::Value* args = nullptr;
    if (parsed && parsed->is_object())
      if (auto it = parsed->find("args"); it != parsed->end()) args = &*it;
    bool placed = parsed && parsed->is_object();
    // Long string arguments take the places the text keeps for them.
    if (call && placed) placed = args && bridge::PlaceApart(*args, call->kept);
    call.reset();
    if (!placed) {
      outcome = bridge::Reply::Failure("invalid call: expected {id, args}");
    } else {
      auto id = parsed->find("id");
      std::optional<uint32_t> methodId = id == parsed->end() ? std::nullopt : bridge::ReadMethodID(*id);
      if (!methodId) {
        outcome = bridge::Reply::Failure("invalid call: id must be a method id");
      } else {
        json::Value list = !args || args->is_null() ? json::Value::array() : std::move(*args);
        outcome = impl->registry.InvokeToWrite(*methodId, std::move(list));
      }
    }
    Answer answer = AnswerFor(std::move(outcome));
    impl->Push(ReplyItem{reply, context, std::move(answer)});
    impl->idleTrim.CallEnded();
  });
  if (!taken) {
    webkit_script_message_reply_return_error_message(reply, RejectionText(bridge::kBusyMessage, ErrorCode::kBusy).c_str());
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  return TRUE;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (event == WEBKIT_LOAD_FINISHED && impl->onPageLoaded) impl->onPageLoaded();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new page starts with nothing unsaved; its runtime reports from there.
  if (impl->logout) impl->logout->SetUnsaved(false);
  bool resume;
  {
    std::lock_guard lock(impl->queueMu);
    resume = !impl->pageCommitted && !impl->queue.empty();
    impl->pageCommitted = true;
  }
  if (resume) impl->Drain();
}

// The page asks before it is left (unsaved work): the shell's question. A
// driven window leaves prompts to its driver (WebKit lets a driven page
// close without asking; see ProbeUnloadHandlers).
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  impl->closePending = false;  // the page answered; a later close asks again
  if (impl->options.automation) return FALSE;
  webkit_script_dialog_ref(dialog);
  impl->AskBeforeClosing([impl, dialog](Application::Impl::CloseAnswer answer) {
    // Saving first keeps the page; the page closes the window when it is done.
    webkit_script_dialog_confirm_set_confirmed(dialog, answer == Application::Impl::CloseAnswer::kDiscard);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    if (answer == Application::Impl::CloseAnswer::kSave) impl->AskPageToSaveAndClose();
  });
  return TRUE;
}

}  // namespace

void MainWindow::Restore() {
  RunOnMain([this] {
    if (window) gtk_window_deiconify(GTK_WINDOW(window));
  });
}

void MainWindow::Focus() {
  RunOnMain([this] {
    if (window) gtk_window_present(GTK_WINDOW(window));
  });
}

void Application::Impl::CreateContext() {
  std::string data = options.dataDirectory;
  std::string cache = options.cacheDirectory;
  if (data.empty()) data = fs::Join(fs::Join(g_get_user_config_dir(), options.name), "webview");
  if (cache.empty()) cache = fs::Join(fs::Join(g_get_user_cache_dir(), options.name), "webview");
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, kScheme, OnSchemeRequest, this, nullptr);

  content = webkit_user_content_manager_new();
  if (!*PageRuntimeScript()) kLog.Printf("the page runtime is missing: the page was not built before the program");
  WebKitUserScript* script = webkit_user_script_new(PageRuntimeScript(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "external", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::external", G_CALLBACK(OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "unsaved", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::unsaved", G_CALLBACK(OnUnsavedMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "theme", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::theme", G_CALLBACK(OnThemeMessage), this);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, impl->options.name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          return static_cast<Impl*>(self)->CreateMainWindow(true);
                                        }),
                                        self);
                     }),
                     this);
  }
}

WebKitWebView* Application::Impl::CreateMainWindow(bool forAutomation) {
  if (!main) return nullptr;
  if (main->view) return main->view;
  const WindowOptions& o = main->options;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
  if (!o.name.empty()) gtk_widget_set_name(window, o.name.c_str());
  GdkRGBA bg{o.background.red / 255.0, o.background.green / 255.0, o.background.blue / 255.0,
             o.background.alpha / 255.0};
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = fmt::format("window {{ background-color: {}; }}", CssColour(o.background));
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, forAutomation);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            forAutomation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  webkit_web_view_set_background_color(view, &bg);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  // A page that ended leaves only the window's colour: say why in the log.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                     const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                   ? "it crashed"
                                       : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it went over its memory limit"
                                                                                              : "it was ended";
                     kLog.Printf("the page's web process ended: {}", why);
                   }),
                   nullptr);
  // The page agreed to close (no unload handler objected).
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     if (impl->main && impl->main->window) gtk_widget_destroy(impl->main->window);
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  FollowPageFullScreen(GTK_APPLICATION_WINDOW(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     return static_cast<Impl*>(self)->RequestClose() ? FALSE : TRUE;
                   }),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     impl->main->window = nullptr;
                     impl->main->view = nullptr;
                     if (impl->main->css) g_object_unref(impl->main->css);
                     impl->main->css = nullptr;
                   }),
                   this);
  main->window = window;
  main->view = view;
  main->css = css;

  std::string path = o.url.empty() ? "/" : o.url;
  if (path.front() != '/') path.insert(0, "/");
  webkit_web_view_load_uri(view, (std::string(kOrigin) + path).c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  if (held) {
    held = false;
    g_application_release(G_APPLICATION(app));
  }
  return view;
}

void Application::Impl::ApplyPageTheme(std::string_view name) {
  std::optional<WindowTheme> theme = WindowThemeFor(name);
  if (!theme || name == pageTheme || !main || !main->window) return;
  pageTheme = std::string(name);
  if (main->css) {
    std::string rule = fmt::format("window {{ background-color: {}; }}", CssColour(theme->background));
    gtk_css_provider_load_from_data(main->css, rule.c_str(), -1, nullptr);
  }
  GdkRGBA bg{theme->background.red / 255.0, theme->background.green / 255.0, theme->background.blue / 255.0, 1.0};
  if (main->view) webkit_web_view_set_background_color(main->view, &bg);
  if (!menuCss) {
    menuCss = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(main->window), GTK_STYLE_PROVIDER(menuCss),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(menuCss, MenuCss(*theme).c_str(), -1, nullptr);
  // The rest of what GTK draws (dialogs among it) in the same light or dark.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme->dark ? TRUE : FALSE, nullptr);
}

}  // namespace nuvra::shell
