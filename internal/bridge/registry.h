// Registry of the methods bound to the web interface. A service registers
// its methods by name; each is addressed by its method id (method_id.h).
// Arguments arrive as a JSON array and are decoded into the method's own
// parameter types; the result follows the call protocol:
//   Result<T>  -> T as JSON, or the error's text
//   Status     -> nothing, or the error's text
//   T          -> T as JSON (never fails);  void -> nothing
// Registration happens before any transport runs; afterwards the registry is
// read-only and safe to use from any thread.
//
//   registry.Service("DocumentService", &documents)
//       .Method("SaveNativeDocument", &DocumentService::SaveNativeDocument)
//       .Method("GetFileInfo", &DocumentService::GetFileInfo);
//   registry.OnShutdown([&] { models.ServiceShutdown(); });
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/bridge/method_id.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::bridge {

// The outcome of one call.
struct Reply {
  std::optional<std::string> result;  // JSON text; empty when the method answers nothing
  std::optional<std::string> error;   // the failure's text
  ErrorCode code = ErrorCode::kNone;  // what the failure was, for the page
  // Set instead of `result` by Registry::InvokeToWrite for a long result
  // that can be written as it is encoded (a document): writes the result's
  // JSON into the writer it is given, and cannot fail.
  std::function<void(json::Writer&)> encode;

  bool Failed() const { return error.has_value(); }
  static Reply Value(std::string jsonText) { return Reply{std::move(jsonText), std::nullopt, ErrorCode::kNone, nullptr}; }
  static Reply Nothing() { return Reply{}; }
  static Reply Failure(std::string message, ErrorCode code = ErrorCode::kNone) {
    return Reply{std::nullopt, std::move(message), code, nullptr};
  }
  static Reply Failure(const Error& e) { return Failure(e.Message(), e.Code()); }
  // Turns a result held as `encode` into `result`.
  void Collect();
};

// Adds a failure's members as the transports write them:
// "error":"…","code":"…", the code left out when there is none.
void AppendFailure(std::string& out, std::string_view message, ErrorCode code);

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<std::expected<T, Error>> : std::true_type {};

// What a method answers when the component it needs is missing: the
// cancelled-context error, false for truth values, an empty value otherwise.
template <class R>
R MissingComponent() {
  if constexpr (IsResult<R>::value) return Fail(Error::Canceled());
  else if constexpr (!std::is_void_v<R>) return R{};
}

// A result type whose values may be written in pieces as they are encoded
// declares `bool JsonWrittenInPieces(const T&)`, true for those that are.
template <class T>
concept WrittenInPieces = requires(const T& t) {
  { JsonWrittenInPieces(t) } -> std::same_as<bool>;
};

namespace detail {

template <class R>
Reply EncodeReply(R&& value) {
  using T = std::decay_t<R>;
  if constexpr (WrittenInPieces<T>) {
    if (JsonWrittenInPieces(value)) {
      auto held = std::make_shared<const T>(std::forward<R>(value));
      Reply reply;
      reply.encode = [held](json::Writer& w) { json::Encode(w, *held); };
      return reply;
    }
  }
  auto text = json::Marshal(value);
  if (!text) return Reply::Failure(text.error());
  return Reply::Value(std::move(*text));
}

template <class R>
Reply ToReply(R&& r) {
  using T = std::decay_t<R>;
  if constexpr (IsResult<T>::value) {
    if (!r) return Reply::Failure(r.error());
    if constexpr (std::is_void_v<typename T::value_type>) return Reply::Nothing();
    else return EncodeReply(*std::forward<R>(r));
  } else {
    return EncodeReply(std::forward<R>(r));
  }
}

template <class Tuple, size_t... I>
Status DecodeArguments(const std::string& qualified, json::Value& args, Tuple& values, std::index_sequence<I...>) {
  Status status = Ok();
  auto one = [&](auto& out, size_t index) {
    if (!status) return;
    // Texts may hold NUL (a note's text); paths holding one are refused
    // where they reach the system (fs::CheckPath).
    if (auto r = json::Decode(args[index], out); !r)
      status = Fail(Errorf("{}: argument {}: {}", qualified, index + 1, r.error().Message()));
  };
  (one(std::get<I>(values), I), ...);
  (void)one;
  (void)args;
  (void)values;
  return status;
}

template <class R, class... A>
std::function<Reply(json::Value&)> MakeInvoker(std::string qualified, std::function<R(A...)> fn) {
  static_assert(((!std::is_lvalue_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>) && ...),
                "bound parameters are taken by value or const reference");
  return [qualified = std::move(qualified), fn = std::move(fn)](json::Value& args) -> Reply {
    if (!args.is_array()) return Reply::Failure(qualified + ": arguments must be a JSON array");
    if (args.size() != sizeof...(A))
      return Reply::Failure(fmt::format("{}: takes {} arguments, got {}", qualified, sizeof...(A), args.size()));
    std::tuple<std::decay_t<A>...> values;
    if (auto st = DecodeArguments(qualified, args, values, std::index_sequence_for<A...>{}); !st)
      return Reply::Failure(st.error());
    auto call = [&]<size_t... I>(std::index_sequence<I...>) -> R {
      return fn(std::move(std::get<I>(values))...);
    };
    if constexpr (std::is_void_v<R>) {
      call(std::index_sequence_for<A...>{});
      return Reply::Nothing();
    } else {
      return ToReply(call(std::index_sequence_for<A...>{}));
    }
  };
}

// The signature of a lambda or other callable object.
template <class F>
struct CallableSignature : CallableSignature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct CallableSignature<R (C::*)(A...) const> {
  using Function = std::function<R(A...)>;
};
template <class C, class R, class... A>
struct CallableSignature<R (C::*)(A...)> {
  using Function = std::function<R(A...)>;
};

}  // namespace detail

// A method id read from a request: any JSON integer in [0, 2^32).
inline std::optional<uint32_t> ReadMethodID(const json::Value& node) {
  if (node.is_number_unsigned()) {
    uint64_t v = node.get<uint64_t>();
    if (v <= UINT32_MAX) return static_cast<uint32_t>(v);
  } else if (node.is_number_integer()) {
    int64_t v = node.get<int64_t>();
    if (v >= 0 && v <= static_cast<int64_t>(UINT32_MAX)) return static_cast<uint32_t>(v);
  }
  return std::nullopt;
}

// Requests are bounded by what they may build, not only by their length:
// a line of "0," takes sixteen times its size as a tree. Real requests carry
// their documents as text and hold a few values.
inline constexpr size_t kMaxRequestValues = size_t{1} << 18;

// A request's JSON text parsed within kMaxRequestValues (and the codec's depth).
Result<json::Value> ParseRequest(std::string_view text);

class Registry {
 public:
  struct Method {
    uint32_t id = 0;
    std::string service;
    std::string method;
    std::string qualified;  // "Nuvra/internal/bridge.<service>.<method>"
    std::function<Reply(json::Value&)> invoke;
  };

  template <class S>
  class ServiceBinder {
   public:
    ServiceBinder(Registry& registry, std::string service, S* instance)
        : registry_(registry), service_(std::move(service)), instance_(instance) {}

    // A member function. Without a service instance the method answers
    // MissingComponent<R>().
    template <class R, class... A>
    ServiceBinder& Method(std::string_view name, R (S::*fn)(A...)) {
      return Bind<R, A...>(name, fn);
    }
    template <class R, class... A>
    ServiceBinder& Method(std::string_view name, R (S::*fn)(A...) const) {
      return Bind<R, A...>(name, fn);
    }
    // Any callable; it captures what it needs.
    template <class F>
      requires(!std::is_member_function_pointer_v<std::decay_t<F>>)
    ServiceBinder& Method(std::string_view name, F&& fn) {
      typename detail::CallableSignature<std::decay_t<F>>::Function f(std::forward<F>(fn));
      registry_.Add(service_, name, detail::MakeInvoker(service_ + "." + std::string(name), std::move(f)));
      return *this;
    }

   private:
    template <class R, class... A, class P>
    ServiceBinder& Bind(std::string_view name, P fn) {
      S* self = instance_;
      std::function<R(A...)> f = [self, fn](A... a) -> R {
        if (!self) return MissingComponent<R>();
        return (self->*fn)(std::forward<A>(a)...);
      };
      registry_.Add(service_, name, detail::MakeInvoker(service_ + "." + std::string(name), std::move(f)));
      return *this;
    }

    Registry& registry_;
    std::string service_;
    S* instance_;
  };

  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Starts binding the methods of one service type, named as the page knows it.
  template <class S>
  ServiceBinder<S> Service(std::string_view typeName, S* instance) {
    return ServiceBinder<S>(*this, std::string(typeName), instance);
  }
  // A service made only of callables that capture what they need.
  struct Callables {};
  ServiceBinder<Callables> Service(std::string_view typeName) {
    return ServiceBinder<Callables>(*this, std::string(typeName), nullptr);
  }

  // Lifecycle hook run once when the application stops (not callable by the page).
  void OnShutdown(std::function<void()> hook);
  // Runs the hooks in registration order; later calls, from any thread, do
  // nothing. The application calls it on the main thread as its loop ends.
  void RunShutdownHooks();

  // nullptr for an unknown id.
  const Method* Find(uint32_t id) const;
  // In registration order.
  std::vector<const Method*> Methods() const;

  // Decodes and runs one call on this thread.
  Reply Invoke(uint32_t id, json::Value args) const;
  // As Invoke, but a long result that can be written as it is encoded is
  // left as Reply::encode, for a transport that writes it out in pieces.
  Reply InvokeToWrite(uint32_t id, json::Value args) const;

  // Registers a raw method; aborts on a repeated name or an id collision,
  // both programming faults.
  void Add(std::string_view service, std::string_view method, std::function<Reply(json::Value&)> invoke);

 private:
  Reply Run(uint32_t id, json::Value args, bool collect) const;

  std::vector<std::unique_ptr<Method>> methods_;
  std::unordered_map<uint32_t, const Method*> byId_;
  std::vector<std::function<void()>> shutdownHooks_;
  std::atomic<bool> shutDown_{false};
};

}  // namespace nuvra::bridge
