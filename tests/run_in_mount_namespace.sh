#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# Runs a test program in a private mount namespace with two small file systems
# of its own: KST99_FULL_FOLDER (a few kilobytes, for a disk that fills up) and
# KST99_READONLY_FOLDER (read-only, holding old.kst). Nothing outside is touched,
# and the mounts vanish with the namespace. Where no namespace can be made, the
# program runs as it is and its cases that need these folders skip.
set -u
if ! unshare -rm true 2>/dev/null; then
    echo "run_in_mount_namespace.sh: no private mount namespace; the cases that need one skip" >&2
    exec "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kst99-mounts-XXXXXX") || exit 1
mkdir "$work/full" "$work/readonly"
unshare -rm sh -c '
    work=$1; shift
    mount -t tmpfs -o size=16k,nr_inodes=64 kst99-full "$work/full" &&
    mount -t tmpfs -o size=16k,nr_inodes=64 kst99-readonly "$work/readonly" &&
    printf "an old file on a read-only file system\n" >"$work/readonly/old.kst" &&
    mount --bind "$work/readonly" "$work/readonly" &&
    mount -o remount,bind,ro "$work/readonly" || {
        echo "run_in_mount_namespace.sh: the small file systems cannot be mounted; the cases that need them skip" >&2
        exec "$@"
    }
    KST99_FULL_FOLDER="$work/full" KST99_READONLY_FOLDER="$work/readonly" exec "$@"
' sh "$work" "$@"
status=$?
rmdir "$work/full" "$work/readonly" "$work"
exit $status
