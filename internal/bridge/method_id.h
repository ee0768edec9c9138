// Method ids: how the page addresses a bound method. The id is the 32-bit
// FNV-1a hash of "Nuvra/internal/bridge.<Service>.<Method>"; renaming a
// service or a method changes its id, so both sides compute it the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra::bridge {

inline constexpr std::string_view kPackagePath = "Nuvra/internal/bridge";

constexpr uint32_t Fnv1a32(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

// "Nuvra/internal/bridge.DocumentService.SaveNativeDocument".
inline std::string QualifiedMethodName(std::string_view service, std::string_view method) {
  std::string name(kPackagePath);
  name += '.';
  name += service;
  name += '.';
  name += method;
  return name;
}

inline uint32_t MethodID(std::string_view service, std::string_view method) {
  return Fnv1a32(QualifiedMethodName(service, method));
}

}  // namespace nuvra::bridge
