/*
 * Turns a writer request into one non-streamed chat completion over HTTP and the reply into
 * Markdown. Generate checks the request first, then the settings and the base URL, builds both
 * prompts, posts them and reads the text out of the first choice. Failures come back as a Refusal
 * carrying an HTTP status: 400 for the request, 503 for the settings, 502 for the upstream call.
 * Split parses the URL for both the transport check and the connection, so the two work from the
 * same host.
 */
#include "cloud/writer.h"

#include <httplib.h>

#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::cloud {
namespace {

const log::Logger kLog("cloud");

// Limit in bytes for one prompt part, not for the whole prompt.
constexpr size_t kMaxField = 24000;

struct SplitURL {
  std::string origin;  // scheme://host[:port]
  std::string host;
  std::string path;  // no trailing slash
  bool https = false;
};

std::optional<SplitURL> Split(std::string_view url) {
  SplitURL out;
  std::string_view rest;
  if (text::HasPrefix(url, "https://")) {
    out.https = true;
    rest = url.substr(8);
  } else if (text::HasPrefix(url, "http://")) {
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  out.origin = std::string(url.substr(0, url.size() - rest.size())) + std::string(authority);
  out.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
  while (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
  if (authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
  } else {
    out.host = std::string(authority.substr(0, authority.find(':')));
  }
  if (out.host.empty()) return std::nullopt;
  return out;
}

// Judges the text alone, without a name lookup. Digits and dots after "127." pass, while
// "127.example.com" fails at its first letter.
bool LoopbackHost(std::string_view host) {
  std::string h = text::ToLower(host);
  if (h == "localhost" || h == "::1") return true;
  if (!text::HasPrefix(h, "127.")) return false;
  for (char c : h)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

std::string Cut(std::string_view s) { return std::string(text::CutBytes(s, kMaxField)); }

Refusal Unavailable() {
  return {503, "writer_unavailable",
          "Nuvra Writer no está configurado en este servicio. Configura un servicio compatible con OpenAI para "
          "el escritor remoto."};
}
Refusal Failed() { return {502, "writer_failed", "Nuvra Writer no pudo generar una respuesta. Inténtalo de nuevo."}; }

}  // namespace

bool SecureOrLoopback(std::string_view url) {
  auto u = Split(url);
  return u && (u->https || LoopbackHost(u->host));
}

WriterPrompt BuildWriterPrompt(const WriterRequest& r) {
  WriterPrompt p;
  std::string locale = text::IsBlank(r.locale) ? "es-MX" : std::string(text::TrimSpace(r.locale));
  p.system = fmt::format(
      "Eres Nuvra Writer, el escritor de Nuvra. Redactas con claridad y estructura editorial. Responde solo con "
      "el texto pedido, en Markdown, sin preámbulos ni explicaciones, en el idioma {}. Acción solicitada: {}.",
      Cut(locale), Cut(r.action));
  std::string u;
  // A blank body drops its title too, so the model sees no empty sections.
  auto section = [&](std::string_view title, std::string_view body) {
    if (text::IsBlank(body)) return;
    if (!u.empty()) u += "\n\n";
    u += fmt::format("{}:\n{}", title, Cut(body));
  };
  // The parentheses keep this body from ever being blank, so the document section is always
  // present.
  section("DOCUMENTO", fmt::format("{} ({})", r.document.title, r.document.kind));
  section("INSTRUCCIÓN", r.instruction);
  section("TEXTO SELECCIONADO", r.selection.text);
  section("TEXTO ANTERIOR", r.nearby.before);
  section("TEXTO POSTERIOR", r.nearby.after);
  std::string sources;
  for (const auto& s : r.sources) {
    sources += fmt::format("- [{}] {}{}\n  {}\n", s.id, s.title, s.url.empty() ? "" : " (" + s.url + ")", s.excerpt);
  }
  // The joined list is cut as one body, so the sources share a single kMaxField limit and the last
  // ones are lost first.
  section("FUENTES", sources);
  p.user = u;
  return p;
}

Outcome<WriterResponse> Writer::Generate(const WriterRequest& request) const {
  if (text::IsBlank(request.requestId) || text::IsBlank(request.action))
    return std::unexpected(Refusal{400, "invalid_request", "La solicitud de Writer necesita requestId y action."});
  if (!settings_.Configured()) return std::unexpected(Unavailable());
  auto url = Split(settings_.baseURL);
  if (!url || !SecureOrLoopback(settings_.baseURL)) return std::unexpected(Unavailable());

  WriterPrompt prompt = BuildWriterPrompt(request);
  json::Value body = {{"model", settings_.model},
                      {"messages",
                       json::Value::array({{{"role", "system"}, {"content", prompt.system}},
                                           {{"role", "user"}, {"content", prompt.user}}})},
                      {"temperature", 0.4},
                      {"stream", false}};
  // The client is local to the call, so concurrent calls share just the settings, which are only
  // read.
  httplib::Client client(url->origin);
  if (url->https) client.enable_server_certificate_verification(true);
  client.set_connection_timeout(std::chrono::seconds(10));
  client.set_read_timeout(settings_.timeout);
  client.set_write_timeout(std::chrono::seconds(10));
  httplib::Headers headers = {{"Accept", "application/json"}};
  // The key is sent only past the SecureOrLoopback check above, and a service without a key gets
  // no Authorization header.
  if (!settings_.apiKey.empty()) headers.emplace("Authorization", "Bearer " + settings_.apiKey);
  auto started = std::chrono::steady_clock::now();
  auto res = client.Post(url->path + "/chat/completions", headers, body.dump(), "application/json");
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // No HTTP response arrived at all, for instance after a refused connection or a timeout.
  if (!res) {
    kLog.Printf("writer upstream unreachable after {}ms: {}", ms, httplib::to_string(res.error()));
    return std::unexpected(Failed());
  }
  // Logs sizes, status and time; the prompt and reply texts stay out of the log.
  kLog.Printf("writer upstream status {} in {}ms, {} request bytes, {} reply bytes", res->status, ms,
              prompt.system.size() + prompt.user.size(), res->body.size());
  if (res->status < 200 || res->status > 299) return std::unexpected(Failed());
  auto parsed = json::Parse(res->body);
  std::string content;
  if (parsed && parsed->is_object()) {
    const auto& choices = (*parsed)["choices"];
    if (choices.is_array() && !choices.empty() && choices[0].is_object()) {
      const auto& message = choices[0]["message"];
      if (message.is_object() && message["content"].is_string()) content = message["content"].get<std::string>();
    }
  }
  content = std::string(text::TrimSpace(content));
  if (content.empty()) return std::unexpected(Failed());
  // The sources are the request's own, not read from the model's text.
  return WriterResponse{request.requestId, {content, "markdown", request.sources}};
}

}  // namespace nuvra::cloud
