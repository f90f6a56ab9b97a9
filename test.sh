#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/configure.sh
cd build
# One ctest run under Xvfb: the OpenGL tests and the grid view tests on the X platform
# (label xcb) need a real X server, the other widget tests set QT_QPA_PLATFORM=offscreen
# themselves, the core tests need neither.
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)"
