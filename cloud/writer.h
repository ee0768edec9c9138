// The remote writer of the stand-in service: the writer request becomes one
// chat completion on a configured OpenAI-compatible service. Without one the
// writer refuses with a clear message. Thread-safe.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cloud/accounts.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/cloudapi/writer.h"

namespace nuvra::cloud {

using cloudapi::WriterDocument;
using cloudapi::WriterNearby;
using cloudapi::WriterRequest;
using cloudapi::WriterResponse;
using cloudapi::WriterResult;
using cloudapi::WriterSelection;
using cloudapi::WriterSource;

struct WriterSettings {
  std::string baseURL;  // "https://host/v1"; https unless the host is loopback
  std::string apiKey;
  std::string model;
  std::chrono::seconds timeout{50};

  bool Configured() const { return !baseURL.empty() && !model.empty(); }
};

// The system and user messages for one writer request.
struct WriterPrompt {
  std::string system;
  std::string user;
};
WriterPrompt BuildWriterPrompt(const WriterRequest& request);

class Writer {
 public:
  explicit Writer(WriterSettings settings) : settings_(std::move(settings)) {}
  bool Configured() const { return settings_.Configured(); }
  Outcome<WriterResponse> Generate(const WriterRequest& request) const;

 private:
  WriterSettings settings_;
};

// Whether `url` may carry secrets: https, or http to a loopback host.
bool SecureOrLoopback(std::string_view url);

}  // namespace nuvra::cloud
