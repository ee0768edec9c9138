// Test helpers: update archives written with libarchive, throwaway Ed25519
// key pairs and signatures, temporary folders.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/updater/signature.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::updater::testing {

// One archive member to be written by MakeArchive. Names and targets are passed on unchecked, so a
// test can describe members that an unpacker must refuse.
struct Entry {
  enum Type { kFile, kDir, kSymlink, kHardlink, kFifo } type = kFile;
  std::string name;
  std::string content;  // file data, or the link target
  int mode = 0644;
};

inline Entry File(std::string name, std::string content, int mode = 0644) {
  return {Entry::kFile, std::move(name), std::move(content), mode};
}
// Directories get 0755 so that files can still be created below them once unpacked.
inline Entry Dir(std::string name) { return {Entry::kDir, std::move(name), "", 0755}; }
inline Entry Symlink(std::string name, std::string target) { return {Entry::kSymlink, std::move(name), std::move(target), 0777}; }
// The target is a path from the archive's root, unlike a symbolic link's, which is read from the
// link's own folder.
inline Entry Hardlink(std::string name, std::string target) { return {Entry::kHardlink, std::move(name), std::move(target), 0644}; }

// A tar.gz (or ZIP) archive of the entries, as bytes.
inline std::string MakeArchive(const std::vector<Entry>& entries, bool zip = false) {
  archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  // The whole archive has to fit in these 4 MiB (1 << 22 bytes) after compression; libarchive does
  // not grow a caller's buffer.
  std::vector<char> buf(1 << 22);
  // libarchive keeps a pointer to this count and updates it as it writes, so it must outlive the
  // archive handle.
  size_t used = 0;
  archive_write_open_memory(a, buf.data(), buf.size(), &used);
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.name.c_str());
    // The mode keeps its set-id bits: 04755 reaches the archive as 04755, which lets a test see
    // them dropped on unpacking.
    archive_entry_set_perm(en, e.mode);
    switch (e.type) {
      case Entry::kFile:
        archive_entry_set_filetype(en, AE_IFREG);
        // The size goes in before the header is written, because a tar header records it ahead of
        // the data.
        archive_entry_set_size(en, static_cast<la_int64_t>(e.content.size()));
        break;
      case Entry::kDir: archive_entry_set_filetype(en, AE_IFDIR); break;
      case Entry::kSymlink:
        archive_entry_set_filetype(en, AE_IFLNK);
        archive_entry_set_symlink(en, e.content.c_str());
        break;
      // A hard link is a regular-file entry with a link target; it has no size set and no data
      // follows it.
      case Entry::kHardlink:
        archive_entry_set_filetype(en, AE_IFREG);
        archive_entry_set_hardlink(en, e.content.c_str());
        break;
      case Entry::kFifo: archive_entry_set_filetype(en, AE_IFIFO); break;
    }
    archive_write_header(a, en);
    if (e.type == Entry::kFile) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(en);
  }
  // Closing flushes the compressor and writes the archive's trailer, so `used` is final only after
  // this.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), used);
}

// A public key in PEM, as the crypto library writes it.
inline std::string PublicKeyPEM(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  // The bytes still belong to the BIO, so they are copied into the string before BIO_free.
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  return pem;
}

// A fresh Ed25519 key pair that lives only as long as the test.
class KeyPair {
 public:
  KeyPair() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    // Keygen allocates the key into the null key_, and the destructor frees it.
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~KeyPair() { EVP_PKEY_free(key_); }
  // key_ is an owning raw pointer; a copy would free the same key twice.
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;

  std::string PublicPEM() const { return PublicKeyPEM(key_); }
  std::string Sign(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    // Passed in as the room available and set to the length written; an Ed25519 signature takes
    // exactly 64 bytes.
    size_t len = 64;
    std::string sig(len, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(len);
    return sig;
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

// Gives the raw bytes, not hex, which is the form a signature covers. The result of New is used
// unchecked, so algo must be one that Digester accepts.
inline std::string RawDigest(std::string_view data, std::string_view algo = "sha256") {
  auto d = Digester::New(algo);
  d->Update(data);
  return d->Finish();
}

using nuvra::testing::TempDir;

inline void WriteFile(const std::string& path, std::string_view data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement and
  // can be opened again at once.
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so a test expecting empty content
  // cannot tell it from a missing file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The names in a folder, sorted.
inline std::vector<std::string> List(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace nuvra::updater::testing
