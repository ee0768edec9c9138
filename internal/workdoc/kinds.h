// The kinds of file the workspace saves, exports, opens and imports: each
// kind's extension, dialog titles, filter, how its default file name is made
// and what opening it gives. Every dialog, extension fix and open reads this
// table; the page holds the same table (documentKinds.ts) and both are
// checked against kinds.json.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::workdoc {

// What a dialog is for; each picks its own title from the kind.
enum class Purpose { kSave, kExport, kOpen, kImport };

// How a kind's default file name is made from a title: through
// SuggestedFilename, or only trimmed (with the kind's own name when blank).
enum class Naming { kCleaned, kTrimmed };

// What opening a file of the kind gives the page.
enum class Opens { kNothing, kDocument, kNote, kReader };

struct Kind {
  std::string_view id;
  std::string_view extension;  // with its point, lower case
  std::string_view filter;     // the dialog's filter label
  std::string_view save, exportTitle, open, import;  // dialog titles; empty: no such dialog
  Naming naming = Naming::kCleaned;
  std::string_view untitled;  // the trimmed naming's name for a blank title
  Opens opens = Opens::kNothing;
  bool handedOver = false;  // the system may hand such a file to the program

  std::string_view Title(Purpose p) const {
    switch (p) {
      case Purpose::kSave: return save;
      case Purpose::kExport: return exportTitle;
      case Purpose::kOpen: return open;
      case Purpose::kImport: return import;
    }
    return {};
  }
  // The dialog's pattern for the filter.
  std::string Pattern() const { return "*" + std::string(extension); }
};

inline constexpr std::array<Kind, 11> kKinds{{
    {"native", ".nuvradoc", "Nuvra Document (*.nuvradoc)", "Guardar documento Nuvra", "", "Abrir documento Nuvra", "",
     Naming::kCleaned, "", Opens::kDocument, true},
    {"word", ".docx", "Word Document (*.docx)", "Guardar documento", "Exportar documento Word", "Abrir documento",
     "Importar documento Word", Naming::kCleaned, "", Opens::kDocument, true},
    {"note", ".md", "Markdown (*.md)", "Guardar apunte Markdown", "", "Abrir apunte Markdown", "", Naming::kTrimmed,
     "Apunte sin título", Opens::kNote, false},
    {"pdf", ".pdf", "PDF (*.pdf)", "", "Exportar PDF", "Abrir PDF", "", Naming::kCleaned, "", Opens::kReader, true},
    {"powerpoint", ".pptx", "PowerPoint Presentation (*.pptx)", "", "Exportar presentacion PowerPoint", "", "",
     Naming::kCleaned, "", Opens::kNothing, false},
    {"excel", ".xlsx", "Excel Workbook (*.xlsx)", "", "Exportar hoja de cálculo Excel", "", "", Naming::kCleaned, "",
     Opens::kNothing, false},
    {"csv", ".csv", "CSV UTF-8 (*.csv)", "", "Exportar hoja activa como CSV", "", "", Naming::kCleaned, "",
     Opens::kNothing, false},
    {"calendar", ".ics", "Calendario iCalendar (*.ics)", "", "Exportar calendario", "", "", Naming::kTrimmed,
     "Calendario Nuvra", Opens::kNothing, false},
    {"excalidraw", ".excalidraw", "Excalidraw (*.excalidraw)", "", "Exportar diagrama Excalidraw", "", "",
     Naming::kCleaned, "", Opens::kNothing, false},
    {"png", ".png", "PNG Image (*.png)", "", "Exportar diagrama PNG", "", "", Naming::kCleaned, "", Opens::kNothing,
     false},
    {"svg", ".svg", "SVG Image (*.svg)", "", "Exportar diagrama SVG", "", "", Naming::kCleaned, "", Opens::kNothing,
     false},
}};

// The formats a diagram is exported in, by kind id.
inline constexpr std::array<std::string_view, 3> kDiagramFormats{"excalidraw", "png", "svg"};

// The dialog that opens any kind the workspace opens: its title, the label
// of the filter of all of them together (in `kOpenAnyTogether` order), then
// one filter per kind (in `kOpenAnyEach` order).
inline constexpr std::string_view kOpenAnyTitle = "Abrir documento";
inline constexpr std::string_view kOpenAnyLabel = "Documentos, apuntes y PDFs";
inline constexpr std::array<std::string_view, 4> kOpenAnyTogether{"native", "word", "note", "pdf"};
inline constexpr std::array<std::string_view, 4> kOpenAnyEach{"pdf", "native", "word", "note"};

// The kind with this id; it must be in the table.
constexpr const Kind& KindNamed(std::string_view id) {
  for (const auto& k : kKinds)
    if (k.id == id) return k;
  throw "unknown document kind";  // a compile-time error where it is evaluated so
}

inline constexpr const Kind& kNative = KindNamed("native");
inline constexpr const Kind& kWord = KindNamed("word");
inline constexpr const Kind& kNote = KindNamed("note");
inline constexpr const Kind& kPdf = KindNamed("pdf");


// The kind a path's extension names, any case; null for none.
inline const Kind* KindOfPath(std::string_view path) {
  std::string ext = fs::Ext(path);
  if (ext.empty()) return nullptr;
  for (const auto& k : kKinds)
    if (text::EqualFold(k.extension, ext)) return &k;
  return nullptr;
}

// A kind looked up by id at run time (a diagram format from the page); null
// for none.
inline const Kind* FindKind(std::string_view id) {
  for (const auto& k : kKinds)
    if (k.id == id) return &k;
  return nullptr;
}

// The path with the kind's extension appended when it has none; a path with
// any extension is kept as chosen.
inline std::string WithExtension(std::string_view path, const Kind& kind) {
  return fs::Ext(path).empty() ? std::string(path) + std::string(kind.extension) : std::string(path);
}

// The path with the kind's extension in place of any other.
inline std::string ForceExtension(std::string_view path, const Kind& kind) {
  std::string ext = fs::Ext(path);
  if (text::EqualFold(ext, kind.extension)) return std::string(path);
  std::string out(path.substr(0, path.size() - ext.size()));
  out += kind.extension;
  return out;
}

}  // namespace nuvra::workdoc
