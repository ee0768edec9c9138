// Secrets of the stand-in cloud service: random tokens, their SHA-256
// digests (the only form stored) and salted scrypt password hashes.
// Stateless and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::cloud {

// `bytes` random bytes from the system generator, Base64url without padding.
std::string RandomToken(size_t bytes = 32);
// Lower-case hexadecimal SHA-256 of the text.
std::string Sha256Hex(std::string_view text);
// Equality in time independent of where the texts differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// scrypt cost; tests use a small N so they stay fast.
struct ScryptCost {
  uint64_t n = 1 << 15;
  uint64_t r = 8;
  uint64_t p = 1;
};

// "scrypt$<N>$<r>$<p>$<salt b64>$<key b64>" with a fresh 16-byte salt.
Result<std::string> HashPassword(std::string_view password, const ScryptCost& cost);
// Whether the password matches the stored hash; a malformed hash never does.
bool VerifyPassword(std::string_view password, std::string_view stored);

}  // namespace nuvra::cloud
