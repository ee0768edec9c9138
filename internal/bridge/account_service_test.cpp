/*
 * Drives the account service through the registry, by method name and JSON arguments, as the page
 * does. One test runs a client against a server started in the same process; the other checks the
 * answers when the service or its client is absent.
 */
#include "internal/bridge/account_service.h"

#include <gtest/gtest.h>

#include "cloud/server.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::bridge {
namespace {

// args must be a valid JSON array with one element per parameter. The parse result is dereferenced
// unchecked, so pass only well-formed literals.
Reply Call(const Registry& r, std::string_view method, std::string_view args) {
  return r.Invoke(MethodID("AccountService", method), *json::Parse(args));
}

TEST(AccountService, BoundMethodsReachTheStandIn) {
  // Declared first, hence destroyed last, after the server that uses it as its data directory.
  nuvra::testing::TempDir dir;
  cloud::ServerOptions o;
  o.dataDir = dir.path();
  o.accounts.cost = {1 << 10, 8, 1};
  auto server = cloud::Server::Create(o);
  ASSERT_TRUE(server) << server.error().Message();
  (*server)->Start();
  auto keychain = std::make_shared<platform::keychain::MemoryKeychain>();
  auto client = std::make_shared<nuvraplatform::Client>((*server)->URL(), keychain);
  AccountService service(client);
  Registry registry;
  RegisterAccountService(registry, &service);

  auto reg = Call(registry, "RegisterPlatformAccount", R"(["ana@example.com","una clave muy larga","Ana"])");
  ASSERT_FALSE(reg.Failed()) << *reg.error;
  EXPECT_EQ(json::Value::parse(*reg.result)["verificationRequired"], true);
  // Registration asked for verification, so the right password is still refused until the address
  // is confirmed.
  auto early = Call(registry, "LoginPlatformAccount", R"(["ana@example.com","una clave muy larga"])");
  ASSERT_TRUE(early.Failed());
  EXPECT_NE(early.error->find("Confirma tu correo"), std::string::npos) << *early.error;

  // Without a sign-in the call succeeds and gives a session with an empty user id; it is not an
  // error.
  auto none = Call(registry, "GetPlatformSession", "[]");
  ASSERT_FALSE(none.Failed());
  EXPECT_EQ(json::Value::parse(*none.result)["user"]["id"], "");
  auto mail = Call(registry, "RequestPlatformPasswordReset", R"(["ana@example.com"])");
  ASSERT_FALSE(mail.Failed());
  EXPECT_FALSE(json::Value::parse(*mail.result).get<std::string>().empty());
  auto writer = Call(registry, "GenerateWriter", R"([{"requestId":"r","action":"generate"}])");
  ASSERT_TRUE(writer.Failed());
  EXPECT_FALSE(Call(registry, "LogoutPlatformAccount", "[]").Failed());
  // Lets work the client started in the background finish while the server can still answer.
  client->WaitForBackgroundTasks();
  (*server)->Stop();
}

TEST(AccountService, WithoutAClientEveryMethodIsCancelled) {
  Registry registry;
  RegisterAccountService(registry, nullptr);
  AccountService empty(nullptr);
  Registry withEmpty;
  RegisterAccountService(withEmpty, &empty);
  // A null service and a null client must give the same error, for Result and Status methods
  // alike.
  for (const Registry* r : {&registry, &withEmpty}) {
    EXPECT_EQ(Call(*r, "GetPlatformSession", "[]").error, "context canceled");
    EXPECT_EQ(Call(*r, "LogoutPlatformAccount", "[]").error, "context canceled");
    EXPECT_EQ(Call(*r, "RequestPlatformEmailVerification", R"(["a@b.co"])").error, "context canceled");
  }
}

}  // namespace
}  // namespace nuvra::bridge
