/*
 * Exercises a Registry from JSON text to Reply. The fixture registers one live service and one
 * null service under separate names, and its helper parses the argument text, turns the two names
 * into a method id and invokes it. The tests then compare the reply's result or error text
 * exactly, covering argument decoding, the conversion of return types, exceptions and a null
 * service. The remaining tests look at method lookup, shutdown hooks run from two threads, and how
 * an updater host asks for the process to exit.
 */
#include "internal/bridge/registry.h"
#include "internal/bridge/system_service.h"

#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <stdexcept>

namespace nuvra::bridge {
namespace {

struct Point {
  int64_t x = 0;
  std::string label;
  // One field list serves both directions: the Move case below decodes a Point from its argument
  // and encodes the returned one.
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("x", s.x);
    v("label", s.label, json::kOmitEmpty);
  }
};

// The methods differ mainly in return type, so that plain values, Result, Status, void, a throw
// and an unencodable number each take their own way into a reply.
struct TestService {
  int shutdowns = 0;
  std::string Echo(const std::string& s) { return s; }
  Result<Point> Move(Point p, int32_t dx) {
    p.x += dx;
    return p;
  }
  Status Check(bool ok) { return ok ? Ok() : Status(Fail(Error("check failed"))); }
  void Touch() {}
  bool Flag() const { return true; }
  std::vector<std::string> Empty() { return {}; }
  Result<std::string> Value() { return "v"; }
  double NotANumber() { return std::nan(""); }
  std::string Throws() { throw std::runtime_error("boom"); }
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.Service("TestService", &service)
        .Method("Echo", &TestService::Echo)
        .Method("Move", &TestService::Move)
        .Method("Check", &TestService::Check)
        .Method("Touch", &TestService::Touch)
        .Method("Flag", &TestService::Flag)
        .Method("Empty", &TestService::Empty)
        .Method("NotANumber", &TestService::NotANumber)
        .Method("Throws", &TestService::Throws)
        .Method("Sum", [](int64_t a, int64_t b) { return a + b; });
    // The type is spelled out because nullptr alone does not tell which service class the methods
    // belong to.
    registry.Service<TestService>("Missing", nullptr)
        .Method("Value", &TestService::Value)
        .Method("Flag", &TestService::Flag)
        .Method("Check", &TestService::Check)
        .Method("Empty", &TestService::Empty);
  }

  Reply Call(std::string_view service, std::string_view method, std::string_view args) {
    auto parsed = json::Parse(args);
    EXPECT_TRUE(parsed.has_value()) << args;
    return registry.Invoke(MethodID(service, method), std::move(*parsed));
  }

  // Declared before the registry, which is given its address, and so destroyed after it.
  TestService service;
  Registry registry;
};

TEST_F(RegistryTest, ArgumentDecoding) {
  struct Case {
    const char* method;
    const char* args;
    const char* result;  // nullptr: expect `error`
    const char* error;
  };
  // Argument positions in errors count from 1. The first Move row shows that "X" matches the field
  // x and the unknown "extra" is ignored: x is read as 1, dx is 2, and the reply holds 3.
  // 4294967296 is 2^32, too large for the int32_t dx, so it is refused and not wrapped to 0.
  const Case cases[] = {
      {"Echo", R"(["hola"])", R"("hola")", nullptr},
      {"Echo", R"([null])", R"("")", nullptr},  // null reads as the empty value
      {"Echo", R"([])", nullptr, "TestService.Echo: takes 1 arguments, got 0"},
      {"Echo", R"(["a","b"])", nullptr, "TestService.Echo: takes 1 arguments, got 2"},
      {"Echo", R"([3])", nullptr, "TestService.Echo: argument 1: cannot unmarshal number 3 into a value of type string"},
      {"Echo", R"({"0":"a"})", nullptr, "TestService.Echo: arguments must be a JSON array"},
      // A text may hold NUL (a note's); paths are checked where they reach the system.
      {"Echo", R"(["a\u0000b"])", R"("a\u0000b")", nullptr},
      {"Move", R"([{"X":1,"label":"a","extra":true},2])", R"({"x":3,"label":"a"})", nullptr},
      {"Move", R"([{"x":1.5},2])", nullptr, "TestService.Move: argument 1: x: cannot unmarshal number 1.5 into a value of type integer"},
      {"Move", R"([{"x":1},4294967296])", nullptr, "TestService.Move: argument 2: cannot unmarshal number 4294967296 into a value of type integer"},
      {"Move", R"(["p",1])", nullptr, "TestService.Move: argument 1: cannot unmarshal string into a value of type object"},
      {"Sum", R"([2,3])", "5", nullptr},
      {"Sum", R"([2,"3"])", nullptr, "TestService.Sum: argument 2: cannot unmarshal string into a value of type integer"},
  };
  for (const auto& c : cases) {
    Reply r = Call("TestService", c.method, c.args);
    // A set result means success is expected. The placeholder texts given to value_or turn an
    // absent result or error into a readable mismatch.
    if (c.result) {
      EXPECT_FALSE(r.Failed()) << c.method << c.args << ": " << r.error.value_or("");
      EXPECT_EQ(r.result.value_or("<nothing>"), c.result) << c.method << c.args;
    } else {
      EXPECT_EQ(r.error.value_or("<no error>"), c.error) << c.method << c.args;
    }
  }
}

TEST_F(RegistryTest, ResultRules) {
  Reply ok = Call("TestService", "Check", "[true]");
  EXPECT_FALSE(ok.Failed());
  EXPECT_FALSE(ok.result.has_value());  // an error-only method answers nothing
  EXPECT_EQ(Call("TestService", "Check", "[false]").error.value_or(""), "check failed");
  Reply touch = Call("TestService", "Touch", "[]");
  EXPECT_FALSE(touch.Failed());
  EXPECT_FALSE(touch.result.has_value());
  EXPECT_EQ(Call("TestService", "Flag", "[]").result.value_or(""), "true");
  EXPECT_EQ(Call("TestService", "Empty", "[]").result.value_or(""), "null");  // an empty list may arrive as null
  // JSON has no form for NaN, so the call itself succeeds and the encoding of its result makes the
  // reply fail.
  EXPECT_TRUE(Call("TestService", "NotANumber", "[]").Failed());
  EXPECT_EQ(Call("TestService", "Throws", "[]").error.value_or(""), "TestService.Throws: boom");
  // Invoked by raw id, since the helper can only build ids from names.
  EXPECT_EQ(registry.Invoke(12345, json::Value::array()).error.value_or(""), "unknown method id 12345");
}

// With a null service, methods returning Result or Status report an error, while plain return
// types have no place for one and answer their empty value: false for bool, null for a list.
TEST_F(RegistryTest, MissingComponent) {
  EXPECT_EQ(Call("Missing", "Value", "[]").error.value_or(""), "context canceled");
  EXPECT_EQ(Call("Missing", "Check", "[true]").error.value_or(""), "context canceled");
  EXPECT_EQ(Call("Missing", "Flag", "[]").result.value_or(""), "false");
  EXPECT_EQ(Call("Missing", "Empty", "[]").result.value_or(""), "null");
  // Arguments are still checked first.
  EXPECT_TRUE(Call("Missing", "Check", "[1]").Failed());
}

TEST_F(RegistryTest, MethodsAndShutdownHooks) {
  const Registry::Method* m = registry.Find(MethodID("TestService", "Move"));
  // ASSERT, unlike EXPECT, leaves the test here, before a null m would be dereferenced.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->qualified, "Nuvra/internal/bridge.TestService.Move");
  // Nine methods on TestService, the Sum lambda included, plus four on Missing.
  EXPECT_EQ(registry.Methods().size(), 13u);
  std::vector<int> order;
  registry.OnShutdown([&] { order.push_back(1); });
  registry.OnShutdown([&] { order.push_back(2); });
  // Both threads run the hooks, yet the expected order {1, 2} holds each number once: a second run
  // must not repeat them, and they go in the order they were added.
  std::thread other([&] { registry.RunShutdownHooks(); });
  registry.RunShutdownHooks();
  // Joined before order is read, so that no hook can still be writing to it.
  other.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

struct NoEvents : Events {
  void Emit(std::string_view, std::string) override {}
};

TEST_F(RegistryTest, UpdaterExitIsAskedOfTheMainLoop) {
  // asked starts at -1 so that an exit code of 0 can be told from a callback that was not called.
  int hooks = 0, asked = -1;
  registry.OnShutdown([&] { ++hooks; });
  NoEvents events;
  UpdaterHost host(events, registry, "", "nuvra", [&](int code) { asked = code; });
  host.Exit(0);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(hooks, 0) << "the hooks run when the loop has ended, on its thread";
  UpdaterHost(events, registry, "").Exit(3);  // nothing to ask: logged, the process goes on
}

}  // namespace
}  // namespace nuvra::bridge
