#!/usr/bin/python3
"""Times Quilltex in every ink mode and at a row of widths against its own default, against
chafa making the same grid, and against Wuffs decoding the same file, on real pictures.

    bench/compare.py [--runs N] [--build DIR] [--pictures photo1.gif ...] [--seed N]
                     [--cpus 0,1] [--chart FILE.png]

--cpus runs this script and everything it starts on those processors alone (a later
machine may have two: taskset -c 0,1 does the same). Each run's processor time (user and
system, of all its threads) is reported beside its wall time; a mode may not buy its wall
time with processors the machine does not have. --chart draws the ratios as a PNG too.

The pictures (bench/real_pictures.py): a 1 MP and a 4 MP photograph, a 45 MP interlaced scan
of text in two colours and a 4 MP flat drawing of 8 colours. Each round runs every contestant once, in a new order each round, so that a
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
8192 columns, a 32 x 32 picture against Wuffs' whole process (a target only for a static
build: a dynamic one loads the C++ library first, about 0.6 ms of its own), and a 32 x 32
picture's new text on the disk (--work) against one in memory. It prints the medians, the
peak memory, and whether each target holds (exit status 1 when one does not).
"""
import argparse
import os
import random
import resource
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
PICTURES = ("photo1.gif", "photo4.gif", "scan45.gif", "flat4.gif")
MiB = 1 << 20


PEAK = os.path.join(tempfile.gettempdir(), f"quilltex-bench-peak-{os.getpid()}")


def run(argv, env=None):
    """Runs detached from any terminal, output discarded: seconds of wall time, as the process
    itself takes them (GNU time between this script and a contestant was seen to slow the
    threads of a run by a fifth), and of processor time, of all its threads."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, start_new_session=True)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with {proc.returncode}")
    return seconds, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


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


def is_static(program):
    """Whether the program carries its C++ library in itself."""
    out = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    return "libstdc++" not in out


def draw_chart(path, results, cpus):
    """The time ratios as bars, picture by picture: wall time, and processor time beside it."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = [r for r in results if r[1].endswith(" / default time")]
    pictures = list(dict.fromkeys(r[0] for r in rows))
    fig, axes = plt.subplots(len(pictures), 1, figsize=(10, 2.6 * len(pictures)), squeeze=False)
    for ax, name in zip(axes[:, 0], pictures):
        mine = [r for r in rows if r[0] == name]
        labels = [r[1].replace(" / default time", "") for r in mine]
        x = range(len(mine))
        ax.bar([i - 0.2 for i in x], [r[2] for r in mine], 0.4, label="wall time", color="#3060a0")
        ax.bar([i + 0.2 for i in x], [r[4] or 0 for r in mine], 0.4, label="processor time", color="#a0b8d8")
        for i, r in enumerate(mine):
            ax.plot([i - 0.45, i + 0.45], [r[3], r[3]], color="#c03030", linewidth=1)
        ax.axhline(1.0, color="black", linewidth=0.5)
        ax.set_xticks(list(x), labels, fontsize=8)
        ax.set_ylabel("x the default")
        ax.set_title(f"{name}" + (f", processors {cpus}" if cpus else ""), fontsize=9)
    axes[0, 0].legend(fontsize=8, loc="upper left")
    fig.text(0.99, 0.005, "red: the target", ha="right", fontsize=7, color="#c03030")
    fig.tight_layout()
    fig.savefig(path, dpi=100)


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
    parser.add_argument("--cpus", help="the processors to run on, as taskset names them: 0,1 or 0-1")
    parser.add_argument("--chart", help="a PNG of the time ratios")
    args = parser.parse_args()

    if args.cpus:
        chosen = set()
        for part in args.cpus.split(","):
            low, _, high = part.partition("-")
            chosen.update(range(int(low), int(high or low) + 1))
        os.sched_setaffinity(0, chosen)  # every process started from here inherits it
        print(f"pinned to processors {sorted(chosen)}")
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
    results = []  # (picture, target, measured, limit, processor time's ratio or None)

    def target(picture, what, value, limit, cpu=None):
        results.append((picture, what, value, limit, cpu))

    print(f"{'picture':<11} {'contestant':<13} {'median s':>9} {'cpu s':>9} {'peak MiB':>9} {'cells':>10}")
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
        cpu = {k: [] for k in runs}
        peaks = {k: peak(*runs[k]) for k in runs}
        order = random.Random(f"{seed} {name}")
        for _ in range(args.runs):
            # A new order each round, so that no contestant always follows the same one (one
            # that leaves many threads' caches behind, say).
            keys = list(runs)
            order.shuffle(keys)
            for key in keys:
                wall, processor = run(*runs[key])
                times[key].append(wall)
                cpu[key].append(processor)
        for key in runs:
            cells = grid(width, height, contestants[key][1]) if key in contestants else (0, 0)
            print(f"{name:<11} {key:<13} {statistics.median(times[key]):9.4f} {statistics.median(cpu[key]):9.4f} "
                  f"{peaks[key] / MiB:9.1f} {cells[0] * cells[1] if key in contestants else '':>10}")

        def ratio(a, b, of=times):
            return statistics.median(x / max(y, 1e-6) for x, y in zip(of[a], of[b]))

        def timed(what, a, b, limit):
            target(name, what, ratio(a, b), limit, ratio(a, b, cpu))

        for mode in MODES:
            timed(f"{mode} / default time", mode, "default", 1.25)
        timed("80 columns / default time", "80 columns", "default", 1.15)
        timed("15/16 width / default time", "15/16 width", "default", 1.15)
        if "own width" in contestants:
            timed("own width / default time", "own width", "default", 1.05)
            texts = []
            for env in (contestants["default"][0], contestants["own width"][0]):
                run([quilltex, picture, text], env)
                with open(text, "rb") as f:
                    texts.append(f.read())
            target(name, "own width: the same text", 0 if texts[0] == texts[1] else 1, 0)
        timed("enlarged / chafa time", "enlarged", "chafa enlarged", 0.35)
        for key, (_, columns) in contestants.items():
            c, l = grid(width, height, columns)
            limit = 1.1 * peaks["default"] + 3 * c * l + 16 * MiB
            target(name, f"{key} peak / allowed", peaks[key] / limit, 1.0)
        if have_wuffs and width * height >= 1_000_000:  # every megapixel picture
            timed("default / wuffs time", "default", "wuffs", 0.8)

    small = os.path.join(args.work, "small")
    os.makedirs(small, exist_ok=True)
    claim = os.path.join(small, "claim.gif")
    huge_claim(claim)
    for mode in ("index",) + MODES:
        seconds, _ = run([quilltex, claim, text], quilltex_env(QuilltexInk=mode))
        most = peak([quilltex, claim, text], quilltex_env(QuilltexInk=mode))
        print(f"{'claim.gif':<11} {mode:<13} {seconds:9.4f} {'':>9} {most / MiB:9.1f}")
        target("claim.gif", f"{mode} seconds", seconds, 5.0)
        target("claim.gif", f"{mode} peak GiB", most / (1 << 30), 1.0)
    tiny16 = os.path.join(small, "16x16.gif")
    small_gif(tiny16, 16, 16)
    seconds, _ = run([quilltex, tiny16, text], quilltex_env(QuilltexColumns=8192))
    most = peak([quilltex, tiny16, text], quilltex_env(QuilltexColumns=8192))
    c, l = grid(16, 16, 8192)
    print(f"{'16x16.gif':<11} {'8192 columns':<13} {seconds:9.4f} {'':>9} {most / MiB:9.1f} {c * l:>10}")
    target("16x16.gif", "8192 columns peak / allowed", most / (3 * c * l + 64 * MiB), 1.0)
    tiny = os.path.join(small, "32x32.gif")
    small_gif(tiny, 32, 32)
    if have_wuffs:
        ours, theirs = [], []
        for _ in range(max(args.runs, 15)):
            ours.append(run([quilltex, tiny, text])[0])
            theirs.append(run([wuffs, tiny])[0])
        measured = statistics.median(a / b for a, b in zip(ours, theirs))
        if is_static(quilltex):
            target("32x32.gif", "default / wuffs process", measured, 1.2)
        else:
            print(f"32x32.gif: default / wuffs process {measured:.2f} (linked dynamically: the C++ library's loading "
                  "is the most of it; a static build is held to 1.2)")
    # A small picture's new text on the disk costs what it costs in memory: it is not flushed.
    on_disk = os.path.join(args.work, f"quilltex-bench-{os.getpid()}-new.txt")
    in_memory, disk = [], []
    for _ in range(max(args.runs, 15)):
        for path, into in ((text, in_memory), (on_disk, disk)):
            if os.path.exists(path):
                os.remove(path)
            into.append(run([quilltex, tiny, path])[0])
    os.remove(on_disk)
    target("32x32.gif", "new text on disk / in memory", statistics.median(a / b for a, b in zip(disk, in_memory)), 1.25)

    if os.path.exists(text):
        os.remove(text)
    print()
    print(f"{'picture':<11} {'target':<32} {'measured':>9} {'(cpu)':>7} {'limit':>7}  holds")
    for name, what, value, limit, processor in results:
        cpu_text = f"({processor:.2f})" if processor is not None else ""
        print(f"{name:<11} {what:<32} {value:9.2f} {cpu_text:>7} {limit:7.2f}  {'yes' if value <= limit else 'NO'}")
    if args.chart:
        draw_chart(args.chart, results, args.cpus)
        print(f"chart: {args.chart}")
    return 0 if all(value <= limit for _, _, value, limit, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main())
