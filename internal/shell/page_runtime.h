// The script injected at document start into the application's pages: the
// page runtime, a source file of the page (frontend/src/platform/
// pageRuntime.ts says what it installs and how calls and answers cross),
// built with the page and carried in the program.
#pragma once

#include <cstddef>

namespace nuvra::shell {

// The script's text, NUL-terminated; empty when the page was not built
// before the program.
const char* PageRuntimeScript();
// The script's PIECE. A message of strings this short crosses in a time
// that grows with its size; one holding a string of a megabyte took a
// fixed 5-10 ms more, whatever its size.
inline constexpr size_t kMessagePiece = size_t{1} << 16;

}  // namespace nuvra::shell
