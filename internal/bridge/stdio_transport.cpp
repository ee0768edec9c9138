#include "internal/bridge/stdio_transport.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "internal/bridge/long_text.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/pages.h"

namespace nuvra::bridge {
namespace {

constexpr size_t kReadBytes = size_t{1} << 20;
constexpr int kPipeBytes = 1 << 20;
constexpr size_t kLongLineRoom = size_t{64} << 20;

// {"id":…,"error":"…","code":"…"}, the code left out when there is none.
std::string ErrorLine(const std::string& idText, std::string_view message, ErrorCode code = ErrorCode::kNone) {
  std::string line = "{\"id\":" + idText + ",";
  AppendFailure(line, message, code);
  line += '}';
  return line;
}

}  // namespace

StdioTransport::StdioTransport(const Registry& registry, int inFd, int outFd, size_t maxLineBytes,
                               DispatcherLimits limits)
    : dispatcher_(registry, std::move(limits)), inFd_(inFd), outFd_(outFd), maxLineBytes_(maxLineBytes) {}

Status StdioTransport::Run() {
  // A document line is tens of megabytes: larger pipes take it in fewer
  // hand-overs between the two processes (not a pipe, or refused: no matter).
  (void)fcntl(inFd_, F_SETPIPE_SZ, kPipeBytes);
  (void)fcntl(outFd_, F_SETPIPE_SZ, kPipeBytes);
  if (!dispatcher_.SubmitLead([this] { Lead(); })) return Fail(Error(std::string(kBusyMessage), ErrorCode::kBusy));
  Status status = Ok();
  {
    std::unique_lock lock(readMu_);
    readDone_.wait(lock, [&] { return inputEnded_; });
    status = readStatus_;
  }
  {
    // Nobody is left to answer: the open dialogs count as cancelled.
    std::lock_guard lock(dialogMu_);
    inputClosed_ = true;
    for (auto& [id, answer] : dialogs_) answer.set_value("");
    dialogs_.clear();
  }
  dispatcher_.Wait();
  return status;
}

void StdioTransport::Lead() {
  // Read until at least one whole line is in, hand the reading on to another
  // task, then serve the last of those lines on this one: a call is answered
  // by the thread that read it, with no hand-over on its way.
  std::string& buffer = in_;
  std::vector<std::string> lines;
  Status status = Ok();
  bool ended = false;
  while (lines.empty()) {
    // Read straight into the line buffer, without a copy through a chunk.
    ssize_t n = 0;
    int readErrno = 0;
    size_t had = buffer.size();
    // A long line (a document) grows in large steps, the first straight to
    // room for most documents: each step copies what was read and hands
    // the old copy's pages back, and room not yet read into costs nothing.
    if (had >= kReadBytes && buffer.capacity() - had < kReadBytes)
      pages::Reserve(buffer, std::max(buffer.capacity() * 8, kLongLineRoom));
    buffer.resize_and_overwrite(had + kReadBytes, [&](char* p, size_t) {
      n = read(inFd_, p + had, kReadBytes);
      readErrno = errno;
      return had + (n > 0 ? static_cast<size_t>(n) : 0);
    });
    if (n < 0 && readErrno == EINTR) continue;
    if (n < 0) {
      status = Fail(fs::PathError("read", "standard input", readErrno));
      ended = true;
      break;
    }
    if (n == 0) {
      ended = true;
      break;
    }
    size_t start = 0;
    // Only the new bytes are searched, so a long line costs its length once.
    for (size_t nl; (nl = buffer.find('\n', std::max(start, scanned_))) != std::string::npos;) {
      if (skipping_) {
        skipping_ = false;  // the rest of an overlong line
      } else if (nl - start > maxLineBytes_) {
        RefuseLongLine();
      } else if (start == 0 && nl >= kMoveLineBytes) {
        // A long line (a document) is handed over as it is, not copied; the
        // few bytes read after it start the next buffer.
        std::string line = std::move(buffer);
        buffer.assign(line, nl + 1);
        line.resize(nl);
        lines.push_back(std::move(line));
        scanned_ = 0;
        continue;
      } else {
        lines.push_back(buffer.substr(start, nl - start));
      }
      start = nl + 1;
    }
    buffer.erase(0, start);
    scanned_ = buffer.size();
    if (buffer.size() > maxLineBytes_) {
      if (!skipping_) RefuseLongLine();
      skipping_ = true;
      buffer.clear();
      scanned_ = 0;
    }
  }
  if (ended) {
    for (auto& line : lines) HandleLine(std::move(line), false);
    if (!buffer.empty() && !skipping_) HandleLine(std::move(buffer), false);
    std::lock_guard lock(readMu_);
    inputEnded_ = true;
    readStatus_ = std::move(status);
    readDone_.notify_all();
    return;
  }
  // The reading goes on on another thread whatever the calls do; this one
  // serves the last line itself when the pool has a place for it, and
  // otherwise queues it with the others.
  bool placed = dispatcher_.HandOnLead([this] { Lead(); });
  for (size_t i = 0; i < lines.size(); ++i) HandleLine(std::move(lines[i]), placed && i + 1 == lines.size());
}

void StdioTransport::RefuseLongLine() {
  WriteLine(ErrorLine("null", fmt::format("invalid request: line longer than {} bytes", maxLineBytes_)));
}

void StdioTransport::HandleLine(std::string line, bool here) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  // Answers are taken by the reading task, not by a call's: every call may
  // be waiting for one.
  // memmem, not find: find stops at every quote of a document's text.
  // An answer is a short line; a document's text is never parsed twice.
  constexpr std::string_view kDialogKey = "\"dialog\"";
  if (line.size() < kMoveLineBytes && ::memmem(line.data(), line.size(), kDialogKey.data(), kDialogKey.size()) &&
      AnswerDialog(line))
    return;
  // Decoding happens on the call's own task so a large request never
  // delays the lines after it (the reading has moved on when it is here).
  if (here) {
    Serve(std::move(line));
    return;
  }
  auto held = std::make_shared<std::string>(std::move(line));
  if (!dispatcher_.Submit([this, held] { Serve(std::move(*held)); })) Refuse(*held, kBusyMessage, ErrorCode::kBusy);
}

void StdioTransport::Refuse(const std::string& line, std::string_view message, ErrorCode code) {
  std::string idText = "null";
  if (auto request = ParseRequest(line); request && request->is_object())
    if (auto it = request->find("id"); it != request->end()) {
      json::Writer w;
      w.Write(*it);
      idText = std::move(w.Out());
    }
  WriteLine(ErrorLine(idText, message, code));
}

void StdioTransport::Serve(std::string line) {
  idleTrim_.CallStarted();
  // Ends the call once everything it held is freed.
  struct Ended {
    IdleTrim& trim;
    bool large = false;
    bool done = false;
    void End() {
      if (!done) trim.CallEnded(large);
      done = true;
    }
    ~Ended() { End(); }
  } ended{idleTrim_};
  {
    bool large = line.size() >= kMoveLineBytes;
    ended.large = large;
    auto request = large ? ParseRequestOver(line) : ParseRequest(line);
    std::string().swap(line);  // the tree holds everything now
    if (!request || !request->is_object()) {
      WriteLine(ErrorLine("null", "invalid request: " + (request ? std::string("not a JSON object")
                                                                 : request.error().Message())));
      return;
    }
    std::string idText = "null";
    if (auto it = request->find("id"); it != request->end()) {
      json::Writer w;
      w.Write(*it);
      idText = std::move(w.Out());
    }
    auto method = request->find("method");
    std::optional<uint32_t> id = method == request->end() ? std::nullopt : ReadMethodID(*method);
    if (!id) {
      WriteLine(ErrorLine(idText, "invalid request: method must be a method id"));
      return;
    }
    json::Value args = json::Value::array();
    if (auto it = request->find("args"); it != request->end() && !it->is_null()) args = std::move(*it);
    Reply reply = dispatcher_.Methods().InvokeToWrite(*id, std::move(args));
    if (reply.Failed()) {
      WriteLine(ErrorLine(idText, *reply.error, reply.code));
      return;
    }
    // A document's reply is tens of megabytes: written as it is encoded, or
    // in pieces, never joined.
    bool streamed = static_cast<bool>(reply.encode);
    ended.large = large || streamed;
    // The caller may send its next call (a save after an open) as soon as
    // the reply is in: the call ends, its document freed and its memory
    // handed back, before the last piece goes, so that the next document's
    // text never arrives beside this one.
    if (streamed)
      WriteEncoded(idText, std::move(reply.encode), [&] {
        request = json::Value();
        ended.End();
      });
    else
      WriteParts({"{\"id\":", idText, ",\"result\":", reply.result ? std::string_view(*reply.result) : "null", "}\n"});
  }
}

void StdioTransport::Emit(std::string_view name, std::string dataJson) {
  std::string line = "{\"event\":";
  json::AppendQuoted(line, name);
  line += ",\"data\":";
  line += dataJson.empty() ? "null" : dataJson;
  line += '}';
  WriteLine(std::move(line));
}

void StdioTransport::WriteLine(std::string line) {
  line += '\n';
  WriteParts({line});
}

void StdioTransport::WriteParts(std::initializer_list<std::string_view> parts) {
  std::lock_guard lock(writeMu_);
  WriteHeld(parts);
}

void StdioTransport::WriteEncoded(const std::string& idText, std::function<void(json::Writer&)> encode,
                                  const std::function<void()>& beforeLast) {
  // Small pieces: the pipe takes a megabyte at a time whatever their size,
  // and a document's pieces are handed to it as they are written.
  constexpr size_t kPieceBytes = size_t{256} << 10;
  std::lock_guard lock(writeMu_);
  EncodeLine(
      idText, encode, [this](std::string&& piece) { WriteHeld({piece}); }, kPieceBytes,
      [&] {
        encode = nullptr;
        beforeLast();
      });
}

void StdioTransport::WriteHeld(std::initializer_list<std::string_view> parts) {
  std::vector<iovec> pending;
  for (auto part : parts)
    if (!part.empty()) pending.push_back({const_cast<char*>(part.data()), part.size()});
  if (writeFailed_) return;
  size_t first = 0;
  while (first < pending.size()) {
    int count = static_cast<int>(std::min<size_t>(pending.size() - first, IOV_MAX));
    ssize_t n = writev(outFd_, pending.data() + first, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reader went away; later lines have nowhere to go.
      writeFailed_ = true;
      return;
    }
    // Drop what was written, then resume inside the piece it stopped in.
    for (auto done = static_cast<size_t>(n); done > 0;) {
      iovec& v = pending[first];
      size_t take = std::min(done, v.iov_len);
      v.iov_base = static_cast<char*>(v.iov_base) + take;
      v.iov_len -= take;
      done -= take;
      if (v.iov_len == 0) ++first;
    }
    while (first < pending.size() && pending[first].iov_len == 0) ++first;
  }
}

bool StdioTransport::AnswerDialog(const std::string& line) {
  auto message = ParseRequest(line);
  if (!message || !message->is_object()) return false;
  // A call names its method and may carry any member besides; an answer
  // has neither a method nor an id.
  if (message->contains("method") || message->contains("id")) return false;
  auto id = message->find("dialog");
  if (id == message->end() || !id->is_number_integer()) return false;
  std::string path;
  if (auto p = message->find("path"); p != message->end() && p->is_string()) path = p->get<std::string>();
  if (auto c = message->find("cancel"); c != message->end() && c->is_boolean() && c->get<bool>()) path.clear();
  std::lock_guard lock(dialogMu_);
  auto it = dialogs_.find(id->get<int64_t>());
  if (it != dialogs_.end()) {
    it->second.set_value(std::move(path));
    dialogs_.erase(it);
  }
  return true;
}

Result<std::string> StdioTransport::AskDialog(std::string_view kind, const std::string& title,
                                              const std::string& defaultFilename,
                                              const std::vector<FileFilter>& filters) {
  std::future<std::string> answer;
  int64_t id = 0;
  {
    std::lock_guard lock(dialogMu_);
    if (inputClosed_) return std::string();
    id = nextDialog_++;
    answer = dialogs_[id].get_future();
  }
  json::Value request = json::Value::object();
  request["dialog"] = id;
  request["kind"] = std::string(kind);
  request["title"] = title;
  if (kind == "save") request["defaultFilename"] = defaultFilename;
  json::Value list = json::Value::array();
  for (const auto& f : filters) {
    json::Value filter = json::Value::object();
    filter["displayName"] = f.displayName;
    filter["patterns"] = f.patterns;
    list.push_back(std::move(filter));
  }
  request["filters"] = std::move(list);
  json::Writer w;
  w.Write(request);
  WriteLine(std::move(w.Out()));
  return answer.get();
}

Result<std::string> StdioTransport::SaveFileDialog(const SaveDialogOptions& options) {
  return AskDialog("save", options.title, options.defaultFilename, options.filters);
}
Result<std::string> StdioTransport::OpenFileDialog(const OpenDialogOptions& options) {
  return AskDialog("open", options.title, "", options.filters);
}
Status StdioTransport::PrintCurrentWindow() {
  return Fail(Error("no window", Error::Kind::kPlain, std::string(kNoWindowTag)));
}

}  // namespace nuvra::bridge
