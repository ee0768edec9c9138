// Turns any native document into a presentation without a model: the
// document is cut into sections at its top headings and page breaks, each
// section is laid out on a template chosen from its counts of title, body and
// media blocks, and the result is recorded in the presentation state. Pure.
#pragma once

#include <optional>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/workdoc/document.h"
#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::workdoc {

// The presentation made from `doc` (which is not changed). The document's
// blocks stay, hidden on the slides; one page break per further slide is
// appended; the placed copies become extra blocks with ids "deck-<word>-<n>"
// (ids already in the document are skipped). The given theme becomes the
// deck's theme; without one the stored theme stays. Fails only when the
// document's stored presentation state cannot be read, so it is never lost.
Result<NativeDocument> BuildPresentation(const std::optional<PresentationTheme>& theme, const NativeDocument& doc);

}  // namespace nuvra::workdoc
