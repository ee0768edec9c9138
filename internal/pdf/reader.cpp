/*
 * Loads a whole PDF for display and stores the notes that belong to it. ReadDocument checks the
 * file, encodes it and adds its notes, while ReadAnnotations and WriteAnnotations both locate the
 * side-car through annotationsPath, so they agree on the file for a given path.
 */
#include "internal/pdf/reader.h"

#include <sys/stat.h>

#include <cerrno>

#include "internal/pdf/codec.h"
#include "internal/platform/config/env.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::pdf {

Result<std::string> Reader::annotationsPath(const std::string& path) const {
  std::string config = configDir.empty() ? platform::config::UserConfigDir() : configDir;
  if (config.empty()) return Failf("neither $XDG_CONFIG_HOME nor $HOME are defined");
  std::string digest = Sha256(fs::Clean(path));
  return fs::Join(fs::Join(config, "pdf"), HexLower(std::string_view(digest).substr(0, 8)) + ".json");
}

void JsonEncode(json::Writer& w, const ReaderResult& r) {
  w.BeginObject();
  w.Key("path");
  w.String(r.path);
  w.Key("title");
  w.String(r.title);
  w.Key("data");
  w.LongString(r.data);
  w.Key("annotations");
  w.String(r.annotations);
  w.EndObject();
}

Result<ReaderResult> Reader::ReadDocument(const std::string& path) const {
  if (text::IsBlank(path)) return ReaderResult{};
  NUVRA_TRY(std::string content, files->ReadFileAtMost(path, fs::kMaxWholeFileBytes));
  if (content.size() <= 4 || !text::HasPrefix(content, "%PDF-"))
    return Fail(Error("el archivo no parece ser un PDF válido", ErrorCode::kInvalidPdf));
  ReaderResult out;
  out.path = path;
  out.title = fs::Base(path);
  // Only the last extension goes: "Informe.final.pdf" becomes "Informe.final".
  if (std::string ext = fs::Ext(path); !ext.empty() && text::HasSuffix(out.title, ext))
    out.title.resize(out.title.size() - ext.size());
  out.data = base64::Encode(content);
  // Notes that cannot be read are left blank here, so they don't keep the PDF itself from opening.
  if (auto notes = ReadAnnotations(path)) out.annotations = std::move(*notes);
  return out;
}

Result<std::string> Reader::ReadAnnotations(const std::string& path) const {
  NUVRA_TRY(std::string sidecar, annotationsPath(path));
  auto present = files->Stat(sidecar);
  // A Stat that succeeds but holds nothing means no side-car yet. A Stat that fails falls through,
  // and ReadFile then decides the outcome.
  if (present && !*present) return std::string();
  return files->ReadFile(sidecar);
}

Result<std::string> Reader::WriteAnnotations(const std::string& path, const std::string& annotations) const {
  if (text::IsBlank(path)) return std::string();
  // Parsing is only a check; the text is stored exactly as received, spacing included.
  if (!json::Parse(annotations)) return Fail(Error("las anotaciones no son JSON válido", ErrorCode::kUserMessage));
  NUVRA_TRY(std::string sidecar, annotationsPath(path));
  NUVRA_CHECK(files->MkdirAll(fs::Dir(sidecar), 0755));
  NUVRA_CHECK(fs::WriteFileAtomic(*files, sidecar, annotations, 0644));
  return annotations;
}

}  // namespace nuvra::pdf
