// A minimal DevTools protocol client over the browser's debugging pipe:
// JSON messages separated by NUL bytes. Commands are answered by id; events
// arriving meanwhile go to the event handler, which may send commands of its
// own (their answers are dropped). One task drives a client at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::pdf {

class DevToolsClient {
 public:
  using EventHandler = std::function<void(const std::string& method, const json::Value& params,
                                          const std::string& sessionId)>;

  // Does not own the descriptors.
  DevToolsClient(int commandFd, int replyFd) : commandFd_(commandFd), replyFd_(replyFd) {}

  void OnEvent(EventHandler handler) { handler_ = std::move(handler); }

  // Sends a command and waits for its answer's "result"; a protocol error
  // becomes an Error with the browser's message. Ends early when ctx ends.
  Result<json::Value> Call(const Context& ctx, std::string_view method, json::Value params = json::Value::object(),
                           const std::string& sessionId = "");
  // Sends a command without waiting for its answer.
  Status Send(std::string_view method, json::Value params, const std::string& sessionId = "");
  // Dispatches events until `done` returns true after an event.
  // Forgets the events seen so far, so WaitFor looks only at newer ones.
  void DropPendingEvents() { pending_.clear(); }
  Status WaitFor(const Context& ctx, const std::function<bool(const std::string& method, const json::Value& params)>& done);

 private:
  Result<int64_t> Write(std::string_view method, json::Value params, const std::string& sessionId);
  // Reads the next whole message, or fails when ctx ends or the pipe closes.
  Result<json::Value> ReadMessage(const Context& ctx);
  // Hands an event to the handler; true when it was an event.
  void Dispatch(const json::Value& message);

  int commandFd_;
  int replyFd_;
  int64_t nextId_ = 1;
  std::string buffer_;
  EventHandler handler_;
  // Events seen by Call while waiting, for WaitFor to look at.
  std::vector<json::Value> pending_;
};

}  // namespace nuvra::pdf
