// The native-document writer's pieces, shared by its blocks, pictures and
// tables. Internal to the docx writers (and their tests).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/docx/writer_internal.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::docx::internal {

struct NativeWriter {
  std::string& out;
  htmlBuilder& images;
  const std::map<std::string, workdoc::Asset>& assets;
};

void writeNativeBlock(NativeWriter& w, const workdoc::Block& b);
void writeNativeParagraphProperties(std::string& out, const workdoc::Block& b);
std::optional<int64_t> lineHeightToTwips(std::string_view s);

// Pictures.
void writeNativeImage(NativeWriter& w, const workdoc::Block& b);
void writeNativeImageRun(NativeWriter& w, const workdoc::ImageBlock& img);
void writeNativeImageCaption(std::string& out, const Box<workdoc::ImageCaption>& caption);
std::string mimeFromExt(std::string_view ext);

// Pictures in files: only regular files up to this size whose bytes are a
// picture type are embedded.
inline constexpr size_t kMaxImageFileBytes = 64u << 20;
// Bytes that begin like PNG, JPEG, GIF, BMP, TIFF or WebP.
bool looksLikePicture(std::string_view bytes);
// The file's bytes when it is a regular file within the cap holding a picture.
std::optional<std::string> readPictureFile(const std::string& path);

// Tables.
void writeNativeTable(NativeWriter& w, const workdoc::Block& b);
std::vector<int64_t> nativeTableGridWidths(size_t columns, const workdoc::Block& b);

}  // namespace nuvra::docx::internal
