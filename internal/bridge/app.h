// What bound services may ask of the desktop shell: events to the page,
// native file dialogs attached to the window, and printing the window. The
// shell implements it over GTK; the stdio transport and tests have their own.
// Every operation may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::bridge {

// A file-type filter: a display name and patterns such as "*.docx".
struct FileFilter {
  std::string displayName;
  std::vector<std::string> patterns;
};

struct SaveDialogOptions {
  std::string title;
  std::string defaultDirectory;
  std::string defaultFilename;
  std::vector<FileFilter> filters;
};

struct OpenDialogOptions {
  std::string title;
  std::string defaultDirectory;
  std::vector<FileFilter> filters;
};

// Error tag of PrintCurrentWindow when no window is open.
inline constexpr std::string_view kNoWindowTag = "shell.no-window";

class Events {
 public:
  virtual ~Events() = default;
  // Sends a named event with one data value (JSON text) to the page. Events
  // arrive in the order of the Emit calls that happened before one another.
  virtual void Emit(std::string_view name, std::string dataJson) = 0;
};

// Marshals `data` and emits it; a value without a JSON form is logged and dropped.
template <class T>
void EmitValue(Events& events, std::string_view name, const T& data) {
  auto text = json::Marshal(data);
  if (!text) {
    log::Printf("[bridge] event {}: {}", name, text.error().Message());
    return;
  }
  events.Emit(name, std::move(*text));
}

class App : public Events {
 public:
  // The chosen path, or empty when the user cancelled.
  virtual Result<std::string> SaveFileDialog(const SaveDialogOptions& options) = 0;
  virtual Result<std::string> OpenFileDialog(const OpenDialogOptions& options) = 0;
  // Prints the current window through the system's print dialog.
  virtual Status PrintCurrentWindow() = 0;
};

}  // namespace nuvra::bridge
