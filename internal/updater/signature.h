// Checks of a downloaded update: its digest (SHA-256 or SHA-512, streamed)
// and the Ed25519 signature over the raw digest bytes, against the public
// key carried in the program. Values are immutable once made and safe to
// share between threads; a Digester is used by one task.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace nuvra::updater {

// An Ed25519 public key.
class PublicKey {
 public:
  // A PEM block of type "PUBLIC KEY" (SubjectPublicKeyInfo); other key types
  // are refused.
  static Result<PublicKey> FromPEM(std::string_view pem);
  // Whether `signature` (64 raw bytes) signs `message`.
  bool Verify(std::string_view message, std::string_view signature) const;

 private:
  std::string raw_;  // the key's 32 bytes
};

class Digester {
 public:
  // "sha256" (also the default when empty) or "sha512", any letter case.
  static Result<Digester> New(std::string_view algorithm);
  void Update(std::string_view bytes);
  // The raw digest; the digester is spent afterwards.
  std::string Finish();

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_{nullptr, nullptr};
};


}  // namespace nuvra::updater
