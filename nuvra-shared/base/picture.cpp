#include "nuvra-shared/base/picture.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "nuvra-shared/base/fs.h"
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
  auto data = fs::Local().ReadFileAtMost(path, kMaxFileBytes);
  if (!data || data->empty() || !Sniff(*data)) return std::nullopt;
  return std::move(*data);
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
