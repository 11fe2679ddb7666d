#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
#
# check_package.sh SOURCE_DIR VERSION BUILD_BATCH
# Builds the Debian packages from a copy of the source inside a temporary
# folder (dpkg-buildpackage writes next to the source tree it builds), without
# running the test suite again; checks their control data, file lists and
# lintian's verdict; installs, removes and purges kst99 with dpkg in a fresh
# root of its own, comparing the root's file lists before and after; and runs
# the installed programs there, with the library path unchanged.
# The package build runs KST99_JOBS jobs (all cores when unset).
# Exits 77 (skipped) when a tool it needs is missing.
set -uo pipefail

source=$1 version=$2 build_batch=$3
jobs=${KST99_JOBS:-$(nproc)}

missing=()
for tool in dpkg-buildpackage dpkg-source dh dpkg-deb dpkg lintian desktop-file-validate appstreamcli \
    update-mime-database file man readelf ldd pdftotext timeout tar; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIPPED: the package check needs ${missing[*]} (scripts/install-deps.sh installs them)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kst99-package.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# ------------------------------------------------------------ the packages
# The source as it is now, tracked and new files alike, without build trees.
mkdir -p "$work/src/kst99"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z -co --exclude-standard) |
        tar -C "$source" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$work/src/kst99" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/src/kst99" -xf -
fi
# The source package, for lintian's look at debian/, before the tree is built in.
(cd "$work/src" && dpkg-source -b kst99 >"$work/source.log" 2>&1) ||
    fail "dpkg-source cannot build the source package: $(cat "$work/source.log")"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
mkdir -p "$HOME"
if ! (cd "$work/src/kst99" &&
    DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1); then
    tail -n 60 "$work/build.log"
    echo "FAIL: dpkg-buildpackage did not build the packages"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/src/kst99_${version}_${arch}.deb
dbgsym=$work/src/kst99-dbgsym_${version}_${arch}.deb
[ -f "$dbgsym" ] || dbgsym=$work/src/kst99-dbgsym_${version}_${arch}.ddeb
changes=$work/src/kst99_${version}_${arch}.changes
if [ ! -f "$deb" ]; then
    ls -l "$work/src"
    echo "FAIL: no package $deb"
    exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kst99 ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the build's is $version"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
# fonts-liberation is named by hand; the libraries come from dpkg-shlibdeps.
for package in fonts-liberation libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package"
done

dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' | sed 's:/$::' | sort >"$work/files"
echo "== files of kst99"
cat "$work/files"
expected=(
    /usr/bin/kst99
    /usr/bin/kst99-batch
    /usr/share/kst99/examples/new-problem.kst
    /usr/share/kst99/examples/layered-soil.kst
    /usr/share/kst99/examples/cyclic-load.kst
    /usr/share/applications/kst99.desktop
    /usr/share/metainfo/org.example.kst99.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/kst99.svg
    /usr/share/icons/hicolor/16x16/apps/kst99.png
    /usr/share/icons/hicolor/32x32/apps/kst99.png
    /usr/share/icons/hicolor/48x48/apps/kst99.png
    /usr/share/icons/hicolor/64x64/apps/kst99.png
    /usr/share/icons/hicolor/128x128/apps/kst99.png
    /usr/share/icons/hicolor/256x256/apps/kst99.png
    /usr/share/mime/packages/kst99.xml
    /usr/share/man/man1/kst99.1.gz
    /usr/share/man/man1/kst99-batch.1.gz
    /usr/share/doc/kst99/README.md
    /usr/share/doc/kst99/verification.md.gz
    /usr/share/doc/kst99/verification/convergence.png
    /usr/share/doc/kst99/copyright
    /usr/share/doc/kst99/changelog.gz
    /usr/share/lintian/overrides/kst99
)
for path in "${expected[@]}"; do
    grep -qxF "$path" "$work/files" || fail "the package lacks $path"
done
outside=$(grep -v -e '^/usr$' -e '^/usr/bin' -e '^/usr/share' "$work/files")
[ -z "$outside" ] || fail "the package holds files outside /usr/bin and /usr/share: $outside"

# The debug symbols of both programs are kept in the -dbgsym package.
if [ -f "$dbgsym" ]; then
    dpkg-deb -c "$dbgsym" >"$work/dbgsym-files"
    for program in kst99 kst99-batch; do
        id=$(readelf -n "$work/src/kst99/debian/kst99/usr/bin/$program" | sed -n 's/.*Build ID: //p')
        grep -qF "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$work/dbgsym-files" ||
            fail "kst99-dbgsym lacks the debug symbols of $program (build id '$id')"
    done
else
    fail "no kst99-dbgsym package"
fi

echo "== lintian --pedantic"
lintian --pedantic --fail-on error,warning --info "$changes" "$work/src/kst99_${version}.dsc" >"$work/lintian.log" 2>&1
lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || echo "(no tags)"
[ $lintian_status -eq 0 ] || fail "lintian reports errors or warnings (status $lintian_status)"

# The Python module's package: the module where Debian's python3 looks, and
# nothing else but its documentation.
python_deb=$work/src/python3-kst99_${version}_${arch}.deb
if [ -f "$python_deb" ]; then
    [ "$(dpkg-deb -f "$python_deb" Section)" = python ] || fail "python3-kst99's Section is not python"
    dpkg-deb -c "$python_deb" | awk '{ sub(/^\./, "", $6); print $6 }' | sed 's:/$::' | sort >"$work/python-files"
    echo "== files of python3-kst99"
    cat "$work/python-files"
    grep -qx /usr/lib/python3/dist-packages/kst99/__init__.py "$work/python-files" ||
        fail "python3-kst99 lacks /usr/lib/python3/dist-packages/kst99/__init__.py"
    grep -q '^/usr/lib/python3/dist-packages/kst99/_core\..*\.so$' "$work/python-files" ||
        fail "python3-kst99 lacks the extension _core"
    outside=$(grep -v -e '^/usr$' -e '^/usr/lib$' -e '^/usr/lib/python3' -e '^/usr/share$' -e '^/usr/share/doc' \
        "$work/python-files")
    [ -z "$outside" ] || fail "python3-kst99 holds files outside its module and documentation: $outside"
    python_root=$work/python-root
    dpkg -x "$python_deb" "$python_root" || fail "dpkg -x python3-kst99"
    (cd "$work" && PYTHONPATH=$python_root/usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1 \
        python3 -c 'import kst99, sys; sys.exit(0 if kst99.__file__.startswith(sys.argv[1]) else 1)' "$python_root") ||
        fail "the unpacked python3-kst99 cannot be imported"
else
    fail "no package python3-kst99"
fi

# ------------------------------------------------------------ install, remove, purge
# dpkg works on a root of its own: nothing on this machine is installed.
droot=$work/droot
mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates" "$droot/var/lib/dpkg/triggers"
: >"$droot/var/lib/dpkg/status"
: >"$droot/var/lib/dpkg/available"
listing() { (cd "$droot" && find . -path ./var/lib/dpkg -prune -o -print | LC_ALL=C sort); }
listing >"$work/before"
dpkg_root() { dpkg --root="$droot" --log=/dev/null --force-not-root --force-depends --force-script-chrootless "$@"; }
if dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1; then
    [ -x "$droot/usr/bin/kst99-batch" ] || fail "dpkg -i installed no /usr/bin/kst99-batch"
    "$droot/usr/bin/kst99-batch" "$droot/usr/share/kst99/examples/new-problem.kst" | tail -n 1 | grep -qx completed ||
        fail "the kst99-batch installed by dpkg does not analyse its example"
    dpkg_root -r kst99 >>"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
    left=$(listing | diff "$work/before" - | sed -n 's/^> //p')
    [ -z "$left" ] || fail "dpkg -r leaves $left"
    dpkg_root -P kst99 >>"$work/dpkg.log" 2>&1 || fail "dpkg -P: $(cat "$work/dpkg.log")"
    listing | diff "$work/before" - || fail "the root after purging differs from the root before"
    dpkg-query --root="$droot" -W kst99 >/dev/null 2>&1 && fail "kst99 is still known to dpkg after purging"
else
    fail "dpkg -i: $(cat "$work/dpkg.log")"
fi

# ------------------------------------------------------------ a fresh root
root=$work/root
dpkg -x "$deb" "$root" || {
    echo "FAIL: dpkg -x"
    exit 1
}

# The installed README is the users' one, not the developers' build notes.
grep -q '^## Build' "$root/usr/share/doc/kst99/README.md" && fail "the installed README.md holds the build notes"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.kst99.metainfo.xml" ||
    fail "appstreamcli refuses the AppStream metainfo"
desktop=$root/usr/share/applications/kst99.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses kst99.desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
# The program takes no arguments of its own: the menu starts it without a file.
[ "$(entry Exec)" = kst99 ] || fail "Exec is '$(entry Exec)'"
[ "$(entry Name)" = "KST99 - Axially Loaded Pile" ] || fail "Name is '$(entry Name)'"
[ "$(entry Icon)" = kst99 ] || fail "Icon is '$(entry Icon)'"
[ "$(entry Categories)" = "Science;Engineering;" ] || fail "Categories is '$(entry Categories)'"
[ -n "$(entry GenericName)" ] && [ -n "$(entry Comment)" ] || fail "GenericName or Comment missing"

# The file type, as the desktop's MIME database sees it once built from the package.
update-mime-database "$root/usr/share/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database refuses kst99.xml"
grep -qx '[0-9]*:application/x-kst99:\*\.kst' "$root/usr/share/mime/globs2" || fail "no glob *.kst for application/x-kst99"
grep -qx 'application/x-kst99 text/plain' "$root/usr/share/mime/subclasses" ||
    fail "application/x-kst99 is not a subclass of text/plain"
grep -qx 'application/x-kst99:kst99' "$root/usr/share/mime/icons" || fail "application/x-kst99 has not the icon kst99"
# A data file named otherwise is still known by the writer's second line.
grep -aq 'application/x-kst99' "$root/usr/share/mime/magic" || fail "application/x-kst99 has no magic"
grep -q '<comment>KST99 pile data file</comment>' "$root/usr/share/mime/application/x-kst99.xml" ||
    fail "the file type's comment is not 'KST99 pile data file'"

for size in 16 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/kst99.png
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is $(file -b "$png")"
done
file -b "$root/usr/share/icons/hicolor/scalable/apps/kst99.svg" | grep -q SVG || fail "the scalable icon is no SVG"

for page in kst99 kst99-batch; do
    man_file=$root/usr/share/man/man1/$page.1.gz
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$man_file" >"$work/$page.txt" 2>"$work/$page.err" ||
        fail "man cannot show $page(1)"
    [ ! -s "$work/$page.err" ] || fail "man warns about $page(1): $(cat "$work/$page.err")"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS OUTPUT "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^$section" "$work/kst99-batch.txt" || fail "kst99-batch(1) has no section $section"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT "FILE FORMAT" FILES "SEE ALSO"; do
    grep -q "^$section" "$work/kst99.txt" || fail "kst99(1) has no section $section"
done
grep -q /usr/share/kst99/examples "$work/kst99.txt" || fail "kst99(1) does not say where the examples are"
# Every option that the installed kst99-batch lists in its --help has its entry in the manual.
"$root/usr/bin/kst99-batch" --help | sed -n 's/^  \(-[-a-z]*\).*/\1/p' >"$work/options"
[ -s "$work/options" ] || fail "kst99-batch --help lists no options"
while read -r option; do
    grep -E '^ {7}-' "$work/kst99-batch.txt" | grep -qE -- "(^|[ ,])$option( |,|$)" ||
        fail "kst99-batch(1) does not describe $option"
done <"$work/options"

# The installed programs: no path into the build tree, every library found.
for program in kst99 kst99-batch; do
    readelf -d "$root/usr/bin/$program" | grep -E 'R(UN)?PATH' && fail "$program carries a library path"
    ldd "$root/usr/bin/$program" | grep 'not found' && fail "$program misses a library"
done

# Run from a folder of its own, far from the build and the source.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1
batch=$root/usr/bin/kst99-batch
"$batch" --version >"$work/version" 2>&1 || fail "kst99-batch --version exits $?"
[ "$(sed -n 1p "$work/version")" = "kst99-batch $version" ] || fail "--version says '$(sed -n 1p "$work/version")'"
grep -q '^Licensed User: ' "$work/version" || fail "--version does not name the installation's identification"
cat "$work/version"

example=$root/usr/share/kst99/examples/new-problem.kst
"$batch" --report "$work/elsewhere/new-problem.pdf" "$example" >"$work/installed.out" 2>"$work/installed.err" ||
    fail "the installed kst99-batch exits $? on the installed example: $(cat "$work/installed.err")"
"$build_batch" "$source/examples/new-problem.kst" >"$work/built.out" 2>/dev/null
[ "$(sed -n 1p "$work/installed.out")" = "# $example" ] || fail "the step table starts '$(sed -n 1p "$work/installed.out")'"
[ "$(tail -n 1 "$work/installed.out")" = completed ] || fail "the installed example's analysis did not complete"
diff <(tail -n +2 "$work/installed.out") <(tail -n +2 "$work/built.out") >/dev/null ||
    fail "the installed kst99-batch gives other steps than the built one"
pdftotext "$work/elsewhere/new-problem.pdf" - 2>/dev/null | grep -q "Response of Pile Top" ||
    fail "the installed kst99-batch wrote no report with the response page"

# The examples are the program's own files: the installed ones are the source's,
# but for the identification line, which is this build's.
for name in new-problem layered-soil cyclic-load; do
    cmp -s <(sed 7d "$root/usr/share/kst99/examples/$name.kst") <(sed 7d "$source/examples/$name.kst") ||
        fail "the installed $name.kst differs from examples/$name.kst"
done

# The window starts from the installed tree and stays up until it is ended.
QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/kst99" >"$work/window.log" 2>&1
status=$?
[ $status -eq 124 ] || fail "the installed kst99 ended by itself (status $status): $(cat "$work/window.log")"

if [ $failures -gt 0 ]; then
    echo "$failures check(s) of the package failed"
    exit 1
fi
echo "the package kst99_${version} is complete, passes lintian, installs, purges cleanly and runs from a fresh root"
