#include "nuvra-shared/base/office_package.h"

#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "nuvra-shared/base/text.h"

namespace nuvra::office {

namespace {

bool AllowedInXML(char32_t r) {
  return r == 0x9 || r == 0xA || r == 0xD || (r >= 0x20 && r <= 0xD7FF) || (r >= 0xE000 && r <= 0xFFFD) ||
         (r >= 0x10000 && r <= 0x10FFFF);
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        case '\t': out += "&#x9;"; break;
        case '\n': out += "&#xA;"; break;
        case '\r': out += "&#xD;"; break;
        default:
          if (c < 0x20) out += "\uFFFD";
          else out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    size_t n = 0;
    char32_t r = text::DecodeRune(s, i, &n);
    if ((r == text::kReplacement && n == 1) || !AllowedInXML(r)) out += "\uFFFD";
    else out.append(s.substr(i, n));
    i += n;
  }
}

std::string XMLEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  AppendEscaped(out, s);
  return out;
}

std::string Relationship(std::string_view id, std::string_view type, std::string_view target) {
  return fmt::format("<Relationship Id=\"{}\" Type=\"{}\" Target=\"{}\"/>", id, type, XMLEscape(target));
}

Status WriteZipFile(zip::Writer& zw, std::string_view name, std::string_view data) {
  auto st = zw.Add(name, data);
  if (!st) return Fail(Wrapf(st.error(), "create zip entry {}", name));
  return Ok();
}

std::optional<std::string> SixDigitColor(std::string_view s) {
  std::string_view t = text::TrimSpace(s);
  if (!t.empty() && t[0] == '#') t.remove_prefix(1);
  if (t.size() != 6) return std::nullopt;
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return text::ToUpper(t);
}

int64_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace nuvra::office
