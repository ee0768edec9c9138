// How a long text (a document's JSON, a note, a long string argument)
// crosses the bridge, for both transports; the page's side is
// frontend/src/platform/pageRuntime.ts. A reply is encoded once. The
// window takes the long members of a reply's outermost object apart, as
// their own unescaped pieces; the stdio line carries them as JSON strings,
// escaped as they are written. A call's long string argument crosses apart
// from the window, and is read over its own line from stdio. Stateless;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::bridge {

// The largest piece of text in a message to the page, and the length from
// which a string argument crosses apart from the call (pageRuntime.ts
// PIECE and LONG). A message of strings this short crosses in a time that
// grows with its size; one holding a string of a megabyte took a fixed
// 5-10 ms more, whatever its size.
inline constexpr size_t kPieceBytes = size_t{1} << 16;

// A reply encoded for the window: its JSON text, and each member taken
// apart (written "" in the text) as its key and its text's pieces.
struct ReplyPieces {
  std::vector<std::string> text;
  std::vector<std::pair<std::string, std::vector<std::string>>> apart;
};

// Runs `encode` once into pieces, long members apart; the writer's failure
// as an error, so nothing half encoded is ever answered.
Result<ReplyPieces> EncodeApart(const std::function<void(json::Writer&)>& encode);

// Writes the line {"id":<idText>,"result":<what encode writes>} to `sink`
// in pieces of about `pieceBytes` as it is encoded, once. `beforeLast` runs
// when the encoding is done, before the last piece goes. `encode` must not
// fail (a document is checked before it is answered).
void EncodeLine(std::string_view idText, const std::function<void(json::Writer&)>& encode,
                const std::function<void(std::string&&)>& sink, size_t pieceBytes,
                const std::function<void()>& beforeLast);

// Calls `add` with the pieces of `text` in order: at most kPieceBytes each,
// never between the bytes of one character.
void ForEachPiece(std::string_view text, const std::function<void(std::string_view)>& add);

// A long request line (a save's document sent as text) parsed over itself:
// its string arguments are decoded where they lie, and the longest then
// takes the line's own buffer (the line is left empty), so the document's
// text is never copied whole. Any line that is not an object is parsed as
// ParseRequest would.
Result<json::Value> ParseRequestOver(std::string& line);

// Puts each string argument that crossed apart (its index and its text)
// into the place the call's arguments keep for it (""); false when such a
// place is missing.
bool PlaceApart(json::Value& args, std::vector<std::pair<uint32_t, std::string>>& apart);

}  // namespace nuvra::bridge
