// What every Office Open XML package writer shares (Word, PowerPoint,
// Excel): the XML declaration, XML escaping, relationship elements, zip
// entries, a clamped double-to-integer conversion, and the sinks a finished
// package is handed to. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/zip_writer.h"

namespace nuvra::office {

inline constexpr std::string_view kXMLHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// "&<>\"'" and tab, LF, CR as character references; characters XML 1.0
// refuses and invalid UTF-8 bytes become U+FFFD.
void AppendEscaped(std::string& out, std::string_view s);
std::string XMLEscape(std::string_view s);

// A `Relationship` element; the target is escaped.
std::string Relationship(std::string_view id, std::string_view type, std::string_view target);

// Adds one entry: "create zip entry %s: %w".
Status WriteZipFile(zip::Writer& zw, std::string_view name, std::string_view data);

// Truncation that never overflows: NaN gives 0, values beyond the 64-bit
// range are clamped.
int64_t TruncToInt(double v);

// The drawing measures' ranges in EMU: extents (ST_PositiveCoordinate) up
// to kMaxEMU, offsets (ST_Coordinate) from kMinOffsetEMU to kMaxEMU.
inline constexpr int64_t kMaxEMU = 27273042316900;
inline constexpr int64_t kMinOffsetEMU = -27273042329600;
// Word's largest measure in twips: 22 inches.
inline constexpr int64_t kMaxTwips = 31680;

// An RGB colour as the packages write it: six hex digits, with or without a
// leading '#', in upper case; nullopt for anything else (names, "auto",
// three digits), so that no other text reaches a page as a colour.
std::optional<std::string> SixDigitColor(std::string_view s);

// Receives a finished package in one piece.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status Write(std::string_view bytes) = 0;
};

// A sink that keeps the bytes in memory.
class StringSink : public ByteSink {
 public:
  Status Write(std::string_view bytes) override {
    data.append(bytes);
    return Ok();
  }
  std::string data;
};

}  // namespace nuvra::office
