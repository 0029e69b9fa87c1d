#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Side-by-side benchmark of linehex against the stdio floor and, for
reference, other hex dumpers: wall time in alternating pairs, instructions,
write calls and reads.

Builds the release binary (and, to price the hardening, the same build
without it), makes its inputs in a temporary folder, prints one table and
checks the cost targets; exits 0 when they hold, 1 when one is missed.
"""
import os
import platform
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
LINEHEX = os.path.join(BUILD, "linehex")
PLAIN_BUILD = os.path.join(ROOT, "build", "bench-unhardened")
PLAIN = os.path.join(PLAIN_BUILD, "linehex")

# command -> Debian package that provides it
TOOLS = {
    "strace": "strace",
    "valgrind": "valgrind",
    "script": "bsdutils",
    "xxd": "xxd",
    "od": "coreutils",
    "hexdump": "bsdextrautils",
    "cc": "gcc",
    "c++": "g++",
    "cmake": "cmake",
    "ninja": "ninja-build",
}

WORST_LINE = b"~" * 33 + b"0" * 33 + b"j" * 33  # 99 characters
SPARSE_SIZE = 256 << 20
PAIRS = 2000

# Targets. Instructions and wall time are held against the stdio floor
# (FLOOR_SOURCE), close to the least a stdio program can do to print as
# much, so that they move with the compiler and the C library as the floor
# does;
# xxd, od and hexdump are references only.
MAX_FLOOR_INSTRUCTIONS_RATIO = 1.15
MAX_FLOOR_RATIO = 1.05
MAX_WRITES = 1
MAX_READS = 1  # read calls that deliver bytes of myfile.txt

# Instructions are counted under this environment, the same for every
# command: every variable passed adds to the count, and it is the caller's,
# not the tool's.
COUNT_ENV = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, **kwargs)


def check_tools():
    """Names what is missing and how to install it; installs nothing."""
    missing = sorted(cmd for cmd in TOOLS if not shutil.which(cmd))
    if missing:
        packages = sorted({TOOLS[cmd] for cmd in missing})
        sys.exit("bench: missing " + ", ".join(missing) + "; on Debian: "
                 "sudo apt-get install " + " ".join(packages))


def build(work):
    quiet = {"cwd": ROOT, "stdout": subprocess.DEVNULL}
    run(["cmake", "--preset", "release"], **quiet)
    run(["cmake", "--build", "--preset", "release"], **quiet)
    # The same build with the hardening off, to price it.
    run(["cmake", "--preset", "release", "-B", PLAIN_BUILD, "-DLINEHEX_HARDEN=OFF"],
        **quiet)
    run(["cmake", "--build", PLAIN_BUILD, "--target", "linehex"], **quiet)
    pairs = os.path.join(work, "pairs")
    run(["cc", "-O2", "-o", pairs, os.path.join(ROOT, "bench", "pairs.c")])
    return pairs


# Close to the least a stdio program can do for the same run: open
# myfile.txt with fopen, read the line, close it, and write as many bytes as
# linehex prints in one write call.
FLOOR_SOURCE = """#include <stdio.h>
#include <string.h>
#include <unistd.h>
static char out[%d];
int main(void) {
  char line[100];
  FILE *in = fopen("myfile.txt", "r");
  if (in == NULL || fgets(line, sizeof line, in) == NULL) return 1;
  memset(out, line[0], sizeof out);
  fclose(in);
  return write(1, out, sizeof out) != (ssize_t)sizeof out;
}
"""


def compile_c(work, name, source):
    path = os.path.join(work, name)
    with open(path + ".c", "w") as f:
        f.write(source)
    run(["cc", "-O2", path + ".c", "-o", path])
    return path


def make_inputs(work):
    dirs = {}
    for name, content in [("worst", WORST_LINE + b"\n"), ("sparse", WORST_LINE + b"\n"),
                          ("short", b"Hi\n")]:
        path = os.path.join(work, name)
        os.mkdir(path)
        with open(os.path.join(path, "myfile.txt"), "wb") as f:
            f.write(content)
            if name == "sparse":
                f.truncate(SPARSE_SIZE)
        dirs[name] = path
    empty = compile_c(work, "empty", "int main(void) { return 0; }\n")
    printed = len(run([LINEHEX], cwd=dirs["worst"], stdout=subprocess.PIPE).stdout)
    floor = compile_c(work, "floor", FLOOR_SOURCE % printed)
    return dirs, empty, floor


def instructions(argv, cwd):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                           *argv], cwd=cwd, env=COUNT_ENV, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def count_writes(log):
    with open(log) as f:
        return sum(1 for line in f if re.match(r"write\(1,", line))


def writes(argv, cwd, work):
    """Write calls to stdout when it is a terminal, a pipe and a file."""
    log = os.path.join(work, "strace.log")
    counts = []
    strace = ["strace", "-qq", "-e", "signal=none", "-e", "trace=write", "-o", log, *argv]
    run(["script", "-qec", shlex.join(strace), "/dev/null"], cwd=cwd,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    counts.append(count_writes(log))
    run(strace, cwd=cwd, stdout=subprocess.PIPE)
    counts.append(count_writes(log))
    with open(os.path.join(work, "out.txt"), "wb") as out:
        run(strace, cwd=cwd, stdout=out)
    counts.append(count_writes(log))
    return counts


def reads(argv, cwd, work):
    """Read calls that delivered bytes of myfile.txt, and those bytes."""
    log = os.path.join(work, "strace.log")
    run(["strace", "-qq", "-e", "signal=none", "-e", "trace=openat,dup2,dup3,read", "-o", log,
         *argv],
        cwd=cwd, stdout=subprocess.DEVNULL)
    fds, calls, total = set(), 0, 0
    with open(log) as f:
        for line in f:
            opened = re.match(r'openat\(.*"(?:[^"]*/)?myfile\.txt".* = (\d+)$', line)
            if opened:
                fds.add(opened.group(1))
                continue
            dup = re.match(r"dup[23]\((\d+), (\d+).* = (\d+)$", line)
            if dup and dup.group(1) in fds:
                fds.add(dup.group(3))
                continue
            read = re.match(r"read\((\d+),.* = (\d+)$", line)
            if read and read.group(1) in fds and int(read.group(2)) > 0:
                calls += 1
                total += int(read.group(2))
    return calls, total


def side_by_side(pairs, a, b, cwd):
    """Median of the per-pair wall-time ratios a/b."""
    done = run([pairs, str(PAIRS), cwd, "--", *a, "--", *b], stdout=subprocess.PIPE,
               text=True)
    return float(done.stdout)


def machine():
    model = "unknown processor"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    libc = subprocess.run(["ldd", "--version"], capture_output=True, text=True).stdout
    libc = libc.splitlines()[0].split()[-1] if libc else "?"
    return (f"{model}, {os.cpu_count()} cores, Linux {platform.release()}, "
            f"glibc {libc}")


def main():
    check_tools()
    # Every command is started by its full path: a bare name would add the
    # timer's search of PATH (a failed exec for each folder before the right
    # one) to that command's time.
    xxd, od, hexdump = (shutil.which(name) for name in ("xxd", "od", "hexdump"))
    work = tempfile.mkdtemp(prefix="linehex-bench.")
    try:
        pairs = build(work)
        dirs, empty, floor = make_inputs(work)
        rows = [
            ("linehex, 99-character line", [LINEHEX], "worst"),
            ("linehex, same line, 256 MiB sparse file", [LINEHEX], "sparse"),
            ("linehex, short line (Hi)", [LINEHEX], "short"),
            ("linehex without hardening, 99-character line", [PLAIN], "worst"),
            ("xxd -p", [xxd, "-p", "myfile.txt"], "worst"),
            ("od -An -tx1", [od, "-An", "-tx1", "myfile.txt"], "worst"),
            ("hexdump -C", [hexdump, "-C", "myfile.txt"], "worst"),
            ("empty C program", [empty], "worst"),
            ("stdio floor: fopen, fgets, one write of as many bytes (C)", [floor],
             "worst"),
        ]
        results = []
        for label, argv, where in rows:
            cwd = dirs[where]
            # A wall time is linehex on the longest line against the row's
            # command, in alternating pairs in one folder; the sparse and
            # short rows have folders of their own, so they have none.
            if where != "worst":
                ratio = None
            elif argv == [LINEHEX]:
                ratio = 1.0
            else:
                ratio = side_by_side(pairs, [LINEHEX], argv, cwd)
            calls, total = reads(argv, cwd, work) if argv[0] != empty else (0, 0)
            results.append({
                "label": label,
                "argv": argv,
                "ratio": ratio,
                "instructions": instructions(argv, cwd),
                "writes": writes(argv, cwd, work),
                "reads": calls,
                "read": total,
            })
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"Machine: {machine()}")
    print(f"Wall time: median of the per-pair ratios over {PAIRS} alternating pairs "
          "(bench/pairs.c), stdout on /dev/null; instructions: callgrind, with only PATH "
          "in the environment; writes: write calls to stdout (strace)\n")
    print("| command | linehex's wall time / its | instructions | writes tty/pipe/file "
          "| reads of myfile.txt | bytes read |")
    print("|---|---:|---:|---|---:|---:|")
    for r in results:
        ratio = "-" if r["ratio"] is None else f"{r['ratio']:.3f}"
        print(f"| {r['label']} | {ratio} | {r['instructions']:,} "
              f"| {'/'.join(map(str, r['writes']))} | {r['reads']} | {r['read']:,} |")

    longest, sparse = results[0], results[1]
    floor_row = next(r for r in results if r["argv"] == [floor])
    instructions_ratio = longest["instructions"] / floor_row["instructions"]
    against_floor = floor_row["ratio"]
    checks = [
        (f"longest line: instructions at most {MAX_FLOOR_INSTRUCTIONS_RATIO} x the stdio floor's",
         instructions_ratio <= MAX_FLOOR_INSTRUCTIONS_RATIO,
         f"{instructions_ratio:.3f} x ({longest['instructions']:,} against "
         f"{floor_row['instructions']:,})"),
        (f"longest line: wall time at most {MAX_FLOOR_RATIO} x the stdio floor's",
         against_floor <= MAX_FLOOR_RATIO, f"{against_floor:.3f} x"),
        ("one write to a terminal, a pipe and a file",
         max(longest["writes"]) <= MAX_WRITES and min(longest["writes"]) >= 1,
         "/".join(map(str, longest["writes"]))),
        ("at most one read of myfile.txt that delivers bytes, for 100 bytes and for 256 MiB",
         max(longest["reads"], sparse["reads"]) <= MAX_READS,
         f"{longest['reads']} and {sparse['reads']} ({sparse['read']:,} bytes)"),
    ]
    print()
    for name, held, figure in checks:
        print(f"{'met   ' if held else 'MISSED'} {name}: {figure}")
    return 0 if all(held for _, held, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
