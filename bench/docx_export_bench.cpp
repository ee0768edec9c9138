// Word export of a 500-page document (5,000 paragraphs, 50 tables, 20
// pictures) against pandoc converting the same content as HTML, side by side.
// Run: build/bench/nuvra_bench --benchmark_filter=Docx  (needs Debian's pandoc)
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <png.h>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/docx/exporter.h"

namespace {

using namespace nuvra;

// Bytes of i * 31 are cut to 8 bits, giving a fixed pattern that repeats every 256 bytes, so the
// picture is the same on each run.
std::string MakePNG(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 31);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only reports the size needed. The second call writes the data
  // and updates the size, to which the string is then trimmed.
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
  out.resize(size);
  return out;
}

const std::string kSentence =
    "La exportación conserva párrafos, tablas e imágenes con su formato, página tras página, sin perder nada. ";

// The same content in two forms, one for each converter. A change to one must be made in the
// other, or the comparison stops being like for like.
struct Corpus {
  workdoc::NativeDocument doc;
  std::string html;
};

// Built on the first call and shared from then on. Both benchmarks ask for it before their timed
// loop, so building it is never measured.
const Corpus& TheCorpus() {
  static const Corpus c = [] {
    Corpus c;
    c.doc.schemaVersion = 2;
    c.doc.kind = "document";
    c.doc.metadata.title = "Benchmark";
    std::string png = MakePNG(200, 150);
    std::string pngB64 = base64::Encode(png);
    // The native document stores the picture once and its image blocks refer to it by this key,
    // while the HTML repeats the whole base64 text at each use.
    c.doc.assets["img"] = workdoc::Asset{"image/png", "embedded", pngB64};
    int id = 0;
    // One counter serves top-level blocks and table cells alike, so ids run b1, b2, b3 without
    // repeats.
    auto next = [&] { return fmt::format("b{}", ++id); };
    c.html = "<html><body>";
    for (int i = 0; i < 5000; ++i) {
      workdoc::Block p;
      p.id = next();
      // True at 0, 100, up to 4900, so 50 of the 5,000 text blocks are headings and 4,950 are
      // paragraphs.
      p.type = i % 100 == 0 ? "heading" : "paragraph";
      p.level = 2;
      workdoc::TextRun plain{kSentence + kSentence};
      workdoc::TextRun bold{"importante", {workdoc::Mark{"bold", {}}}};
      p.content = {plain, bold};
      c.doc.blocks.push_back(p);
      c.html += p.type == "heading" ? "<h2>" + plain.text + "<b>importante</b></h2>"
                                    : "<p>" + plain.text + "<b>importante</b></p>";
      // Matches 50, 150, up to 4950: 50 tables of 6 rows by 4 cells, 1,200 cells in all.
      if (i % 100 == 50) {
        workdoc::Block t;
        t.id = next();
        t.type = "table";
        c.html += "<table>";
        for (int r = 0; r < 6; ++r) {
          workdoc::TableRow row;
          c.html += "<tr>";
          for (int k = 0; k < 4; ++k) {
            workdoc::Block cell;
            cell.id = next();
            cell.type = "paragraph";
            cell.content = {workdoc::TextRun{fmt::format("celda {} {}", r, k)}};
            row.cells.push_back(workdoc::TableCell{{cell}});
            c.html += fmt::format("<td>celda {} {}</td>", r, k);
          }
          t.rows.push_back(row);
          c.html += "</tr>";
        }
        c.doc.blocks.push_back(t);
        c.html += "</table>";
      }
      // Matches 125, 375, up to 4875, which gives the 20 pictures.
      if (i % 250 == 125) {
        workdoc::Block img;
        img.id = next();
        img.type = "image";
        img.image = workdoc::ImageBlock{};
        img.image->assetId = "img";
        img.image->width = 200;
        img.image->height = 150;
        c.doc.blocks.push_back(img);
        c.html += "<p><img src=\"data:image/png;base64," + pngB64 + "\" width=\"200\" height=\"150\"></p>";
      }
    }
    c.html += "</body></html>";
    return c;
  }();
  return c;
}

// One directory per process, made on first use. mkdtemp replaces the X characters in place, so it
// needs a writable string rather than a constant.
std::filesystem::path Scratch() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nuvra-bench-XXXXXX").string();
    return std::filesystem::path(mkdtemp(tmpl.data()));
  }();
  return dir;
}

// Every iteration writes to the same path, so the time includes producing the file, as it does for
// pandoc.
void BM_DocxNuvraExportNative(benchmark::State& state) {
  const auto& c = TheCorpus();
  std::string path = (Scratch() / "nuvra.docx").string();
  for (auto _ : state) {
    auto st = docx::Exporter{}.ExportNative(path, c.doc);
    if (!st) state.SkipWithError(st.error().Message().c_str());
  }
}
BENCHMARK(BM_DocxNuvraExportNative)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocxPandocHTMLToDocx(benchmark::State& state) {
  const auto& c = TheCorpus();
  auto in = Scratch() / "input.html";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before pandoc reads it.
  std::ofstream(in, std::ios::binary) << c.html;
  std::string cmd = fmt::format("pandoc -f html -t docx -o '{}' '{}'", (Scratch() / "pandoc.docx").string(), in.string());
  for (auto _ : state) {
    // The shell also returns a non-zero status when it cannot find the command, so a missing
    // pandoc ends up here too.
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("pandoc failed (is it installed?)");
  }
}
// Pandoc works in a child process, whose processor time is not counted in this one, so only wall
// time is meaningful. The export above uses wall time as well to stay comparable. The count is
// fixed at three runs instead of being left to the library.
BENCHMARK(BM_DocxPandocHTMLToDocx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace


