#!/usr/bin/env bash
# Installs what is missing, builds the program in Release (only the program: ./test.sh
# builds the tests and benchmarks) and starts the application.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
NIMBREL_TARGETS=nimbrel scripts/configure.sh
app=build/src/app/nimbrel
args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -f examples/lamellar-wavelength.nm5 ]; then
  args=(examples/lamellar-wavelength.nm5)
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. Start the application under a virtual display with:"
  echo "  xvfb-run -a -s '-screen 0 1600x1000x24' $app ${args[*]:-}"
  exit 1
fi
exec "$app" "${args[@]}"
