// AccountService: the cloud account bound to the web interface. Each method
// calls the account client with an unbounded context; the page only ever
// receives public sessions, never tokens. Safe for concurrent calls.
#pragma once

#include <memory>
#include <string>

#include "internal/bridge/registry.h"
#include "internal/nuvraplatform/client.h"

namespace nuvra::bridge {

class AccountService {
 public:
  // Without a client every method answers the cancelled-context error.
  explicit AccountService(std::shared_ptr<nuvraplatform::Client> client) : client_(std::move(client)) {}

  Result<nuvraplatform::Registration> RegisterPlatformAccount(const std::string& email, const std::string& password,
                                                              const std::string& displayName);
  Result<nuvraplatform::Session> LoginPlatformAccount(const std::string& email, const std::string& password);
  Result<nuvraplatform::Session> GetPlatformSession();
  Result<nuvraplatform::Session> SyncPlatformSession();
  Result<nuvraplatform::WriterResponse> GenerateWriter(const nuvraplatform::WriterRequest& request);
  Result<std::string> RequestPlatformEmailVerification(const std::string& email);
  Result<std::string> RequestPlatformPasswordReset(const std::string& email);
  Status LogoutPlatformAccount();
  // The cloud address the client talks to, for the account screen.
  Result<std::string> GetPlatformServiceAddress();

 private:
  std::shared_ptr<nuvraplatform::Client> client_;
};

// Binds the methods under "AccountService"; `service` may be null.
void RegisterAccountService(Registry& registry, AccountService* service);

}  // namespace nuvra::bridge
