#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# Installs the Debian packages that building, running and testing KST99 need,
# only those that are missing. Non-interactive; uses sudo -n when not root.
set -euo pipefail

packages=(
    build-essential cmake g++ clang clang-format libclang-rt-14-dev
    libgtest-dev libbenchmark-dev libsqlite3-dev sqlite3
    qt6-base-dev libgl-dev
    fonts-liberation fonts-dejavu-core
    xvfb xauth xdotool imagemagick poppler-utils locales valgrind time
    qt6-svg-dev gzip dpkg-dev file lintian desktop-file-utils shared-mime-info man-db
    cups-daemon cups-client cups-filters libcups2-dev
    debhelper dh-python appstream blhc devscripts git
    pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo -n)
else
    echo "KST99 set-up: these packages are missing and there is no sudo: ${missing[*]}" >&2
    exit 1
fi
echo "KST99 set-up: installing ${missing[*]}" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
