#!/usr/bin/env bash
# Builds one fuzz harness with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs it for the given number of
# seconds, starting from the seed corpus in tests/fuzz/corpus/<harness>/.
#
#   scripts/fuzz.sh <harness> [seconds] [libFuzzer options...]
#   harnesses: nm5 nm4 materials grid_text grid_payload solver crossed v4_import
#              text_import formula_ranges entry_text
#
# New inputs go to build-fuzz/corpus/<harness>/ (the seeds stay as they are); a finding
# is written to build-fuzz/findings/<harness>/. Once its fault is mended, copy it into
# tests/fuzz/reproducers/<harness>/, where the core tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
harness=${1:?usage: scripts/fuzz.sh <harness> [seconds] [libFuzzer options...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
BUILD_DIR=${BUILD_DIR:-build-fuzz}

CLANG=${CLANG:-clang-16}
CLANGXX=${CLANGXX:-clang++-16}
if ! command -v "$CLANGXX" >/dev/null 2>&1; then
  echo "fuzz.sh: $CLANGXX is missing (scripts/install-deps.sh --fuzz installs it)" >&2
  exit 2
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
    "$CLANGXX" -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  echo "fuzz.sh: $CLANGXX cannot link libFuzzer (scripts/install-deps.sh --fuzz installs it)" >&2
  exit 2
fi

# No OpenMP: clang 16 has no OpenMP runtime here (the solver then runs on one core).
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
BUILD_DIR="$BUILD_DIR" NIMBREL_TARGETS="fuzz_$harness" NIMBREL_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=$CLANG -DCMAKE_CXX_COMPILER=$CLANGXX \
  '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags' '-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags' \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined \
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenMP=ON -DNIMBREL_FUZZ=ON -DNIMBREL_BENCH=OFF" \
  scripts/configure.sh

corpus="$BUILD_DIR/corpus/$harness"
findings="$BUILD_DIR/findings/$harness"
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "$BUILD_DIR/tests/fuzz/fuzz_$harness" "$corpus" "$ROOT/tests/fuzz/corpus/$harness" \
  -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=20 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@"
