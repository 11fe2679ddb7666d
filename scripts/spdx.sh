#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
#
# spdx.sh [--check]: gives every tracked source file the licence line
#     SPDX-License-Identifier: Apache-2.0
#     Copyright the KST99 developers
# at its top where it lacks it, as a comment of its language (// in C++,
# # in CMake, shell and Python; after a #! line, which stays first). Data files,
# test goldens, examples and documentation are left as they are. Running it
# again changes nothing. With --check it changes nothing and lists the source
# files without the line, exiting 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = --check ]; then
    check=1
elif [ $# -gt 0 ]; then
    echo "usage: scripts/spdx.sh [--check]" >&2
    exit 2
fi

licence='SPDX-License-Identifier: Apache-2.0'
holder='Copyright the KST99 developers'

# The comment marker of a tracked file, or nothing for a file that is no source.
marker() {
    case $1 in
    tests/golden/* | examples/* | docs/* | LICENSE | debian/changelog | debian/copyright | debian/source/*) ;;
    *.cpp | *.h | *.hpp | *.cc) echo '//' ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.py | *.pyi | debian/rules | \
        debian/tests/control | debian/tests/* | debian/*.lintian-overrides) echo '#' ;;
    *)
        # Scripts without a suffix (./test, ./run, ...) are known by their #! line.
        if head -c 2 "$1" 2>/dev/null | grep -q '^#!'; then echo '#'; fi
        ;;
    esac
}

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "spdx.sh: $(pwd) is no git checkout; there are no tracked files to look at" >&2
    exit 77
fi

missing=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    mark=$(marker "$file")
    [ -n "$mark" ] || continue
    head -n 5 "$file" | grep -qF "$licence" && continue
    if [ $check -eq 1 ]; then
        echo "$file"
        missing=1
        continue
    fi
    header="$mark $licence"$'\n'"$mark $holder"$'\n'
    temporary=$(mktemp "$file.XXXXXX")
    if head -n 1 "$file" | grep -q '^#!'; then
        { head -n 1 "$file"; printf '%s' "$header"; tail -n +2 "$file"; } >"$temporary"
    else
        { printf '%s' "$header"; cat "$file"; } >"$temporary"
    fi
    chmod --reference="$file" "$temporary"
    mv "$temporary" "$file"
    echo "licence line added: $file"
done < <(git ls-files -z)
exit $missing
