/*
 * Checks which converter or store a Service call reaches, with what path, and what result or error
 * text comes back. Recorder stands in for the converters and logs its calls, while native
 * documents go through a real FileNativeStore into a temporary folder. The service is handed the
 * addresses of these objects, so they have to outlive its calls. Early tests cover empty slots,
 * extensions, counts and errors; later ones compare the files left on disk. A fixture puts
 * CountingFiles between the service and the machine's file system, so tests can also tell how
 * often a file was written or read.
 */
#include "internal/workdoc/service.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>

#include "nuvra-shared/base/text.h"
#include "nuvra-shared/nuvradoc/store.h"
#include "nuvra-shared/workdoc/presentation.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::workdoc {
namespace {

using nuvra::testing::TempDir;

// Creates the file or truncates an existing one. The stream is a temporary, so it is flushed and
// closed by the end of the statement and the content is on disk when the test goes on.
void Touch(const TempDir& dir, std::string_view name, std::string_view content = "x") {
  std::ofstream(dir / name) << content;
}
// Uses lstat, so a symbolic link counts as present even when its target is gone. An lstat failure
// of another sort also reads as absent.
bool Exists(const TempDir& dir, std::string_view name) {
  struct stat st{};
  return ::lstat((dir / name).c_str(), &st) == 0;
}

// Records what each converter was handed; `fail` makes every call fail.
struct Recorder final : Exporter,
                        HTMLExporter,
                        NativeExporter,
                        PresentationExporter,
                        SpreadsheetExporter,
                        PDFExporter,
                        Importer,
                        NativeImporter {
  // Mutable because the converter interfaces declare their methods const, yet each call has to be
  // logged.
  mutable std::vector<std::string> calls;
  std::optional<std::string> fail;
  // Handed back by ImportNative as a copy, so a test can change it between calls to steer the next
  // import.
  NativeDocument imported = NewNativeDocument("Importado");

  // Logs before looking at `fail`, so a refused call still shows up in `calls`. An entry is the
  // call's name, a space and the path, such as "ExportPDF /x/carta.pdf".
  Status Note(std::string what, const std::string& path) const {
    calls.push_back(what + " " + path);
    if (fail) return Fail(Error(*fail));
    return Ok();
  }
  // Puts the number of paragraphs into the logged name, which lets a test see how the text was
  // split: two paragraphs give "Export2".
  Status Export(const std::string& p, const std::vector<std::string>& paragraphs) const override {
    return Note("Export" + std::to_string(paragraphs.size()), p);
  }
  Status ExportHTML(const std::string& p, const std::string&) const override { return Note("ExportHTML", p); }
  Status ExportNative(const std::string& p, const NativeDocument&) const override { return Note("ExportNative", p); }
  Status ExportPresentation(const std::string& p, const NativeDocument&) const override {
    return Note("ExportPresentation", p);
  }
  Status ExportWorkbook(const std::string& p, const xlsx::Spreadsheet&) const override { return Note("ExportWorkbook", p); }
  Status ExportWorkbookCSV(const std::string& p, const xlsx::Spreadsheet&) const override {
    return Note("ExportWorkbookCSV", p);
  }
  Status ExportPDF(const std::string& p, const std::string&) const override { return Note("ExportPDF", p); }
  Result<std::string> ImportHTML(const std::string& p) const override {
    // A failure set in `fail` leaves here as the method's own error, before the fixed HTML is
    // returned.
    NUVRA_CHECK(Note("ImportHTML", p));
    return std::string("<p>hola</p>");
  }
  Result<NativeDocument> ImportNative(const std::string& p) const override {
    NUVRA_CHECK(Note("ImportNative", p));
    return imported;
  }
};

// Fills the converter slots with one Recorder, so `calls` holds their calls in a single sequence.
// The service keeps only addresses: `r` and `store` must live as long as the copy returned. Tests
// that never touch native files pass a null store.
Service Full(const Recorder& r, const NativeStore* store) {
  Service s;
  s.exporter = &r;
  s.htmlExporter = &r;
  s.nativeExporter = &r;
  s.pptxExporter = &r;
  s.spreadsheetExporter = &r;
  s.pdfExporter = &r;
  s.importer = &r;
  s.nativeImporter = &r;
  s.nativeStore = store;
  return s;
}

// With no blocks given, the document keeps those NewNativeDocument starts it with, which is enough
// for the exports to accept it. The title is also written straight to the metadata, so blank or
// padded titles reach the JSON as the test gave them.
std::string DocJSON(std::vector<Block> blocks, std::string title = "Informe") {
  NativeDocument doc = NewNativeDocument(title);
  doc.metadata.title = title;
  if (!blocks.empty()) doc.blocks = std::move(blocks);
  return *EncodeNativeDocument(doc);
}

// Headings get level 1. Empty text leaves `content` without any run, which is how the image, table
// and page break blocks are started before their own fields are set.
Block Para(std::string id, std::string type, std::string text) {
  Block b;
  b.id = std::move(id);
  b.type = std::move(type);
  if (b.type == "heading") b.level = 1;
  if (!text.empty()) b.content = {TextRun{std::move(text), {}, std::nullopt}};
  return b;
}

// Turns success into "<ok>", so a call that should have failed shows up as a plain text mismatch
// instead of reading an error that is not there.
std::string ErrorOf(const auto& result) { return result ? std::string("<ok>") : result.error().Message(); }

TEST(Service, EmptySlotsAreNotConfigured) {
  Service s;
  // Decoding needs no slot: both documents are prepared on a service that has nothing configured,
  // so the errors below come from the exports themselves.
  const auto doc = s.TakeNativeDocumentJSON(DocJSON({}));
  const auto sheet = s.ParseSpreadsheetJSON(DocJSON({}));
  // The calls are wrapped in functions so that each runs inside the loop, next to the message it
  // is compared with.
  struct Case {
    std::function<std::string()> call;
    const char* message;
  } cases[] = {
      {[&] { return ErrorOf(s.SaveAsDocx("a", "t")); }, "exporter is not configured"},
      {[&] { return ErrorOf(s.SaveAsDocxHtml("a", "<p>t</p>")); }, "html exporter is not configured"},
      {[&] { return ErrorOf(s.SaveAsDocxNative("a", doc)); }, "native docx exporter is not configured"},
      {[&] { return ErrorOf(s.SaveAsPptxNative("a", doc)); }, "native pptx exporter is not configured"},
      {[&] { return ErrorOf(s.SaveAsXlsxNative("a", sheet)); }, "spreadsheet exporter is not configured"},
      {[&] { return ErrorOf(s.SaveAsCSVNative("a", sheet)); }, "spreadsheet exporter is not configured"},
      {[&] { return ErrorOf(s.SaveAsPdfHtml("a", "<p>t</p>")); }, "pdf exporter is not configured"},
      {[&] { return ErrorOf(s.OpenDocx("a.docx")); }, "importer is not configured"},
      {[&] { return ErrorOf(s.ImportDocxNative("a.docx")); }, "native importer is not configured"},
      {[&] { return ErrorOf(s.SaveNativeDocument("a", doc)); }, "native document store is not configured"},
      {[&] { return ErrorOf(s.OpenNativeDocumentJSON("a")); }, "native document store is not configured"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.message);

  // Filling one slot is enough for the calls that use it. CSV and XLSX share the spreadsheet
  // exporter, as their common message above shows.
  Recorder r;
  s.spreadsheetExporter = &r;
  EXPECT_EQ(ErrorOf(s.SaveAsCSVNative("a", sheet)), "<ok>");
}

TEST(Service, ExtensionsAreFixed) {
  Recorder r;
  Service s = Full(r, nullptr);
  // A matching extension is kept in the case it was typed, so Carta.DOCX stays. Otherwise the part
  // after the last dot of the file name is replaced: deck.v2 becomes deck.pptx. Dots in folders do
  // not count, so /x/v1.2/carta only gains .docx.
  struct Case {
    std::function<std::string()> call;
    const char* wantPath;
  } cases[] = {
      {[&] { return s.SaveAsDocx("/x/Carta.DOCX", "t")->path; }, "/x/Carta.DOCX"},
      {[&] { return s.SaveAsDocx("/x/carta.txt", "t")->path; }, "/x/carta.docx"},
      {[&] { return s.SaveAsDocx("/x/carta", "t")->path; }, "/x/carta.docx"},
      {[&] { return s.SaveAsDocx("/x/v1.2/carta", "t")->path; }, "/x/v1.2/carta.docx"},
      {[&] { return s.SaveAsPdfHtml("/x/carta.html", "<p>t</p>")->path; }, "/x/carta.pdf"},
      {[&] { return s.SaveAsPptxNative("/x/deck.v2", s.TakeNativeDocumentJSON(DocJSON({})))->path; }, "/x/deck.pptx"},
      {[&] { return s.SaveAsXlsxNative("/x/libro", s.ParseSpreadsheetJSON(DocJSON({})))->path; }, "/x/libro.xlsx"},
      {[&] { return s.SaveAsCSVNative("/x/libro.XLSX", s.ParseSpreadsheetJSON(DocJSON({})))->path; }, "/x/libro.csv"},
  };
  for (const auto& c : cases) {
    // Starts each case with an empty log, so the size check below proves that one save makes
    // exactly one converter call.
    r.calls.clear();
    EXPECT_EQ(c.call(), c.wantPath);
    ASSERT_EQ(r.calls.size(), 1u);
    // The converter must be given the corrected path, not just the caller. The leading space ties
    // the match to the start of the logged path, so a longer path with the same ending would not
    // pass.
    EXPECT_TRUE(text::HasSuffix(r.calls[0], std::string(" ") + c.wantPath)) << r.calls[0];
  }
}

TEST(Service, Counts) {
  Recorder r;
  Service s = Full(r, nullptr);
  // The result holds the path, the characters and the paragraphs. "ab\ncd" counts 5 because the
  // line break is one of them, and gives 2 paragraphs; empty text still counts as 1 paragraph.
  EXPECT_EQ(*s.SaveAsDocx("a", "ab\ncd"), (ExportResult{"a.docx", 5, 2}));
  EXPECT_EQ(r.calls.back(), "Export2 a.docx");
  EXPECT_EQ(*s.SaveAsDocx("a", ""), (ExportResult{"a.docx", 0, 1}));
  // Tags are dropped before counting, and two adjacent paragraphs without a line break between
  // them count as one: abc and de give 5 and 1.
  EXPECT_EQ(*s.SaveAsDocxHtml("a", "<p>abc</p><p>de</p>"), (ExportResult{"a.docx", 5, 1}));
  // Entities are counted as written, not decoded, so &amp; adds 5 characters rather than 1.
  EXPECT_EQ(*s.SaveAsDocxHtml("a", "<p>&amp;</p>"), (ExportResult{"a.docx", 5, 1}));
  // Outer blanks are left out and the \r\n pair counts once: 3 for Año, 1 for the break and 1 for
  // x make 5. The ñ is one character although it takes two bytes in UTF-8.
  EXPECT_EQ(*s.SaveAsPdfHtml("a", "  <h1>Año</h1>\r\n<p>x</p> "), (ExportResult{"a.pdf", 5, 2}));

  Block image = Para("i", "image", "");
  image.image = ImageBlock{};
  image.image->assetId = "a1";
  Block table = Para("t", "table", "");
  // Both cells hold text, so the count has to go down into table rows to find it.
  table.rows = {TableRow{{TableCell{{Para("c1", "paragraph", "uno")}}, TableCell{{Para("c2", "listItem", "dos")}}}}};
  Block child = Para("k", "paragraph", "ab");
  // A block nested under a paragraph adds nothing to the character count, unlike the blocks inside
  // table cells.
  child.blocks = {Para("kk", "paragraph", "no cuenta")};
  NativeDocument doc = NewNativeDocument("Informe");
  doc.blocks = {Para("h", "heading", "Título"), Para("p", "paragraph", "ñu"), Para("b", "pageBreak", ""), image, table,
                child};
  // Provides the asset the image block names. Without it the reference would dangle, which a
  // native save refuses, as the "missing" case further down shows.
  doc.assets["a1"] = Asset{"image/png", "embedded", "iVBOR", "", "", "", ""};
  // The 16 characters are Título 6, ñu 2, uno 3, dos 3 and ab 2. The nested "no cuenta" would have
  // brought the sum to 25.
  EXPECT_EQ(*s.SaveAsDocxNative("a", s.TakeNativeDocumentJSON(*EncodeNativeDocument(doc))), (ExportResult{"a.docx", 16, 5}));
}

TEST(Service, InvalidDocumentsAndConverterErrors) {
  Recorder r;
  Service s = Full(r, nullptr);
  // Taking broken JSON does not fail at once: the decoding error travels with the taken document
  // and comes out of the call that uses it.
  EXPECT_TRUE(text::HasPrefix(ErrorOf(s.SaveAsPptxNative("a", s.TakeNativeDocumentJSON("{nope"))), "decode native document: "));
  // Blocks have to be cleared by hand here, because DocJSON reads an empty list as "keep the
  // starting blocks".
  NativeDocument empty = NewNativeDocument("x");
  empty.blocks.clear();
  EXPECT_EQ(ErrorOf(s.SaveAsDocxNative("a", s.TakeNativeDocumentJSON(*EncodeNativeDocument(empty)))),
            "document must contain at least one block");
  EXPECT_EQ(ErrorOf(s.SaveAsXlsxNative("a", s.ParseSpreadsheetJSON(R"({"schemaVersion":7,"kind":"document"})"))),
            "unsupported schemaVersion: 7");
  EXPECT_TRUE(r.calls.empty()) << "nothing is written for a refused document";

  // From here on the converters fail. Their message must come back word for word, with no prefix
  // added by the service, for exports and imports alike.
  r.fail = "create docx: open /x/a.docx: permission denied";
  EXPECT_EQ(ErrorOf(s.SaveAsDocx("/x/a", "t")), *r.fail);
  EXPECT_EQ(ErrorOf(s.OpenDocx("/x/a.docx")), *r.fail);
}

TEST(Service, TitlesAndImports) {
  Recorder r;
  Service s = Full(r, nullptr);
  // A title is still answered for a document that cannot be decoded, so callers need no error path
  // for it.
  EXPECT_EQ(s.NativeDocumentTitle(s.TakeNativeDocumentJSON("{broken")), "Documento sin titulo");
  EXPECT_EQ(s.NativeDocumentTitle(s.TakeNativeDocumentJSON(DocJSON({}, "   "))), "Documento sin titulo");
  // Only a wholly blank title is replaced; one with outer spaces comes back untrimmed. The
  // suggested filename below is stricter and drops the colon.
  EXPECT_EQ(s.NativeDocumentTitle(s.TakeNativeDocumentJSON(DocJSON({}, " Plan: 2026 "))), " Plan: 2026 ");
  EXPECT_EQ(s.NativeDocumentSuggestedFilename(s.TakeNativeDocumentJSON(DocJSON({}, "Plan: 2026"))), "Plan 2026");
  EXPECT_EQ(s.SuggestedFilename(""), "Documento");

  // Nothing is left of ".docx" once the extension is removed, so the title falls back to the
  // default name.
  EXPECT_EQ(s.OpenDocx("/x/.docx")->title, "Documento");
  auto opened = s.OpenDocx("/x/Informe final.docx");
  EXPECT_EQ(opened->title, "Informe final");
  EXPECT_EQ(opened->html, "<p>hola</p>");
  EXPECT_EQ(*json::Marshal(*opened), R"({"path":"/x/Informe final.docx","title":"Informe final","html":"\u003cp\u003ehola\u003c/p\u003e"})");

  auto imported = s.ImportDocxNative("/x/a.docx");
  ASSERT_TRUE(imported.has_value());
  EXPECT_EQ(imported->title, "Importado");
  // Stops the test before the document held in `source` is dereferenced below.
  ASSERT_TRUE(imported->source);
  // The second argument asks for indented text, which the two-space prefix checked below makes
  // visible.
  std::string importedText = *EncodeNativeDocument(*imported->source, true);
  EXPECT_EQ(importedText, *EncodeNativeDocument(r.imported, true));
  EXPECT_TRUE(text::HasPrefix(importedText, "{\n  \"schemaVersion\": 2,"));

  // A number JSON cannot carry is refused with its reason before anything
  // is answered (the reply is written as it is encoded).
  r.imported.layout.margins = PageMargins{.top = std::numeric_limits<double>::infinity()};
  EXPECT_EQ(ErrorOf(s.ImportDocxNative("/x/a.docx")), "encode native document: json: unsupported value: Inf");
}

TEST(Service, NativeFilesThroughTheStore) {
  TempDir dir;
  Recorder r;
  FileNativeStore store;
  Service s = Full(r, &store);
  // The text mixes quotes, markup characters, a two-byte letter, U+2028 and a line break, which
  // JSON writers treat differently, so a difference in escaping between saving and opening would
  // show up in the comparisons below.
  auto saved = s.SaveNativeDocument(
      (dir / "notas.txt"),
      s.TakeNativeDocumentJSON(DocJSON({Para("p", "paragraph", "hola \"mundo\" <b>&ñ\u2028\n")}, "Notas")));
  ASSERT_TRUE(saved.has_value()) << saved.error().Message();
  EXPECT_EQ(saved->path, (dir / "notas.nuvradoc"));
  EXPECT_EQ(saved->title, "Notas");
  // The extension is replaced rather than added, and nothing may be left under the name first
  // asked for.
  EXPECT_FALSE(Exists(dir, "notas.txt"));
  auto opened = s.OpenNativeDocumentJSON(saved->path);
  ASSERT_TRUE(opened.has_value()) << opened.error().Message();
  ASSERT_TRUE(opened->source && saved->source);
  std::string text = *EncodeNativeDocument(*opened->source, true);
  EXPECT_EQ(text, *EncodeNativeDocument(*saved->source, true));
  // The encoded text has no final line break of its own, so replies built from it must not gain
  // one.
  EXPECT_FALSE(text::HasSuffix(text, "\n"));
  // The reply written from the held document is the reply of its text.
  for (const auto& answer : {*saved, *opened})
    EXPECT_EQ(*json::Marshal(answer), *json::Marshal(NativeDocumentResult{answer.path, answer.title, text}));
  EXPECT_TRUE(text::HasPrefix(ErrorOf(s.OpenNativeDocumentJSON((dir / "missing.nuvradoc"))),
                              "read native document: open "));
}

TEST(Service, SavedFileIsTheMigratedDocument) {
  // Documents the decoder has to repair: the save writes each as the store
  // writes it after migrating and validating, and refuses the broken ones
  // without touching the file.
  auto doc = [](int version, std::string rest) {
    return R"({"schemaVersion":)" + std::to_string(version) +
           R"(,"kind":"document","metadata":{"title":"t"},"layout":{},)" + rest + "}";
  };
  // Ends in a comma because `doc` places the fragment directly before the closing brace, and
  // "blocks" is joined on after the assets.
  const std::string picture = R"("assets":{"a":{"mime":"image/png","storage":"embedded","data":"AA=="}},)";
  // An empty `error` means the save must succeed. The repairs covered are an old schema version, a
  // blank id beside a repeated one, and images that share an id with a table or sit in a cell
  // without a size; the last case names an asset that does not exist.
  struct Case {
    std::string name, json, error;
  } cases[] = {
      {"older", doc(1, R"("blocks":[{"id":"x","type":"paragraph"}])"), ""},
      {"ids", doc(2, R"("blocks":[{"id":" ","type":"paragraph"},{"id":"x","type":"paragraph"},{"id":"x","type":"listItem"}])"),
       ""},
      {"pictures",
       doc(2, picture + R"("blocks":[{"id":"i","type":"image","image":{"assetId":"a","width":96,"height":48,"wrap":"square"}},)"
                        R"({"id":"i","type":"table","rows":[{"cells":[{"blocks":[{"id":"c","type":"image","image":{"assetId":"a"}}]}]}]}])"),
       ""},
      {"missing", doc(2, R"("blocks":[{"id":"i","type":"image","image":{"assetId":"nada"}}])"),
       "blocks[0]: image asset nada not found"},
  };
  TempDir dir;
  Recorder r;
  FileNativeStore store;
  Service s = Full(r, &store);
  for (const auto& c : cases) {
    std::string path = dir / (c.name + ".nuvradoc");
    auto saved = s.SaveNativeDocument(path, s.TakeNativeDocumentJSON(std::string(c.json)));
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorOf(std::move(saved)), c.error) << c.name;
      // The refusal has to come before the file is created, not after a partial write.
      EXPECT_FALSE(Exists(dir, c.name + ".nuvradoc")) << c.name;
      continue;
    }
    ASSERT_TRUE(saved.has_value()) << c.name << ": " << saved.error().Message();
    // The yardstick is written by the store itself from the same JSON, so the expected bytes
    // follow the store's format and need no copy in the test.
    std::string reference = dir / (c.name + ".ref.nuvradoc");
    ASSERT_TRUE(nuvradoc::Store{}.Save(reference, *DecodeNativeDocument(c.json)).has_value()) << c.name;
    auto bytes = [](const std::string& p) {
      std::ifstream f(p, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(f), {});
    };
    EXPECT_EQ(bytes(path), bytes(reference)) << c.name;
    // The document handed back must be the repaired one, not the input. The file is one byte
    // longer than the compact encoding, hence the cut of the last byte.
    EXPECT_EQ(*EncodeNativeDocument(*saved->source), bytes(reference).substr(0, bytes(reference).size() - 1)) << c.name;
  }
}

// The machine's file system, counting the files replaced and noting what is read.
struct CountingFiles final : fs::FileSystem {
  fs::FileSystem& local = fs::Local();
  // Rises in Rename and WriteFile, the calls that put contents under a final name. Temporary files
  // are not counted, so writing one and renaming it adds 1.
  int replaced = 0;
  // Paths are added before the real call is made, so a read that fails is listed too. Opening a
  // file with OpenRegular counts as a read.
  std::vector<std::string> read;
  Result<std::string> ReadFile(const std::string& p) override {
    read.push_back(p);
    return local.ReadFile(p);
  }
  Result<std::string> ReadFileAtMost(const std::string& p, size_t limit) override {
    read.push_back(p);
    return local.ReadFileAtMost(p, limit);
  }
  Result<fs::OwnedFd> OpenRegular(const std::string& p, size_t limit) override {
    read.push_back(p);
    return local.OpenRegular(p, limit);
  }
  Result<fs::ReplaceTarget> Replacing(const std::string& p) override { return local.Replacing(p); }
  Result<std::unique_ptr<fs::File>> CreateTemp(const std::string& d, std::string_view prefix, std::string_view suffix,
                                               mode_t mode) override {
    return local.CreateTemp(d, prefix, suffix, mode);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    ++replaced;
    return local.Rename(from, to);
  }
  Status Remove(const std::string& p) override { return local.Remove(p); }
  Status MkdirAll(const std::string& p, mode_t mode) override { return local.MkdirAll(p, mode); }
  Status SyncDir(const std::string& p) override { return local.SyncDir(p); }
  Status WriteFile(const std::string& p, std::string_view data, mode_t mode) override {
    ++replaced;
    return local.WriteFile(p, data, mode);
  }
  Result<std::vector<fs::DirEntry>> ReadDir(const std::string& p) override { return local.ReadDir(p); }
};

// A full service whose native store and plain files go through CountingFiles.
class ServiceOnFiles : public ::testing::Test {
 protected:
  // Runs after the members are built, so it adds the file system to the service that Full has
  // already filled.
  ServiceOnFiles() { s.files = &files; }
  // Members are built in this order and destroyed in reverse. `store` takes the address of
  // `files`, and `s` those of `r` and `store`, so `s` must stay last.
  TempDir dir;
  Recorder r;
  CountingFiles files;
  FileNativeStore store{nuvradoc::Store{.files = &files}};
  Service s = Full(r, &store);
};

// Each save by kind writes its file once and answers with the path written
// and the title; a native document saved under a chosen name takes that
// name as its title in the file itself.
TEST_F(ServiceOnFiles, SaveByKindWritesOnce) {
  // With `titleFromName` the file name without its extension wins, even over a given title: "Mi
  // carta" beats "ignorado". Otherwise a native document shows its own title, and other kinds show
  // the given one or, failing that, the file name. A note called nota.txt keeps .txt, while a bare
  // nota gains .md.
  struct Case {
    std::string name;
    const Kind& kind;
    std::string content, title;
    bool titleFromName;
    std::string path, shownTitle;
  };
  const std::string doc = DocJSON({Para("p", "paragraph", "hola")}, "Informe anual");
  for (const Case& c : std::initializer_list<Case>{
           {"native", kNative, doc, "", false, "informe.nuvradoc", "Informe anual"},
           {"native.txt", kNative, doc, "", true, "native.nuvradoc", "native"},
           {"Mi carta", kNative, doc, "ignorado", true, "Mi carta.nuvradoc", "Mi carta"},
           {"nota", kNote, "# Hola\n", "", false, "nota.md", "nota"},
           {"nota.txt", kNote, "texto", " Mis notas ", false, "nota.txt", " Mis notas "},
           {"clases", KindNamed("calendar"), "BEGIN:VCALENDAR\r\n", "Clases", false, "clases.ics", "Clases"},
       }) {
    files.replaced = 0;
    // The first case is saved as informe, so its expected title, "Informe anual", can only come
    // from the document and not from the path.
    std::string target = dir / (c.name == "native" ? "informe" : c.name);
    auto saved = s.Save(target, c.kind, c.content, c.title, c.titleFromName);
    ASSERT_TRUE(saved) << c.name << ": " << saved.error().Message();
    EXPECT_EQ(saved->path, dir / c.path) << c.name;
    EXPECT_EQ(saved->title, c.shownTitle) << c.name;
    // Exactly one: a second write, for instance to change the title after saving, would fail here.
    EXPECT_EQ(files.replaced, 1) << c.name;
    // Compares addresses, which works because Case holds a reference to the Kind; a copied Kind
    // would send native files to the branch below.
    if (&c.kind == &kNative) {
      // Reads the file back, so the title is checked in what was stored and not just in the reply.
      auto opened = s.Open(saved->path);
      ASSERT_TRUE(opened && opened->document) << c.name;
      EXPECT_EQ(opened->document->metadata.title, c.shownTitle) << c.name;
      ASSERT_TRUE(saved->document);
      EXPECT_EQ(*EncodeNativeDocument(*saved->document), *EncodeNativeDocument(*opened->document)) << c.name;
    } else {
      std::ifstream in(saved->path, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;
    }
  }
  // A document that does not decode writes nothing.
  files.replaced = 0;
  EXPECT_TRUE(text::HasPrefix(ErrorOf(s.Save(dir / "roto", kNative, "{")), "decode native document: "));
  EXPECT_EQ(files.replaced, 0);
  EXPECT_FALSE(Exists(dir, "roto.nuvradoc"));
  // Five bytes against a limit of 4. The message gives the limit in megabytes, so so small a limit
  // reads as 0 MB.
  EXPECT_EQ(ErrorOf(s.Save(dir / "grande.md", kNote, "12345", "", false, 4)),
            "El apunte es demasiado grande: un apunte Markdown admite hasta 0 MB.");
  EXPECT_FALSE(Exists(dir, "grande.md"));
}

// Opening decides the kind once, from the path unless the caller decided it,
// and reads the file through the service's file system.
TEST_F(ServiceOnFiles, OpenByKind) {
  Touch(dir, "apunte.MD", "# Hola");
  Touch(dir, "texto.txt", "plano");
  ASSERT_TRUE(s.Save(dir / "informe", kNative, DocJSON({}, "Informe")));
  // A null `asKind` leaves the choice to the path, where case does not matter: apunte.MD is a
  // note. texto.txt is a note only when the caller says so. An unrecognised path is no error: it
  // succeeds with no kind and with the other fields blank.
  struct Case {
    std::string name;
    const Kind* asKind;
    std::string kind, title, text, documentTitle;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"apunte.MD", nullptr, "note", "apunte", "# Hola", ""},
           {"texto.txt", &kNote, "note", "texto", "plano", ""},
           {"informe.nuvradoc", nullptr, "native", "Informe", "", "Informe"},
           {"Carta.DOCX", nullptr, "word", "Importado", "", "Importado"},
           {"nada.Pdf", nullptr, "pdf", "nada", "", ""},
           {"texto.txt", nullptr, "", "", "", ""},
           {"hoja.xlsx", nullptr, "", "", "", ""},
       }) {
    files.read.clear();
    auto opened = s.Open(dir / c.name, c.asKind);
    ASSERT_TRUE(opened) << c.name << ": " << opened.error().Message();
    EXPECT_EQ(opened->kind ? opened->kind->id : "", c.kind) << c.name;
    EXPECT_EQ(opened->path, c.kind.empty() ? "" : dir / c.name) << c.name;
    EXPECT_EQ(opened->title, c.title) << c.name;
    EXPECT_EQ(opened->text, c.text) << c.name;
    EXPECT_EQ(opened->document ? opened->document->metadata.title : "", c.documentTitle) << c.name;
    // Word files go to the importer and PDFs are answered from the path alone, so neither touches
    // the service's file system. That is why Carta.DOCX and nada.Pdf need not exist in the folder.
    bool reads = c.kind == "note" || c.kind == "native";
    // Comparing the whole list also proves that a note or native file is read once, not first to
    // find its kind and again for its contents.
    EXPECT_EQ(files.read, reads ? std::vector<std::string>{dir / c.name} : std::vector<std::string>{}) << c.name;
  }
  EXPECT_EQ(r.calls.back(), "ImportNative " + (dir / "Carta.DOCX"));
  EXPECT_EQ(ErrorOf(s.Open(dir / "apunte.MD", nullptr, 3)),
            "El apunte es demasiado grande: un apunte Markdown admite hasta 0 MB.");
}

TEST(Service, BuildPresentationFromDocumentJSON) {
  Service s;
  const std::string doc = DocJSON({Para("h", "heading", "Tema"), Para("p", "paragraph", "uno")});
  // A theme of nothing but blanks means no theme, and is not parsed as JSON.
  auto plain = s.BuildPresentationFromDocumentJSON(doc, "  \n");
  ASSERT_TRUE(plain.has_value()) << plain.error().Message();
  NativeDocument built = *DecodeNativeDocument(*plain);
  EXPECT_EQ(built.kind, "presentation");
  EXPECT_FALSE(ReadPresentationState(built).theme);

  auto themed = s.BuildPresentationFromDocumentJSON(doc, R"({"id":"midnight","titleColor":"#fff"})");
  ASSERT_TRUE(themed.has_value());
  EXPECT_EQ(ReadPresentationState(*DecodeNativeDocument(*themed)).theme->id, "midnight");

  // The theme must be a JSON object, so an array is refused. The two prefixes tell the caller
  // which of the arguments was bad.
  EXPECT_TRUE(text::HasPrefix(ErrorOf(s.BuildPresentationFromDocumentJSON(doc, "[1]")), "decode presentation theme: "));
  EXPECT_TRUE(text::HasPrefix(ErrorOf(s.BuildPresentationFromDocumentJSON("{", "")), "decode native document: "));
}

TEST(Service, Rename) {
  Service s;
  // The title is cleaned into a file name and the old extension is put back: "Informe: final"
  // loses its colon. Whatever follows the last dot of the title is taken for an extension and
  // replaced, so v1.2 ends as v1.nuvradoc.
  struct Case {
    const char* name;
    std::vector<const char*> files;  // present before
    const char* from;
    const char* title;
    const char* wantName;   // new last element, or nullptr on failure
    const char* wantError;  // message, with %s for the folder
  } cases[] = {
      {"same name stays", {"Plan.nuvradoc"}, "Plan.nuvradoc", "Plan", "Plan.nuvradoc", nullptr},
      {"keeps the extension", {"a.docx"}, "a.docx", "Informe: final", "Informe final.docx", nullptr},
      {"no extension gets the native one", {"notas"}, "notas", "Notas", "Notas.nuvradoc", nullptr},
      {"dot in the title", {"a.nuvradoc"}, "a.nuvradoc", "v1.2", "v1.nuvradoc", nullptr},
      {"blank title", {"a.nuvradoc"}, "a.nuvradoc", "  ", "Documento.nuvradoc", nullptr},
      {"other case is another name here", {"plan.nuvradoc"}, "plan.nuvradoc", "Plan", "Plan.nuvradoc", nullptr},
      {"target exists", {"a.nuvradoc", "b.nuvradoc"}, "a.nuvradoc", "b", nullptr,
       "cannot rename: b.nuvradoc already exists"},
      {"missing file", {}, "a.nuvradoc", "b", nullptr, "stat %s/a.nuvradoc: no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Each file contains its own name, so the content check below can tell that the right file was
    // moved and that it was not rewritten.
    for (const char* f : c.files) Touch(dir, f, f);
    // The blanks around the path are deliberate: they must be trimmed before the file is looked
    // up.
    auto got = s.RenameDocument("  " + (dir / c.from) + " ", c.title);
    if (!c.wantName) {
      ASSERT_FALSE(got.has_value());
      // Joining an empty name gives the folder with a closing slash; cutting that character leaves
      // the form that replaces %s.
      EXPECT_EQ(got.error().Message(), text::ReplaceAll(c.wantError, "%s", (dir / "").substr(0, (dir / "").size() - 1)));
      for (const char* f : c.files) EXPECT_TRUE(Exists(dir, f)) << f;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->path, (dir / c.wantName));
    // The title answered is the new file name up to its last dot, not the title asked for:
    // "Informe: final" comes back as "Informe final".
    EXPECT_EQ(got->title, std::string(c.wantName).substr(0, std::string(c.wantName).rfind('.')));
    EXPECT_TRUE(Exists(dir, c.wantName));
    std::ifstream in((dir / c.wantName));
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, c.files[0]) << "content untouched";
    // When the name does not change, the old path is the new one and has to remain.
    if (std::string(c.wantName) != c.from) {
      EXPECT_FALSE(Exists(dir, c.from));
    }
  }
  EXPECT_EQ(ErrorOf(s.RenameDocument(" \t", "x")), "path is required");
}

}  // namespace
}  // namespace nuvra::workdoc
