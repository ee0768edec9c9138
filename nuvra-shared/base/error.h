// Error is the failure value of every operation: a message, an optional cause
// chain, and whether the root cause was a cancellation or a deadline.
// Errors are immutable and cheap to copy; safe to share between threads.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace nuvra {

class Error {
 public:
  enum class Kind { kPlain, kCanceled, kDeadlineExceeded };

  Error() = default;
  explicit Error(std::string message, Kind kind = Kind::kPlain, std::string tag = {});

  // "prefix: cause", the cause kept in the chain.
  static Error Wrap(std::string_view prefix, Error cause);
  // Like Wrap, with a message that already spells the cause where it belongs.
  static Error WithCause(std::string message, Error cause);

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

  // Tags name sentinel errors that callers test for; Is walks the chain.
  const std::string& Tag() const { return tag_; }
  bool Is(std::string_view tag) const;

 private:
  std::string message_;
  Kind kind_ = Kind::kPlain;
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
