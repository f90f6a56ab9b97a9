#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/configure.sh
cd build
export QT_QPA_PLATFORM=offscreen
status=0
ctest --output-on-failure -j"$(nproc)" -LE gl || status=1
# OpenGL tests need a real X server with Mesa: run them under Xvfb.
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -L gl || status=1
exit $status
