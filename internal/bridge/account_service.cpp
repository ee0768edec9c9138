/*
 * Passes account calls from the web interface on to the account client and hands back its result.
 * Each method first checks the client pointer, so a service built without a client answers with an
 * error rather than crashing. The registration at the end binds the methods to the names by which
 * the page calls them. The client pointer is the only state kept here, so what a session read
 * returns after signing in or out depends on the client.
 */
#include "internal/bridge/account_service.h"

namespace nuvra::bridge {

using nuvraplatform::Registration;
using nuvraplatform::Session;
using nuvraplatform::WriterRequest;
using nuvraplatform::WriterResponse;

Result<Registration> AccountService::RegisterPlatformAccount(const std::string& email, const std::string& password,
                                                             const std::string& displayName) {
  // MissingComponent is given the return type by hand, which lets one helper serve both Result and
  // Status methods. Keep this check in new methods, as client_ may be null.
  if (!client_) return MissingComponent<Result<Registration>>();
  return client_->Register(Context::Background(), email, password, displayName);
}

Result<Session> AccountService::LoginPlatformAccount(const std::string& email, const std::string& password) {
  if (!client_) return MissingComponent<Result<Session>>();
  return client_->Login(Context::Background(), email, password);
}

Result<Session> AccountService::GetPlatformSession() {
  if (!client_) return MissingComponent<Result<Session>>();
  return client_->GetSession(Context::Background());
}

Result<Session> AccountService::SyncPlatformSession() {
  if (!client_) return MissingComponent<Result<Session>>();
  return client_->SyncSession(Context::Background());
}

Result<WriterResponse> AccountService::GenerateWriter(const WriterRequest& request) {
  if (!client_) return MissingComponent<Result<WriterResponse>>();
  return client_->GenerateWriter(Context::Background(), request);
}

Result<std::string> AccountService::RequestPlatformEmailVerification(const std::string& email) {
  if (!client_) return MissingComponent<Result<std::string>>();
  return client_->RequestEmailVerification(Context::Background(), email);
}

Result<std::string> AccountService::RequestPlatformPasswordReset(const std::string& email) {
  if (!client_) return MissingComponent<Result<std::string>>();
  return client_->RequestPasswordReset(Context::Background(), email);
}

Status AccountService::LogoutPlatformAccount() {
  if (!client_) return MissingComponent<Status>();
  return client_->Logout(Context::Background());
}

Result<std::string> AccountService::GetPlatformServiceAddress() {
  if (!client_) return MissingComponent<Result<std::string>>();
  // Takes no context, unlike the other client calls.
  return client_->BaseURL();
}

// The registry gets a plain pointer and no ownership, so the service must outlive the calls made
// through it. The strings are the names callers use, separate from the C++ names: after renaming a
// method, keep its string or the page no longer finds it.
void RegisterAccountService(Registry& registry, AccountService* service) {
  registry.Service("AccountService", service)
      .Method("RegisterPlatformAccount", &AccountService::RegisterPlatformAccount)
      .Method("LoginPlatformAccount", &AccountService::LoginPlatformAccount)
      .Method("GetPlatformSession", &AccountService::GetPlatformSession)
      .Method("SyncPlatformSession", &AccountService::SyncPlatformSession)
      .Method("GenerateWriter", &AccountService::GenerateWriter)
      .Method("RequestPlatformEmailVerification", &AccountService::RequestPlatformEmailVerification)
      .Method("RequestPlatformPasswordReset", &AccountService::RequestPlatformPasswordReset)
      .Method("LogoutPlatformAccount", &AccountService::LogoutPlatformAccount)
      .Method("GetPlatformServiceAddress", &AccountService::GetPlatformServiceAddress);
}

}  // namespace nuvra::bridge
