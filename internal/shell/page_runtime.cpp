#include "internal/shell/page_runtime.h"

#include "internal/shell/assets.h"

namespace nuvra::shell {

AssetSet PageRuntimeAssets();  // generated at build time (CMakeLists.txt)

const char* PageRuntimeScript() {
  static const AssetSet assets = PageRuntimeAssets();
  static const char* const script = [] {
    const std::string_view* file = assets.Find("page-runtime.js");
    // Embedded files end with a NUL byte.
    return file ? file->data() : "";
  }();
  return script;
}

}  // namespace nuvra::shell
