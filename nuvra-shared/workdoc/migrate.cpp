/*
 * Upgrades a document to the current schema and checks its structure. Migration first completes
 * the image records, then makes block ids unique, and sets the new version last; validation
 * changes nothing and reports the first broken rule with the path to it. Both walk the blocks in
 * document order and go down into table cells by recursion, carrying one set of ids along so that
 * uniqueness holds over the whole document.
 */
#include <set>
#include <unordered_set>

#include "nuvra-shared/base/number.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::workdoc {

namespace {

// Adding 0.5 rounds positive values to the nearest pixel: 10 pt gives 13.83 and so 13. Values
// beyond int64_t are clamped.
int64_t PointsToPixels(double pt) { return number::SaturatingInt64(pt * 96 / 72 + 0.5); }

// Fills only the records that are unset, then copies back into the flat fields. The order matters:
// size and placement are derived from the flat width, height and position before the end of the
// function rewrites any of them.
void NormalizeImageBlock(ImageBlock& img, const std::string& baseId) {
  if (text::IsBlank(img.objectId)) img.objectId = baseId + "-object";
  if (!img.size) {
    img.size = ImageSize{static_cast<double>(img.width) * 72 / 96, static_cast<double>(img.height) * 72 / 96, true,
                         img.width, img.height};
  }
  // A wrapping record with a type wins over the flat field; with neither, the image is inline.
  std::string wrap = img.wrapping && !img.wrapping->type.empty() ? img.wrapping->type : img.wrap;
  if (wrap.empty()) wrap = "inline";
  // The margins are in the order top, right, bottom, left, so the 7.2 points fall on the two
  // sides.
  if (!img.wrapping) img.wrapping = ImageWrapping{wrap, "both", PageMargins{0, 7.2, 0, 7.2}, {}};
  if (!img.placement) {
    ImagePlacement p;
    if (wrap == "inline") {
      p.kind = "inline";
    } else {
      p.kind = "anchored";
      p.behavior = "move-with-text";
      // Any float other than "right" is placed on the left, offset by the old pixel position: 96
      // px becomes 72 pt.
      p.horizontal = {"column", img.float_ == "right" ? "right" : "left", static_cast<double>(img.position.x) * 72 / 96};
      p.vertical = {"paragraph", "top", static_cast<double>(img.position.y) * 72 / 96};
    }
    img.placement = std::move(p);
  }
  if (!img.transform) img.transform = ImageTransform{};
  // Both "behind" and "in-front" allow overlap, but only "behind" sets behindText.
  if (!img.stacking) img.stacking = ImageStacking{1, wrap == "behind" || wrap == "in-front", wrap == "behind"};
  if (!img.accessibility) img.accessibility = ImageAccessibility{img.alt, "", false};
  // Now the flat fields follow the records, so the alt of an existing accessibility record
  // replaces the image's own.
  img.wrap = img.wrapping->type;
  img.alt = img.accessibility->alt;
  // A zero or negative size says nothing usable, so the pixel value is kept.
  if (img.size->widthPt > 0) img.width = PointsToPixels(img.size->widthPt);
  if (img.size->heightPt > 0) img.height = PointsToPixels(img.size->heightPt);
}

void NormalizeImages(std::vector<Block>& blocks) {
  for (auto& b : blocks) {
    for (size_t i = 0; i < b.content.size(); ++i) {
      if (b.content[i].image) NormalizeImageBlock(*b.content[i].image, fmt::format("{}-inline-{}", b.id, i + 1));
    }
    if (b.type == "image" && b.image) NormalizeImageBlock(*b.image, b.id);
    if (b.type == "table") {
      for (auto& row : b.rows)
        for (auto& cell : row.cells) NormalizeImages(cell.blocks);
    }
  }
}

// Makes ids unique over the whole document. The counter and the set live in the object, so nested
// calls of Run share them; the first block to use an id keeps it.
struct IdRepair {
  int64_t counter = 1;
  std::unordered_set<std::string> used;

  void Run(std::vector<Block>& blocks) {
    for (auto& b : blocks) {
      std::string id(text::TrimSpace(b.id));
      // The counter moves on even if the generated name is taken; the suffix search below then
      // settles it.
      if (id.empty()) id = fmt::format("b{}", counter++);
      if (used.count(id)) {
        // Suffixes start at 2, so a second "b1" becomes "b1-2". The search ends because the set is
        // finite.
        for (int64_t n = 2;; ++n) {
          std::string candidate = fmt::format("{}-{}", id, n);
          if (!used.count(candidate)) {
            id = std::move(candidate);
            break;
          }
        }
      }
      // Recorded before the descent into the cells, so that no nested block can take the table's
      // id.
      used.insert(id);
      if (id != b.id) {
        b.id = id;
        // The object id is derived from the block id and is rewritten with it, even if it was set
        // before.
        if (b.type == "image" && b.image) b.image->objectId = id + "-object";
      }
      if (b.type == "table") {
        for (auto& row : b.rows)
          for (auto& cell : row.cells) Run(cell.blocks);
      }
    }
  }
};

// Holds a reference to the document's asset map, which must outlive it. One instance has to serve
// all top-level blocks, or duplicates between them would go unseen.
struct Validator {
  const std::map<std::string, Asset>& assets;
  std::unordered_set<std::string> seen;

  // The method's name hides the struct's inside this class, hence the qualified parameter type.
  Status Block(const workdoc::Block& b) {
    if (text::IsBlank(b.id)) return Failf("id is required");
    if (!seen.insert(b.id).second) return Failf("duplicate block id {}", b.id);
    // Inline images are checked whatever the block's type is.
    for (size_t i = 0; i < b.content.size(); ++i) {
      const auto& img = b.content[i].image;
      if (!img) continue;
      if (text::IsBlank(img->assetId)) return Failf("content[{}].image.assetId is required", i);
      if (!assets.count(img->assetId)) return Failf("content[{}]: image asset {} not found", i, img->assetId);
    }
    if (b.type == "image") {
      if (!b.image) return Failf("image payload is required");
      if (text::IsBlank(b.image->assetId)) return Failf("image.assetId is required");
      if (!assets.count(b.image->assetId)) return Failf("image asset {} not found", b.image->assetId);
    } else if (b.type == "table") {
      if (b.rows.empty()) return Failf("table must contain at least one row");
      for (size_t j = 0; j < b.rows.size(); ++j) {
        const auto& row = b.rows[j];
        if (row.cells.empty()) return Failf("rows[{}] must contain at least one cell", j);
        for (size_t k = 0; k < row.cells.size(); ++k) {
          const auto& cell = row.cells[k];
          if (cell.blocks.empty()) return Failf("rows[{}].cells[{}] must contain at least one block", j, k);
          for (size_t l = 0; l < cell.blocks.size(); ++l) {
            // Each level puts its own position in front of the error, giving for example
            // "blocks[1]: rows[0].cells[0].blocks[1]: duplicate block id x".
            if (auto r = Block(cell.blocks[l]); !r)
              return Fail(Wrapf(std::move(r).error(), "rows[{}].cells[{}].blocks[{}]", j, k, l));
          }
        }
      }
    } else if (b.type == "heading") {
      if (b.level < 1 || b.level > 6) return Failf("heading level must be between 1 and 6");
    } else if (b.type == "component") {
      if (text::IsBlank(b.componentId)) return Failf("component componentId is required");
      if (b.version < 1) return Failf("component version must be >= 1");
      // The fallback is optional, but once named it must exist.
      if (!b.fallbackAssetId.empty() && !assets.count(b.fallbackAssetId))
        return Failf("component fallback asset {} not found", b.fallbackAssetId);
    } else if (b.type != "listItem" && b.type != "pageBreak" && b.type != "paragraph") {
      return Failf("unsupported block type {}", b.type);
    }
    return Ok();
  }
};

}  // namespace

// The version is checked before anything is touched, which is what leaves a rejected document as
// it was. An image block without an id briefly gets the object id "-object"; the id repair then
// replaces it.
Status MigrateNativeDocumentInPlace(NativeDocument& doc) {
  if (doc.schemaVersion != 1 && doc.schemaVersion != 2)
    return Failf("unsupported schemaVersion: {}", doc.schemaVersion);
  NormalizeImages(doc.blocks);
  IdRepair{}.Run(doc.blocks);
  doc.schemaVersion = kSchemaVersion;
  return Ok();
}

// Works on its by-value parameter, so a caller that passes an lvalue keeps its document unchanged.
Result<NativeDocument> MigrateNativeDocument(NativeDocument doc) {
  NUVRA_CHECK(MigrateNativeDocumentInPlace(doc));
  return doc;
}

Status NativeDocument::Validate() const {
  if (schemaVersion != 1 && schemaVersion != 2) return Failf("unsupported schemaVersion: {}", schemaVersion);
  if (kind != "document" && kind != "presentation" && kind != "spreadsheet" && kind != "diagram")
    return Failf("unsupported document kind: {}", kind);
  if (text::IsBlank(metadata.title)) return Failf("metadata.title is required");
  if (blocks.empty()) return Failf("document must contain at least one block");
  Validator v{assets, {}};
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (auto r = v.Block(blocks[i]); !r) return Fail(Wrapf(std::move(r).error(), "blocks[{}]", i));
  }
  // The map is ordered by key, so among several faulty assets the one with the smallest key is
  // reported.
  for (const auto& [key, a] : assets) {
    if (text::IsBlank(key)) return Failf("asset id is required");
    if (text::IsBlank(a.mime)) return Failf("asset {}: mime is required", key);
    if (a.storage != "embedded" && a.storage != "file") return Failf("asset {}: unsupported storage {}", key, a.storage);
    if (a.storage == "embedded" && text::IsBlank(a.data)) return Failf("asset {}: data is required for embedded storage", key);
    if (a.storage == "file" && text::IsBlank(a.path)) return Failf("asset {}: path is required for file storage", key);
  }
  return Ok();
}

}  // namespace nuvra::workdoc
