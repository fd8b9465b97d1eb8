#!/usr/bin/python3
"""How much text art looks like its picture from a little way off: Quilltex's modes against
chafa and jp2a making the same grid.

    bench/art_quality.py [--columns 80 160] [--modes grey dither ...] [PICTURE ...]

The measure: the text is drawn with the glyph strip of data/Quilltex.dat, 8 x 14 pixels a
character, ink black on white; the picture's first image is composited on white, made grey
by the luminance rule (299 R + 587 G + 114 B) / 1000 and resized to the same pixels by area
averaging. Both are blurred with a Gaussian of sigma 3 pixels and compared by SSIM
(scikit-image's structural_similarity, data range 1, its default window): 1 means alike.
chafa (-f symbols --symbols ascii -c none --stretch) and jp2a each count at their better
polarity (as they draw, or inverted). Without pictures, a set of Debian's: scikit-image's
photographs and scans, the MATE desktop's photographs, drawings and logos, ImageMagick's
built-in pictures.

Needs python3-skimage, python3-pil, chafa and jp2a (tools/install-test-deps.sh --bench).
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
from skimage.metrics import structural_similarity

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def glyph_strip(path):
    """The 95 glyphs of a glyph data file: an array [95, 14, 8] of 1 for ink."""
    with open(path, "rb") as f:
        data = f.read()
    width, height, _ = np.frombuffer(data[:12], "<i4")
    pixels = np.frombuffer(data[12:12 + width * height], np.uint8).reshape(height, width)
    return np.stack([(pixels[:14, 8 * g:8 * g + 8] != 0) for g in range(95)]).astype(np.float32)


def draw(lines, glyphs, columns, rows):
    """The text drawn in grey, 1 white and 0 black, on exactly columns x rows cells."""
    out = np.ones((rows * 14, columns * 8), np.float32)
    for y, line in enumerate(lines[:rows]):
        for x, ch in enumerate(line[:columns]):
            code = ord(ch) if isinstance(ch, str) else ch
            if 32 < code < 127:
                out[y * 14:(y + 1) * 14, x * 8:(x + 1) * 8] = 1 - glyphs[code - 32]
    return out


def reference(gif, width, height):
    """The picture's first image on white, grey, resized by area averaging."""
    with Image.open(gif) as im:
        im.seek(0)
        rgba = im.convert("RGBA")
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    rgb = np.asarray(Image.alpha_composite(white, rgba).convert("RGB"), np.int32)
    grey = (299 * rgb[..., 0] + 587 * rgb[..., 1] + 114 * rgb[..., 2]) // 1000
    return np.asarray(Image.fromarray(grey.astype(np.uint8)).resize((width, height), Image.BOX), np.float32) / 255


def likeness(art, picture):
    return structural_similarity(gaussian_filter(art, 3), gaussian_filter(picture, 3), data_range=1)


def text_lines(data):
    return data.decode("latin-1").replace("\r", "").split("\n")


def quilltex(program, gif, mode, columns, work):
    out = os.path.join(work, "q.txt")
    env = {k: v for k, v in os.environ.items() if not k.startswith("Quilltex")}
    env.update(QuilltexInk=mode, QuilltexColumns=str(columns))
    subprocess.run([program, gif, out], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True, check=True)
    with open(out, "rb") as f:
        return text_lines(f.read())


def peer(argv):
    return text_lines(subprocess.run(argv, capture_output=True, check=True).stdout)


def default_pictures(work):
    """Debian's pictures of several kinds, as GIF files (photographs quantized with
    Floyd-Steinberg to 256 colours)."""
    import skimage.data

    sources = {}
    for name in ("astronaut", "camera", "coffee", "chelsea", "hubble_deep_field", "rocket", "coins", "moon",
                 "horse", "page", "text", "logo", "immunohistochemistry", "retina", "colorwheel", "brick"):
        sources[name] = lambda n=name: Image.fromarray(getattr(skimage.data, n)())
    mate = "/usr/share/backgrounds/mate"
    for sub, name in (("nature", "LadyBird.jpg"), ("nature", "Storm.jpg"), ("nature", "Wood.jpg"),
                      ("abstract", "Elephants.jpg"), ("desktop", "GreenTraditional.jpg")):
        path = os.path.join(mate, sub, name)
        if os.path.exists(path):
            sources["mate-" + name.split(".")[0]] = lambda p=path: Image.open(p)
    for builtin in ("wizard", "logo", "rose", "netscape"):
        sources["magick-" + builtin] = lambda b=builtin: magick(b, work)
    gifs = []
    for name, load in sources.items():
        path = os.path.join(work, name + ".gif")
        if not os.path.exists(path):
            try:
                im = load()
            except Exception as e:  # a picture Debian does not have here
                print(f"note: no {name}: {e}", file=sys.stderr)
                continue
            if im.mode in ("RGBA", "LA") or (im.mode == "P" and "transparency" in im.info):
                bg = Image.new("RGBA", im.size, (255, 255, 255, 255))
                im = Image.alpha_composite(bg, im.convert("RGBA"))
            im = im.convert("RGB")
            if max(im.size) > 1600:
                im.thumbnail((1600, 1600), Image.LANCZOS)
            im.quantize(256, dither=Image.Dither.FLOYDSTEINBERG).save(path, interlace=False)
        gifs.append(path)
    return gifs


def magick(builtin, work):
    path = os.path.join(work, builtin + ".png")
    subprocess.run(["/usr/bin/convert", builtin + ":", path], check=True, capture_output=True)
    return Image.open(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("pictures", nargs="*")
    parser.add_argument("--columns", type=int, nargs="*", default=[80, 160])
    parser.add_argument("--modes", nargs="*", default=["grey", "dither", "dark", "index"])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "quilltex-art"))
    args = parser.parse_args()

    program = os.path.join(args.build, "Quilltex")
    glyphs = glyph_strip(os.path.join(ROOT, "data", "Quilltex.dat"))
    os.makedirs(args.work, exist_ok=True)
    pictures = args.pictures or default_pictures(args.work)
    contestants = list(args.modes) + ["chafa", "jp2a"]
    for columns in args.columns:
        scores = {k: [] for k in contestants}
        print(f"\n{columns} columns")
        print(f"{'picture':<26}" + "".join(f"{k:>9}" for k in contestants))
        for gif in pictures:
            with Image.open(gif) as im:
                w, h = im.size
            rows = -(-max(1, (2 * h * 8 * columns + w) // (2 * w)) // 14)
            picture = reference(gif, columns * 8, rows * 14)
            png = os.path.join(args.work, "peer.png")
            with Image.open(gif) as im:
                im.convert("RGBA").save(png)
            row = {}
            for mode in args.modes:
                row[mode] = likeness(draw(quilltex(program, gif, mode, columns, args.work), glyphs, columns, rows),
                                     picture)
            chafa = ["chafa", "-f", "symbols", "--symbols", "ascii", "-c", "none", "--animate", "off", "--stretch",
                     f"--size={columns}x{rows}"]
            row["chafa"] = max(likeness(draw(peer(chafa + extra + [png]), glyphs, columns, rows), picture)
                               for extra in ([], ["--invert"]))
            row["jp2a"] = max(likeness(draw(peer(["jp2a", f"--size={columns}x{rows}"] + extra + [png]), glyphs,
                                            columns, rows), picture)
                              for extra in ([], ["--invert"]))
            for k in contestants:
                scores[k].append(row[k])
            print(f"{os.path.basename(gif)[:25]:<26}" + "".join(f"{row[k]:9.3f}" for k in contestants))
        print(f"{'median':<26}" + "".join(f"{statistics.median(scores[k]):9.3f}" for k in contestants))
        peers = [max(a, b) for a, b in zip(scores["chafa"], scores["jp2a"])]
        for mode in args.modes:
            beats = sum(m > p for m, p in zip(scores[mode], peers))
            print(f"{mode}: beats both peers on {beats} of {len(peers)}, median "
                  f"{statistics.median(scores[mode]) / statistics.median(peers):.2f} x the better peer's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
