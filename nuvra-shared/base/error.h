// Error is the failure value of every operation: a message, an optional cause
// chain, whether the root cause was a cancellation or a deadline, and a code
// that tells callers across the bridge what went wrong without reading the
// text. Errors are immutable and cheap to copy; safe to share between threads.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace nuvra {

// What went wrong, as the page tells the user. Given where a failure starts;
// kNone where nothing the user could act on is known.
enum class ErrorCode : unsigned char {
  kNone,
  kCancelled,
  kDeadline,
  kUnsupportedType,
  kInvalidDocument,
  kInvalidWord,
  kInvalidPdf,
  kInvalidNative,
  kNotFound,
  kPermission,
  kDiskFull,
  kTooLarge,
  kBusy,
  kUnavailable,
  kUserMessage,  // the message is already a Spanish sentence for the user
};

// The code's name on the wire ("not-found"); empty for kNone.
std::string_view CodeName(ErrorCode code);
// The code of a system call's errno: missing, refused, full or too large.
ErrorCode CodeOfErrno(int err);

class Error {
 public:
  enum class Kind { kPlain, kCanceled, kDeadlineExceeded };

  Error() = default;
  explicit Error(std::string message, Kind kind = Kind::kPlain, std::string tag = {});
  Error(std::string message, ErrorCode code, std::string tag = {});

  // "prefix: cause", the cause kept in the chain.
  static Error Wrap(std::string_view prefix, Error cause);
  // Like Wrap, with a message that already spells the cause where it belongs.
  static Error WithCause(std::string message, Error cause);
  // Wrap, giving `code` to a cause whose chain has none of its own.
  static Error Wrap(std::string_view prefix, Error cause, ErrorCode code);

  static Error Canceled();          // "context canceled"
  static Error DeadlineExceeded();  // "context deadline exceeded"

  const std::string& Message() const { return message_; }
  const std::string& what() const { return message_; }
  // The wrapped error, or nullptr.
  const Error* Cause() const { return cause_.get(); }
  // The innermost error of the chain.
  const Error& Root() const;

  bool IsCanceled() const { return Root().kind_ == Kind::kCanceled; }
  bool IsDeadlineExceeded() const { return Root().kind_ == Kind::kDeadlineExceeded; }
  // Cancellation or deadline anywhere at the root.
  bool IsContextError() const { return IsCanceled() || IsDeadlineExceeded(); }

  // The code of the innermost error of the chain that has one: a wrapper's
  // code stands only for causes that say nothing themselves.
  ErrorCode Code() const;
  // This error, given `code` where its chain has none.
  Error OrCode(ErrorCode code) &&;

  // Tags name sentinel errors that callers test for; Is walks the chain.
  const std::string& Tag() const { return tag_; }
  bool Is(std::string_view tag) const;

 private:
  std::string message_;
  Kind kind_ = Kind::kPlain;
  ErrorCode code_ = ErrorCode::kNone;
  std::string tag_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

template <class... Args>
std::unexpected<Error> Failf(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected<Error>(Error(fmt::format(f, std::forward<Args>(args)...)));
}

// ErrorForUser: an error whose text is the Spanish sentence the user reads.
template <class... Args>
Error ErrorForUser(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...), ErrorCode::kUserMessage);
}

// A failure whose text is already the Spanish sentence the user reads.
template <class... Args>
std::unexpected<Error> FailForUser(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected<Error>(ErrorForUser(f, std::forward<Args>(args)...));
}

// A Result's failure given `code` where it has none; a value passes.
template <class T>
std::expected<T, Error> OrCode(std::expected<T, Error> r, ErrorCode code) {
  if (!r) return std::unexpected<Error>(std::move(r).error().OrCode(code));
  return r;
}

// Errorf builds a plain error from a format.
template <class... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

// Wrapf: "formatted prefix: cause".
template <class... Args>
Error Wrapf(Error cause, fmt::format_string<Args...> f, Args&&... args) {
  return Error::Wrap(fmt::format(f, std::forward<Args>(args)...), std::move(cause));
}

inline Status Ok() { return {}; }

}  // namespace nuvra

#define NUVRA_CONCAT_INNER(a, b) a##b
#define NUVRA_CONCAT(a, b) NUVRA_CONCAT_INNER(a, b)

// NUVRA_TRY(auto x, Call()) assigns the value or returns the error.
#define NUVRA_TRY(lhs, expr) NUVRA_TRY_IMPL(NUVRA_CONCAT(nuvra_try_, __LINE__), lhs, expr)
#define NUVRA_TRY_IMPL(tmp, lhs, expr)                                        \
  auto tmp = (expr);                                                          \
  if (!tmp.has_value()) return ::std::unexpected<::nuvra::Error>(std::move(tmp).error()); \
  lhs = std::move(*tmp)

// NUVRA_CHECK(Call()) returns the error of a Status-returning call.
#define NUVRA_CHECK(expr)                                                         \
  do {                                                                            \
    auto nuvra_check_r = (expr);                                                  \
    if (!nuvra_check_r.has_value())                                               \
      return ::std::unexpected<::nuvra::Error>(std::move(nuvra_check_r).error()); \
  } while (0)

// NUVRA_CHECK_WRAP(Call(), "context") returns "context: cause" on failure.
#define NUVRA_CHECK_WRAP(expr, prefix)                                                              \
  do {                                                                                              \
    auto nuvra_check_r = (expr);                                                                    \
    if (!nuvra_check_r.has_value())                                                                 \
      return ::std::unexpected<::nuvra::Error>(::nuvra::Error::Wrap(prefix, std::move(nuvra_check_r).error())); \
  } while (0)

template <>
struct fmt::formatter<nuvra::Error> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const nuvra::Error& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.Message(), ctx);
  }
};
