#!/usr/bin/env python3
"""Side-by-side benchmark of linehex against the process floor and other
hex dumpers: wall time, instructions, write calls and bytes read.

Builds the Release binary, makes its inputs in a temporary folder, prints one
table and checks the cost targets; exits 1 when one is missed.
"""
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINEHEX = os.path.join(ROOT, "build", "release", "linehex")

# command -> Debian package that provides it
TOOLS = {
    "hyperfine": "hyperfine",
    "strace": "strace",
    "valgrind": "valgrind",
    "script": "bsdutils",
    "xxd": "xxd",
    "od": "coreutils",
    "hexdump": "bsdextrautils",
    "cc": "gcc",
    "cmake": "cmake",
}

WORST_LINE = b"~" * 33 + b"0" * 33 + b"j" * 33  # 99 characters
SPARSE_SIZE = 256 << 20
MAX_READ = 64 << 10
WARMUP = 100
RUNS = 2000

# Targets
MAX_WRITES = 2
MAX_INSTRUCTIONS = 1_400_000
MAX_SIZE_DRIFT = 0.02
MAX_FLOOR_RATIO = 1.3


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, **kwargs)


def ensure_tools():
    missing = sorted({pkg for cmd, pkg in TOOLS.items() if not shutil.which(cmd)})
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit("bench: missing tools; install: apt-get install " + " ".join(missing))
    run(["apt-get", "update"], stdout=subprocess.DEVNULL)
    run(["apt-get", "install", "-y", "--no-install-recommends", *missing],
        stdout=subprocess.DEVNULL)


def build():
    run(["cmake", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", "--preset", "release"], cwd=ROOT,
        stdout=subprocess.DEVNULL)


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
    source = os.path.join(work, "empty.c")
    with open(source, "w") as f:
        f.write("int main(void) { return 0; }\n")
    empty = os.path.join(work, "empty")
    run(["cc", "-O2", source, "-o", empty])
    return dirs, empty


def instructions(argv, cwd):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                           *argv], cwd=cwd, stdout=subprocess.DEVNULL,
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
    run(["script", "-qec", " ".join(strace), "/dev/null"], cwd=cwd,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    counts.append(count_writes(log))
    run(strace, cwd=cwd, stdout=subprocess.PIPE)
    counts.append(count_writes(log))
    with open(os.path.join(work, "out.txt"), "wb") as out:
        run(strace, cwd=cwd, stdout=out)
    counts.append(count_writes(log))
    return counts


def bytes_read(argv, cwd, work):
    """Bytes read from myfile.txt, summed over read calls on its descriptor."""
    log = os.path.join(work, "strace.log")
    run(["strace", "-qq", "-e", "signal=none", "-e", "trace=openat,dup2,dup3,read", "-o", log,
         *argv],
        cwd=cwd, stdout=subprocess.DEVNULL)
    fds, total = set(), 0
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
            if read and read.group(1) in fds:
                total += int(read.group(2))
    return total


def wall_medians(commands, cwd, work):
    """Median wall time in seconds of each command, all in one hyperfine run."""
    report = os.path.join(work, "hyperfine.json")
    run(["hyperfine", "-N", "--style", "none", "--warmup", str(WARMUP), "--runs", str(RUNS),
         "--export-json", report, *[" ".join(argv) for argv in commands]],
        cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        return [result["median"] for result in json.load(f)["results"]]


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
    ensure_tools()
    build()
    work = tempfile.mkdtemp(prefix="linehex-bench.")
    try:
        dirs, empty = make_inputs(work)
        rows = [
            ("linehex, 99-character line", [LINEHEX], "worst"),
            ("linehex, same line, 256 MiB sparse file", [LINEHEX], "sparse"),
            ("linehex, short line (Hi)", [LINEHEX], "short"),
            ("empty C program", [empty], "worst"),
            ("xxd -p", ["xxd", "-p", "myfile.txt"], "worst"),
            ("od -An -tx1", ["od", "-An", "-tx1", "myfile.txt"], "worst"),
            ("hexdump -C", ["hexdump", "-C", "myfile.txt"], "worst"),
        ]
        # Everything timed against linehex runs in one hyperfine run, so the
        # ratios compare like with like; the other two linehex inputs have
        # their own working folders.
        side_by_side = [i for i, row in enumerate(rows) if row[2] == "worst"]
        medians = dict(zip(side_by_side, wall_medians(
            [rows[i][1] for i in side_by_side], dirs["worst"], work)))
        for i, row in enumerate(rows):
            if i not in medians:
                medians[i] = wall_medians([row[1]], dirs[row[2]], work)[0]

        results = []
        for i, (label, argv, where) in enumerate(rows):
            cwd = dirs[where]
            results.append({
                "label": label,
                "median": medians[i],
                "instructions": instructions(argv, cwd),
                "writes": writes(argv, cwd, work),
                "read": bytes_read(argv, cwd, work) if argv[0] != empty else 0,
            })
    finally:
        shutil.rmtree(work, ignore_errors=True)

    base = results[0]["median"]
    print(f"Machine: {machine()}")
    print(f"Wall time: median of {RUNS} runs after {WARMUP} warm-up runs (hyperfine -N); "
          "instructions: callgrind; writes: write calls to stdout (strace)\n")
    print("| command | median wall | vs linehex | instructions | writes tty/pipe/file "
          "| bytes read from myfile.txt |")
    print("|---|---:|---:|---:|---|---:|")
    for r in results:
        print(f"| {r['label']} | {r['median'] * 1e3:.3f} ms | {r['median'] / base:.2f} "
              f"| {r['instructions']:,} | {'/'.join(map(str, r['writes']))} | {r['read']:,} |")

    worst, sparse, floor = results[0], results[1], results[3]
    drift = abs(sparse["instructions"] - worst["instructions"]) / worst["instructions"]
    checks = [
        ("1. longest line in at most 2 writes to a terminal, a pipe and a file",
         max(worst["writes"]) <= MAX_WRITES, f"{'/'.join(map(str, worst['writes']))}"),
        ("2. 256 MiB file: at most 64 KiB read",
         sparse["read"] <= MAX_READ, f"{sparse['read']:,} bytes"),
        ("2. 256 MiB file: instructions within 2% of the 100-byte file",
         drift <= MAX_SIZE_DRIFT, f"{drift:.2%}"),
        ("3. longest line: at most 1.4 million instructions",
         worst["instructions"] <= MAX_INSTRUCTIONS, f"{worst['instructions']:,}"),
        ("3. longest line: wall time at most 1.3 x an empty C program",
         worst["median"] <= MAX_FLOOR_RATIO * floor["median"],
         f"{worst['median'] / floor['median']:.2f} x"),
    ]
    print()
    for name, held, figure in checks:
        print(f"{'met   ' if held else 'MISSED'} {name}: {figure}")
    return 0 if all(held for _, held, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
