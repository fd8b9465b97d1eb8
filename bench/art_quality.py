#!/usr/bin/python3
"""How much text art looks like its picture, at several viewing distances: Quilltex's modes
against chafa and jp2a making the same grid, and against an empty page.

    bench/art_quality.py [--set tune|check|both] [--columns 80 160] [--modes grey dither ...]
                         [--draw FOLDER] [PICTURE ...]

The text is drawn with the glyph strip of data/Quilltex.dat, 8 x 14 pixels a character, ink
black on white; the picture's first image is composited on white, made grey by the luminance
rule (299 R + 587 G + 114 B) / 1000 and resized by area averaging to the pixels the text
gives it (Quilltex keeps the picture's shape and leaves the rest of its last line paper;
chafa and jp2a stretch it over every line). Both are darkness, 0 white to 1 black. At each of three blurs (a Gaussian of sigma 1.5, 3 and 6
pixels: close up, at reading distance, from across the room) the likeness is

    max(0, correlation of the two) x min(1, spread of the text / (D x spread of the picture))

where spread is the standard deviation and D the darkest a text can be, its inkiest glyph's
share of ink: the correlation rewards the picture's structure, the second factor the share of
the picture's contrast the text reaches. The measure is their mean over the three blurs: 1 is
alike, and an empty page, which has no spread, scores 0. What it cannot tell: whether a shape
is recognised (a face, a letter) beyond its shading, or how a text looks in a terminal whose
font is not the glyph strip's.

chafa (-f symbols --symbols ascii -c none --stretch) and jp2a each count at their better
polarity (as they draw, or inverted). The pictures: bench/pictures.py's `tune` set (what the
modes were tuned on) or `check` set (never tuned on), or the files given. --draw writes a PNG
per picture: the picture, then Quilltex's grey, chafa's and jp2a's texts, side by side.

Needs python3-skimage, python3-pil, python3-scipy, chafa, jp2a and ImageMagick
(tools/install-test-deps.sh --bench).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from scipy.ndimage import gaussian_filter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import pictures  # noqa: E402

BLURS = (1.5, 3.0, 6.0)


def glyph_strip(path):
    """The 95 glyphs of a glyph data file: an array [95, 14, 8] of 1 for ink."""
    with open(path, "rb") as f:
        data = f.read()
    width, height, _ = np.frombuffer(data[:12], "<i4")
    pixels = np.frombuffer(data[12:12 + width * height], np.uint8).reshape(height, width)
    return np.stack([(pixels[:14, 8 * g:8 * g + 8] != 0) for g in range(95)]).astype(np.float32)


def draw(lines, glyphs, columns, rows):
    """The text drawn as darkness, 0 white and 1 black, on exactly columns x rows cells."""
    out = np.zeros((rows * 14, columns * 8), np.float32)
    for y, line in enumerate(lines[:rows]):
        for x, ch in enumerate(line[:columns]):
            code = ord(ch) if isinstance(ch, str) else ch
            if 32 < code < 127:
                out[y * 14:(y + 1) * 14, x * 8:(x + 1) * 8] = glyphs[code - 32]
    return out


def reference(gif, width, height):
    """The picture's first image on white, as darkness, resized by area averaging."""
    with Image.open(gif) as im:
        im.seek(0)
        rgba = im.convert("RGBA")
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    rgb = np.asarray(Image.alpha_composite(white, rgba).convert("RGB"), np.int32)
    grey = (299 * rgb[..., 0] + 587 * rgb[..., 1] + 114 * rgb[..., 2]) // 1000
    resized = np.asarray(Image.fromarray(grey.astype(np.uint8)).resize((width, height), Image.BOX), np.float32)
    return 1 - resized / 255


def likeness(art, picture, darkest):
    """The measure above, for a text drawn as art (darkness) of the picture (darkness)."""
    scores = []
    for sigma in BLURS:
        a, p = gaussian_filter(art, sigma), gaussian_filter(picture, sigma)
        sa, sp = a.std(), p.std()
        if sa < 1e-9 or sp < 1e-9:
            scores.append(0.0)
            continue
        correlation = float(np.mean((a - a.mean()) * (p - p.mean())) / (sa * sp))
        scores.append(max(0.0, correlation) * min(1.0, sa / (darkest * sp)))
    return sum(scores) / len(scores)


def text_lines(data):
    return data.decode("latin-1").replace("\r", "").split("\n")


def quilltex(program, gif, mode, columns, work):
    out = os.path.join(work, "q.txt")
    env = {k: v for k, v in os.environ.items() if not k.startswith("Quilltex")}
    subprocess.run([program, "--ink", mode, "--width", str(columns), gif, out], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True, check=True)
    with open(out, "rb") as f:
        return text_lines(f.read())


def peer(argv):
    return text_lines(subprocess.run(argv, capture_output=True, check=True).stdout)


def drawn_png(path, panels):
    """The panels (arrays of darkness of one size) side by side, 8 pixels apart, as a PNG."""
    h, w = panels[0].shape
    sheet = np.ones((h, len(panels) * (w + 8) - 8), np.float32)
    for i, panel in enumerate(panels):
        sheet[:, i * (w + 8):i * (w + 8) + w] = 1 - panel
    Image.fromarray((sheet * 255).astype(np.uint8)).save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("pictures", nargs="*")
    parser.add_argument("--set", choices=["tune", "check", "both"], default="both")
    parser.add_argument("--columns", type=int, nargs="*", default=[80, 160])
    parser.add_argument("--modes", nargs="*", default=["grey", "dither", "dark"])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "quilltex-art"))
    parser.add_argument("--draw", help="a folder for a PNG of each picture and its texts")
    args = parser.parse_args()

    program = os.path.join(args.build, "Quilltex")
    glyphs = glyph_strip(os.path.join(ROOT, "data", "Quilltex.dat"))
    darkest = float(glyphs.reshape(95, -1).mean(axis=1).max())  # the inkiest glyph's share
    os.makedirs(args.work, exist_ok=True)
    sets = ["tune", "check"] if args.set == "both" else [args.set]
    chosen = [("files", args.pictures)] if args.pictures else [(s, pictures.make(s, os.path.join(args.work, s)))
                                                                for s in sets]
    contestants = list(args.modes) + ["chafa", "jp2a", "empty"]
    if args.draw:
        os.makedirs(args.draw, exist_ok=True)
    for name, gifs in chosen:
        for columns in args.columns:
            scores = {k: [] for k in contestants}
            print(f"\n{name}, {columns} columns")
            print(f"{'picture':<26}" + "".join(f"{k:>8}" for k in contestants))
            for gif in gifs:
                with Image.open(gif) as im:
                    w, h = im.size
                # Quilltex scales the picture to its width and leaves the rest of the last line
                # paper; the peers stretch it over every line. Each is held against the
                # picture laid out as it lays it out, on the same grid.
                height = max(1, (2 * h * 8 * columns + w) // (2 * w))
                rows = -(-height // 14)
                picture = reference(gif, columns * 8, rows * 14)
                own = np.zeros_like(picture)
                own[:height] = reference(gif, columns * 8, height)
                png = os.path.join(args.work, "peer.png")
                with Image.open(gif) as im:
                    im.convert("RGBA").save(png)
                drawn = {}
                for mode in args.modes:
                    drawn[mode] = draw(quilltex(program, gif, mode, columns, args.work), glyphs, columns, rows)
                chafa = ["chafa", "-f", "symbols", "--symbols", "ascii", "-c", "none", "--animate", "off",
                         "--stretch", f"--size={columns}x{rows}"]
                for peer_name, argv in (("chafa", chafa), ("jp2a", ["jp2a", f"--size={columns}x{rows}"])):
                    options = [draw(peer(argv + extra + [png]), glyphs, columns, rows) for extra in ([], ["--invert"])]
                    drawn[peer_name] = max(options, key=lambda art: likeness(art, picture, darkest))
                drawn["empty"] = np.zeros_like(picture)
                row = {k: likeness(drawn[k], own if k in args.modes else picture, darkest) for k in contestants}
                for k in contestants:
                    scores[k].append(row[k])
                print(f"{os.path.basename(gif)[:25]:<26}" + "".join(f"{row[k]:8.3f}" for k in contestants))
                if args.draw:
                    base = os.path.splitext(os.path.basename(gif))[0]
                    panels = [picture] + [drawn[k] for k in (args.modes[0], "chafa", "jp2a")]
                    drawn_png(os.path.join(args.draw, f"{base}-{columns}.png"), panels)
            print(f"{'median':<26}" + "".join(f"{statistics.median(scores[k]):8.3f}" for k in contestants))
            peers = [max(a, b) for a, b in zip(scores["chafa"], scores["jp2a"])]
            better = max(("chafa", "jp2a"), key=lambda k: statistics.median(scores[k]))
            for mode in args.modes:
                beats = sum(m > p for m, p in zip(scores[mode], peers))
                median = statistics.median(scores[mode])
                print(f"{mode}: beats both peers on {beats} of {len(peers)}, median "
                      f"{median / statistics.median(scores[better]):.2f} x the better peer's ({better}), "
                      f"{median / statistics.median(peers):.2f} x the median of each picture's better one")
    return 0


if __name__ == "__main__":
    sys.exit(main())
