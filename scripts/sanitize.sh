#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ (configured once, then incremental) and runs the core and gui
# tests there. Any sanitizer report fails the test that caused it. Suppressions (for
# reports inside Qt, Mesa or D-Bus only) live in scripts/sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-sanitize}
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
BUILD_DIR="$BUILD_DIR" NIMBREL_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo \
  '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags' '-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags' \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined -DNIMBREL_BENCH=OFF" \
  scripts/configure.sh

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitize/lsan.supp:print_suppressions=0"
cd "$BUILD_DIR"
exec ctest --output-on-failure -L 'core|gui' -j"${NIMBREL_JOBS:-$(nproc)}" "$@"
