# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
"""Peak memory and time to the first output of kst99-batch over studies of
1,000, 10,000 and 50,000 piles of 20 elements, given with --files-from: with
standard output only, with -o and --csv into folders, and with --db. The peak
is the batch process's own maximum resident set, as GNU time (/usr/bin/time,
installed by the project's set-up) reports it: a process started straight
from this script would count this script's own memory too, which the kernel
gives the new program as its starting peak; the first
output is the time from the start to the first byte on standard output. Each
run starts on a file system synced beforehand, so that the batch's first
grouped sync does not pay for the inputs just made.

Usage: python3 bench/batch_memory.py BUILD/app/kst99-batch [JOBS] [COUNTS...]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "new-problem.kst")
TIME = "/usr/bin/time"


def pile_of_20_elements():
    with open(EXAMPLE, "rb") as f:
        lines = f.read().split(b"\n")
    # The counts line under "#    Layers    Steps   Elements  Version".
    for i, line in enumerate(lines):
        if line.startswith(b"#    Layers"):
            fields = lines[i + 1].split(b",")
            fields[2] = b"       20"
            lines[i + 1] = b",".join(fields)
            break
    return b"\n".join(lines)


def run(program, arguments, folder):
    """Peak resident set in MB, seconds to the first output byte, exit status."""
    peak_file = os.path.join(folder, "peak")
    start = time.monotonic()
    child = subprocess.Popen([TIME, "-q", "-f", "%M", "-o", peak_file, program] + arguments,
                             stdout=subprocess.PIPE, stderr=open(os.path.join(folder, "stderr"), "wb"), cwd=folder)
    first = None
    with open(os.path.join(folder, "stdout"), "wb") as out:
        while True:
            chunk = child.stdout.read1(1 << 16)
            if not chunk:
                break
            if first is None:
                first = time.monotonic() - start
            out.write(chunk)
    child.wait()
    with open(peak_file) as f:
        peak_kb = float(f.read().split()[-1])
    return peak_kb / 1024.0, first if first is not None else float("nan"), child.returncode


def main():
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} is not installed (scripts/install-deps.sh)")
    program = os.path.abspath(sys.argv[1])
    jobs = sys.argv[2] if len(sys.argv) > 2 else "4"
    counts = [int(c) for c in sys.argv[3:]] or [1000, 10000, 50000]
    text = pile_of_20_elements()
    folder = tempfile.mkdtemp(prefix="kst99-batch-memory-")
    try:
        os.mkdir(os.path.join(folder, "in"))
        made = 0
        modes = [("stdout only", []),
                 ("-o, --csv folders", ["-o", "out", "--csv", "out"]),
                 ("--db", ["--db", "out/study.sqlite"])]
        print(f"kst99-batch -j {jobs}, piles of 20 elements, inputs by --files-from")
        print(f"{'inputs':>8} " + " ".join(f"{name:>20}" for name, _ in modes) + f" {'first output':>13}")
        for count in counts:
            for i in range(made, count):
                with open(os.path.join(folder, "in", f"pile-{i}.kst"), "wb") as f:
                    f.write(text)
            made = max(made, count)
            with open(os.path.join(folder, "list.txt"), "w") as f:
                f.write("".join(f"in/pile-{i}.kst\n" for i in range(count)))
            peaks = []
            firsts = []
            for _, options in modes:
                shutil.rmtree(os.path.join(folder, "out"), ignore_errors=True)
                os.mkdir(os.path.join(folder, "out"))
                os.sync()
                peak, first, status = run(program, ["-j", jobs] + options + ["--files-from", "list.txt"], folder)
                if status != 0:
                    print(f"  the run {options} ended with {status}", file=sys.stderr)
                peaks.append(peak)
                firsts.append(first)
            print(f"{count:>8} " + " ".join(f"{p:>17.1f} MB" for p in peaks) + f" {max(firsts):>11.3f} s")
        load = os.getloadavg()
        print(f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
