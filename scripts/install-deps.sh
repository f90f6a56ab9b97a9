#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
# Does nothing when every package is already there.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  libqd-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libglu1-mesa-dev libgl1-mesa-dri
  libx11-dev
  libmuparser-dev
  libopenblas-dev libopenblas0-openmp
  libgtest-dev libbenchmark-dev
  xvfb xauth
  locales fonts-dejavu-core
)
# scripts/fuzz.sh (libFuzzer) needs clang 16 and its runtime: `install-deps.sh --fuzz`.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The text tests switch to a comma-decimal locale to show that files and grid
# cells never depend on the user's locale.
need_locale() { ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

if [ ${#missing[@]} -eq 0 ] && ! need_locale; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if need_locale; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "install-deps: could not generate de_DE.UTF-8" >&2
fi
