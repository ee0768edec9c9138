#include "nuvra-shared/base/error.h"

namespace nuvra {

Error::Error(std::string message, Kind kind, std::string tag)
    : message_(std::move(message)), kind_(kind), tag_(std::move(tag)) {}

Error Error::Wrap(std::string_view prefix, Error cause) {
  std::string msg;
  msg.reserve(prefix.size() + 2 + cause.message_.size());
  msg.append(prefix).append(": ").append(cause.message_);
  return WithCause(std::move(msg), std::move(cause));
}

Error Error::WithCause(std::string message, Error cause) {
  Error e(std::move(message));
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::Canceled() { return Error("context canceled", Kind::kCanceled); }
Error Error::DeadlineExceeded() { return Error("context deadline exceeded", Kind::kDeadlineExceeded); }

const Error& Error::Root() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return *e;
}

bool Error::Is(std::string_view tag) const {
  for (const Error* e = this; e; e = e->cause_.get())
    if (!e->tag_.empty() && e->tag_ == tag) return true;
  return false;
}

}  // namespace nuvra
