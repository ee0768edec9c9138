/*
 * Builds errors as a chain of shared, constant causes and answers questions by walking it. Kind is
 * read at the innermost error, codes favour the innermost one set, and a tag matches at any depth.
 * Wrapping therefore adds text without hiding what went wrong.
 */
#include "nuvra-shared/base/error.h"

#include <cerrno>

namespace nuvra {

std::string_view CodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::kNone: return "";
    case ErrorCode::kCancelled: return "cancelled";
    case ErrorCode::kDeadline: return "deadline";
    case ErrorCode::kUnsupportedType: return "unsupported-type";
    case ErrorCode::kInvalidDocument: return "invalid-document";
    case ErrorCode::kInvalidWord: return "invalid-word";
    case ErrorCode::kInvalidPdf: return "invalid-pdf";
    case ErrorCode::kInvalidNative: return "invalid-native";
    case ErrorCode::kNotFound: return "not-found";
    case ErrorCode::kPermission: return "permission";
    case ErrorCode::kDiskFull: return "disk-full";
    case ErrorCode::kTooLarge: return "too-large";
    case ErrorCode::kBusy: return "busy";
    case ErrorCode::kUnavailable: return "unavailable";
    case ErrorCode::kUserMessage: return "user-message";
  }
  // Reached for a value outside the enumerators; with no default label above, compilers can warn
  // when a new code lacks a name.
  return "";
}

ErrorCode CodeOfErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ErrorCode::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorCode::kPermission;
    case ENOSPC:
    case EDQUOT: return ErrorCode::kDiskFull;
    case EFBIG: return ErrorCode::kTooLarge;
    default: return ErrorCode::kNone;
  }
}

Error::Error(std::string message, Kind kind, std::string tag)
    : message_(std::move(message)), kind_(kind), tag_(std::move(tag)) {}

Error Error::Wrap(std::string_view prefix, Error cause) {
  std::string msg;
  msg.reserve(prefix.size() + 2 + cause.message_.size());
  // The text is copied before the cause is moved into the chain below.
  msg.append(prefix).append(": ").append(cause.message_);
  return WithCause(std::move(msg), std::move(cause));
}

Error::Error(std::string message, ErrorCode code, std::string tag)
    : message_(std::move(message)), code_(code), tag_(std::move(tag)) {}

Error Error::Wrap(std::string_view prefix, Error cause, ErrorCode code) {
  Error e = Wrap(prefix, std::move(cause));
  // Set on the wrapper, where Code() reaches it first and lets an inner code replace it: a kBusy
  // cause wrapped with kNotFound still reports kBusy.
  e.code_ = code;
  return e;
}

Error Error::WithCause(std::string message, Error cause) {
  Error e(std::move(message));
  // Copies of an error share this cause instead of duplicating the chain.
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::Canceled() { return Error("context canceled", Kind::kCanceled); }
Error Error::DeadlineExceeded() { return Error("context deadline exceeded", Kind::kDeadlineExceeded); }

// The reference points into this error's chain, so it must not outlive the error.
const Error& Error::Root() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return *e;
}

ErrorCode Error::Code() const {
  // Cancellation and deadline come from the root's kind and outrank codes set along the chain.
  if (IsCanceled()) return ErrorCode::kCancelled;
  if (IsDeadlineExceeded()) return ErrorCode::kDeadline;
  // Walking inward, the last code met is the innermost one.
  ErrorCode found = ErrorCode::kNone;
  for (const Error* e = this; e; e = e->cause_.get())
    if (e->code_ != ErrorCode::kNone) found = e->code_;
  return found;
}

Error Error::OrCode(ErrorCode code) && {
  // A cancelled or timed-out error already reports a code here, so it is left as it is.
  if (Code() == ErrorCode::kNone) code_ = code;
  return std::move(*this);
}

// Untagged errors are passed over, so asking for an empty tag gives false.
bool Error::Is(std::string_view tag) const {
  for (const Error* e = this; e; e = e->cause_.get())
    if (!e->tag_.empty() && e->tag_ == tag) return true;
  return false;
}

}  // namespace nuvra
