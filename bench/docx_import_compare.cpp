// Importing a large Word file (about 500 pages: formatted paragraphs, lists,
// tables, pictures with captions) as native document and as HTML, side by
// side with pandoc converting the same file to HTML, and the memory an import
// costs against the package size.
// Run: build/bench/docx_import_compare [file.docx]  (default: a generated file in /tmp)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nuvra-shared/docx/import_test_support.h"
#include "nuvra-shared/docx/importer.h"

using namespace nuvra;
using Steady = std::chrono::steady_clock;

namespace {

// Mixes elements into 6000 paragraphs by fixed remainders of i: 150 headings, 600 list items, 100
// tables of 4 by 3 cells, and 50 pictures with a caption each. Nothing is random, so repeated runs
// import the same text.
std::string LargeBody() {
  std::string body;
  for (int i = 0; i < 6000; ++i) {
    if (i % 40 == 0) {
      body += R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Capítulo )" + std::to_string(i / 40) +
              "</w:t></w:r></w:p>";
    }
    // The ampersand and the angle brackets are written as entities, without which the part would
    // not be well-formed XML; xml:space keeps the blank after the number.
    body += R"(<w:p><w:pPr><w:jc w:val="both"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Párrafo )" +
            std::to_string(i) + R"( </w:t></w:r><w:r><w:rPr><w:i/><w:color w:val="C0392B"/><w:sz w:val="24"/></w:rPr>)"
            R"(<w:t>con texto de relleno &amp; signos &lt;especiales&gt; que ocupa una línea completa de la página.</w:t></w:r>)"
            R"(<w:r><w:tab/><w:t>Más texto normal para llenar el renglón y el siguiente renglón del párrafo.</w:t></w:r></w:p>)";
    if (i % 10 == 5) {
      body += R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Elemento de lista</w:t></w:r></w:p>)";
    }
    if (i % 60 == 30) {
      body += "<w:tbl>";
      for (int r = 0; r < 4; ++r) {
        body += "<w:tr>";
        for (int c = 0; c < 3; ++c) body += "<w:tc><w:p><w:r><w:t>celda " + std::to_string(r * 3 + c) + "</w:t></w:r></w:p></w:tc>";
        body += "</w:tr>";
      }
      body += "</w:tbl>";
    }
    if (i % 120 == 60) {
      // The id cycles through the ten relationships WriteLarge creates: i = 60 gives rId1, i = 180
      // gives rId2, and i = 1260 is back at rId1. The modulus and the number of images there have
      // to change together.
      body += "<w:p>" + docx::import_testing::InlinePicture("rId" + std::to_string(1 + (i / 120) % 10)) + "</w:p>";
      body += R"(<w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr><w:r><w:t>Figura )" + std::to_string(i / 120) +
              ": Gráfico de prueba</w:t></w:r></w:p>";
    }
  }
  return body + R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>)";
}

// Collects the package parts in memory and hands them to WriteZip in one call. For a picture three
// names must agree: the id used in the body, the relationship with that id, and the entry under
// word/ that its relative target points to.
void WriteLarge(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> rels;
  std::vector<std::pair<std::string, std::string>> entries{{"word/document.xml", docx::import_testing::Body(LargeBody())}};
  for (int k = 1; k <= 10; ++k) {
    rels.push_back({"rId" + std::to_string(k), "media/image" + std::to_string(k) + ".png"});
    // Photographs do not compress; neither does this.
    std::string img(400 * 1024, '\0');
    // Seeds a xorshift generator differently for each picture. The state must not be zero, as
    // shifts and xors would keep it there; k starts at 1 and the odd multiplier cannot bring it to
    // zero.
    uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(k);
    for (char& c : img) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      c = static_cast<char>(x);
    }
    entries.push_back({"word/media/image" + std::to_string(k) + ".png", img});
  }
  entries.push_back({"word/_rels/document.xml.rels", docx::import_testing::Rels(rels)});
  entries.push_back({"[Content_Types].xml",
                     R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                     R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                     R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
                     R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"});
  // The package's own relationships lead a reader to the main document. This rId1 does not clash
  // with the picture's, since ids are scoped to their relationship part.
  entries.push_back({"_rels/.rels",
                     R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"});
  docx::import_testing::WriteZip(path, entries);
}

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

long FileSize(const std::string& path) {
  long n = 0;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    n = std::ftell(f);
    std::fclose(f);
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--import-only") {
    // A fresh process, so the peak reflects this one import.
    rusage before{}, after{};
    // ru_maxrss is a high-water mark in KiB on Linux, so the difference is what the import added
    // to the peak after startup: from 10000 to 60000 KiB prints 51200000 bytes.
    getrusage(RUSAGE_SELF, &before);
    auto doc = docx::Importer{}.ImportNative(argv[2]);
    getrusage(RUSAGE_SELF, &after);
    std::printf("%ld\n", (after.ru_maxrss - before.ru_maxrss) * 1024);
    return doc ? 0 : 1;
  }
  std::string path = argc > 1 ? argv[1] : "/tmp/nuvra-bench-large.docx";
  if (argc <= 1) WriteLarge(path);

  docx::Importer imp;
  // The fastest of three rounds counts, which drops rounds slowed by other work; the large start
  // values lose to the first measurement.
  double native = 1e9, html = 1e9;
  size_t blocks = 0;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Steady::now();
    auto doc = imp.ImportNative(path);
    auto t1 = Steady::now();
    auto h = imp.ImportHTML(path);
    auto t2 = Steady::now();
    if (!doc || !h) {
      std::fprintf(stderr, "import: %s\n", (!doc ? doc.error() : h.error()).Message().c_str());
      return 1;
    }
    blocks = doc->blocks.size();
    native = std::min(native, Seconds(t1 - t0));
    html = std::min(html, Seconds(t2 - t1));
  }
  double pandoc = 0;
  {
    auto t0 = Steady::now();
    // This time includes starting a shell and pandoc itself, and it is a single run. A non-zero
    // status leaves 0, which the report shows as missing.
    int rc = std::system(("pandoc -f docx -t html -o /dev/null '" + path + "' 2>/dev/null").c_str());
    pandoc = rc == 0 ? Seconds(Steady::now() - t0) : 0;
  }
  long grown = -1;
  if (FILE* f = popen((std::string(argv[0]) + " --import-only '" + path + "'").c_str(), "r")) {
    if (std::fscanf(f, "%ld", &grown) != 1) grown = -1;
    pclose(f);
  }
  long size = FileSize(path);
  std::printf("%s: %.1f MB, %zu blocks\n", path.c_str(), size / 1e6, blocks);
  // to_string writes six decimals, and the cut to five characters turns 12.345678 into 12.34. The
  // temporary string lives until printf returns, so c_str() stays valid.
  std::printf("native %.1f ms, html %.1f ms, pandoc html %.1f ms (%s)\n", native * 1e3, html * 1e3, pandoc * 1e3,
              pandoc > 0 ? (std::to_string(pandoc / html).substr(0, 5) + "x the html import").c_str() : "pandoc missing");
  std::printf("native import peak memory %.2fx the package\n", size ? double(grown) / double(size) : 0.0);
  // A file named on the command line is never deleted, and setting KEEP retains the generated one
  // as well.
  if (argc <= 1 && !std::getenv("KEEP")) std::remove(path.c_str());
}
