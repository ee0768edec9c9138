/*
 * Loads and stores native documents as JSON text. Opening runs a fixed chain of bounded read,
 * decode, migrate and validate, and each stage wraps its failure with its own prefix so the
 * message names the stage. Saving runs migrate and validate before the file system is touched,
 * then encodes straight into an atomic write. The public save calls funnel into SaveMigrated,
 * which trusts its caller to have done the first two steps.
 */
#include "nuvra-shared/nuvradoc/store.h"

namespace nuvra::nuvradoc {

using workdoc::NativeDocument;

Result<NativeDocument> Store::Open(const std::string& path) const {
  NativeDocument doc;
  {
    auto bytes = files->ReadFileAtMost(path, maxBytes);
    if (!bytes) return Fail(Error::Wrap("read native document", std::move(bytes).error()));
    // The file's pages are handed back as they are decoded, so the text and
    // the document are never both held whole.
    if (auto r = json::UnmarshalTaking(std::move(*bytes), doc); !r)
      return Fail(Error::Wrap("decode native document", std::move(r).error(), ErrorCode::kInvalidNative));
  }
  auto migrated = workdoc::MigrateNativeDocument(std::move(doc));
  if (!migrated)
    return Fail(Error::Wrap("migrate native document", std::move(migrated).error(), ErrorCode::kInvalidNative));
  if (auto r = migrated->Validate(); !r)
    return Fail(Error::Wrap("validate native document", std::move(r).error(), ErrorCode::kInvalidNative));
  return migrated;
}

Status Store::Save(const std::string& path, const NativeDocument& doc) const {
  // Migration edits its argument, so the copy keeps the caller's const document as it was, at the
  // cost of holding it twice.
  NativeDocument copy = doc;
  return SaveInPlace(path, copy);
}

Status Store::SaveInPlace(const std::string& path, NativeDocument& doc) const {
  if (auto r = workdoc::MigrateNativeDocumentInPlace(doc); !r)
    return Fail(Error::Wrap("migrate native document", std::move(r).error()));
  if (auto r = doc.Validate(); !r) return Fail(Error::Wrap("validate native document", std::move(r).error()));
  return SaveMigrated(path, doc);
}

Status Store::SaveMigrated(const std::string& path, const NativeDocument& doc) const {
  if (auto r = files->MkdirAll(fs::Dir(path), 0755); !r)
    return Fail(Error::Wrap("create parent directory", std::move(r).error()));
  // The text goes to the file as it is encoded, through one reused buffer,
  // rather than whole into memory first.
  return fs::WriteAtomic(*files, path, 0666, [&](fs::File& file) -> Status {
    // The piece callback returns nothing, so the first write error is kept here and later pieces
    // are dropped instead of written after a gap.
    Status written = Ok();
    json::Writer w(indent);
    w.StreamTo([&](std::string&& piece) {
      if (written) written = file.Write(piece);
    }, size_t{256} << 10);
    json::Encode(w, doc);
    w.Out().push_back('\n');
    // Must come before both checks below, because the last piece, newline included, may still sit
    // in the writer's buffer.
    w.Flush();
    if (w.Failed()) return Fail(Error::Wrap("encode native document", Error(w.ErrorText())));
    if (!written) return Fail(Error::Wrap("write temporary file", std::move(written).error()));
    return Ok();
  }, "replace native document");
}

}  // namespace nuvra::nuvradoc
