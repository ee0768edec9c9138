#include "nuvra-shared/base/picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>

#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::picture {
namespace {

using namespace std::string_view_literals;

// The cases where the sniffers this one replaced disagreed come first.
TEST(Sniff, KnowsPictureTypesBySignatureOnly) {
  struct Case {
    std::string_view name, bytes;
    std::optional<Kind> want;
  } cases[] = {
      {"RIFF that is not WebP", "RIFF\x10\0\0\0WAVEfmt "sv, std::nullopt},
      {"short RIFF", "RIFF\x10\0\0\0WEB"sv, std::nullopt},
      {"unknown bytes", "hello, world"sv, std::nullopt},
      {"empty", ""sv, std::nullopt},
      {"TIFF prefix without its zero", "II*x...."sv, std::nullopt},
      {"JPEG start without the marker", "\xFF\xD8\x00\x00"sv, std::nullopt},
      {"GIF8 without a version", "GIF8xa.."sv, std::nullopt},
      {"PNG signature cut short", "\x89PNG\r\n"sv, std::nullopt},
      {"PNG", "\x89PNG\r\n\x1a\n...."sv, Kind{"image/png", ".png"}},
      {"JPEG", "\xFF\xD8\xFF\xE0"sv, Kind{"image/jpeg", ".jpg"}},
      {"GIF87a", "GIF87a.."sv, Kind{"image/gif", ".gif"}},
      {"GIF89a", "GIF89a.."sv, Kind{"image/gif", ".gif"}},
      {"BMP", "BM......"sv, Kind{"image/bmp", ".bmp"}},
      {"TIFF little-endian", "II*\0...."sv, Kind{"image/tiff", ".tif"}},
      {"TIFF big-endian", "MM\0*...."sv, Kind{"image/tiff", ".tif"}},
      {"WebP", "RIFF\x10\0\0\0WEBPVP8 "sv, Kind{"image/webp", ".webp"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Sniff(c.bytes), c.want) << c.name;
}

TEST(ReadPictureFile, ReadsOnlyRegularPictureFilesWithinTheCap) {
  testing::TempDir dir;
  std::string png = testing::MakePNG(2, 2);
  testing::WriteFile(dir / "a.png", png);
  testing::WriteFile(dir / "key.png", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  testing::WriteFile(dir / "empty.png", "");
  ASSERT_EQ(::mkdir((dir / "folder.png").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  {
    // A sparse file just over the cap that starts like a PNG.
    std::ofstream(dir / "huge.png") << png;
    ASSERT_EQ(::truncate((dir / "huge.png").c_str(), static_cast<off_t>(kMaxFileBytes + 1)), 0);
  }
  EXPECT_EQ(ReadPictureFile(dir / "a.png"), png);
  for (const char* name : {"key.png", "empty.png", "folder.png", "pipe.png", "huge.png", "missing.png"})
    EXPECT_EQ(ReadPictureFile(dir / name), std::nullopt) << name;
}

TEST(DecodesAsPNG, AcceptsOnlyWholePNGsWithinTheLimits) {
  std::string png = testing::MakePNG(3, 2);
  EXPECT_TRUE(DecodesAsPNG(png));
  EXPECT_FALSE(DecodesAsPNG(png.substr(0, png.size() / 2)));
  EXPECT_FALSE(DecodesAsPNG("\x89PNG\r\n\x1a\n"));
  EXPECT_FALSE(DecodesAsPNG(testing::MakeWebP(2, 2)));
  EXPECT_FALSE(DecodesAsPNG(testing::MakePNG(static_cast<int>(kMaxSide) + 1, 1)));
}

}  // namespace
}  // namespace nuvra::picture
