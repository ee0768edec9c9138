#include "nuvra-shared/base/picture.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "nuvra-shared/base/picture_limits.h"

namespace nuvra::picture {

std::optional<Kind> Sniff(std::string_view b) {
  auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
  if (starts("\x89PNG\r\n\x1a\n")) return Kind{"image/png", ".png"};
  if (starts("\xFF\xD8\xFF")) return Kind{"image/jpeg", ".jpg"};
  if (starts("GIF87a") || starts("GIF89a")) return Kind{"image/gif", ".gif"};
  if (starts("BM")) return Kind{"image/bmp", ".bmp"};
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
    return Kind{"image/tiff", ".tif"};
  if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return Kind{"image/webp", ".webp"};
  return std::nullopt;
}

std::optional<std::string> ReadPictureFile(const std::string& path) {
  // Non-blocking, so a FIFO in the picture's place cannot hang the export.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) <= kMaxFileBytes) {
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::read(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    data.resize(done);
    if (Sniff(data)) result = std::move(data);
  }
  ::close(fd);
  return result;
}

bool DecodesAsPNG(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) != 0;
  if (ok && !DimensionsAllowed(image.width, image.height)) ok = false;
  if (ok) {
    image.format = PNG_FORMAT_RGBA;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  }
  png_image_free(&image);
  return ok;
}

}  // namespace nuvra::picture
