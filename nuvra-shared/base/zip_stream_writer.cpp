/*
 * Builds a ZIP archive in one growing string. Each entry starts with a local header whose checksum
 * and sizes are zero, its data follows, and the real values are patched in once they are known.
 * Deflated entries go through Begin, Write and End and share one zlib stream, while stored ones
 * are written in a single call. The entry list remembers offsets, sizes and checksums, from which
 * Finish writes the central directory. open_ and finished_ enforce the order of calls.
 */
#include "nuvra-shared/base/zip_stream_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace nuvra::zip {

namespace {

// DOS dates hold the years since 1980 from bit 9 up, the month from bit 5 and the day in the low
// five bits: 0, 1, 1 gives 33.
constexpr uint16_t kDosDate19800101 = (0 << 9) | (1 << 5) | 1;
// General purpose flag bit 11: the entry name is UTF-8.
constexpr uint16_t kUTF8Names = 1 << 11;
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// ZIP numbers are little-endian whatever the machine: 20 becomes the bytes 14 00 in hex.
void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Overwrites four bytes that must already exist; the string does not grow.
void patch32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

uint16_t nameFlags(std::string_view name) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass for
  // ASCII.
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? 0 : kUTF8Names;
}

}  // namespace

struct StreamWriter::Stream {
  z_stream z{};
  // True while an initialized zlib stream exists, which is when deflateEnd is due.
  bool live = false;
  int level = 0;  // the level the live stream was started with
  ~Stream() {
    if (live) deflateEnd(&z);
  }
};

StreamWriter::StreamWriter(int level) : stream_(std::make_unique<Stream>()) { SetLevel(level); }

void StreamWriter::SetLevel(int level) { level_ = level < 1 || level > 9 ? 6 : level; }
StreamWriter::~StreamWriter() = default;

// Makes all its checks before the first byte is written, so a refused entry leaves the archive
// unchanged. The name length has to fit a 16-bit field and the offset a 32-bit one. The search for
// a repeated name is linear in the entries so far.
Status StreamWriter::beginEntry(std::string_view name, uint16_t method) {
  if (finished_) return Failf("zip writer already finished");
  if (open_) return Failf("zip entry {} is still open", entries_.back().name);
  if (name.empty() || name.size() > 0xffff) return Failf("invalid zip entry name");
  for (const auto& e : entries_)
    if (e.name == name) return Failf("file already exists: {}", name);
  if (out_.size() > kMax32) return Failf("zip archive too large");
  Entry e;
  e.name = std::string(name);
  e.offset = out_.size();
  e.method = method;
  put32(out_, 0x04034b50);
  put16(out_, 20);
  put16(out_, nameFlags(name));
  put16(out_, method);
  put16(out_, 0);  // time 00:00:00
  put16(out_, kDosDate19800101);
  put32(out_, 0);  // crc, sizes: patched at End
  put32(out_, 0);
  put32(out_, 0);
  put16(out_, static_cast<uint16_t>(name.size()));
  // No extra field; End relies on this when it computes where the data starts.
  put16(out_, 0);
  out_.append(name);
  entries_.push_back(std::move(e));
  return Ok();
}

Status StreamWriter::Begin(std::string_view name) {
  NUVRA_CHECK(beginEntry(name, Z_DEFLATED));
  // deflateReset keeps the old level, so a changed level needs a fresh stream. Otherwise the reset
  // saves allocating zlib's state for each entry.
  if (stream_->live && stream_->level != level_) {
    deflateEnd(&stream_->z);
    stream_->live = false;
  }
  if (stream_->live) {
    if (deflateReset(&stream_->z) != Z_OK) return Failf("deflate: cannot reset the stream");
  } else {
    // Negative window bits give raw Deflate without zlib's header and trailer, as ZIP requires.
    if (deflateInit2(&stream_->z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return Failf("deflate: cannot start the stream");
    stream_->live = true;
    stream_->level = level_;
  }
  entries_.back().crc = static_cast<uint32_t>(::crc32(0, nullptr, 0));
  open_ = true;
  return Ok();
}

Status StreamWriter::deflateSome(std::string_view data, bool finish) {
  z_stream& z = stream_->z;
  Entry& e = entries_.back();
  // zlib counts in 32-bit units: large pieces go in slices.
  size_t done = 0;
  // Runs at least once, because End passes no data but still has to finish the stream. Slices are
  // 1 GiB: 2.5 GiB goes in as 1, 1 and 0.5, and the last slice alone may carry Z_FINISH.
  do {
    size_t n = std::min<size_t>(data.size() - done, size_t(1) << 30);
    bool last = done + n == data.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + done));
    z.avail_in = static_cast<uInt>(n);
    int flush = finish && last ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      size_t at = out_.size();
      // A guess at the output size, not a bound; if it is too small the loop goes round again with
      // more room.
      size_t room = std::max<size_t>(deflateBound(&z, z.avail_in) / 2, 16384);
      out_.resize(at + room);
      z.next_out = reinterpret_cast<Bytef*>(out_.data() + at);
      z.avail_out = static_cast<uInt>(room);
      int rc = deflate(&z, flush);
      // Cuts off the unused room, so out_ always ends at the last compressed byte and the next
      // round appends there.
      out_.resize(at + room - z.avail_out);
      if (rc == Z_STREAM_ERROR) return Failf("deflate: stream error");
      // When finishing, Z_STREAM_END alone means done. Otherwise the input must be used up with
      // output room to spare, since a full buffer may mean that more is pending.
      if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
    }
    // (A null buffer would restart the checksum.)
    if (n > 0) e.crc = static_cast<uint32_t>(::crc32_z(e.crc, reinterpret_cast<const Bytef*>(data.data() + done), n));
    e.size += n;
    done += n;
  } while (done < data.size());
  return Ok();
}

Status StreamWriter::Write(std::string_view data) {
  if (!open_) return Failf("no zip entry is open");
  if (data.empty()) return Ok();
  return deflateSome(data, false);
}

Status StreamWriter::End() {
  if (!open_) return Failf("no zip entry is open");
  NUVRA_CHECK(deflateSome({}, true));
  open_ = false;
  Entry& e = entries_.back();
  // The local header is 30 fixed bytes plus the name: at offset 0 with the name "a.xml" the data
  // starts at 35.
  size_t dataStart = e.offset + 30 + e.name.size();
  e.compressed = out_.size() - dataStart;
  if (e.size > kMax32 || e.compressed > kMax32) return Failf("zip entry {} too large", e.name);
  // Offsets 14, 18 and 22 are the checksum, compressed size and full size fields that beginEntry
  // left at zero.
  patch32(out_, e.offset + 14, e.crc);
  patch32(out_, e.offset + 18, static_cast<uint32_t>(e.compressed));
  patch32(out_, e.offset + 22, static_cast<uint32_t>(e.size));
  return Ok();
}

Status StreamWriter::Add(std::string_view name, std::string_view data) {
  NUVRA_CHECK(Begin(name));
  NUVRA_CHECK(Write(data));
  return End();
}

// The size is known up front, so it is checked before a header is written. The zlib stream is not
// touched and open_ stays false, so no End follows.
Status StreamWriter::AddStored(std::string_view name, std::string_view data) {
  if (data.size() > kMax32) return Failf("zip entry {} too large", name);
  NUVRA_CHECK(beginEntry(name, 0));
  Entry& e = entries_.back();
  e.crc = static_cast<uint32_t>(::crc32_z(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
  e.size = e.compressed = data.size();
  out_.append(data);
  patch32(out_, e.offset + 14, e.crc);
  patch32(out_, e.offset + 18, static_cast<uint32_t>(e.compressed));
  patch32(out_, e.offset + 22, static_cast<uint32_t>(e.size));
  return Ok();
}

Result<std::string> StreamWriter::Finish() {
  if (finished_) return Failf("zip writer already finished");
  if (open_) return Failf("zip entry {} is still open", entries_.back().name);
  // Set before the remaining checks, so a Finish that fails past this point cannot be repeated.
  finished_ = true;
  if (entries_.size() > 0xffff) return Failf("too many zip entries");
  uint64_t directory = out_.size();
  for (const auto& e : entries_) {
    put32(out_, 0x02014b50);
    put16(out_, 20);  // made by: MS-DOS attributes, version 2.0
    put16(out_, 20);
    // Derived from the name just as in the local header, so the two agree.
    put16(out_, nameFlags(e.name));
    put16(out_, e.method);
    put16(out_, 0);
    put16(out_, kDosDate19800101);
    put32(out_, e.crc);
    put32(out_, static_cast<uint32_t>(e.compressed));
    put32(out_, static_cast<uint32_t>(e.size));
    put16(out_, static_cast<uint16_t>(e.name.size()));
    put16(out_, 0);  // extra
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk
    put16(out_, 0);  // internal attributes
    put32(out_, 0);  // external attributes
    put32(out_, static_cast<uint32_t>(e.offset));
    out_.append(e.name);
  }
  uint64_t directorySize = out_.size() - directory;
  // Checking the whole length also covers the directory's offset and size, which are both smaller
  // and are cast to 32 bits below.
  if (out_.size() > kMax32) return Failf("zip archive too large");
  put32(out_, 0x06054b50);
  put16(out_, 0);
  put16(out_, 0);
  // Entries on this disk, then entries in all; with a single disk they are equal.
  put16(out_, static_cast<uint16_t>(entries_.size()));
  put16(out_, static_cast<uint16_t>(entries_.size()));
  put32(out_, static_cast<uint32_t>(directorySize));
  put32(out_, static_cast<uint32_t>(directory));
  put16(out_, 0);
  entries_.clear();
  stream_.reset();
  // out_ is a member, so without std::move the whole archive would be copied.
  return std::move(out_);
}

}  // namespace nuvra::zip
