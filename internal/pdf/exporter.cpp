/*
 * Refuses blank documents, then obtains a browser executable and hands the HTML to the renderer.
 */
#include "internal/pdf/exporter.h"

#include "internal/pdf/engine.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::pdf {

Status ChromiumExporter::ExportPDF(const std::string& path, std::string_view html) const {
  return ExportPDF(Context::Background(), path, html);
}

Status ChromiumExporter::ExportPDF(const Context& ctx, const std::string& path, std::string_view html) const {
  // Checked first, so that blank HTML does not set off a search for the engine or its download.
  if (text::TrimSpace(html).empty()) return Fail(Error("el documento no contiene contenido para exportar", ErrorCode::kUserMessage));
  NUVRA_TRY(std::string executable, managedBrowserExecutable(ctx, engine));
  return renderHTMLPDF(ctx, render, executable, path, html);
}

}  // namespace nuvra::pdf
