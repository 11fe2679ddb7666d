#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package
# build/kst99_VERSION_ARCH.deb (install it with: sudo apt install ./build/kst99_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
cpack -G DEB
