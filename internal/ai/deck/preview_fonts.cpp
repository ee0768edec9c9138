/*
 * Embeds two font files in the binary's read-only data with the assembler's .incbin and returns
 * either one as a view bounded by a pair of labels.
 */
#include "internal/ai/deck/preview_fonts.h"

#ifndef NUVRA_DEJAVU_DIR
#error "NUVRA_DEJAVU_DIR must name the folder of the DejaVu Sans faces"
#endif

// The assembler copies the font files into read-only data at build time.
__asm__(".pushsection .rodata.nuvra_preview_fonts,\"a\",@progbits\n"
        ".balign 16\n"
        ".hidden nuvra_preview_regular_start\n.globl nuvra_preview_regular_start\n"
        "nuvra_preview_regular_start:\n"
        ".incbin \"" NUVRA_DEJAVU_DIR "/DejaVuSans.ttf\"\n"
        ".hidden nuvra_preview_regular_end\n.globl nuvra_preview_regular_end\n"
        "nuvra_preview_regular_end:\n"
        ".balign 16\n"
        ".hidden nuvra_preview_bold_start\n.globl nuvra_preview_bold_start\n"
        "nuvra_preview_bold_start:\n"
        ".incbin \"" NUVRA_DEJAVU_DIR "/DejaVuSans-Bold.ttf\"\n"
        ".hidden nuvra_preview_bold_end\n.globl nuvra_preview_bold_end\n"
        "nuvra_preview_bold_end:\n"
        ".popsection\n");

extern "C" {
// Arrays of unknown length make the name stand for the label's address; a pointer declaration
// would read the font's first bytes as an address.
extern const char nuvra_preview_regular_start[];
extern const char nuvra_preview_regular_end[];
extern const char nuvra_preview_bold_start[];
extern const char nuvra_preview_bold_end[];
}

namespace nuvra::ai::deck {

std::string_view previewFontData(bool bold) {
  // End minus start is the file size, as the alignment padding comes after the end label. The view
  // refers to static data, so it stays valid for the whole run.
  if (bold) return {nuvra_preview_bold_start, static_cast<size_t>(nuvra_preview_bold_end - nuvra_preview_bold_start)};
  return {nuvra_preview_regular_start,
          static_cast<size_t>(nuvra_preview_regular_end - nuvra_preview_regular_start)};
}

}  // namespace nuvra::ai::deck
