#!/usr/bin/python3
"""Converts every GIF of a folder with two builds of Quilltex, in every ink mode at a row of
widths, and lists the texts that differ.

    tools/same_texts.py BEFORE AFTER [FOLDER] [--modes index,dark] [--jobs N]

BEFORE and AFTER are Quilltex programs (each finds its glyph data file beside itself);
FOLDER is searched for *.gif (default: the shared corpus). The widths: the picture's own,
7 and 80 columns, 15/16 of its own cells (a shrink by a little), its own cells and one
more, and an enlargement to twice its width in characters; grids of more than --max-cells
cells are left out. Exit status 1 when any text differs, or when one program succeeds where
the other fails.
"""
import argparse
import concurrent.futures
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = ["index", "common", "dark", "light", "dither", "grey"]


def image_size(path):
    """The first image's width and height, or None."""
    try:
        with open(path, "rb") as f:
            head = f.read(13)
            if len(head) < 13:
                return None
            if head[10] & 0x80:
                f.read(3 * (2 << (head[10] & 7)))
            while True:
                b = f.read(1)
                if not b:
                    return None
                if b == b",":
                    break
                if b == b"!":
                    f.read(1)
                    while True:
                        n = f.read(1)
                        if not n or n[0] == 0:
                            break
                        f.read(n[0])
            desc = f.read(8)
            return struct.unpack("<HHHH", desc)[2:] if len(desc) == 8 else None
    except OSError:
        return None


def widths(size, max_cells):
    w, h = size
    own = -(-w // 8)
    out = {0, 7, 80, max(1, own * 15 // 16), own, own + 1, min(8192, 2 * own)}
    keep = []
    for c in sorted(out):
        columns = own if c == 0 else c
        lines = -(-max(1, (2 * h * 8 * columns + w) // (2 * w)) // 14) if c else -(-h // 14)
        if columns * lines <= max_cells:
            keep.append(c)
    return keep


def run(program, gif, mode, columns):
    env = dict(os.environ, QuilltexInk=mode)
    env.pop("QuilltexDir", None)
    if columns:
        env["QuilltexColumns"] = str(columns)
    else:
        env.pop("QuilltexColumns", None)
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "t.txt")
        r = subprocess.run([program, gif, out], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, start_new_session=True, timeout=600)
        text = b""
        if os.path.exists(out):
            with open(out, "rb") as f:
                text = hashlib.sha1(f.read()).hexdigest()
        return r.returncode, text


def compare(args):
    before, after, gif, mode, columns = args
    return gif, mode, columns, run(before, gif, mode, columns), run(after, gif, mode, columns)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("folder", nargs="?", default=os.path.join(HERE, "..", "..", "shared", "corpus"))
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--max-cells", type=int, default=2_000_000)
    args = parser.parse_args()

    jobs = []
    for root, _, files in os.walk(args.folder):
        for name in sorted(files):
            if not name.lower().endswith(".gif"):
                continue
            gif = os.path.join(root, name)
            size = image_size(gif)
            if not size or size[0] == 0 or size[1] == 0:
                jobs.extend((args.before, args.after, gif, m, 0) for m in args.modes.split(","))
                continue
            for m in args.modes.split(","):
                jobs.extend((args.before, args.after, gif, m, c) for c in widths(size, args.max_cells))
    differ = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for gif, mode, columns, a, b in pool.map(compare, jobs):
            if a != b:
                differ += 1
                print(f"differs: {os.path.relpath(gif, args.folder)} {mode} {columns or 'own'}: "
                      f"status {a[0]} -> {b[0]}{'' if a[1] == b[1] else ', text'}")
    print(f"{len(jobs)} conversions compared, {differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
