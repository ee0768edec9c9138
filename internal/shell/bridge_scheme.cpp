/*
 * Carries long bridge messages over the custom scheme: a POST to the call path stores its body in
 * one MessageStore and answers with a token, and a GET under the reply path hands out the text
 * stored under the token that ends the path. ServeBridgeRequest picks the route and returns false,
 * leaving the request unanswered, when the path is neither; otherwise Finish has already answered
 * it.
 */
#include "internal/shell/bridge_scheme.h"

#include <string>
#include <string_view>

#include "nuvra-shared/base/text.h"

namespace nuvra::shell {
namespace {

constexpr const char* kText = "text/plain; charset=utf-8";

// Finishes `request` with `text` as its body, without a copy.
void Finish(WebKitURISchemeRequest* request, guint status, const char* reason, const char* type, std::string text) {
  // The string moves to the heap because WebKit may read the body after this function returns; the
  // GBytes deletes it when its last reference goes.
  auto* held = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // The stream keeps its own reference to the bytes, and the response one to the stream, so the
  // local ones can be dropped.
  g_bytes_unref(bytes);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void NotFound(WebKitURISchemeRequest* request) { Finish(request, 404, "Not Found", kText, "404 page not found\n"); }

// The whole body of a posted call, or nothing when it cannot be read or is too long.
std::optional<std::string> ReadBody(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return std::string();
  std::string text;
  bool ok = true;
  for (size_t chunk = size_t{1} << 16;;) {
    size_t at = text.size();
    // Reads at most one byte past the limit: a body of exactly kMaxCallBytes ends in a short read
    // and is accepted, while one byte more fills the text, leaves a chunk of 0 and is refused.
    if (at + chunk > kMaxCallBytes + 1) chunk = kMaxCallBytes + 1 - at;
    if (chunk == 0) {
      ok = false;
      break;
    }
    text.resize(at + chunk);
    gsize got = 0;
    GError* error = nullptr;
    if (!g_input_stream_read_all(body, text.data() + at, chunk, &got, nullptr, &error)) {
      g_error_free(error);
      ok = false;
      break;
    }
    text.resize(at + got);
    // A read that succeeds with fewer bytes than asked means the stream has ended.
    if (got < chunk) break;
    // From 64 KiB the text doubles to 128 KiB, 256 KiB and so on, until steps reach 64 MiB.
    chunk = std::min(text.size(), size_t{64} << 20);  // grows with the text, in few steps
  }
  g_object_unref(body);
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace

bool ServeBridgeRequest(WebKitURISchemeRequest* request, bool trusted, MessageStore& calls, MessageStore& replies) {
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  if (path.starts_with(kReplyPath)) {
    // Take is reached only for a trusted GET; a refused request gets the same 404 as an unknown
    // token and leaves the store untouched.
    auto text = trusted && method == "GET" ? replies.Take(path.substr(kReplyPath.size())) : std::nullopt;
    if (!text) NotFound(request);
    else Finish(request, 200, "OK", "application/json; charset=utf-8", std::move(*text));
    return true;
  }
  if (path == kCallPath) {
    if (!trusted || method != "POST") {
      NotFound(request);
      return true;
    }
    auto body = ReadBody(request);
    if (!body) {
      Finish(request, 413, "Content Too Large", kText, "call too long\n");
      return true;
    }
    auto token = calls.Put(*body);
    // Put gives no token when it cannot accept the call, which the page sees as a 503 rather than
    // a 404.
    if (!token) Finish(request, 503, "Service Unavailable", kText, "too many calls in flight\n");
    else Finish(request, 200, "OK", kText, std::move(*token));
    return true;
  }
  return false;
}

}  // namespace nuvra::shell
