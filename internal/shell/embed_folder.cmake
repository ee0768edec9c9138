# Writes a C++ file that carries every file under FOLDER (recursively, by
# .incbin) and lists them as an AssetSet returned by FUNCTION.
# Run at build time (cmake -P), so a folder that appears after configuring is
# picked up; the outputs change only when a file name or content changes.
# Arguments: FOLDER, SYMBOL (C identifier), FUNCTION (C++ name in
# nuvra::shell), OUT_CPP; PATTERN (a glob under FOLDER, default every file). File digests are written into the output
# so that changed content recompiles it.
cmake_minimum_required(VERSION 3.25)

set(files "")
if(IS_DIRECTORY "${FOLDER}")
  if(NOT DEFINED PATTERN)
    set(PATTERN "*")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${FOLDER}" "${FOLDER}/${PATTERN}")
  list(SORT files)
endif()

function(asm_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(asm "")
string(APPEND asm "  .pushsection .rodata\n")
set(index 0)
set(entries "")
foreach(rel IN LISTS files)
  set(abs "${FOLDER}/${rel}")
  file(SHA256 "${abs}" digest)
  asm_string(quotedAbs "${abs}")
  asm_string(quotedRel "${rel}")
  string(APPEND asm "  /* ${digest} */\n")
  string(APPEND asm "${SYMBOL}_path_${index}:\n  .asciz ${quotedRel}\n")
  string(APPEND asm "  .balign 16\n${SYMBOL}_data_${index}:\n  .incbin ${quotedAbs}\n${SYMBOL}_end_${index}:\n  .byte 0\n")
  string(APPEND entries "  .quad ${SYMBOL}_path_${index}\n  .quad ${SYMBOL}_data_${index}\n  .quad ${SYMBOL}_end_${index} - ${SYMBOL}_data_${index}\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND asm "  .popsection\n  .pushsection .data.rel.ro,\"aw\"\n  .balign 8\n  .globl ${SYMBOL}_files\n${SYMBOL}_files:\n${entries}  .quad 0, 0, 0\n")
string(APPEND asm "  .globl ${SYMBOL}_count\n${SYMBOL}_count:\n  .quad ${index}\n  .popsection\n")

set(cpp "// Generated from ${FOLDER}; do not edit.\n")
string(APPEND cpp "#include <cstdint>\n\n#include \"internal/shell/assets.h\"\n\n")
string(APPEND cpp "__asm__(R\"nuvra_asm(\n${asm})nuvra_asm\");\n\n")
string(APPEND cpp "extern \"C\" const nuvra::shell::EmbeddedFile ${SYMBOL}_files[];\n")
string(APPEND cpp "extern \"C\" const uint64_t ${SYMBOL}_count;\n\n")
string(APPEND cpp "namespace nuvra::shell {\n\nAssetSet ${FUNCTION}() { return AssetSet(${SYMBOL}_files, ${SYMBOL}_count); }\n\n}  // namespace nuvra::shell\n")

file(WRITE "${OUT_CPP}.tmp" "${cpp}")
file(COPY_FILE "${OUT_CPP}.tmp" "${OUT_CPP}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_CPP}.tmp")
