#!/usr/bin/python3
"""Times Quilltex in every ink mode and at a row of widths against its own default, against
chafa making the same grid, and against Wuffs decoding the same file, on real pictures.

    bench/compare.py [--runs N] [--build DIR] [--pictures photo1.gif ...] [--seed N]

The pictures (bench/real_pictures.py): a 1 MP and a 4 MP photograph and a 45 MP scan of text
in two colours. Each round runs every contestant once, in a new order each round, so that a
busy machine slows them all alike; the ratios are medians of the per-round ratios. The
orders come from a seed of their own each run (--seed repeats one): with one seed for good,
every run paired the same contestants with the same neighbours, and a pairing that a
virtual machine's first-touch costs happened to favour stayed in every run's figures. The texts
go to a tmpfs (--texts), where the flush that makes each save durable costs little: on a
disk it adds about a millisecond to every run alike. Each contestant is timed as this script
starts it; its peak memory comes from one more run under GNU time. Contestants, headless:
  default        Quilltex as designed
  common, dark, light, dither   QuilltexInk
  80 columns     QuilltexColumns=80 (fewer)
  15/16 width    QuilltexColumns = 15/16 of the picture's own (a little fewer: each out row's
                 sums across are nearly as many as the picture's pixels)
  own width      QuilltexColumns = width / 8, when the width is a multiple of 8: the same text
  enlarged       QuilltexColumns = twice the picture's own, against chafa on the same grid
  wuffs          Wuffs decoding the first image only (needs its single-file release)
Then small inputs: a 33-byte GIF that claims 65535 x 65535 pixels in every mode, 16 x 16 at
8192 columns, and a 32 x 32 picture against Wuffs' whole process. It prints the medians, the
peak memory, and whether each target holds (exit status 1 when one does not).
"""
import argparse
import os
import random
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import real_pictures  # noqa: E402

MODES = ("common", "dark", "light", "dither", "grey")
PICTURES = ("photo1.gif", "photo4.gif", "scan45.gif")
MiB = 1 << 20


PEAK = os.path.join(tempfile.gettempdir(), f"quilltex-bench-peak-{os.getpid()}")


def run(argv, env=None):
    """Runs detached from any terminal, output discarded: seconds, as the process itself takes
    them (GNU time between this script and a contestant was seen to slow the threads of a
    run by a fifth)."""
    start = time.perf_counter()
    proc = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, start_new_session=True)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with {proc.returncode}")
    return seconds


def peak(argv, env=None):
    """The peak memory of a run, in bytes, read by GNU time: a process started from this one
    would count this one's memory as its own."""
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", PEAK] + argv, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with {proc.returncode}")
    with open(PEAK) as f:
        return int(f.read().split()[-1]) * 1024


def quilltex_env(**settings):
    env = {k: v for k, v in os.environ.items() if not k.startswith("Quilltex")}
    env.update({k: str(v) for k, v in settings.items()})
    return env


def gif_size(path):
    with open(path, "rb") as f:
        head = f.read(13)
        if head[10] & 0x80:
            f.read(3 * (2 << (head[10] & 7)))
        while True:
            b = f.read(1)
            if b == b",":
                break
            if b == b"!":
                f.read(1)
                while (n := f.read(1)[0]) != 0:
                    f.read(n)
        return struct.unpack("<HHHH", f.read(8))[2:]


def grid(width, height, columns):
    """The text's columns and lines at the width chosen (0: the picture's own)."""
    if not columns or 8 * columns == width:
        return -(-width // 8), -(-height // 14)
    lines = max(1, (2 * height * 8 * columns + width) // (2 * width))
    return columns, -(-lines // 14)


def small_gif(path, width, height):
    from PIL import Image
    import random

    rnd = random.Random(width)
    im = Image.new("P", (width, height))
    im.putpalette([0, 0, 0, 255, 255, 255] + [0] * 762)
    im.putdata([rnd.random() < 0.4 for _ in range(width * height)])
    im.save(path, interlace=False)


def huge_claim(path):
    with open(path, "wb") as f:
        f.write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x4c\x01\x00;")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--pictures", nargs="*", default=PICTURES)
    parser.add_argument("--seed", type=int, default=None,
                        help="of the rounds' orders (default: a new one each run, printed, so that a run's "
                             "pairings do not repeat in the next)")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "quilltex-bench"),
                        help="where the pictures are made and kept between runs")
    parser.add_argument("--texts", default="/dev/shm" if os.path.isdir("/dev/shm") else None,
                        help="where the texts are written (default: /dev/shm, a tmpfs, so that a disk's "
                             "flush, the same for every contestant, does not blur the times)")
    args = parser.parse_args()

    quilltex = os.path.join(args.build, "Quilltex")
    wuffs = os.path.join(args.build, "bench", "wuffs_decode")
    if not os.access(quilltex, os.X_OK):
        sys.exit(f"missing {quilltex}: build with -DQUILLTEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release")
    have_wuffs = os.access(wuffs, os.X_OK)
    if not have_wuffs:
        print(f"note: no {wuffs} (Wuffs' source not found at configure time): compared without it")
    os.makedirs(args.work, exist_ok=True)
    pictures = real_pictures.make(args.work)
    text = os.path.join(args.texts or args.work, f"quilltex-bench-{os.getpid()}.txt")
    print(f"texts written to {os.path.dirname(text)}")
    seed = args.seed if args.seed is not None else random.randrange(1 << 32)
    print(f"orders from seed {seed}")
    results = []  # (picture, target, measured, limit)

    def target(picture, what, value, limit):
        results.append((picture, what, value, limit))

    print(f"{'picture':<11} {'contestant':<13} {'median s':>9} {'peak MiB':>9} {'cells':>10}")
    for name in args.pictures:
        picture = pictures[name]
        width, height = gif_size(picture)
        own_columns = -(-width // 8)
        enlarged = min(8192, 2 * own_columns)
        contestants = {"default": (quilltex_env(), 0)}
        for mode in MODES:
            contestants[mode] = (quilltex_env(QuilltexInk=mode), 0)
        contestants["80 columns"] = (quilltex_env(QuilltexColumns=80), 80)
        slightly_fewer = max(1, own_columns * 15 // 16)
        contestants["15/16 width"] = (quilltex_env(QuilltexColumns=slightly_fewer), slightly_fewer)
        if width % 8 == 0:
            contestants["own width"] = (quilltex_env(QuilltexColumns=width // 8), width // 8)
        contestants["enlarged"] = (quilltex_env(QuilltexColumns=enlarged), enlarged)
        runs = {key: ([quilltex, picture, text], env) for key, (env, _) in contestants.items()}
        cols, lines = grid(width, height, enlarged)
        runs["chafa enlarged"] = (["chafa", "-f", "symbols", "--symbols", "ascii", "-c", "none", "--animate", "off",
                                   "--stretch", f"--size={cols}x{lines}", picture], None)
        if have_wuffs:
            runs["wuffs"] = ([wuffs, picture], None)
        times = {k: [] for k in runs}
        peaks = {k: peak(*runs[k]) for k in runs}
        order = random.Random(f"{seed} {name}")
        for _ in range(args.runs):
            # A new order each round, so that no contestant always follows the same one (one
            # that leaves many threads' caches behind, say).
            keys = list(runs)
            order.shuffle(keys)
            for key in keys:
                times[key].append(run(*runs[key]))
        for key in runs:
            cells = grid(width, height, contestants[key][1]) if key in contestants else (0, 0)
            print(f"{name:<11} {key:<13} {statistics.median(times[key]):9.4f} {peaks[key] / MiB:9.1f} "
                  f"{cells[0] * cells[1] if key in contestants else '':>10}")

        def ratio(a, b):
            return statistics.median(x / y for x, y in zip(times[a], times[b]))

        for mode in MODES:
            target(name, f"{mode} / default time", ratio(mode, "default"), 1.25)
        target(name, "80 columns / default time", ratio("80 columns", "default"), 1.15)
        target(name, "15/16 width / default time", ratio("15/16 width", "default"), 1.15)
        if "own width" in contestants:
            target(name, "own width / default time", ratio("own width", "default"), 1.05)
            texts = []
            for env in (contestants["default"][0], contestants["own width"][0]):
                run([quilltex, picture, text], env)
                with open(text, "rb") as f:
                    texts.append(f.read())
            target(name, "own width: the same text", 0 if texts[0] == texts[1] else 1, 0)
        target(name, "enlarged / chafa time", ratio("enlarged", "chafa enlarged"), 0.35)
        for key, (_, columns) in contestants.items():
            c, l = grid(width, height, columns)
            limit = 1.1 * peaks["default"] + 3 * c * l + 16 * MiB
            target(name, f"{key} peak / allowed", peaks[key] / limit, 1.0)
        if have_wuffs and width * height >= 1_000_000:  # every megapixel picture
            target(name, "default / wuffs time", ratio("default", "wuffs"), 0.8)

    small = os.path.join(args.work, "small")
    os.makedirs(small, exist_ok=True)
    claim = os.path.join(small, "claim.gif")
    huge_claim(claim)
    for mode in ("index",) + MODES:
        seconds = run([quilltex, claim, text], quilltex_env(QuilltexInk=mode))
        most = peak([quilltex, claim, text], quilltex_env(QuilltexInk=mode))
        print(f"{'claim.gif':<11} {mode:<13} {seconds:9.4f} {most / MiB:9.1f}")
        target("claim.gif", f"{mode} seconds", seconds, 5.0)
        target("claim.gif", f"{mode} peak GiB", most / (1 << 30), 1.0)
    tiny16 = os.path.join(small, "16x16.gif")
    small_gif(tiny16, 16, 16)
    seconds = run([quilltex, tiny16, text], quilltex_env(QuilltexColumns=8192))
    most = peak([quilltex, tiny16, text], quilltex_env(QuilltexColumns=8192))
    c, l = grid(16, 16, 8192)
    print(f"{'16x16.gif':<11} {'8192 columns':<13} {seconds:9.4f} {most / MiB:9.1f} {c * l:>10}")
    target("16x16.gif", "8192 columns peak / allowed", most / (3 * c * l + 64 * MiB), 1.0)
    if have_wuffs:
        tiny = os.path.join(small, "32x32.gif")
        small_gif(tiny, 32, 32)
        ours, theirs = [], []
        for _ in range(max(args.runs, 15)):
            ours.append(run([quilltex, tiny, text]))
            theirs.append(run([wuffs, tiny]))
        target("32x32.gif", "default / wuffs process", statistics.median(a / b for a, b in zip(ours, theirs)), 1.2)

    if os.path.exists(text):
        os.remove(text)
    print()
    print(f"{'picture':<11} {'target':<32} {'measured':>9} {'limit':>7}  holds")
    for name, what, value, limit in results:
        print(f"{name:<11} {what:<32} {value:9.2f} {limit:7.2f}  {'yes' if value <= limit else 'NO'}")
    return 0 if all(value <= limit for _, _, value, limit in results) else 1


if __name__ == "__main__":
    sys.exit(main())
