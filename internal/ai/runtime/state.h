// The runtime folder's state file ("runtime.json"): what the last server
// installation put in place.
#pragma once

#include <string>
#include <string_view>

#include "nuvra-shared/base/json.h"

namespace nuvra::ai::runtime {

struct RuntimeState {
  std::string version;
  std::string executable;  // relative to "bin"
  std::string platform;
  std::string architecture;
  std::string sha256;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("version", s.version);
    v("executable", s.executable);
    v("platform", s.platform);
    v("architecture", s.architecture);
    v("sha256", s.sha256);
  }
};

// Relative, not blank and without ".." elements: stays inside the folder it
// is joined to. Manifests and state files naming anything else are refused.
bool SafeRelative(std::string_view path);

}  // namespace nuvra::ai::runtime
