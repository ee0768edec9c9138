// Mail of the stand-in service. There is no mail server: each message is
// written as a file into the outbox folder and one log line names that file
// (never the link or its token, which only the file holds).
#pragma once

#include <string>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::cloud {

struct Mail {
  std::string kind;  // "verify-email", "reset-password", "account-exists"
  std::string to;
  std::string subject;
  std::string body;
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  virtual Status Send(const Mail& mail) = 0;
};

// Writes "<outbox>/<UTC time>-<kind>-<random>.txt", mode 0600.
class OutboxMailer : public Mailer {
 public:
  OutboxMailer(std::string folder, const Clock& clock) : folder_(std::move(folder)), clock_(clock) {}
  Status Send(const Mail& mail) override;
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  const Clock& clock_;
};

}  // namespace nuvra::cloud
