#!/usr/bin/python3
"""Times Quilltex against the decoding floor and against chafa, on large pictures it makes.

    bench/compare.py [--runs N] [--build DIR]

Each picture is converted, round after round, by every contestant in turn (so that a busy
machine slows them all alike):
  quilltex   Quilltex itself, headless (no terminal)
  terminal   Quilltex on a pseudo-terminal of 200 x 60 whose output is read
  giflib     a giflib program that only decodes the first image (the floor)
  chafa      chafa making the same grid of plain ASCII characters
It prints each one's median time and peak memory, and the ratios the targets are set on.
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    args = parser.parse_args()

    quilltex = os.path.join(args.build, "Quilltex")
    giflib = os.path.join(args.build, "bench", "giflib_decode")
    maker = os.path.join(args.build, "bench", "make_bench_pictures")
    for tool in (quilltex, giflib, maker):
        if not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool}: build with -DQUILLTEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release")

    with tempfile.TemporaryDirectory() as work:
        subprocess.run([maker, work], check=True)
        text = os.path.join(work, "out.txt")
        print(f"{'picture':<12} {'contestant':<10} {'median s':>9} {'peak MiB':>9}")
        for name in ("shapes.gif", "noise.gif", "strokes.gif"):
            picture = os.path.join(work, name)
            width, height = gif_size(picture)
            cols, lines = -(-width // 8), -(-height // 14)
            contestants = {
                "quilltex": lambda: run_plain([quilltex, picture, text]),
                "terminal": lambda: run_on_terminal([quilltex, picture, text]),
                "giflib": lambda: run_plain([giflib, picture]),
                "chafa": lambda: run_plain(["chafa", "-f", "symbols", "--symbols", "ascii", "-c", "none",
                                            "--animate", "off", "--stretch", f"--size={cols}x{lines}", picture]),
            }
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
            print(f"{name:<12} quilltex / giflib time {median['quilltex'] / median['giflib']:.2f} (target 1.0), "
                  f"/ chafa {median['quilltex'] / median['chafa']:.2f} (target 0.6), "
                  f"memory / giflib {peaks['quilltex'] / peaks['giflib']:.2f} (target 2.2), "
                  f"terminal / headless {median['terminal'] / median['quilltex']:.2f} (target 1.15)")


if __name__ == "__main__":
    main()
