#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
#
# check_replaced_group.sh BATCH EXAMPLE
# A data file that kst99-batch replaces keeps its group where the writer may
# set it; where it may not, the new file is the writer's group's, and the rights
# the old group had are not handed to that group. The writer runs in a user
# namespace of its own, in which the old file's group is no group it can set.
# Skips (77) where no such namespace can be made or the old file's group
# cannot be set up (which needs root outside it).
set -uo pipefail
batch=$1 example=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kst99-group.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
unshare -r true 2>/dev/null || { echo "SKIPPED: no user namespace"; exit 77; }
failures=0
# Each row: the old file's mode, and the mode that the replaced file must have
# when the group cannot be kept.
while read -r old expected; do
    target=$work/pile-$old.kst
    cp "$example" "$target"
    chmod "$old" "$target"
    chgrp 54321 "$target" 2>/dev/null || { echo "SKIPPED: the old file's group cannot be set (not root)"; exit 77; }
    chmod "$old" "$target"
    unshare -r "$batch" -o "$target" "$example" >/dev/null 2>"$work/err" || {
        echo "FAIL: kst99-batch exits $? replacing a file of mode $old: $(cat "$work/err")"
        failures=$((failures + 1))
        continue
    }
    mode=$(stat -c %a "$target") group=$(stat -c %g "$target")
    if [ "$mode" != "$expected" ] || [ "$group" = 54321 ]; then
        echo "FAIL: a file of mode $old in a group the writer cannot set became mode $mode, group $group (expected $expected)"
        failures=$((failures + 1))
    fi
done <<'ROWS'
660 600
640 600
664 604
2664 604
600 600
ROWS
[ $failures -eq 0 ] || exit 1
echo "replaced files give no group rights to a group they were not granted to"
