#!/usr/bin/env bash
# Configures build/ once (Release, Ninja, ccache); later calls only build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Let clones in other folders share one compiler cache (paths below here are hashed
# relative to the checkout).
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
# Other build folders (scripts/sanitize.sh, scripts/fuzz.sh) pass their own settings
# in NIMBREL_CMAKE_ARGS (given after the defaults, so they win) and may build only
# NIMBREL_TARGETS.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  extra=()
  if [ -n "${NIMBREL_CMAKE_ARGS:-}" ]; then
    eval "extra=($NIMBREL_CMAKE_ARGS)"
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "${extra[@]}"
fi
# Qt's automoc with Ninja does not notice headers added to an existing build tree
# (its timestamp does not depend on the list of headers): make it rescan. It only
# regenerates the moc files whose headers changed, so this costs about a second.
find "$BUILD_DIR" -path '*_autogen/timestamp' -delete 2>/dev/null || true
# NIMBREL_JOBS limits the compile jobs (several builds sharing one machine).
targets=()
for t in ${NIMBREL_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"${NIMBREL_JOBS:-$(nproc)}" "${targets[@]}"
