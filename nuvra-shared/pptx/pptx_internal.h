// Pieces of the PowerPoint writer: slides cut from the document, the slide
// parts and the fixed package parts. Internal to the writer and its tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/workdoc/document.h"
#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::pptx::internal {

inline constexpr int64_t kSlideWidth = 12192000;
inline constexpr int64_t kSlideHeight = 6858000;

struct placedBlock {
  workdoc::Block block;
  std::optional<workdoc::BlockFrame> frame;  // none: flows into the fixed boxes
};

struct slide {
  int64_t index = 0;  // from 1
  std::vector<placedBlock> blocks;
  workdoc::SlideBackground background;
};

struct slideImage {
  std::string relId;
  std::string name;         // media file name, e.g. "image3.png"
  std::string data;
  std::string contentType;  // set when the extension's default does not describe the bytes
};

// The document cut into slides; never empty.
std::vector<slide> segmentSlides(const workdoc::NativeDocument& doc);

// One slide part. `pictureCounter` numbers media across the package and
// rises for each picture registered into `images`.
std::string buildSlideXML(const slide& s, const std::map<std::string, workdoc::Asset>& assets,
                          int64_t& pictureCounter, std::vector<slideImage>& images);

// The picture of an asset: its bytes and file extension (dot included).
struct assetPicture {
  std::string data;
  std::string ext;
};
std::optional<assetPicture> assetBytes(const workdoc::Asset* asset);

// Background colours: "#" optional, three or six hex digits (run colours
// take six, office::SixDigitColor).
std::optional<std::string> hexRGB(std::string_view s);
// The gradient angle in 60000ths of a degree within one turn.
int64_t gradientAngle(std::optional<double> degrees);

// Fixed parts.
std::string contentTypesXML(size_t slides, const std::vector<slideImage>& media);
std::string presentationXML(size_t slides);
std::string presentationRelsXML(size_t slides);
std::string slideRelsXML(const std::vector<slideImage>& images);
std::string corePropertiesXML(std::string_view title, TimePoint now);
std::string appPropertiesXML(size_t slides);
extern const std::string_view kPackageRels;
extern const std::string_view kPresPropsXML;
extern const std::string_view kViewPropsXML;
extern const std::string_view kTableStylesXML;
extern const std::string_view kSlideMasterXML;
extern const std::string_view kSlideMasterRelsXML;
extern const std::string_view kSlideLayoutXML;
extern const std::string_view kSlideLayoutRelsXML;
extern const std::string_view kThemeXML;

// The whole package.
Result<std::string> buildPackage(const workdoc::NativeDocument& doc, TimePoint now);

}  // namespace nuvra::pptx::internal
