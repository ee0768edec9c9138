#include "nuvra-shared/nuvradoc/store.h"

#include <functional>

namespace nuvra::nuvradoc {

using workdoc::NativeDocument;

Result<NativeDocument> Store::Open(const std::string& path) const {
  NativeDocument doc;
  {
    auto bytes = files->ReadFileAtMost(path, maxBytes);
    if (!bytes) return Fail(Error::Wrap("read native document", std::move(bytes).error()));
    if (auto r = json::UnmarshalInto(*bytes, doc); !r)
      return Fail(Error::Wrap("decode native document", std::move(r).error()));
  }
  auto migrated = workdoc::MigrateNativeDocument(std::move(doc));
  if (!migrated) return Fail(Error::Wrap("migrate native document", std::move(migrated).error()));
  if (auto r = migrated->Validate(); !r) return Fail(Error::Wrap("validate native document", std::move(r).error()));
  return migrated;
}

Status Store::Save(const std::string& path, const NativeDocument& doc) const {
  NativeDocument copy = doc;
  return SaveInPlace(path, copy);
}

namespace {

// Temporary file, `fill`, sync, close, chmod, rename, folder sync; the
// temporary is removed on any failure before the rename. Errors of `fill`
// are returned as they are.
Status WriteAtomicWith(fs::FileSystem& files, const std::string& path, mode_t mode,
                       const std::function<Status(fs::File&)>& fill) {
  std::string dir = fs::Dir(path);
  auto tmp = files.CreateTemp(dir, "." + fs::Base(path) + ".tmp", "");
  if (!tmp) return Fail(Error::Wrap("create temporary file", std::move(tmp).error()));
  auto& file = **tmp;
  std::string tmpName = file.Name();
  bool closed = false;
  auto abandon = [&](Error e) -> Status {
    if (!closed) (void)file.Close();
    (void)files.Remove(tmpName);
    return Fail(std::move(e));
  };
  if (auto r = fill(file); !r) return abandon(std::move(r).error());
  if (auto r = file.Sync(); !r) return abandon(Error::Wrap("sync temporary file", std::move(r).error()));
  closed = true;
  if (auto r = file.Close(); !r) return abandon(Error::Wrap("close temporary file", std::move(r).error()));
  if (auto r = file.Chmod(mode); !r) return abandon(Error::Wrap("set permissions", std::move(r).error()));
  if (auto r = files.Rename(tmpName, path); !r) return abandon(Error::Wrap("replace native document", std::move(r).error()));
  return files.SyncDir(dir);
}

}  // namespace

Status Store::SaveInPlace(const std::string& path, NativeDocument& doc) const {
  if (auto r = workdoc::MigrateNativeDocumentInPlace(doc); !r)
    return Fail(Error::Wrap("migrate native document", std::move(r).error()));
  if (auto r = doc.Validate(); !r) return Fail(Error::Wrap("validate native document", std::move(r).error()));
  if (auto r = files->MkdirAll(fs::Dir(path), 0755); !r)
    return Fail(Error::Wrap("create parent directory", std::move(r).error()));
  // The text goes to the file as it is encoded, through one reused buffer,
  // rather than whole into memory first.
  return WriteAtomicWith(*files, path, 0644, [&](fs::File& file) -> Status {
    Status written = Ok();
    json::Writer w(indent);
    w.StreamTo([&](std::string&& piece) {
      if (written) written = file.Write(piece);
    });
    json::Encode(w, doc);
    w.Out().push_back('\n');
    w.Flush();
    if (w.Failed()) return Fail(Error::Wrap("encode native document", Error(w.ErrorText())));
    if (!written) return Fail(Error::Wrap("write temporary file", std::move(written).error()));
    return Ok();
  });
}

Status WriteFileAtomic(fs::FileSystem& files, const std::string& path, std::string_view data, mode_t mode) {
  return WriteAtomicWith(files, path, mode, [&](fs::File& file) -> Status {
    if (auto r = file.Write(data); !r) return Fail(Error::Wrap("write temporary file", std::move(r).error()));
    return Ok();
  });
}

}  // namespace nuvra::nuvradoc
