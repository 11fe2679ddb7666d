#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
#
# check-reproducible.sh [COMMIT]: builds the Debian packages twice, each from a
# clean checkout of COMMIT (HEAD when not given) in a folder of its own with a
# different path and name, and compares the .deb files byte for byte. The
# builds skip the test suite (DEB_BUILD_OPTIONS=nocheck) and run KST99_JOBS
# jobs. Exits 0 when every package is identical, 1 otherwise (diffoscope, when
# installed, then shows where they differ).
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
jobs=${KST99_JOBS:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/kst99-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

build() { # build FOLDER: a clean checkout of the commit at FOLDER/..., built there
    local tree=$1
    mkdir -p "$(dirname "$tree")"
    git archive --format=tar --prefix="$(basename "$tree")/" "$commit" | tar -C "$(dirname "$tree")" -xf -
    (cd "$tree" && env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
        dpkg-buildpackage -us -uc -b >"$tree.log" 2>&1) || {
        tail -n 40 "$tree.log"
        echo "check-reproducible: the build in $tree failed" >&2
        exit 1
    }
}
build "$work/first/kst99"
build "$work/second/a/longer/path/kst99-other"

status=0
found=0
for first in "$work"/first/*.deb "$work"/first/*.ddeb; do
    [ -f "$first" ] || continue
    found=1
    name=$(basename "$first")
    second=$work/second/a/longer/path/$name
    if cmp -s "$first" "$second"; then
        echo "identical: $name ($(sha256sum <"$first" | cut -c1-16)...)"
    else
        echo "DIFFERENT: $name"
        status=1
        if command -v diffoscope >/dev/null 2>&1; then diffoscope "$first" "$second" || true; fi
    fi
done
[ $found -eq 1 ] || { echo "check-reproducible: no packages were built" >&2; exit 1; }
exit $status
