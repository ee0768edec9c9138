/*
 * Stores bound methods by id and runs calls against them. Add fills methods_, which owns the
 * entries, and byId_, which points to them; Run looks up the id, invokes the method and turns a
 * standard exception into a failed Reply. Invoke also encodes a held result to text, while
 * InvokeToWrite leaves that to its caller.
 */
#include "internal/bridge/registry.h"

#include <cstdlib>
#include <exception>

#include "nuvra-shared/base/log.h"

namespace nuvra::bridge {

void Registry::Add(std::string_view service, std::string_view method, std::function<Reply(json::Value&)> invoke) {
  uint32_t id = MethodID(service, method);
  // A repeated name hashes to the same id, so this one lookup catches it as well as two names that
  // collide.
  if (const Method* other = Find(id)) {
    log::Printf("[bridge] method id {} of {}.{} is already taken by {}.{}", id, service, method, other->service,
                other->method);
    std::abort();
  }
  auto m = std::make_unique<Method>();
  m->id = id;
  m->service = std::string(service);
  m->method = std::string(method);
  m->qualified = QualifiedMethodName(service, method);
  m->invoke = std::move(invoke);
  // Taken before the move empties m. The Method stays put when methods_ grows, since the vector
  // holds pointers.
  byId_[id] = m.get();
  methods_.push_back(std::move(m));
}

void Registry::OnShutdown(std::function<void()> hook) { shutdownHooks_.push_back(std::move(hook)); }

void Registry::RunShutdownHooks() {
  // Only the first caller gets false back; a later one may return while the hooks still run.
  if (shutDown_.exchange(true)) return;
  for (auto& hook : shutdownHooks_) hook();
}

const Registry::Method* Registry::Find(uint32_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

std::vector<const Registry::Method*> Registry::Methods() const {
  std::vector<const Method*> out;
  out.reserve(methods_.size());
  for (const auto& m : methods_) out.push_back(m.get());
  return out;
}

// Adds members only: the caller writes the braces and any comma before them.
void AppendFailure(std::string& out, std::string_view message, ErrorCode code) {
  out += "\"error\":";
  json::AppendQuoted(out, message);
  if (code == ErrorCode::kNone) return;
  out += ",\"code\":";
  json::AppendQuoted(out, CodeName(code));
}

void Reply::Collect() {
  if (!encode) return;
  auto text = json::MarshalWith(encode);
  encode = nullptr;
  if (text) {
    result = std::move(*text);
  } else {
    error = text.error().Message();
    code = text.error().Code();
  }
}

Result<json::Value> ParseRequest(std::string_view text) {
  json::Reader r(text);
  r.LimitValues(kMaxRequestValues);
  json::Value root;
  NUVRA_CHECK(r.ReadValue(root));
  NUVRA_CHECK(r.Finish());
  return root;
}

Reply Registry::Invoke(uint32_t id, json::Value args) const { return Run(id, std::move(args), true); }

Reply Registry::InvokeToWrite(uint32_t id, json::Value args) const { return Run(id, std::move(args), false); }

Reply Registry::Run(uint32_t id, json::Value args, bool collect) const {
  const Method* m = Find(id);
  if (!m) return Reply::Failure(fmt::format("unknown method id {}", id));
  try {
    Reply reply = m->invoke(args);
    // Within the try, so an exception thrown while encoding also becomes a failure; after
    // InvokeToWrite the encoder runs later, outside it.
    if (collect) reply.Collect();
    return reply;
  } catch (const std::exception& e) {
    // A library's exception stops here and becomes the call's failure.
    log::Printf("[bridge] {}.{} threw: {}", m->service, m->method, e.what());
    return Reply::Failure(fmt::format("{}.{}: {}", m->service, m->method, e.what()));
  }
}

}  // namespace nuvra::bridge
