// StreamManager maps stream ids to the cancel functions of running streamed
// calls, so the user can stop a call by its id. One lock guards the map;
// cancel functions only signal their context and never wait.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "internal/ai/port/port.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::ai::provider {

class StreamManager : public port::StreamCanceller {
 public:
  // A cancellable context derived from ctx, registered under id (replacing an
  // earlier registration of the id), and the release function to call when
  // the call returns. Releasing removes only this registration.
  std::pair<Context, std::function<void()>> Register(const Context& ctx, std::string_view id);

  int Active() override;
  bool Cancel(std::string_view id) override;

 private:
  struct Entry {
    uint64_t token = 0;
    CancelFunc cancel;
  };
  std::mutex mu_;
  std::map<std::string, Entry, std::less<>> entries_;
  uint64_t nextToken_ = 1;
};

}  // namespace nuvra::ai::provider
