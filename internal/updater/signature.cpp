#include "internal/updater/signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::updater {

Result<PublicKey> PublicKey::FromPEM(std::string_view pem) {
  std::string_view text = text::TrimSpace(pem);
  if (text.empty()) return Fail(Error("update public key is empty"));
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!bio) return Fail(Error("update public key: out of memory"));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ERR_clear_error();
  if (!key) return Fail(Error("update public key is not a PEM public key"));
  PublicKey k;
  k.key_ = std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
  if (EVP_PKEY_id(key) != EVP_PKEY_ED25519) return Fail(Error("update public key is not an Ed25519 key"));
  return k;
}

bool PublicKey::Verify(std::string_view message, std::string_view signature) const {
  if (!key_ || signature.size() != 64) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return false;
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key_.get()) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  ERR_clear_error();
  return ok;
}

Result<Digester> Digester::New(std::string_view algorithm) {
  std::string algo = text::ToLower(text::TrimSpace(algorithm));
  const EVP_MD* md = nullptr;
  if (algo.empty() || algo == "sha256") md = EVP_sha256();
  else if (algo == "sha512") md = EVP_sha512();
  else return Failf("unsupported update digest algorithm {}", text::Quote(algorithm));
  Digester d;
  d.ctx_ = {EVP_MD_CTX_new(), EVP_MD_CTX_free};
  if (!d.ctx_ || EVP_DigestInit_ex(d.ctx_.get(), md, nullptr) != 1) return Fail(Error("digest: out of memory"));
  return d;
}

void Digester::Update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }

std::string Digester::Finish() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx_.get(), out, &n);
  return std::string(reinterpret_cast<char*>(out), n);
}

}  // namespace nuvra::updater
