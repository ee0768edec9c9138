/*
 * Checks saving, opening, exporting and printing through DocumentService, and the queue of files
 * the system hands over, without a real window. FakeApp answers the dialogs from a script and
 * records their options and the events, so a test sets `answers`, calls the service, then compares
 * the returned record with the files on disk. Answers are used up in call order, so adding or
 * moving a dialog call shifts what later calls receive. A fake clock moved by hand stands in for
 * the queue's two-second wait.
 */
#include "internal/bridge/document_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "internal/bridge/services.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/base/testing/test_paths.h"

namespace nuvra::bridge {
namespace {

using nuvra::testing::TempDir;

// A shell stand-in: answers dialogs from a script and records what it was asked.
struct FakeApp : App {
  // Guards `answers` and `events`; Emit and Next each hold it for their whole body.
  std::mutex mu;
  std::deque<std::string> answers;  // "" cancels
  std::vector<SaveDialogOptions> saves;
  std::vector<OpenDialogOptions> opens;
  std::vector<std::pair<std::string, std::string>> events;
  Status print = Ok();

  // The data is kept as the JSON text it arrives in, so an expected path is compared with its
  // quotes.
  void Emit(std::string_view name, std::string dataJson) override {
    std::lock_guard lock(mu);
    events.emplace_back(name, dataJson);
  }
  // A script that has run out gives "" as well, so a test that sets no answers cancels each dialog
  // it opens.
  std::string Next() {
    std::lock_guard lock(mu);
    if (answers.empty()) return "";
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
  // The options are recorded before the answer is taken, so a cancelled dialog leaves its entry
  // too and `saves` is indexed by dialog order.
  Result<std::string> SaveFileDialog(const SaveDialogOptions& o) override {
    saves.push_back(o);
    return Next();
  }
  Result<std::string> OpenFileDialog(const OpenDialogOptions& o) override {
    opens.push_back(o);
    return Next();
  }
  Status PrintCurrentWindow() override { return print; }
};

bool Exists(const std::string& p) { return std::filesystem::exists(p); }
std::string Read(const std::string& p) { return *fs::Local().ReadFile(p); }

TEST(OpenFileQueue, NormalisesPaths) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // An empty `want` means the path is dropped. "./plan.nuvradoc" from "/home/ana//docs/" is joined
  // and cleaned to "/home/ana/docs/plan.nuvradoc", a blank folder falls back to `cwd`, and
  // "/tmp/dir.pdf/sin" shows that an extension on a folder does not count.
  struct Case {
    std::string path, folder, want;
  } cases[] = {
      {"/tmp/Informe.DOCX", "", "/tmp/Informe.DOCX"},
      {"  /tmp/a.pdf  ", "", "/tmp/a.pdf"},
      {"/tmp/x/../b.NuvraDoc", "", "/tmp/b.NuvraDoc"},
      {"plan.nuvradoc", "/Users/ana/Escritorio", "/Users/ana/Escritorio/plan.nuvradoc"},
      {"./plan.nuvradoc", "/home/ana//docs/", "/home/ana/docs/plan.nuvradoc"},
      {"rel.pdf", "  ", std::string(cwd) + "/rel.pdf"},
      {"/tmp/notas.txt", "", ""},
      {"/tmp/notas.md", "", ""},
      {"/tmp/dir.pdf/sin", "", ""},
      {"   ", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseAssociatedPath(c.path, c.folder), c.want) << c.path;
}

// "Abrir con" offers exactly the types the queue keeps.
TEST(OpenFileQueue, DesktopEntryAdvertisesWhatOpens) {
  // Both directions are checked against this table: a type that opens must be advertised, and one
  // the queue drops, such as .md, must not be. A new type in the desktop entry needs a row here.
  const std::map<std::string, std::string> extensionOf = {
      {"application/x-nuvradoc", ".nuvradoc"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
      {"text/markdown", ".md"},
      {"text/csv", ".csv"},
      {"application/pdf", ".pdf"},
  };
  std::string entry = Read(std::string(NUVRA_SOURCE_DIR) + "/packaging/linux/com.brivenco.nuvra.desktop");
  std::set<std::string> advertised;
  for (std::string_view line : text::Split(entry, "\n")) {
    if (!line.starts_with("MimeType=")) continue;
    // 9 is the length of "MimeType=".
    line.remove_prefix(9);
    // A list that ends in ";" can give an empty last piece, which is no type.
    for (std::string_view mime : text::Split(line, ";"))
      if (!mime.empty()) advertised.insert(std::string(mime));
  }
  ASSERT_FALSE(advertised.empty());
  for (const auto& [mime, ext] : extensionOf) {
    bool opens = !NormaliseAssociatedPath("/tmp/a" + ext, "").empty();
    EXPECT_EQ(advertised.contains(mime), opens) << mime;
    // Known types are struck off, so whatever remains after the loop has no row in the table.
    advertised.erase(mime);
  }
  EXPECT_TRUE(advertised.empty()) << "a type the table does not know: " << *advertised.begin();
}

TEST(OpenFileQueue, WaitsForThePageThenDeliversOncePerTwoSeconds) {
  FakeApp app;
  FakeClock clock(TimePoint{} + std::chrono::hours(1000));
  DocumentService docs(&app, nullptr, {}, clock);
  docs.QueueAssociatedDocument("/tmp/a.pdf");
  docs.QueueAssociatedDocument("/tmp/a.pdf");
  docs.QueueAssociatedDocumentFrom("b.docx", "/home/ana");
  docs.QueueAssociatedDocument("/tmp/c.md");
  EXPECT_TRUE(app.events.empty());  // nothing before the page asked
  // Four paths went in and two come out: the repeated a.pdf waits once, b.docx is resolved against
  // its folder, and c.md is not a type the queue keeps.
  EXPECT_EQ(docs.StartFileOpenHandling(), (std::vector<std::string>{"/tmp/a.pdf", "/home/ana/b.docx"}));
  EXPECT_TRUE(docs.StartFileOpenHandling().empty());

  // One millisecond short of two seconds after the handover above, which counts as a.pdf's
  // delivery.
  clock.Advance(std::chrono::milliseconds(1999));
  docs.QueueAssociatedDocument("/tmp/a.pdf");  // within 2 seconds of its delivery
  EXPECT_TRUE(app.events.empty());
  // Now 1999 + 1001 = 3000 ms after the handover. Had the dropped attempt restarted the wait, only
  // 1001 ms would have passed and a.pdf would be dropped again.
  clock.Advance(std::chrono::milliseconds(1001));
  docs.QueueAssociatedDocument("/tmp/a.pdf");
  docs.QueueAssociatedDocument("/tmp/new.pdf");
  docs.QueueAssociatedDocument("/tmp/new.pdf");
  // The second new.pdf comes at the same instant as the first, so three calls give two events.
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(app.events[0], (std::pair<std::string, std::string>{"nuvra:open-file", "\"/tmp/a.pdf\""}));
  EXPECT_EQ(app.events[1], (std::pair<std::string, std::string>{"nuvra:open-file", "\"/tmp/new.pdf\""}));
}

// Member order matters: `services_` is built from the address of `app_` and from Options(), which
// reads `dir_`, so both must come before it; `docs_` is a reference taken from `services_`.
class DocumentServiceTest : public ::testing::Test {
 protected:
  DocumentServiceTest() : services_(&app_, nullptr, Options()), docs_(services_.Documents()) {}
  ServicesOptions Options() {
    ServicesOptions o;
    o.pdfConfigDir = dir_ / "config";
    o.fontFolders = {dir_ / "fonts"};
    return o;
  }
  TempDir dir_;
  FakeApp app_;
  Services services_;
  DocumentService& docs_;
};

// No answers are set, so each dialog is cancelled; that is a success with an empty path, not an
// error.
TEST_F(DocumentServiceTest, CancelledDialogsGiveEmptyRecords) {
  const std::string doc = R"({"schemaVersion":2,"kind":"document","metadata":{"title":"T"},"blocks":[]})";
  EXPECT_EQ(docs_.SaveDocument("hola")->path, "");
  EXPECT_EQ(docs_.SaveDocumentHtml("<p>x</p>")->path, "");
  EXPECT_EQ(docs_.ExportNativeDocumentDocx(doc)->path, "");
  EXPECT_EQ(docs_.ExportNativeDocumentPptx(doc)->path, "");
  EXPECT_EQ(docs_.ExportNativeDocumentXlsx(doc)->path, "");
  EXPECT_EQ(docs_.ExportNativeDocumentCSV(doc)->path, "");
  EXPECT_EQ(docs_.SaveDocumentPdf("<p>x</p>", "T")->path, "");
  EXPECT_EQ(docs_.ExportDiagramFile("svg", "<svg/>", "T")->path, "");
  EXPECT_EQ(docs_.SaveNativeDocument(doc)->path, "");
  EXPECT_EQ(docs_.SaveCalendar("BEGIN:VCALENDAR", "")->path, "");
  auto md = docs_.SaveMarkdown("# x", "  ");
  ASSERT_TRUE(md);
  EXPECT_EQ(*json::Marshal(*md), R"({"path":"","title":"","document":""})");
  EXPECT_EQ(docs_.OpenMarkdown()->path, "");
  EXPECT_EQ(docs_.OpenDocument()->path, "");
  EXPECT_EQ(docs_.ImportDocxNative()->path, "");
  EXPECT_EQ(docs_.OpenAnyNativeDocument()->path, "");
  EXPECT_EQ(docs_.OpenPdfDocument()->path, "");
  EXPECT_EQ(docs_.OpenNativeDocument()->path, "");
  // Indexes follow the calls above: SaveMarkdown is the eleventh save dialog and SaveCalendar the
  // tenth, while OpenAnyNativeDocument is the fourth open dialog. Both default names come from
  // blank titles.
  EXPECT_EQ(app_.saves[10].defaultFilename, "Apunte sin título.md");
  EXPECT_EQ(app_.saves[9].defaultFilename, "Calendario Nuvra.ics");
  EXPECT_EQ(app_.opens[3].filters.size(), 5u);
  EXPECT_EQ(app_.opens[3].filters[0].patterns, (std::vector<std::string>{"*.nuvradoc", "*.docx", "*.md", "*.pdf"}));
  // A cancelled call must leave nothing behind, not even the configuration folder.
  EXPECT_TRUE(Exists(dir_.path()) && std::filesystem::is_empty(dir_.path()));
}

// Saved through the dialog under a name of the user's choice, a document is
// written once with that name as its title, and the answer says so.
TEST_F(DocumentServiceTest, NativeSaveThroughTheDialogTakesTheChosenName) {
  const std::string doc = R"({"schemaVersion":2,"kind":"document","metadata":{"title":"Informe: Q1"},"blocks":[{"id":"p","type":"paragraph"}]})";
  // The name has no extension, so the save has to add ".nuvradoc" itself.
  app_.answers = {dir_ / "Mi carta"};
  auto saved = docs_.SaveNativeDocument(doc);
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(app_.saves.at(0).title, "Guardar documento Nuvra");
  // The suggested name is the title without its colon.
  EXPECT_EQ(app_.saves[0].defaultFilename, "Informe Q1.nuvradoc");
  EXPECT_EQ(saved->path, dir_ / "Mi carta.nuvradoc");
  EXPECT_EQ(saved->title, "Mi carta");
  EXPECT_EQ(json::Parse(Read(saved->path))->at("metadata").at("title"), "Mi carta");
  // A single entry shows that neither a file under the old title nor a temporary was left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
  // In place, the document keeps its own title.
  auto again = docs_.SaveNativeDocumentAt(saved->path, doc);
  ASSERT_TRUE(again);
  // `doc` still carries the old title, and here it wins over the file name "Mi carta".
  EXPECT_EQ(again->title, "Informe: Q1");
}

// Without an application there is no dialog to show, and the answer is an error, unlike the empty
// record for a user's cancel.
TEST_F(DocumentServiceTest, DialogsWithoutAnApplicationAnswerCancelled) {
  DocumentService bare(nullptr, nullptr);
  EXPECT_EQ(bare.SaveMarkdown("x", "t").error().Message(), "context canceled");
  EXPECT_EQ(bare.OpenPdfDocument().error().Message(), "context canceled");
  EXPECT_EQ(bare.PrintDocument().error().Message(), "context canceled");
}

TEST_F(DocumentServiceTest, MarkdownAndCalendarFiles) {
  // "notas" and "cal" gain their extensions, while "notas.txt" already has one and keeps it.
  app_.answers = {dir_ / "notas", dir_ / "notas.txt", dir_ / "cal"};
  auto a = docs_.SaveMarkdown("# Hola\n", "");
  ASSERT_TRUE(a) << a.error().Message();
  EXPECT_EQ(a->path, dir_ / "notas.md");
  EXPECT_EQ(a->title, "notas");
  EXPECT_EQ(Read(a->path), "# Hola\n");
  auto b = docs_.SaveMarkdown("otro", " Mis notas ");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->path, dir_ / "notas.txt");
  // A Markdown title that is not blank comes back with its spaces; the calendar title below is
  // trimmed.
  EXPECT_EQ(b->title, " Mis notas ");
  auto c = docs_.SaveCalendar("BEGIN:VCALENDAR\r\n", " Clases ");
  ASSERT_TRUE(c);
  EXPECT_EQ(*json::Marshal(*c), *json::Marshal(workdoc::NativeDocumentResult{dir_ / "cal.ics", "Clases", "BEGIN:VCALENDAR\r\n"}));
  struct stat st{};
  ASSERT_EQ(stat(c->path.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Written beside the target and renamed: no temporary is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3);

  auto opened = docs_.OpenMarkdownAt(dir_ / "notas.md");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->title, "notas");
  EXPECT_EQ(opened->document, "# Hola\n");
  // A failed write keeps the old note whole.
  std::filesystem::create_directory(dir_ / "ro");
  ASSERT_TRUE(docs_.SaveMarkdownAt(dir_ / "ro/n.md", "viejo", ""));
  // Without write permission on the folder no temporary can be created beside the note, so the
  // save fails before the note is touched.
  chmod((dir_ / "ro").c_str(), 0500);
  // Root is not held back by permission bits, so the save would succeed for it.
  if (geteuid() != 0) {
    EXPECT_FALSE(docs_.SaveMarkdownAt(dir_ / "ro/n.md", "nuevo", ""));
    EXPECT_EQ(Read(dir_ / "ro/n.md"), "viejo");
  }
  // Write permission is restored so that the folder's contents can be deleted again.
  chmod((dir_ / "ro").c_str(), 0700);
}

TEST_F(DocumentServiceTest, DiagramExport) {
  auto bad = docs_.ExportDiagramFile("pdf", "x", "T");
  EXPECT_EQ(bad.error().Message(), "formato de diagrama no compatible: pdf");
  // An unknown format is refused before any dialog is shown.
  EXPECT_TRUE(app_.saves.empty());

  std::string png = base64::Encode(nuvra::testing::MakePNG(4, 3));
  std::string address = "data:image/png;base64," + png;
  // One answer per export below, in order. The refused pictures use theirs up too, because the
  // dialog comes before the picture is decoded; "h.png" is there twice for the two oversized ones.
  app_.answers = {dir_ / "d", dir_ / "e.png", dir_ / "f.png", dir_ / "h.png", dir_ / "h.png", dir_ / "g"};
  auto ok = docs_.ExportDiagramFile(" PNG ", address, "Mi diagrama");
  ASSERT_TRUE(ok) << ok.error().Message();
  // The count is the length of the data address as passed in, not of the decoded picture.
  EXPECT_EQ(*json::Marshal(*ok), *json::Marshal(workdoc::ExportResult{dir_ / "d.png", int64_t(address.size()), 0}));
  EXPECT_EQ(Read(dir_ / "d.png"), *base64::Decode(png));
  EXPECT_EQ(app_.saves[0].title, "Exportar diagrama PNG");
  EXPECT_EQ(app_.saves[0].filters[0].patterns, std::vector<std::string>{"*.png"});

  auto notBase64 = docs_.ExportDiagramFile("png", "data:image/png;base64,@@@", "T");
  EXPECT_TRUE(text::HasPrefix(notBase64.error().Message(), "PNG de diagrama inválido: ")) << notBase64.error().Message();
  EXPECT_FALSE(Exists(dir_ / "e.png"));
  // Valid base64 this time, so the refusal comes from the bytes not being a PNG.
  auto notPNG = docs_.ExportDiagramFile("png", "data:," + base64::Encode("GIF89a no es png"), "T");
  EXPECT_TRUE(text::HasPrefix(notPNG.error().Message(), "PNG de diagrama inválido: "));
  EXPECT_FALSE(Exists(dir_ / "f.png"));

  // Real pictures, but past the decoder's cap on a side or on the pixel count.
  for (auto [w, h] : {std::pair{16385, 1}, std::pair{1, 16385}}) {
    auto huge = docs_.ExportDiagramFile("png", "data:image/png;base64," + base64::Encode(nuvra::testing::MakePNG(w, h)), "T");
    EXPECT_TRUE(text::HasPrefix(huge.error().Message(), "PNG de diagrama inválido: ")) << w << "x" << h;
  }
  EXPECT_FALSE(Exists(dir_ / "h.png"));

  auto svg = docs_.ExportDiagramFile("svg", "<svg>á</svg>", "T");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->path, dir_ / "g.svg");
  // Characters, not bytes: 5 for the opening tag, 1 for "á" and 6 for the closing tag make 12,
  // though "á" takes two bytes in UTF-8.
  EXPECT_EQ(svg->characters, 12);
}

TEST_F(DocumentServiceTest, FileInfoAndOpenAny) {
  auto missing = docs_.GetFileInfo(dir_ / "nada.pdf");
  ASSERT_TRUE(missing);
  // A file that is not there is a normal answer with `exists` false, not an error.
  EXPECT_EQ(*json::Marshal(*missing), R"({"path":")" + (dir_ / "nada.pdf") + R"(","exists":false,"size":0,"modifiedAt":""})");
  EXPECT_FALSE(docs_.GetFileInfo("  ")->exists);
  ASSERT_TRUE(fs::Local().WriteFile(dir_ / "a.md", "12345", 0644));
  auto present = docs_.GetFileInfo(dir_ / "a.md");
  ASSERT_TRUE(present);
  EXPECT_TRUE(present->exists);
  EXPECT_EQ(present->size, 5);
  EXPECT_TRUE(ParseRFC3339(present->modifiedAt)) << present->modifiedAt;
  EXPECT_FALSE(docs_.GetFileInfo(dir_ / "a.md/x"));  // not-a-folder is a real failure

  auto pdf = docs_.OpenAnyNativeDocumentAt("/nowhere/Informe.PDF");
  ASSERT_TRUE(pdf);
  // A PDF is answered by path and title with an empty document, and its extension matches in any
  // case.
  EXPECT_EQ(*json::Marshal(*pdf), R"({"path":"/nowhere/Informe.PDF","title":"Informe","document":""})");
  auto txt = docs_.OpenAnyNativeDocumentAt(dir_ / "a.txt");
  ASSERT_TRUE(txt);
  // Given a path directly, an unsupported type yields an empty record; through the dialog below it
  // is an error.
  EXPECT_EQ(txt->path, "");
  EXPECT_EQ(docs_.OpenAnyNativeDocumentAt(dir_ / "a.md")->document, "12345");

  // Chosen in the dialog, a type that does not open is named, not taken for a cancel.
  app_.answers = {dir_ / "libro.XLSX", dir_ / "sin_extension"};
  auto sheet = docs_.OpenAnyNativeDocument();
  ASSERT_FALSE(sheet);
  // The extension is reported in lower case although the file chosen was "libro.XLSX".
  EXPECT_EQ(sheet.error().Message(), R"(unsupported file type ".xlsx")");
  EXPECT_EQ(sheet.error().Code(), ErrorCode::kUnsupportedType);
  EXPECT_FALSE(docs_.OpenAnyNativeDocument());
  app_.answers.push_back(dir_ / "a.md");
  EXPECT_EQ(docs_.OpenAnyNativeDocument()->document, "12345");
}

// Each reader names its own invalid input; a file that is not there is
// missing whatever reads it. The page tells the user from these codes,
// which the registry's reply carries.
TEST_F(DocumentServiceTest, OpenFailuresAreCodedWhereTheyStart) {
  const std::string noise(512, '\x9c');
  struct Case {
    std::string name;
    std::string content;  // absent file when "-"
    std::string_view code;
  };
  const Case cases[] = {
      {"ruido.docx", noise, "invalid-word"},
      {"vacio.docx", "", "invalid-word"},
      {"falta.docx", "-", "not-found"},
      {"vacio.nuvradoc", "", "invalid-native"},
      {"cortado.nuvradoc", R"({"schemaVersion":2,"metadata":{"title":"x"},"blocks":[{"id":"a")", "invalid-native"},
      {"falta.nuvradoc", "-", "not-found"},
      {"falta.md", "-", "not-found"},
  };
  Registry registry;
  Register(registry, services_);
  const uint32_t openAt = MethodID("DocumentService", "OpenAnyNativeDocumentAt");
  for (const auto& c : cases) {
    // An empty `content` still writes an empty file, which must fail as invalid and not as
    // missing.
    if (c.content != "-") {
      ASSERT_TRUE(fs::WriteFileAtomic(fs::Local(), dir_ / c.name, c.content, 0644));
    }
    Reply reply = registry.Invoke(openAt, json::Value::array({dir_ / c.name}));
    ASSERT_TRUE(reply.Failed()) << c.name;
    EXPECT_EQ(CodeName(reply.code), c.code) << c.name << ": " << *reply.error;
  }
  ASSERT_TRUE(fs::WriteFileAtomic(fs::Local(), dir_ / "falso.pdf", "hola", 0644));
  auto pdf = docs_.OpenPdfDocumentAt(dir_ / "falso.pdf");
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().Code(), ErrorCode::kInvalidPdf);
  auto gone = docs_.OpenPdfDocumentAt(dir_ / "falta.pdf");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Code(), ErrorCode::kNotFound);
}

TEST_F(DocumentServiceTest, Printing) {
  EXPECT_TRUE(docs_.PrintDocument());
  // The tag, not the text, marks the missing window and selects the Spanish message; the untagged
  // error further down passes through unchanged.
  app_.print = Fail(Error("no window", Error::Kind::kPlain, std::string(kNoWindowTag)));
  EXPECT_EQ(docs_.PrintDocument().error().Message(), "no hay una ventana activa para imprimir");
  app_.print = Fail(Error("print failed"));
  EXPECT_EQ(docs_.PrintDocument().error().Message(), "print failed");
}

}  // namespace
}  // namespace nuvra::bridge
