// Opening and saving large native documents, side by side with Python's json
// module on the same files, and the memory an open costs.
// Run: build/bench/store_compare [folder]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nuvra-shared/nuvradoc/store.h"

using namespace nuvra;
using Steady = std::chrono::steady_clock;

namespace {

// Builds the blocks from their index, so two runs with the same arguments measure the same
// content. Every tenth block is a 3x3 table and the rest are headings or justified paragraphs of
// three text runs; 10000 blocks give 1000 tables with 9000 cell paragraphs.
workdoc::NativeDocument Large(int blocks, size_t imageBytes) {
  auto doc = workdoc::NewNativeDocument("Banco de pruebas");
  // Blocks a new document may start with would add to the number asked for.
  doc.blocks.clear();
  for (int i = 0; i < blocks; ++i) {
    workdoc::Block b;
    b.id = "b" + std::to_string(i);
    if (i % 10 == 9) {
      b.type = "table";
      for (int r = 0; r < 3; ++r) {
        workdoc::TableRow row;
        for (int c = 0; c < 3; ++c) {
          workdoc::Block p;
          // Cell ids extend the block's id, which keeps them distinct: block 9, row 0, column 2
          // gives "b9-0-2".
          p.id = b.id + "-" + std::to_string(r) + "-" + std::to_string(c);
          p.type = "paragraph";
          p.content.push_back({"celda " + std::to_string(c), {}, {}});
          row.cells.push_back({{p}, 0, 0, {}});
        }
        b.rows.push_back(row);
      }
    } else {
      // Multiples of 7 become headings unless the table test took them first: 7 is a heading, 49
      // is a table.
      b.type = i % 7 == 0 ? "heading" : "paragraph";
      b.level = i % 7 == 0 ? 2 : 0;
      b.attrs.edit().textAlign = "justify";
      b.attrs.edit().spacingAfter = 6.5;
      b.content.push_back({"Texto de párrafo número " + std::to_string(i) + " con <marcas> & acentos. ", {}, {}});
      b.content.push_back({"negrita", {{"bold", {}}}, {}});
      b.content.push_back({"enlace", {{"link", {{"href", "https://example.org/" + std::to_string(i)}}}}, {}});
    }
    doc.blocks.push_back(std::move(b));
  }
  if (imageBytes) {
    workdoc::Block img;
    img.id = "img";
    img.type = "image";
    img.image = workdoc::ImageBlock{};
    img.image->assetId = "a1";
    img.image->width = 640;
    img.image->height = 480;
    doc.blocks.push_back(img);
    std::string data(imageBytes, 'A');
    // Every seventh byte changes so the payload is not one repeated letter. 7 and 16 share no
    // factor, so all 16 letters turn up: k = 0 gives Q, 7 gives X, 14 gives 2.
    for (size_t k = 0; k < data.size(); k += 7) data[k] = "QRSTUVWXYZ+/0123"[k % 16];
    doc.assets["a1"] = {"image/png", "embedded", std::move(data)};
  }
  return doc;
}

std::string self;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// Keeps the fastest of three rounds, which filters out noise from the rest of the machine. Saves
// go to a ".out" sibling, so the Python run and the memory child still read the untouched input.
void Measure(const std::string& label, const std::string& path) {
  nuvradoc::Store store;
  const int reps = 3;
  double open = 1e9, save = 1e9;
  for (int i = 0; i < reps; ++i) {
    auto t0 = Steady::now();
    auto doc = store.Open(path);
    auto t1 = Steady::now();
    if (!doc) {
      std::fprintf(stderr, "open: %s\n", doc.error().Message().c_str());
      std::exit(1);
    }
    auto st = store.Save(path + ".out", *doc);
    auto t2 = Steady::now();
    if (!st) std::exit(1);
    open = std::min(open, Seconds(t1 - t0));
    save = std::min(save, Seconds(t2 - t1));
  }
  // The script passes through C++, the shell and Python. The four backslashes before the last n
  // are two in the command and one after the shell's double quotes, which Python reads as a
  // newline escape.
  std::string py = "python3 -c \"import json,time,sys\np=sys.argv[1]\nbo=bs=1e9\nfor _ in range(3):\n"
                   " t=time.perf_counter(); d=json.load(open(p,encoding='utf-8')); t1=time.perf_counter()\n"
                   " open(p+'.py','w',encoding='utf-8').write(json.dumps(d,separators=(',',':'))+'\\\\n'); t2=time.perf_counter()\n"
                   " bo=min(bo,t1-t); bs=min(bs,t2-t1)\nprint(bo,bs)\" " + path;
  double pyOpen = 0, pySave = 0;
  if (FILE* f = popen(py.c_str(), "r")) {
    // Without two numbers from Python both columns print as 0.0 and the native figures still
    // appear.
    if (std::fscanf(f, "%lf %lf", &pyOpen, &pySave) != 2) pyOpen = pySave = 0;
    pclose(f);
  }
  // Memory: a child opens the file once and reports its peak growth.
  long fileBytes = 0;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    fileBytes = std::ftell(f);
    std::fclose(f);
  }
  long grown = -1;
  if (FILE* f = popen((self + " --open-only " + path).c_str(), "r")) {
    if (std::fscanf(f, "%ld", &grown) != 1) grown = -1;
    pclose(f);
  }
  std::printf("%-22s %9.1f MB  open %7.1f ms (python %7.1f)  save %7.1f ms (python %7.1f)  open memory %.2fx file\n",
              label.c_str(), fileBytes / 1e6, open * 1e3, pyOpen * 1e3, save * 1e3, pySave * 1e3,
              fileBytes ? double(grown) / double(fileBytes) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--open-only") {
    // A fresh process, so the peak reflects this one open.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    auto doc = nuvradoc::Store{}.Open(argv[2]);
    getrusage(RUSAGE_SELF, &after);
    // Linux reports ru_maxrss in kilobytes, hence the 1024. Measure reads this number from the
    // start of the output, so nothing may be printed before it.
    std::printf("%ld\n", (after.ru_maxrss - before.ru_maxrss) * 1024);
    return doc ? 0 : 1;
  }
  // Measure launches this program again through this path, so it must be set before the first
  // call.
  self = argv[0];
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  // An image size of 0 leaves the image out. 20u << 20 is 20971520 bytes, which the report shows
  // as about 21.0 MB because it divides by 1e6.
  struct Doc {
    const char* label;
    int blocks;
    size_t image;
  } docs[] = {{"10k blocks", 10000, 0}, {"20 MB embedded image", 100, 20u << 20}};
  for (const auto& d : docs) {
    std::string path = dir + "/bench-" + std::to_string(d.blocks) + ".nuvradoc";
    if (!nuvradoc::Store{}.Save(path, Large(d.blocks, d.image))) return 1;
    Measure(d.label, path);
    // Setting KEEP in the environment spares the input file; the two saved copies are removed
    // regardless.
    if (!std::getenv("KEEP")) std::remove(path.c_str());
    std::remove((path + ".out").c_str());
    std::remove((path + ".py").c_str());
  }
}
