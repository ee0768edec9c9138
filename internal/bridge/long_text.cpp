#include "internal/bridge/long_text.h"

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

bool PlaceApart(json::Value& args, std::vector<std::pair<uint32_t, std::string>>& apart) {
  for (auto& [index, text] : apart) {
    if (!args.is_array() || index >= args.size() || args[index] != "") return false;
    args[index] = std::move(text);
  }
  return true;
}

}  // namespace nuvra::bridge
