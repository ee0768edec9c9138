/*
 * Makes random tokens, hex digests and scrypt password hashes. HashPassword stores the costs and
 * the salt beside the key, so VerifyPassword can derive the key again from the stored text alone,
 * and hashes made with different costs stay valid side by side.
 */
#include "cloud/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <vector>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::cloud {
namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
// Bounds what a stored cost can make Scrypt allocate: it needs about 128 * N * r bytes, 32 MiB for
// N = 32768 and r = 8, and the call fails when the need exceeds 256 MiB.
constexpr uint64_t kMaxMemory = 256ull << 20;


bool Scrypt(std::string_view password, std::string_view salt, const ScryptCost& c, std::string& key) {
  key.assign(kKeyBytes, '\0');
  return EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                        salt.size(), c.n, c.r, c.p, kMaxMemory, reinterpret_cast<unsigned char*>(key.data()),
                        key.size()) == 1;
}

bool ParseU64(std::string_view s, uint64_t& out) {
  // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the sum below can't
  // overflow; some twenty-digit numbers would not fit.
  if (s.empty() || s.size() > 19) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

std::string RandomToken(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1)
    std::abort();  // no safe token can be made without randomness
  return base64::EncodeURL(raw);
}

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp needs equal lengths, so the sizes are compared first; the constant time covers
  // the contents, not the length.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<std::string> HashPassword(std::string_view password, const ScryptCost& cost) {
  std::string salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
    return Fail(Error("random salt unavailable"));
  std::string key;
  if (!Scrypt(password, salt, cost, key)) return Fail(Error("scrypt failed"));
  return fmt::format("scrypt${}${}${}${}${}", cost.n, cost.r, cost.p, base64::Encode(salt), base64::Encode(key));
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
  // Base64 has no '$', so a well-formed hash splits into exactly six parts.
  auto parts = text::Split(stored, "$");
  if (parts.size() != 6 || parts[0] != "scrypt") return false;
  ScryptCost cost;
  std::string salt, want, got;
  if (!ParseU64(parts[1], cost.n) || !ParseU64(parts[2], cost.r) || !ParseU64(parts[3], cost.p)) return false;
  auto salt64 = base64::Decode(parts[4]), key64 = base64::Decode(parts[5]);
  // Scrypt derives kKeyBytes bytes, so a stored key of another length could not match.
  if (!salt64 || !key64 || salt64->empty() || key64->size() != kKeyBytes) return false;
  salt = std::move(*salt64);
  want = std::move(*key64);
  if (!Scrypt(password, salt, cost, got)) return false;
  return ConstantTimeEqual(got, want);
}

}  // namespace nuvra::cloud
