/*
 * Turns time points into RFC 3339 text and back. The formatters split a time into whole seconds
 * and, for the nano form, a fraction, then share one routine for the date and time fields. The
 * parser works left to right over the head, the optional fraction and the zone, and refuses
 * leftover characters.
 */
#include "nuvra-shared/base/clock.h"

#include <cstdio>
#include <ctime>

namespace nuvra {

namespace {
class RealClock : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }
};

std::string FormatTm(const std::tm& tm) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Rounds down rather than toward zero, so times before 1970 fall in the right second: -0.5 s casts
// to 0, and the extra 1 gives -1.
std::time_t Seconds(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count() -
         (t.time_since_epoch() < TimePoint::duration::zero() &&
                  t.time_since_epoch() % std::chrono::seconds(1) != TimePoint::duration::zero()
              ? 1
              : 0);
}
}  // namespace

const Clock& SystemClock() {
  static RealClock c;
  return c;
}

std::string FormatRFC3339UTC(TimePoint t) {
  std::time_t s = Seconds(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  return FormatTm(tm) + "Z";
}

std::string FormatRFC3339Local(TimePoint t) {
  std::time_t s = Seconds(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  long off = tm.tm_gmtoff;
  if (off == 0) return FormatTm(tm) + "Z";
  char buf[40];
  // The sign is written separately, so the division works on the magnitude: -21600 gives "-06:00".
  long a = off < 0 ? -off : off;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
  return FormatTm(tm) + buf;
}

std::string FormatRFC3339NanoUTC(TimePoint t) {
  std::time_t s = Seconds(t);
  // Not negative, because Seconds rounds down: -0.5 s is second -1 plus 500000000 ns, written
  // ".5".
  auto frac = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch() - std::chrono::seconds(s)).count();
  std::tm tm{};
  gmtime_r(&s, &tm);
  std::string out = FormatTm(tm);
  if (frac > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    // A positive fraction has a nonzero digit, which stops the trimming before it reaches the dot.
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out + "Z";
}

Result<TimePoint> ParseRFC3339(std::string_view s) {
  auto bad = [&] { return Fail(Errorf("parsing time \"{}\": not RFC 3339", s)); };
  int Y, M, D, h, m, sec;
  // The shortest form is 19 characters of date and time plus "Z".
  if (s.size() < 20) return bad();
  std::string head(s.substr(0, 19));
  if (std::sscanf(head.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &Y, &M, &D, &h, &m, &sec) != 6 || head[4] != '-' ||
      head[7] != '-' || (head[10] != 'T' && head[10] != 't') || head[13] != ':' || head[16] != ':')
    return bad();
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (M < 1 || M > 12 || D < 1 || D > 31 || h > 23 || m > 59 || sec > 60) return bad();
  size_t i = 19;
  long long nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits past the ninth are read but dropped. Shorter fractions are scaled up below: ".5"
      // gives 5, then eight multiplications make 500000000.
      if (digits < 9) nanos = nanos * 10 + (s[i] - '0'), ++digits;
      ++i;
    }
    if (digits == 0) return bad();
    while (digits++ < 9) nanos *= 10;
  }
  long offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    int oh = (s[i + 1] - '0') * 10 + (s[i + 2] - '0'), om = (s[i + 4] - '0') * 10 + (s[i + 5] - '0');
    offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return bad();
  }
  if (i != s.size()) return bad();
  std::tm tm{};
  tm.tm_year = Y - 1900;
  tm.tm_mon = M - 1;
  tm.tm_mday = D;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = sec;
  // The offset is subtracted to reach UTC: 03:30 at -06:00 is 03:30 + 6 h = 09:30.
  std::time_t secs = timegm(&tm) - offset;
  return TimePoint(std::chrono::seconds(secs)) +
         std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(nanos));
}

}  // namespace nuvra
