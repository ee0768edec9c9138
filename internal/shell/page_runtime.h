// The script injected at document start into the application's pages. It
// installs window.nuvraRuntime:
//   call(methodId, ...args) -> Promise: resolves with the method's JSON
//     result (undefined when it answers nothing), rejects with an Error
//     whose message is the backend's failure text.
//   on(name, callback) -> function that ends the subscription; the
//     callback gets the event's one data value.
// Calls travel through window.webkit.messageHandlers.external as the JSON
// text of {id, args}: an array of the text's length and its pieces of at
// most kMessagePiece characters, then for each string argument of at least
// 64 K characters, held in the text as "", an array of its index, its
// length and its own pieces. Results come back as an array of pieces of
// their JSON text, at most kMessagePiece bytes each, then for each member
// of the result that holds a long text (a document's JSON, a note),
// written as "" in the result's text, an array of its key and its pieces.
// Events arrive through nuvraRuntime.emit(name, data), which the shell
// evaluates on the main loop.
#pragma once

#include <cstddef>

namespace nuvra::shell {

extern const char kPageRuntimeScript[];
// The script's PIECE. A message of strings this short crosses in a time
// that grows with its size; one holding a string of a megabyte took a
// fixed 5-10 ms more, whatever its size.
inline constexpr size_t kMessagePiece = size_t{1} << 16;

}  // namespace nuvra::shell
