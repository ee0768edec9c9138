#include "nuvra-shared/nuvradoc/store.h"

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
  auto migrated = workdoc::MigrateNativeDocument(doc);
  if (!migrated) return Fail(Error::Wrap("migrate native document", std::move(migrated).error()));
  if (auto r = migrated->Validate(); !r) return Fail(Error::Wrap("validate native document", std::move(r).error()));
  auto bytes = json::Marshal(*migrated, indent);
  if (!bytes) return Fail(Error::Wrap("encode native document", std::move(bytes).error()));
  if (auto r = files->MkdirAll(fs::Dir(path), 0755); !r)
    return Fail(Error::Wrap("create parent directory", std::move(r).error()));
  bytes->push_back('\n');
  return WriteFileAtomic(*files, path, *bytes, 0644);
}

Status WriteFileAtomic(fs::FileSystem& files, const std::string& path, std::string_view data, mode_t mode) {
  std::string dir = fs::Dir(path);
  auto tmp = files.CreateTemp(dir, "." + fs::Base(path) + ".tmp", "");
  if (!tmp) return Fail(Error::Wrap("create temporary file", std::move(tmp).error()));
  auto& file = **tmp;
  std::string tmpName = file.Name();
  bool closed = false;
  auto abandon = [&](std::string_view what, Error e) -> Status {
    if (!closed) (void)file.Close();
    (void)files.Remove(tmpName);
    return Fail(Error::Wrap(what, std::move(e)));
  };
  if (auto r = file.Write(data); !r) return abandon("write temporary file", std::move(r).error());
  if (auto r = file.Sync(); !r) return abandon("sync temporary file", std::move(r).error());
  closed = true;
  if (auto r = file.Close(); !r) return abandon("close temporary file", std::move(r).error());
  if (auto r = file.Chmod(mode); !r) return abandon("set permissions", std::move(r).error());
  if (auto r = files.Rename(tmpName, path); !r) return abandon("replace native document", std::move(r).error());
  return files.SyncDir(dir);
}

}  // namespace nuvra::nuvradoc
