// Reader hands PDF files to the page as Base64 and keeps the user's
// annotations of each PDF in a side-car JSON file in the user configuration
// folder ("Nuvra/pdf/<16 hex of SHA-256 of the cleaned path>.json"); the PDF
// itself is never changed. Stateless; holds no lock (the later write wins).
#pragma once

#include <string>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::pdf {

struct ReaderResult {
  std::string path;         // as passed in
  std::string title;        // base name without its extension
  std::string data;         // the whole file, standard Base64
  std::string annotations;  // the side-car's text, or ""

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("path", s.path);
    v("title", s.title);
    v("data", s.data);
    v("annotations", s.annotations);
  }
};

// Written with the file's text as a long string, so a reply writes it out
// in pieces rather than as one more copy.
void JsonEncode(json::Writer& w, const ReaderResult& r);
inline bool JsonWrittenInPieces(const ReaderResult& r) { return r.data.size() >= (size_t{64} << 10); }

struct Reader {
  // The user configuration folder's application folder; blank: the system's.
  std::string configDir;
  fs::FileSystem* files = &fs::Local();  // replaced in tests

  // A blank path gives an empty result. The file must begin with "%PDF-".
  Result<ReaderResult> ReadDocument(const std::string& path) const;
  // The side-car's text; "" when there is none.
  Result<std::string> ReadAnnotations(const std::string& path) const;
  // Stores any syntactically valid JSON text and returns it, replacing the
  // side-car whole or not at all; a blank path writes nothing and gives "".
  Result<std::string> WriteAnnotations(const std::string& path, const std::string& annotations) const;

 private:
  Result<std::string> annotationsPath(const std::string& path) const;
};

}  // namespace nuvra::pdf
