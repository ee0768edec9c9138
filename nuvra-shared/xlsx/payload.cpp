// Reading the workbook payload of a spreadsheet document straight from JSON
// text into the compact sheet form: a large sheet never becomes a tree of
// JSON values. Field names match as the record reader matches them (exact
// spelling first, then regardless of letter case) and errors name the same
// paths, so the payload reads as if it were decoded record by record.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "nuvra-shared/xlsx/exporter.h"
#include "nuvra-shared/xlsx/xlsx_internal.h"

namespace nuvra::xlsx {

namespace internal {

namespace {

using Kind = json::Reader::Kind;

struct styleHash {
  size_t operator()(const cellStyle& s) const {
    std::hash<std::string> h;
    size_t v = (s.bold ? 1 : 0) | (s.italic ? 2 : 0) | (s.underline ? 4 : 0);
    for (const std::string* f : {&s.align, &s.textColor, &s.fillColor, &s.numberFormat}) v = v * 1000003 ^ h(*f);
    return v;
  }
};

// The fields of record T from the open object, with `special` reading the
// value of the one key the record does not declare.
template <class T, class F>
Status readFields(json::Reader& r, T& out, std::string_view specialKey, F&& special) {
  if (r.Peek() == Kind::kNull) {
    out = T{};
    return r.ReadNull();
  }
  NUVRA_CHECK(r.BeginObject());
  const auto& table = json::detail::Fields<T>();
  std::string key;
  for (;;) {
    NUVRA_TRY(bool more, r.NextKey(key));
    if (!more) return Ok();
    if (const auto* e = table.Find(key)) {
      if (auto st = e->read(r, reinterpret_cast<char*>(&out) + e->offset); !st)
        return Fail(json::detail::FieldError(e->key, std::move(st).error()));
    } else if (json::FoldEqual(key, specialKey)) {
      if (auto st = special(); !st) return Fail(json::detail::FieldError(specialKey, std::move(st).error()));
    } else {
      NUVRA_CHECK(r.Skip());
    }
  }
}

class cellsReader {
 public:
  cellsReader(json::Reader& r, sheetPayload& sheet) : r_(r), sheet_(sheet) {}

  Status Read() {
    // A repeated "cells" replaces the earlier one.
    sheet_.cells.clear();
    sheet_.values.clear();
    sheet_.styles.assign(1, cellStyle{});
    if (r_.Peek() == Kind::kNull) return r_.ReadNull();
    NUVRA_CHECK(r_.BeginObject());
    std::string chunkKey;
    for (;;) {
      NUVRA_TRY(bool more, r_.NextKey(chunkKey));
      if (!more) break;
      if (auto st = chunk(cellKey(chunkKey)); !st) return Fail(json::detail::FieldError(chunkKey, std::move(st).error()));
    }
    // By address; of equal addresses the last one read stays.
    auto& cells = sheet_.cells;
    std::stable_sort(cells.begin(), cells.end(), [](const sheetCell& a, const sheetCell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    size_t kept = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (kept > 0 && cells[kept - 1].row == cells[i].row && cells[kept - 1].column == cells[i].column) --kept;
      cells[kept++] = cells[i];
    }
    cells.resize(kept);
    cells.shrink_to_fit();
    return Ok();
  }

 private:
  Status chunk(std::optional<std::pair<int64_t, int64_t>> at) {
    if (r_.Peek() == Kind::kNull) return r_.ReadNull();
    NUVRA_CHECK(r_.BeginObject());
    std::string key;
    for (;;) {
      NUVRA_TRY(bool more, r_.NextKey(key));
      if (!more) return Ok();
      one_.value.clear();
      one_.style = cellStyle{};
      if (auto st = json::Read(r_, one_); !st) return Fail(json::detail::FieldError(key, std::move(st).error()));
      auto inChunk = cellKey(key);
      if (!at || !inChunk) continue;
      if (one_.value.size() > UINT32_MAX) return Failf("cell value too large");
      sheetCell c;
      c.row = at->first * 32 + inChunk->first;
      c.column = at->second * 32 + inChunk->second;
      c.valueStart = sheet_.values.size();
      c.valueSize = static_cast<uint32_t>(one_.value.size());
      c.style = styleIndex(one_.style);
      sheet_.values += one_.value;
      sheet_.cells.push_back(c);
    }
  }

  uint32_t styleIndex(const cellStyle& s) {
    if (s == cellStyle{}) return 0;
    if (s == sheet_.styles[last_]) return last_;
    auto [it, added] = ids_.try_emplace(s, static_cast<uint32_t>(sheet_.styles.size()));
    if (added) sheet_.styles.push_back(s);
    last_ = it->second;
    return last_;
  }

  json::Reader& r_;
  sheetPayload& sheet_;
  cell one_;
  std::unordered_map<cellStyle, uint32_t, styleHash> ids_;
  uint32_t last_ = 0;
};

Status readSheet(json::Reader& r, sheetPayload& sheet) {
  return readFields(r, sheet, "cells", [&] { return cellsReader(r, sheet).Read(); });
}

Status readSheets(json::Reader& r, std::vector<sheetPayload>& sheets) {
  sheets.clear();
  if (r.Peek() == Kind::kNull) return r.ReadNull();
  NUVRA_CHECK(r.BeginArray());
  for (;;) {
    NUVRA_TRY(bool more, r.NextElement());
    if (!more) return Ok();
    sheets.emplace_back();
    NUVRA_CHECK(readSheet(r, sheets.back()));
  }
}

// The document's fields, the workbook payload read as above and the other
// extensions as values. False in `found` when the document has no payload.
Status readDocument(json::Reader& r, workdoc::NativeDocument& doc, workbookPayload& payload, bool& found) {
  if (r.Peek() != Kind::kObject) return Fail(r.TypeMismatch("object"));
  NUVRA_CHECK(r.BeginObject());
  const auto& table = json::detail::Fields<workdoc::NativeDocument>();
  std::string key, name;
  for (;;) {
    NUVRA_TRY(bool more, r.NextKey(key));
    if (!more) break;
    const auto* e = table.Find(key);
    if (!e) {
      NUVRA_CHECK(r.Skip());
      continue;
    }
    if (e->key != "extensions") {
      NUVRA_CHECK(e->read(r, reinterpret_cast<char*>(&doc) + e->offset));
      continue;
    }
    doc.extensions.clear();
    found = false;
    if (r.Peek() == Kind::kNull) {
      NUVRA_CHECK(r.ReadNull());
      continue;
    }
    NUVRA_CHECK(r.BeginObject());
    for (;;) {
      NUVRA_TRY(bool next, r.NextKey(name));
      if (!next) break;
      if (name == "spreadsheet") {
        payload = workbookPayload{};
        found = true;
        NUVRA_CHECK(readWorkbook(r, payload));
      } else {
        json::Value v;
        NUVRA_CHECK(r.ReadValue(v));
        doc.extensions.insert_or_assign(name, std::move(v));
      }
    }
  }
  return r.Finish();
}

}  // namespace

std::optional<int64_t> gridIndex(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = std::min<int64_t>(v * 10 + (c - '0'), int64_t(1) << 40);
  }
  return v;
}

std::optional<std::pair<int64_t, int64_t>> cellKey(std::string_view key) {
  size_t colon = key.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto a = gridIndex(key.substr(0, colon)), b = gridIndex(key.substr(colon + 1));
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

Status readWorkbook(json::Reader& r, workbookPayload& out) {
  return readFields(r, out, "sheets", [&] { return readSheets(r, out.sheets); });
}

Result<workbookPayload> spreadsheetFromDocument(const workdoc::NativeDocument& doc) {
  auto it = doc.extensions.find("spreadsheet");
  if (it == doc.extensions.end()) return Failf("spreadsheet extension is missing");
  auto text = json::Marshal(it->second);
  if (!text) return Fail(Error::Wrap("encode spreadsheet extension", text.error()));
  workbookPayload payload;
  json::Reader r(*text);
  auto st = readWorkbook(r, payload);
  if (st) st = r.Finish();
  if (!st) return Fail(Error::Wrap("decode spreadsheet extension", st.error()));
  if (payload.sheets.empty()) return Failf("spreadsheet has no sheets");
  return payload;
}

}  // namespace internal

Result<Spreadsheet> ReadSpreadsheet(std::string_view documentJSON) {
  Spreadsheet out;
  {
    auto payload = std::make_shared<internal::workbookPayload>();
    bool found = false;
    json::Reader r(documentJSON);
    if (internal::readDocument(r, out.document, *payload, found)) {
      if (found) out.workbook = std::move(payload);
      return out;
    }
  }
  // Whatever does not read that way is decoded as any document is, so it
  // fails, or its payload fails at export, with the usual errors.
  NUVRA_TRY(out.document, workdoc::DecodeNativeDocument(documentJSON));
  out.workbook = nullptr;
  return out;
}

}  // namespace nuvra::xlsx
