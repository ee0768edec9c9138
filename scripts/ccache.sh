# Sourced by run.sh and test.sh: a compiler cache in a fixed folder outside
# the clone, so that a second build (also from a fresh clone) recompiles only
# what changed. Sets `launcher` to the CMake arguments that use it. A cache
# the caller set up (CCACHE_DIR, CCACHE_BASEDIR) is used as it is;
# NUVRA_CCACHE=0 turns it off.
launcher=()
if command -v ccache >/dev/null && [ "${NUVRA_CCACHE:-1}" = 1 ]; then
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/nuvra-ccache}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
  # Precompiled headers are cached only with these.
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# What else a run keeps for the next one, also from a fresh clone: the page's
# build (scripts/web_build.sh) and how long each C++ test took (test.sh).
export NUVRA_CACHE_DIR="${NUVRA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/nuvra}"
