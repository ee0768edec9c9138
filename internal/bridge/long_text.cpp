#include "internal/bridge/long_text.h"

#include <cstring>

#include "internal/bridge/registry.h"
#include "nuvra-shared/base/pages.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::bridge {

Result<ReplyPieces> EncodeApart(const std::function<void(json::Writer&)>& encode) {
  ReplyPieces pieces;
  json::Writer w;
  // Written in megabytes, cut into message pieces as they cross.
  w.StreamTo([&pieces](std::string&& piece) { pieces.text.push_back(std::move(piece)); }, size_t{1} << 20);
  w.KeepEncodedStrings([&pieces](std::string_view key, std::string&& piece) {
    auto& apart = pieces.apart;
    if (apart.empty() || apart.back().first != key) apart.emplace_back(std::string(key), std::vector<std::string>{});
    apart.back().second.push_back(std::move(piece));
  });
  encode(w);
  w.Flush();
  if (w.Failed()) return Fail(Error(w.ErrorText()));
  return pieces;
}

void EncodeLine(std::string_view idText, const std::function<void(json::Writer&)>& encode,
                const std::function<void(std::string&&)>& sink, size_t pieceBytes,
                const std::function<void()>& beforeLast) {
  json::Writer w;
  w.Out() = "{\"id\":";
  w.Out() += idText;
  w.Out() += ",\"result\":";
  w.StreamTo(sink, pieceBytes);
  encode(w);
  w.Out() += "}\n";
  beforeLast();
  w.Flush();
}

void ForEachPiece(std::string_view text, const std::function<void(std::string_view)>& add) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text::PieceEnd(text, at, kPieceBytes);
    add(text.substr(at, end - at));
    at = end;
  }
}

// A long request line (a document sent as text) is read over itself: its
// string arguments are decoded where they lie, and the longest then takes
// the line's own buffer, so a document's text is never copied whole.
// (A save of a document of photographs peaks a third lower for it.)
Result<json::Value> ParseRequestOver(std::string& line) {
  using Kind = json::Reader::Kind;
  json::Reader r(line);
  r.LimitValues(kMaxRequestValues);
  if (r.Peek() != Kind::kObject) return ParseRequest(line);  // nothing read over yet
  json::Value request = json::Value::object();
  std::string_view longest;
  size_t longestAt = 0;
  bool held = false;
  NUVRA_CHECK(r.BeginObject());
  std::string key;
  for (;;) {
    NUVRA_TRY(bool more, r.NextKey(key));
    if (!more) break;
    if (key != "args" || r.Peek() != Kind::kArray) {
      json::Value v;
      NUVRA_CHECK(r.ReadValue(v));
      request[key] = std::move(v);
      continue;
    }
    held = false;  // a repeated "args" replaces the one before
    longest = {};
    json::Value args = json::Value::array();
    NUVRA_CHECK(r.BeginArray());
    for (;;) {
      NUVRA_TRY(bool element, r.NextElement());
      if (!element) break;
      if (r.Peek() != Kind::kString) {
        json::Value v;
        NUVRA_CHECK(r.ReadValue(v));
        args.push_back(std::move(v));
        continue;
      }
      std::string_view s;
      NUVRA_CHECK(r.ReadStringOver(s));
      if (held && s.size() <= longest.size()) {
        args.push_back(std::string(s));
        continue;
      }
      if (held) args[longestAt] = std::string(longest);
      longest = s;
      longestAt = args.size();
      held = true;
      args.push_back(nullptr);  // filled once the line is read
    }
    request[key] = std::move(args);
  }
  NUVRA_CHECK(r.Finish());
  if (held) {
    std::string text;
    if (longest.data() >= line.data() && longest.data() + longest.size() <= line.data() + line.size()) {
      std::memmove(line.data(), longest.data(), longest.size());
      // What its escapes took up at the end is not read again.
      pages::Release(line.data() + longest.size(), line.size() - longest.size());
      line.resize(longest.size());
      text = std::move(line);
    } else {
      text = std::string(longest);  // read from a repaired copy of the line
    }
    request["args"][longestAt] = std::move(text);
  }
  return request;
}

bool PlaceApart(json::Value& args, std::vector<std::pair<uint32_t, std::string>>& apart) {
  for (auto& [index, text] : apart) {
    if (!args.is_array() || index >= args.size() || args[index] != "") return false;
    args[index] = std::move(text);
  }
  return true;
}

}  // namespace nuvra::bridge
