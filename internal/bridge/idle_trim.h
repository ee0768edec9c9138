// Gives the allocator's free memory back to the system once the service has
// been idle for a while after a call. Trimming as soon as a call ends would
// hand back the pages that the next call (a save after an open) is about to
// touch again, and on some machines every fresh page is dear.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace nuvra::bridge {

class IdleTrim {
 public:
  // `trim` gives the memory back (the C library's malloc_trim by default).
  explicit IdleTrim(std::chrono::milliseconds delay, std::function<void()> trim = nullptr);
  ~IdleTrim();
  IdleTrim(const IdleTrim&) = delete;
  IdleTrim& operator=(const IdleTrim&) = delete;

  // A call is being served: the service is not idle.
  void CallStarted();
  // A call ended: memory is given back once no call has run for the delay,
  // or at once when the call held a document (`large`) and none other runs:
  // the next document's text would otherwise arrive beside the pages this
  // one kept, and the two be held at the same time.
  void CallEnded(bool large = false);

 private:
  void Run();

  const std::chrono::milliseconds delay_;
  const std::function<void()> trim_;
  std::mutex mu_;
  std::condition_variable changed_;
  int running_ = 0;
  bool pending_ = false;
  bool stop_ = false;
  bool asleep_ = false;  // the thread waits for a call to end
  uint64_t activity_ = 0;
  std::thread thread_;
};

}  // namespace nuvra::bridge
