/*
 * Orders version texts by semantic version rules. CompareVersions normalizes both texts, parses
 * each into numbers and pre-release identifiers, and compares the numbers first and the
 * identifiers only on a tie. Malformed text gives an error, not an order.
 */
#include "internal/updater/version.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "nuvra-shared/base/text.h"

namespace nuvra::updater {
namespace {

struct SemVer {
  // Parts left out stay zero, so \"1.2\" equals \"1.2.0\".
  uint64_t core[3] = {0, 0, 0};
  // Views into the parsed text, which must outlive this value.
  std::vector<std::string_view> pre;
};

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ParseNumber(std::string_view s, uint64_t& out) {
  // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits; twenty may not.
  if (!AllDigits(s) || s.size() > 19) return false;
  out = 0;
  for (char c : s) out = out * 10 + static_cast<uint64_t>(c - '0');
  return true;
}

Result<SemVer> Parse(std::string_view text) {
  std::string_view s = text;
  // Build metadata goes first, so the dash in \"1.0.0+a-b\" does not start a pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  SemVer v;
  std::string_view core = s;
  // Only the first dash splits: \"1.0.0-rc-1\" has the single identifier \"rc-1\".
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    std::string_view pre = s.substr(dash + 1);
    if (pre.empty()) return Failf("invalid version {}", text::Quote(text));
    for (auto id : text::Split(pre, ".")) {
      if (id.empty()) return Failf("invalid version {}", text::Quote(text));
      for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-'))
          return Failf("invalid version {}", text::Quote(text));
      v.pre.push_back(id);
    }
  }
  auto parts = text::Split(core, ".");
  // The upper bound also protects the loop below, as core has three slots.
  if (parts.empty() || parts.size() > 3) return Failf("invalid version {}", text::Quote(text));
  for (size_t i = 0; i < parts.size(); ++i)
    if (!ParseNumber(parts[i], v.core[i])) return Failf("invalid version {}", text::Quote(text));
  return v;
}

int ComparePre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // A release is newer than its own pre-releases: 1.0.0 comes after 1.0.0-rc.1.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = AllDigits(a[i]), bn = AllDigits(b[i]);
    // Compared as numbers, so rc.2 comes before rc.10; as text it would come after.
    if (an && bn) {
      uint64_t x = 0, y = 0;
      ParseNumber(a[i], x);
      ParseNumber(b[i], y);
      if (x != y) return x < y ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;  // numeric identifiers sort first
    } else if (int c = a[i].compare(b[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  // With all shared identifiers equal, the shorter list is older: \"rc\" before \"rc.1\".
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::string NormalizeVersion(std::string_view version) {
  std::string_view v = text::TrimSpace(version);
  // Removes a single prefix letter: \"v1.2.0\" becomes \"1.2.0\", while \"vv1\" becomes \"v1\" and
  // fails to parse.
  if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.remove_prefix(1);
  return std::string(v);
}

// Gives -1, 0 or 1 for a older than, equal to or newer than b; \"v1.10.0\" against \"1.9.3\" gives
// 1, since 10 exceeds 9.
Result<int> CompareVersions(std::string_view a, std::string_view b) {
  // The parsed versions point into these texts, so they must outlive them.
  const std::string na = NormalizeVersion(a), nb = NormalizeVersion(b);
  NUVRA_TRY(SemVer x, Parse(na));
  NUVRA_TRY(SemVer y, Parse(nb));
  for (int i = 0; i < 3; ++i)
    if (x.core[i] != y.core[i]) return x.core[i] < y.core[i] ? -1 : 1;
  return ComparePre(x.pre, y.pre);
}

}  // namespace nuvra::updater
