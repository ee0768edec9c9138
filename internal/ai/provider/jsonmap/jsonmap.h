// Finds model objects inside decoded JSON of any shape (OpenAI-style lists,
// command-line listings, bare or nested arrays) and reads fields under
// alternative keys. Pure functions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/json.h"

namespace nuvra::ai::provider::jsonmap {

// Keys whose presence marks a model object, in the order they are read.
inline constexpr std::string_view kModelKeys[] = {"identifier", "modelKey", "key", "id", "name", "displayName", "path"};
// Keys under which lists of models are looked for, in order.
inline constexpr std::string_view kContainerKeys[] = {"models", "data", "items", "list", "result"};

// The model objects in a decoded value, in document order; pointers into it.
std::vector<const json::Value*> ModelEntries(const json::Value& value);

// The first usable text under the keys: trimmed non-empty texts, and numbers
// in their shortest decimal form without exponent.
std::string FirstString(const json::Value& object, std::initializer_list<std::string_view> keys);

// The first whole number under the keys: numbers with the fraction dropped,
// and texts that read as whole decimal numbers.
std::optional<int64_t> FirstInt64(const json::Value& object, std::initializer_list<std::string_view> keys);

}  // namespace nuvra::ai::provider::jsonmap
