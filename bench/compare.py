#!/usr/bin/python3
"""Times Quilltex against the decoding floor and against chafa, on large pictures it makes.

    bench/compare.py [--runs N] [--build DIR]

Each picture is converted, round after round, by every contestant in turn (so that a busy
machine slows them all alike):
  quilltex   Quilltex itself, headless (no terminal)
  terminal   Quilltex on a pseudo-terminal of 200 x 60 whose output is read
  giflib     a giflib program that only decodes the first image (the floor)
  wuffs      a Wuffs program that only decodes the first image (the fastest floor we know)
  chafa      chafa making the same grid of plain ASCII characters
Both decoders' indices are checked equal before anything is timed. It prints each one's
median time and peak memory, the medians of the per-round ratios the targets are set on,
and whether each target holds; then a 33-byte GIF that claims 65535 x 65535 pixels.
"""
import argparse
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def wait_timed(pid, start):
    _, status, usage = os.wait4(pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, status


def spawn(argv, terminal=None):
    """Forks and runs argv in a session of its own; with a terminal (slave fd) as its
    controlling terminal and standard streams, else with them on /dev/null. Every
    contestant starts the same way, so only what it does differs."""
    pid = os.fork()
    if pid == 0:
        os.setsid()
        if terminal is None:
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
        else:
            fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(terminal, fd)
            os.environ["LC_ALL"] = "C.UTF-8"
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    return pid


def run_plain(argv):
    """Runs detached from any terminal, output discarded: (seconds, peak KiB)."""
    start = time.perf_counter()
    seconds, peak, status = wait_timed(spawn(argv), start)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed on {argv[1]}")
    return seconds, peak


def run_on_terminal(argv, cols=200, rows=60):
    """Runs on a pseudo-terminal, reading all it draws; a key typed ahead closes the box."""
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    os.write(master, b"\r")
    start = time.perf_counter()
    pid = spawn(argv, slave)
    os.close(slave)
    while True:
        ready, _, _ = select.select([master], [], [], 1.0)
        if ready:
            try:
                if not os.read(master, 1 << 16):
                    break
            except OSError:
                break
    seconds, peak, status = wait_timed(pid, start)
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed on a terminal on {argv[1]}")
    return seconds, peak


def gif_size(path):
    with open(path, "rb") as f:
        head = f.read(13)
        flags = head[10]
        if flags & 0x80:
            f.read(3 * (2 << (flags & 7)))
        while True:
            b = f.read(1)
            if b == b",":
                break
            if b == b"!":
                f.read(1)
                while True:
                    n = f.read(1)[0]
                    if n == 0:
                        break
                    f.read(n)
        desc = f.read(8)
        return struct.unpack("<HHHH", desc)[2:]


# The targets: (what, limit, pictures it applies to).
TARGETS = [
    ("quilltex / wuffs time", 1.5, None),
    ("quilltex / giflib time", 0.8, None),
    ("quilltex / chafa time", 0.6, None),
    ("quilltex / giflib memory", 1.15, "megapixel"),
    ("terminal / quilltex time", 1.1, "megapixel"),
]
PICTURES = ("shapes.gif", "noise.gif", "noise2.gif", "strokes.gif", "tiny.gif")


def huge_claim(work):
    """A 33-byte GIF claiming 65535 x 65535 pixels and holding no image data."""
    path = os.path.join(work, "claim.gif")
    with open(path, "wb") as f:
        f.write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x4c\x01\x00;")
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--pictures", nargs="*", default=PICTURES, help="which of the pictures to time")
    args = parser.parse_args()

    quilltex = os.path.join(args.build, "Quilltex")
    giflib = os.path.join(args.build, "bench", "giflib_decode")
    wuffs = os.path.join(args.build, "bench", "wuffs_decode")
    maker = os.path.join(args.build, "bench", "make_bench_pictures")
    for tool in (quilltex, giflib, maker):
        if not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool}: build with -DQUILLTEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release")
    have_wuffs = os.access(wuffs, os.X_OK)
    if not have_wuffs:
        print(f"note: no {wuffs} (Wuffs' source not found at configure time): compared without it")

    results = []  # (picture, target, ratio, limit, holds)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([maker, work], check=True)
        text = os.path.join(work, "out.txt")
        print(f"{'picture':<12} {'contestant':<10} {'median s':>9} {'peak MiB':>9}")
        for name in args.pictures:
            picture = os.path.join(work, name)
            width, height = gif_size(picture)
            if have_wuffs:
                hashes = {subprocess.run([tool, picture, "--hash"], check=True, capture_output=True).stdout
                          for tool in (giflib, wuffs)}
                if len(hashes) != 1:
                    sys.exit(f"wuffs_decode and giflib_decode disagree on {name}")
            cols, lines = -(-width // 8), -(-height // 14)
            contestants = {
                "quilltex": lambda: run_plain([quilltex, picture, text]),
                "terminal": lambda: run_on_terminal([quilltex, picture, text]),
                "giflib": lambda: run_plain([giflib, picture]),
                "chafa": lambda: run_plain(["chafa", "-f", "symbols", "--symbols", "ascii", "-c", "none",
                                            "--animate", "off", "--stretch", f"--size={cols}x{lines}", picture]),
            }
            if have_wuffs:
                contestants["wuffs"] = lambda: run_plain([wuffs, picture])
            times = {k: [] for k in contestants}
            peaks = {k: 0 for k in contestants}
            for _ in range(args.runs):
                for key, run in contestants.items():
                    seconds, peak = run()
                    times[key].append(seconds)
                    peaks[key] = max(peaks[key], peak)
            median = {k: statistics.median(v) for k, v in times.items()}
            for key in contestants:
                print(f"{name:<12} {key:<10} {median[key]:9.4f} {peaks[key] / 1024:9.1f}")

            def round_ratio(a, b):
                return statistics.median(x / y for x, y in zip(times[a], times[b]))

            ratios = {
                "quilltex / giflib time": round_ratio("quilltex", "giflib"),
                "quilltex / chafa time": round_ratio("quilltex", "chafa"),
                "quilltex / giflib memory": peaks["quilltex"] / peaks["giflib"],
                "terminal / quilltex time": round_ratio("terminal", "quilltex"),
            }
            if have_wuffs:
                ratios["quilltex / wuffs time"] = round_ratio("quilltex", "wuffs")
            for what, limit, scope in TARGETS:
                if what not in ratios or (scope == "megapixel" and width * height < 1 << 20):
                    continue
                results.append((name, what, ratios[what], limit, ratios[what] <= limit))

        claim = huge_claim(work)
        start = time.perf_counter()
        pid = spawn([quilltex, claim, text])
        seconds, peak, status = wait_timed(pid, start)
        code = os.waitstatus_to_exitcode(status)
        print(f"{'claim.gif':<12} {'quilltex':<10} {seconds:9.4f} {peak / 1024:9.1f}  status {code}")
        results.append(("claim.gif", "status 0", code, 0, code == 0))
        results.append(("claim.gif", "seconds", seconds, 5.0, seconds <= 5.0))
        results.append(("claim.gif", "peak GiB", peak / (1 << 20), 1.0, peak <= 1 << 20))

    print()
    print(f"{'picture':<12} {'target':<26} {'measured':>9} {'limit':>7}  holds")
    for name, what, value, limit, holds in results:
        print(f"{name:<12} {what:<26} {value:9.2f} {limit:7.2f}  {'yes' if holds else 'NO'}")
    return 0 if all(r[4] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
