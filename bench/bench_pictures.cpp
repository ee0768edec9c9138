// Pictures for the bench's generated documents: photographs (JPEG, smooth
// light and shade under sensor noise, so they compress as real ones do) and
// charts (PNG, flat bars and lines on white). Each seed gives other pictures.
// Usage: bench_pictures DIR COUNT [PHOTO_WIDTH]   (writes DIR/photo-N.jpg and
// DIR/chart-N.png; photographs 1024 pixels wide unless told, 4:3)
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A 64-bit xorshift generator, so the pictures depend on the seed alone and come out the same on
// each run. The state must not be zero, because the shifts and XORs would then keep giving zero.
// The callers multiply an odd constant by seed + 1, which is non-zero for the seeds counted up
// from 0 in main.
struct Noise {
  uint64_t x;
  uint32_t Next() {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return static_cast<uint32_t>(x >> 11);
  }
  // Uses the low 16 bits, so both ends are reachable: 0 gives 0.0 and 0xffff gives exactly 1.0.
  double Unit() { return (Next() & 0xffff) / 65535.0; }
};

bool WritePhoto(const std::string& path, int seed, int w) {
  const int h = w * 3 / 4;
  Noise n{0x9E3779B97F4A7C15ull * static_cast<uint64_t>(seed + 1)};
  double cx[4], cy[4], r[4], g[4], b[4];
  // The commas fix the order of the draws. Reordering them, or adding one, changes the picture a
  // seed gives.
  for (int k = 0; k < 4; ++k) cx[k] = n.Unit() * w, cy[k] = n.Unit() * h, r[k] = n.Unit(), g[k] = n.Unit(), b[k] = n.Unit();
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double c[3] = {0, 0, 0}, total = 0;
      for (int k = 0; k < 4; ++k) {
        // The weight falls with distance in pixels: 1 at the centre, 0.5 at 120 pixels, 0.25 at
        // 360. It never reaches zero, so the division by total below is always defined.
        double d = 1.0 / (1.0 + std::hypot(x - cx[k], y - cy[k]) / 120.0);
        c[0] += r[k] * d, c[1] += g[k] * d, c[2] += b[k] * d, total += d;
      }
      double texture = 0.5 + 0.5 * std::sin(x * 0.05 + seed) * std::cos(y * 0.037);
      for (int i = 0; i < 3; ++i) {
        // The blended colour and the texture both lie in 0 to 1, so the first part stays within 0
        // to 255. The noise adds -12 to 12, and the clamp brings the possible -12 to 267 back into
        // a byte. The remainder is cast to int before 12 is taken away, as unsigned arithmetic
        // would wrap.
        double v = 255 * (0.8 * c[i] / total + 0.2 * texture) + (static_cast<int>(n.Next() % 25) - 12);
        px[(static_cast<size_t>(y) * w + x) * 3 + i] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The library's standard handler prints a message and exits the process on a fatal error, so the
  // calls below return nothing to check.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults are chosen from in_color_space, so that has to be set before. The quality comes
  // after, or the defaults would replace it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = px.data() + static_cast<size_t>(cinfo.next_scanline) * w * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Closing flushes what stdio still holds, so a late write failure shows up in this result.
  return std::fclose(f) == 0;
}

bool WriteChart(const std::string& path, int seed) {
  const int w = 800, h = 500;
  Noise n{0xD1B54A32D192ED03ull * static_cast<uint64_t>(seed + 1)};
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
  // Drops points outside the picture, so the drawing loops need no bounds checks of their own. The
  // colour is 0xRRGGBB, split into the byte order of PNG_FORMAT_RGBA.
  auto put = [&](int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    p[0] = rgb >> 16, p[1] = (rgb >> 8) & 0xff, p[2] = rgb & 0xff, p[3] = 255;
  };
  for (int y = 50; y < h - 40; y += 50)
    for (int x = 60; x < w - 20; ++x) put(x, y, 0xDDDDDD);
  const uint32_t colours[] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD, 0x8C564B};
  // Gives 6 to 15 bars. With 15, each slot is 700 / 15 = 46 pixels and the bar fills 30 of them,
  // so the last one ends before x = 744.
  int bars = 6 + static_cast<int>(n.Next() % 10);
  int width = (w - 100) / bars;
  for (int i = 0; i < bars; ++i) {
    // The top falls between 60 and 419 and the bars stop above 460, so even the shortest is 41
    // pixels high.
    int top = 60 + static_cast<int>(n.Next() % (h - 140));
    for (int x = 70 + i * width; x < 70 + i * width + width * 2 / 3; ++x)
      for (int y = top; y < h - 40; ++y) put(x, y, colours[i % 6]);
  }
  // The line is a random walk that moves at most 3 pixels per column. Clamping the value carried
  // forward keeps it from drifting out of the plot.
  double prev = h / 2.0;
  for (int x = 60; x < w - 20; ++x) {
    double y = prev + (n.Unit() - 0.5) * 6;
    for (int t = -1; t <= 1; ++t) put(x, static_cast<int>(y) + t, 0x222222);
    prev = std::clamp(y, 60.0, h - 60.0);
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&img, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: bench_pictures DIR COUNT [PHOTO_WIDTH]\n");
    return 2;
  }
  int count = std::atoi(argv[2]);
  // Text that is not a number reads as 0 and becomes 16. The upper limit bounds the pixel buffer:
  // 8192 by 6144 at 3 bytes is about 151 MB.
  int width = argc == 4 ? std::clamp(std::atoi(argv[3]), 16, 8192) : 1024;
  for (int i = 0; i < count; ++i) {
    std::string dir = argv[1];
    // DIR must already exist, since opening a file does not create it. The first failure ends the
    // run and leaves the earlier pictures in place.
    if (!WritePhoto(dir + "/photo-" + std::to_string(i) + ".jpg", i, width) ||
        !WriteChart(dir + "/chart-" + std::to_string(i) + ".png", i)) {
      std::perror("bench_pictures");
      return 1;
    }
  }
  return 0;
}
