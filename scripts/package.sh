#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
#
# Installs what is missing and builds the Debian packages from debian/ the
# standard way (dpkg-buildpackage -us -uc -b, which runs the test suite unless
# DEB_BUILD_OPTIONS holds nocheck), then checks them with lintian --pedantic,
# hardening-check and blhc. dpkg-buildpackage writes the packages into the
# folder above the source tree: ../kst99_VERSION_ARCH.deb (install it with
# apt install ../kst99_*.deb, as root or through sudo). The build log is
# ../kst99_VERSION_ARCH.build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${KST99_JOBS:-$(nproc)}
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
log=../kst99_${version}_${arch}.build
DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} parallel=$jobs" dpkg-buildpackage -us -uc -b 2>&1 | tee "$log"
# The source package too, for lintian's look at debian/, from the tracked files
# only (a build tree is no part of the source).
source_copy=$(mktemp -d)
trap 'rm -rf "$source_copy"' EXIT
mkdir "$source_copy/kst99-$version"
git ls-files -z | tar --null -T - -cf - | tar -C "$source_copy/kst99-$version" -xf -
(cd "$source_copy" && dpkg-source -b "kst99-$version" >/dev/null)
mv "$source_copy/kst99_$version.dsc" "$source_copy/kst99_$version.tar.xz" ..
echo "== lintian --pedantic"
lintian --pedantic --info --fail-on error,warning "../kst99_${version}_${arch}.changes" "../kst99_${version}.dsc"
echo "== hardening-check"
hardening-check debian/kst99/usr/bin/*
echo "== blhc"
# PIE is the compiler's default here (hardening-check shows it on the programs).
blhc --all --debian --arch="$arch" "$log"
echo "packages: $(ls ../kst99*_"${version}"_"${arch}".*deb)"
