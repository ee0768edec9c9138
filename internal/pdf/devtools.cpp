/*
 * Drives a browser over two descriptors, writing NUL-terminated JSON commands to one and cutting
 * replies out of a byte buffer filled from the other. Call and WaitFor both pull from ReadMessage:
 * Call looks for the answer with its id and keeps the events it passes in pending_, and WaitFor
 * searches those before reading on. Events reach the handler when they are read, not when WaitFor
 * later finds them.
 */
#include "internal/pdf/devtools.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nuvra-shared/base/fs.h"

namespace nuvra::pdf {
namespace {

// Wakes poll() when the context ends.
class ContextWaker {
 public:
  explicit ContextWaker(const Context& ctx) : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ >= 0) {
      int fd = fd_;
      // The callback captures the descriptor's number, not the object. Writing to the eventfd
      // makes it readable, which ends a poll that has no timeout.
      sub_ = ctx.OnDone([fd] {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
      });
    }
  }
  ~ContextWaker() {
    // The subscription goes first, so that a later end of the context does not write to a closed
    // descriptor number.
    sub_.Reset();
    if (fd_ >= 0) ::close(fd_);
  }
  int Fd() const { return fd_; }

 private:
  int fd_;
  ContextSubscription sub_;
};

constexpr size_t kMaxPending = 256;

}  // namespace

Result<int64_t> DevToolsClient::Write(std::string_view method, json::Value params, const std::string& sessionId) {
  int64_t id = nextId_++;
  json::Value msg = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
  if (!sessionId.empty()) msg["sessionId"] = sessionId;
  // Invalid UTF-8 is replaced instead of throwing. The dump escapes control characters, so the NUL
  // added next is the only one in the text.
  std::string text = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\0');
  size_t off = 0;
  while (off < text.size()) {
    // send may take only part of the text, hence the offset. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(commandFd_, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failf("write to browser: {}", fs::ErrnoText(errno));
    }
    off += static_cast<size_t>(n);
  }
  return id;
}

Status DevToolsClient::Send(std::string_view method, json::Value params, const std::string& sessionId) {
  NUVRA_TRY([[maybe_unused]] int64_t id, Write(method, std::move(params), sessionId));
  return Ok();
}

Result<json::Value> DevToolsClient::ReadMessage(const Context& ctx) {
  ContextWaker waker(ctx);
  while (true) {
    // One read can bring several messages or half of one, so the buffer is searched before polling
    // and the remainder stays for the next call.
    if (size_t end = buffer_.find('\0'); end != std::string::npos) {
      std::string text = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      auto parsed = json::Value::parse(text, nullptr, false);
      if (parsed.is_discarded() || !parsed.is_object()) return Failf("invalid message from browser");
      return parsed;
    }
    NUVRA_CHECK(ctx.Err());
    pollfd fds[2] = {{replyFd_, POLLIN, 0}, {waker.Fd(), POLLIN, 0}};
    // Without an eventfd the poll covers the reply pipe alone and wakes every 50 ms, so that ctx
    // is still checked.
    int rc = ::poll(fds, waker.Fd() >= 0 ? 2 : 1, waker.Fd() >= 0 ? -1 : 50);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return Failf("poll browser pipe: {}", fs::ErrnoText(errno));
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char chunk[1 << 16];
      ssize_t n = ::read(replyFd_, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return Failf("read from browser: {}", fs::ErrnoText(errno));
      }
      if (n == 0) return Failf("the browser closed its debugging pipe");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
}

void DevToolsClient::Dispatch(const json::Value& message) {
  if (!handler_) return;
  std::string session = message.value("sessionId", "");
  static const json::Value kEmpty = json::Value::object();
  auto it = message.find("params");
  handler_(message.value("method", ""), it != message.end() ? *it : kEmpty, session);
}

Result<json::Value> DevToolsClient::Call(const Context& ctx, std::string_view method, json::Value params,
                                         const std::string& sessionId) {
  NUVRA_TRY(int64_t id, Write(method, std::move(params), sessionId));
  while (true) {
    NUVRA_TRY(json::Value msg, ReadMessage(ctx));
    if (msg.contains("method")) {
      Dispatch(msg);
      // At 256 kept events the oldest is dropped, which bounds memory when WaitFor is not called.
      if (pending_.size() >= kMaxPending) pending_.erase(pending_.begin());
      pending_.push_back(std::move(msg));
      continue;
    }
    auto idIt = msg.find("id");
    // Answers to commands issued through Send carry other ids and are skipped here.
    if (idIt == msg.end() || !idIt->is_number_integer() || idIt->get<int64_t>() != id) continue;
    if (auto err = msg.find("error"); err != msg.end()) {
      std::string text = err->is_object() ? err->value("message", "protocol error") : "protocol error";
      return Failf("{}: {}", method, text);
    }
    auto res = msg.find("result");
    return res != msg.end() ? std::move(*res) : json::Value::object();
  }
}

Status DevToolsClient::WaitFor(const Context& ctx,
                               const std::function<bool(const std::string&, const json::Value&)>& done) {
  static const json::Value kEmpty = json::Value::object();
  auto matches = [&](const json::Value& msg) {
    auto it = msg.find("params");
    return done(msg.value("method", ""), it != msg.end() ? *it : kEmpty);
  };
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (matches(*it)) {
      // Events up to and including the match are used up; later ones stay for the next WaitFor.
      pending_.erase(pending_.begin(), it + 1);
      return Ok();
    }
  }
  pending_.clear();
  while (true) {
    NUVRA_TRY(json::Value msg, ReadMessage(ctx));
    if (!msg.contains("method")) continue;
    Dispatch(msg);
    if (matches(msg)) return Ok();
  }
}

}  // namespace nuvra::pdf
