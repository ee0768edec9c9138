// The script injected at document start into the application's pages: the
// page runtime, a source file of the page (frontend/src/platform/
// pageRuntime.ts says what it installs, internal/bridge/long_text.h how a
// long text crosses), built with the page and carried in the program.
#pragma once

#include <cstddef>

namespace nuvra::shell {

// The script's text, NUL-terminated; empty when the page was not built
// before the program.
const char* PageRuntimeScript();

}  // namespace nuvra::shell
