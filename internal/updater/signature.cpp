#include "internal/updater/signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::updater {

namespace {

// An Ed25519 SubjectPublicKeyInfo is these twelve bytes and then the key's 32.
constexpr std::string_view kEd25519Prefix{"\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12};
constexpr size_t kEd25519KeyBytes = 32;

// A DER element's tag and contents at the start of `der`, and what follows it.
bool ReadElement(std::string_view& der, unsigned char& tag, std::string_view& contents) {
  if (der.size() < 2) return false;
  tag = static_cast<unsigned char>(der[0]);
  size_t length = static_cast<unsigned char>(der[1]), at = 2;
  if (length & 0x80) {
    size_t bytes = length & 0x7f;
    if (bytes == 0 || bytes > 4 || der.size() < at + bytes) return false;
    length = 0;
    for (size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<unsigned char>(der[at++]);
  }
  if (der.size() - at < length) return false;
  contents = der.substr(at, length);
  der.remove_prefix(at + length);
  return true;
}

// Whether `der` is a SubjectPublicKeyInfo: an algorithm (with its
// identifier) and a bit string, and nothing after it.
bool IsPublicKeyInfo(std::string_view der) {
  unsigned char tag = 0;
  std::string_view info, algorithm, oid, bits;
  if (!ReadElement(der, tag, info) || tag != 0x30 || !der.empty()) return false;
  if (!ReadElement(info, tag, algorithm) || tag != 0x30) return false;
  if (!ReadElement(algorithm, tag, oid) || tag != 0x06 || oid.empty()) return false;
  return ReadElement(info, tag, bits) && tag == 0x03 && !bits.empty() && info.empty();
}

}  // namespace

// Read without the crypto library: setting it up takes megabytes of every
// process that carries the updater, and it is needed only to check a download.
Result<PublicKey> PublicKey::FromPEM(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----", kEnd = "-----END PUBLIC KEY-----";
  std::string_view text = text::TrimSpace(pem);
  if (text.empty()) return Fail(Error("update public key is empty"));
  auto notPem = [] { return Fail(Error("update public key is not a PEM public key")); };
  if (!text.starts_with(kBegin) || !text.ends_with(kEnd) || text.size() < kBegin.size() + kEnd.size())
    return notPem();
  // Decoding skips the line breaks; spaces and tabs are left out first.
  std::string body;
  for (char c : text.substr(kBegin.size(), text.size() - kBegin.size() - kEnd.size()))
    if (c != ' ' && c != '\t') body.push_back(c);
  auto der = base64::Decode(body);
  if (!der || !IsPublicKeyInfo(*der)) return notPem();
  if (der->size() != kEd25519Prefix.size() + kEd25519KeyBytes || !der->starts_with(kEd25519Prefix))
    return Fail(Error("update public key is not an Ed25519 key"));
  PublicKey k;
  k.raw_ = der->substr(kEd25519Prefix.size());
  return k;
}

bool PublicKey::Verify(std::string_view message, std::string_view signature) const {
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
