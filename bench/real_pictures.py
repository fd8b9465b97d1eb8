"""Real pictures for the benchmarks, made from what Debian packages: photographs of the
MATE desktop's backgrounds (mate-backgrounds) and scikit-image's scanned text page
(python3-skimage), turned into GIF files with Pillow (python3-pil).

    photo1.gif   1280 x 800 photograph, 256 colours, Floyd-Steinberg (1 MP)
    photo4.gif   2560 x 1600 photograph, 256 colours (4 MP)
    scan45.gif   8000 x 5625 page of text in two colours, interlaced as Pillow writes it (45 MP)
    flat4.gif    2048 x 2048 flat drawing of 8 colours: shapes and lines on a background (4 MP)
"""
import os

PHOTO1 = "/usr/share/backgrounds/mate/nature/GreenMeadow.jpg"
PHOTO4 = "/usr/share/backgrounds/mate/nature/Garden.jpg"


def _photo(source, size, path):
    from PIL import Image

    with Image.open(source) as im:
        im = im.convert("RGB").resize(size, Image.LANCZOS)
        im.quantize(256, dither=Image.Dither.FLOYDSTEINBERG).save(path, interlace=False)


def _scan(path):
    import numpy as np
    import skimage.data
    from PIL import Image

    page = skimage.data.page().astype(np.float32) / 255
    text = np.pad(skimage.data.text().astype(np.float32) / 255, ((0, 19), (0, 0)), constant_values=1)[:191, :384]
    tile = np.ones((1146, 1536), np.float32)
    for r in range(6):
        for c in range(4):
            tile[r * 191:(r + 1) * 191, c * 384:(c + 1) * 384] = page if (r + c) % 2 == 0 else text
    big = np.asarray(Image.fromarray((tile * 255).astype(np.uint8)).resize((8000, 5625), Image.BICUBIC), np.float32)
    big += np.random.default_rng(1).normal(0, 12, big.shape)  # the grain of a scanner
    Image.fromarray(((big > 140) * 255).astype(np.uint8)).convert("1").save(path)


def _flat(path):
    import random

    from PIL import Image, ImageDraw

    colours = [(255, 255, 255), (20, 20, 20), (200, 40, 40), (40, 160, 60), (40, 70, 200), (240, 200, 40),
               (150, 150, 150), (120, 60, 160)]
    im = Image.new("P", (2048, 2048), 0)
    im.putpalette([c for rgb in colours for c in rgb] + [0] * (768 - 3 * len(colours)))
    draw = ImageDraw.Draw(im)
    rnd = random.Random(4)
    for _ in range(120):
        x, y, w, h = rnd.randrange(2048), rnd.randrange(2048), rnd.randrange(20, 500), rnd.randrange(20, 500)
        box = [x, y, x + w, y + h]
        shape = rnd.randrange(3)
        fill, line = rnd.randrange(1, 8), rnd.randrange(1, 8)
        if shape == 0:
            draw.rectangle(box, fill=fill, outline=line, width=rnd.randrange(1, 8))
        elif shape == 1:
            draw.ellipse(box, fill=fill, outline=line, width=rnd.randrange(1, 8))
        else:
            draw.line(box, fill=line, width=rnd.randrange(1, 12))
    im.save(path, interlace=False)


def make(folder):
    """Makes the pictures in folder (those not there yet); returns their paths by name."""
    made = {}
    for name, maker in (("photo1.gif", lambda p: _photo(PHOTO1, (1280, 800), p)),
                        ("photo4.gif", lambda p: _photo(PHOTO4, (2560, 1600), p)),
                        ("scan45.gif", _scan), ("flat4.gif", _flat)):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            maker(path)
        made[name] = path
    return made
