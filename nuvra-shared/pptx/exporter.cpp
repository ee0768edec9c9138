// The PowerPoint package: fixed parts, then each slide with its
// relationships and pictures, assembled in memory before any file is touched.
#include "nuvra-shared/pptx/exporter.h"

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/office_package.h"
#include "nuvra-shared/pptx/pptx_internal.h"

namespace nuvra::pptx {

namespace internal {

using office::WriteZipFile;

// Builds the package in memory and returns its bytes. The time is a parameter, so the clock is
// read by the callers and not in here.
Result<std::string> buildPackage(const workdoc::NativeDocument& doc, TimePoint now) {
  NUVRA_CHECK(doc.Validate());
  std::vector<slide> slides = segmentSlides(doc);
  // Slides are built before the first zip entry is written, because that entry, the content type
  // list, has to name pictures that are found only while building slides.
  struct builtSlide {
    std::string xml;
    std::vector<slideImage> images;
  };
  std::vector<builtSlide> built(slides.size());
  std::vector<slideImage> allMedia;
  // One counter runs through the slides, so picture names don't collide in the shared ppt/media
  // folder.
  int64_t counter = 1;
  for (size_t i = 0; i < slides.size(); ++i) {
    built[i].xml = buildSlideXML(slides[i], doc.assets, counter, built[i].images);
    // The bytes are left empty in this list: the content types need the name and type, and copying
    // the data would hold each picture twice.
    for (const auto& img : built[i].images) allMedia.push_back({img.relId, img.name, {}, img.contentType});
  }
  size_t n = slides.size();
  zip::Writer zw;
  NUVRA_CHECK(WriteZipFile(zw, "[Content_Types].xml", contentTypesXML(n, allMedia)));
  NUVRA_CHECK(WriteZipFile(zw, "_rels/.rels", kPackageRels));
  NUVRA_CHECK(WriteZipFile(zw, "docProps/core.xml", corePropertiesXML(doc.metadata.title, now)));
  NUVRA_CHECK(WriteZipFile(zw, "docProps/app.xml", appPropertiesXML(n)));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/presentation.xml", presentationXML(n)));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/_rels/presentation.xml.rels", presentationRelsXML(n)));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/presProps.xml", kPresPropsXML));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/viewProps.xml", kViewPropsXML));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/tableStyles.xml", kTableStylesXML));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/slideMasters/slideMaster1.xml", kSlideMasterXML));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/slideMasters/_rels/slideMaster1.xml.rels", kSlideMasterRelsXML));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/slideLayouts/slideLayout1.xml", kSlideLayoutXML));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/slideLayouts/_rels/slideLayout1.xml.rels", kSlideLayoutRelsXML));
  NUVRA_CHECK(WriteZipFile(zw, "ppt/theme/theme1.xml", kThemeXML));
  for (size_t i = 0; i < n; ++i) {
    // Part names use the slide's own index, while the presentation parts above get just the count
    // n. The two agree as long as indexes run from 1 to n without gaps.
    int64_t index = slides[i].index;
    NUVRA_CHECK(WriteZipFile(zw, fmt::format("ppt/slides/slide{}.xml", index), built[i].xml));
    NUVRA_CHECK(WriteZipFile(zw, fmt::format("ppt/slides/_rels/slide{}.xml.rels", index),
                             slideRelsXML(built[i].images)));
    // Written from built, which still has the bytes that allMedia lacks.
    for (const auto& img : built[i].images) NUVRA_CHECK(WriteZipFile(zw, "ppt/media/" + img.name, img.data));
  }
  auto bytes = zw.Finish();
  if (!bytes) return Fail(Error::Wrap("finalize pptx", bytes.error()));
  return std::move(*bytes);
}

}  // namespace internal

Status Exporter::ExportPresentationToWriter(ByteSink& writer, const workdoc::NativeDocument& doc) const {
  // The sink is reached only after the package is finished, so a failure to build leaves it empty.
  NUVRA_TRY(std::string bytes, internal::buildPackage(doc, SystemClock().Now()));
  return writer.Write(bytes);
}

Status Exporter::ExportPresentation(const std::string& path, const workdoc::NativeDocument& doc) const {
  // Building comes before the folder is made, so a document that fails validation leaves neither a
  // folder nor a changed file.
  NUVRA_TRY(std::string bytes, internal::buildPackage(doc, SystemClock().Now()));
  auto made = fs::Local().MkdirAll(fs::Dir(path), 0755);
  if (!made) return Fail(Error::Wrap("create output directory", made.error()));
  // The atomic write puts the finished bytes in place by a rename, so a failure before it leaves
  // an existing file alone.
  auto written = fs::WriteFileAtomic(fs::Local(), path, bytes);
  if (!written) return Fail(Error::Wrap("create pptx", written.error()));
  return Ok();
}

}  // namespace nuvra::pptx
