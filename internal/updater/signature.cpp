/*
 * Reads an Ed25519 public key from PEM text, checks signatures with it and computes SHA-2 digests
 * piece by piece, through OpenSSL. The key passes from FromPEM to Verify as 32 raw bytes, and
 * Verify builds a fresh OpenSSL key from them on each call, so callers share no OpenSSL state. A
 * digester has to come from New, then takes its Update calls in data order, then one Finish.
 */
#include "internal/updater/signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "nuvra-shared/base/text.h"

namespace nuvra::updater {

namespace {

constexpr size_t kEd25519KeyBytes = 32;

}  // namespace

Result<PublicKey> PublicKey::FromPEM(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----", kEnd = "-----END PUBLIC KEY-----";
  std::string_view text = text::TrimSpace(pem);
  if (text.empty()) return Fail(Error("update public key is empty"));
  auto notPem = [] { return Fail(Error("update public key is not a PEM public key")); };
  // One block and nothing around it (the crypto library would skip text
  // before the block and ignore anything after it).
  if (!text.starts_with(kBegin) || !text.ends_with(kEnd) || text.size() < kBegin.size() + kEnd.size())
    return notPem();
  std::unique_ptr<BIO, int (*)(BIO*)> in{BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free};
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* der = nullptr;
  long length = 0;
  bool read = in && PEM_read_bio(in.get(), &name, &header, &der, &length) == 1;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
  // The label read by OpenSSL is compared again because the text checks above look only at the two
  // ends of the input.
  if (read && std::string_view(name) == "PUBLIC KEY") {
    // d2i_PUBKEY moves the pointer it is given past what it parsed, so a copy is passed: der must
    // keep its start for the length check and for the free.
    const unsigned char* at = der;
    key.reset(d2i_PUBKEY(nullptr, &at, length));
    if (at != der + length) key.reset();  // bytes after the key
  }
  // These run on success and failure alike; OPENSSL_free accepts the null pointers a failed read
  // leaves.
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(der);
  ERR_clear_error();
  if (!key) return notPem();
  // On input this is the buffer's capacity and on output the key's length, hence the second
  // comparison with 32 after the call.
  size_t size = kEd25519KeyBytes;
  PublicKey k;
  k.raw_.resize(size);
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519 ||
      EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(k.raw_.data()), &size) != 1 ||
      size != kEd25519KeyBytes) {
    ERR_clear_error();
    return Fail(Error("update public key is not an Ed25519 key"));
  }
  return k;
}

bool PublicKey::Verify(std::string_view message, std::string_view signature) const {
  // A default-constructed key has an empty raw_ and is refused here, before OpenSSL is asked
  // anything.
  if (raw_.size() != kEd25519KeyBytes || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw_.data()),
                                  raw_.size()),
      EVP_PKEY_free};
  EVP_MD_CTX* ctx = key ? EVP_MD_CTX_new() : nullptr;
  if (!ctx) {
    ERR_clear_error();
    return false;
  }
  // Ed25519 does its own hashing, so no digest is named and the message goes through the one-shot
  // call instead of in pieces.
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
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
  // The member starts with a null deleter, so pointer and deleter are set together.
  d.ctx_ = {EVP_MD_CTX_new(), EVP_MD_CTX_free};
  if (!d.ctx_ || EVP_DigestInit_ex(d.ctx_.get(), md, nullptr) != 1) return Fail(Error("digest: out of memory"));
  return d;
}

void Digester::Update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }

std::string Digester::Finish() {
  // The buffer fits the largest digest; n cuts the result to 32 bytes for SHA-256 or 64 for
  // SHA-512.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx_.get(), out, &n);
  return std::string(reinterpret_cast<char*>(out), n);
}

}  // namespace nuvra::updater
