// Reads model lists of any shape into catalog models. Pure functions.
#pragma once

#include <string_view>
#include <vector>

#include "internal/ai/domain/catalog.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::ai::provider::openaicompat {

// The models found in a decoded payload (a JSON string is decoded first);
// models without an id are dropped. `source` "server" marks them ready.
Result<std::vector<domain::LocalModel>> ParseModelList(const json::Value& payload, std::string_view provider,
                                                       std::string_view source);
// The same for JSON text.
Result<std::vector<domain::LocalModel>> ParseModelList(std::string_view payload, std::string_view provider,
                                                       std::string_view source);

domain::LocalModel ParseOpenAICompatibleModel(const json::Value& model, std::string_view provider,
                                              std::string_view source);

}  // namespace nuvra::ai::provider::openaicompat
