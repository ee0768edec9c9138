// Workbook export of 100,000 styled cells (numbers, texts, formulas, bold,
// fills, borders, number formats) against python3-openpyxl writing the same
// cells in the same run, and a 100-slide deck with pictures.
// Run (an optimised build: -DCMAKE_BUILD_TYPE=Release): build-release/bench/office_export_compare   (exit status 1 when the workbook
// export is not at least 5 times faster than openpyxl)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/pptx/exporter.h"
#include "nuvra-shared/xlsx/exporter.h"

using namespace nuvra;
using Steady = std::chrono::steady_clock;

namespace {

// The script below repeats both sizes as R and C; they have to change together, or the two exports
// write different sheets.
constexpr int kRows = 10000, kColumns = 10;

// The formula test comes first because 9 is also divisible by 3. Columns 0, 3 and 6 hold numbers,
// the rest texts: r = 2, c = 3 gives 23.5, and r = 0, c = 9 gives =SUM(A1:C1), as formulas count
// rows from 1.
std::string Value(int r, int c) {
  if (c == 9) return fmt::format("=SUM(A{0}:C{0})", r + 1);
  if (c % 3 == 0) return fmt::format("{}.5", r * 10 + c);
  return fmt::format("texto {} {}", r, c);
}

workdoc::NativeDocument Workbook() {
  nlohmann::json cells = nlohmann::json::object();
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      nlohmann::json cell = {{"value", Value(r, c)}};
      if (r % 2 == 0) cell["style"] = {{"bold", true}, {"fillColor", "#1e90ff"}};
      // Odd rows have no style yet; indexing creates it there, while on even rows the bold and the
      // fill stay.
      if (c == 0) cell["style"]["numberFormat"] = "currency";
      // Cells are grouped in squares of 32 by 32, keyed by square and then by position inside it:
      // row 40, column 5 goes to "1:0" and "8:5".
      cells[fmt::format("{}:{}", r / 32, c / 32)][fmt::format("{}:{}", r % 32, c % 32)] = cell;
    }
  nlohmann::json sheet = {{"id", "s"}, {"name", "Datos"}, {"cells", cells}};
  // Between rows 0 to 99 lie 99 inner lines, which the script matches with a top border on rows 1
  // to 99.
  sheet["borderRanges"] = {{{"startRow", 0}, {"endRow", 99}, {"startColumn", 0}, {"endColumn", 9},
                            {"insideHorizontal", {{"style", "thin"}}}}};
  workdoc::NativeDocument d = workdoc::NewNativeDocument("Libro");
  d.kind = "spreadsheet";
  d.extensions["spreadsheet"] = {{"activeSheetId", "s"}, {"sheets", {sheet}}};
  return d;
}

// Writes the same cells with openpyxl. Its clock starts after the imports, so interpreter start
// and module loading are left out, and the elapsed seconds are the single line main reads back.
const char* kOpenpyxlScript = R"PY(
import sys, time
from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill, Border, Side
R, C = 10000, 10
start = time.monotonic()
wb = Workbook()
ws = wb.active
ws.title = "Datos"
bold = Font(bold=True, color="FF172033")
fill = PatternFill(fill_type="solid", fgColor="FF1E90FF")
thin = Border(top=Side(style="thin"))
for r in range(R):
    for c in range(C):
        if c == 9:
            v = "=SUM(A%d:C%d)" % (r + 1, r + 1)
        elif c % 3 == 0:
            v = float("%d.5" % (r * 10 + c))
        else:
            v = "texto %d %d" % (r, c)
        cell = ws.cell(row=r + 1, column=c + 1, value=v)
        if r % 2 == 0:
            cell.font = bold
            cell.fill = fill
        if c == 0:
            cell.number_format = "$#,##0.00"
        if 0 < r < 100:
            cell.border = thin
wb.save(sys.argv[1])
print(time.monotonic() - start)
)PY";

double Seconds(Steady::time_point since) { return std::chrono::duration<double>(Steady::now() - since).count(); }

}  // namespace

int main() {
  workdoc::NativeDocument book = Workbook();
  // The clock starts once the workbook is built, so ours covers ExportNative alone.
  auto start = Steady::now();
  auto st = xlsx::Exporter{}.ExportNative("/tmp/nuvra-bench-cells.xlsx", book);
  double ours = Seconds(start);
  if (!st) {
    std::fprintf(stderr, "export failed: %s\n", st.error().Message().c_str());
    return 2;
  }
  std::FILE* f = std::fopen("/tmp/nuvra-bench-openpyxl.py", "w");
  std::fputs(kOpenpyxlScript, f);
  std::fclose(f);
  std::FILE* p = popen("/usr/bin/python3 /tmp/nuvra-bench-openpyxl.py /tmp/nuvra-bench-openpyxl.xlsx", "r");
  char buf[64] = {};
  // Without a line from the script theirs is 0, the ratio is 0 and the run ends with status 1.
  double theirs = std::fgets(buf, sizeof buf, p) ? std::atof(buf) : 0;
  pclose(p);
  std::printf("workbook, %d styled cells: nuvra %.3f s, openpyxl %.3f s, %.1fx\n", kRows * kColumns, ours, theirs,
              theirs / ours);

  workdoc::NativeDocument deck = workdoc::NewNativeDocument("Deck");
  deck.blocks.clear();
  deck.assets["img"] = {"image/png", "embedded",
                        base64::Encode(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20000, 'x')), "", "", "", ""};
  for (int i = 0; i < 100; ++i) {
    // The block count grows with each push, which keeps the ids distinct: the second slide's page
    // break is b1-7, after the seven blocks of the first slide. Empty text leaves the content
    // empty.
    auto block = [&](std::string type, std::string text, int64_t level = 0) {
      workdoc::Block b;
      b.id = fmt::format("b{}-{}", i, deck.blocks.size());
      b.type = std::move(type);
      b.level = level;
      if (!text.empty()) b.content.push_back({text, {}, {}});
      deck.blocks.push_back(std::move(b));
    };
    if (i > 0) block("pageBreak", "");
    block("heading", fmt::format("Diapositiva {}", i + 1), 1);
    for (int k = 0; k < 5; ++k) block("listItem", "Punto con texto de relleno para la diapositiva");
    workdoc::Block img;
    img.id = fmt::format("img{}", i);
    img.type = "image";
    img.image = workdoc::ImageBlock{};
    img.image->assetId = "img";
    deck.blocks.push_back(std::move(img));
  }
  start = Steady::now();
  st = pptx::Exporter{}.ExportPresentation("/tmp/nuvra-bench-deck.pptx", deck);
  double deckSeconds = Seconds(start);
  if (!st) {
    std::fprintf(stderr, "deck export failed: %s\n", st.error().Message().c_str());
    return 2;
  }
  std::printf("deck, 100 slides with pictures: %.3f s\n", deckSeconds);
  // The deck has a limit too: under one second, besides the factor of five. Failed exports have
  // already returned 2.
  return theirs / ours >= 5 && deckSeconds < 1 ? 0 : 1;
}
