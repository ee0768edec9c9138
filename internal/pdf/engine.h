// The exporter's steps, kept apart so tests can drive each one. Used only by
// the pdf package and its tests.
#pragma once

#include <string>
#include <string_view>

#include "internal/pdf/exporter.h"

namespace nuvra::pdf {

// Exists, is not a folder, and has an execute bit set.
bool validExecutable(const std::string& path);
// The install folder for the platform under the settings' cache folder.
Result<std::string> managedBrowserCacheRoot(const EngineSettings& settings, std::string_view platform);
// The archive path of the executable inside the install folder.
std::string managedExecutableEntry(std::string_view platform);
// Finds or installs the engine under the process-wide lock.
Result<std::string> managedBrowserExecutable(const Context& ctx, const EngineSettings& settings);
// Downloads and checks the engine archive.
Result<std::string> downloadManagedBrowser(const Context& ctx, const EngineSettings& settings,
                                           std::string_view platform);
// Unpacks the ZIP archive at `archivePath` into a staging folder beside
// `installDir`, then moves it into place; an earlier install survives any
// failure.
Status extractManagedBrowser(const Context& ctx, const std::string& installDir, const std::string& archivePath);
// Renders the HTML with the executable and writes the PDF at `path`.
Status renderHTMLPDF(const Context& ctx, const RenderSettings& settings, const std::string& executable,
                     const std::string& path, std::string_view html);

// The HTML with the pictures it takes from files (absolute paths or file
// addresses) copied into `folder` and referred to there, once each passes the
// same picture check as the Word export; data addresses stay. Any other
// address fails at once: the render would block it and wait in vain.
Result<std::string> bringPicturesIntoRenderFolder(std::string_view html, const std::string& folder);

// Removes the render folders in `root` that renders which died left
// behind; those of renders still running (in any process) stay.
void RemoveAbandonedRenderFolders(const std::string& root);

// Whether the page may load `url` while rendering from `folder`.
bool AllowedDuringRender(std::string_view url, std::string_view folder);

}  // namespace nuvra::pdf
