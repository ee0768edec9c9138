// The dispatcher over JSON lines, for tests and scripts without a window.
// In:  {"id":<any>,"method":<method id>,"args":[...]}
// Out: {"id":<same>,"result":<JSON or null>} or {"id":<same>,"error":"text"},
//      and events as {"event":"name","data":<JSON>}.
// Calls run concurrently; each output line is written whole, in the order
// the replies and events were produced. There is no window: a file dialog is
// asked of the client on the same channel,
//   out: {"dialog":<n>,"kind":"save"|"open","title":..,"defaultFilename":..,"filters":[..]}
//   in:  {"dialog":<n>,"path":"/chosen"}  or  {"dialog":<n>,"cancel":true}
// (a cancel, or the input ending first, is the empty path), and printing
// fails as without a window.
#pragma once

#include <condition_variable>
#include <future>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "internal/bridge/app.h"
#include "internal/bridge/dispatcher.h"
#include "internal/bridge/idle_trim.h"

namespace nuvra::bridge {

class StdioTransport : public App {
 public:
  // Far above any real request (a document with its pictures).
  static constexpr size_t kMaxLineBytes = size_t{768} << 20;
  // Lines at least this long are moved to their call rather than copied.
  static constexpr size_t kMoveLineBytes = size_t{1} << 20;

  // Reads requests from inFd and writes lines to outFd (neither is closed).
  // A longer request line is answered with an error and skipped.
  StdioTransport(const Registry& registry, int inFd, int outFd, size_t maxLineBytes = kMaxLineBytes,
                 DispatcherLimits limits = {});

  // Serves until the input ends, then waits for the running calls.
  // Fails only when the input cannot be read.
  Status Run();

  void Emit(std::string_view name, std::string dataJson) override;
  Result<std::string> SaveFileDialog(const SaveDialogOptions& options) override;
  Result<std::string> OpenFileDialog(const OpenDialogOptions& options) override;
  Status PrintCurrentWindow() override;

 private:
  // Reads until a whole line is in, hands the reading on, serves the line.
  void Lead();
  // A dialog answer, or a call: served on this task when `here`, else on
  // one of its own.
  void HandleLine(std::string line, bool here);
  void Serve(std::string line);
  // Answers the call on `line` with `message`, without running it.
  void Refuse(const std::string& line, std::string_view message, ErrorCode code);
  void RefuseLongLine();
  void WriteLine(std::string line);
  // One output line made of `parts` (the last ends it), written whole under
  // the output lock without joining them first.
  void WriteParts(std::initializer_list<std::string_view> parts);
  // A result written as it is encoded, its line whole: other lines wait.
  // The reply's last piece waits until `encode`, and what it holds, is
  // gone and `beforeLast` has run.
  void WriteEncoded(const std::string& idText, std::function<void(json::Writer&)> encode,
                    const std::function<void()>& beforeLast);
  // Writes with writeMu_ held.
  void WriteHeld(std::initializer_list<std::string_view> parts);
  // Handles a dialog answer on the reading thread; false when `line` is none.
  bool AnswerDialog(const std::string& line);
  Result<std::string> AskDialog(std::string_view kind, const std::string& title, const std::string& defaultFilename,
                                const std::vector<FileFilter>& filters);

  Dispatcher dispatcher_;
  IdleTrim idleTrim_{std::chrono::seconds(1)};
  int inFd_;
  int outFd_;
  size_t maxLineBytes_;
  std::mutex writeMu_;
  bool writeFailed_ = false;

  // The reading, done by one task at a time (each hands it to the next).
  std::string in_;
  size_t scanned_ = 0;     // bytes of `in_` known to hold no newline
  bool skipping_ = false;  // inside a line already refused as too long
  std::mutex readMu_;
  std::condition_variable readDone_;
  bool inputEnded_ = false;
  Status readStatus_ = Ok();

  std::mutex dialogMu_;
  int64_t nextDialog_ = 1;
  bool inputClosed_ = false;
  std::map<int64_t, std::promise<std::string>> dialogs_;
};

}  // namespace nuvra::bridge
