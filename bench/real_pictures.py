"""Real pictures for the benchmarks, made from what Debian packages: photographs of the
MATE desktop's backgrounds (mate-backgrounds) and scikit-image's scanned text page
(python3-skimage), turned into GIF files with Pillow (python3-pil).

    photo1.gif   1280 x 800 photograph, 256 colours, Floyd-Steinberg (1 MP)
    photo4.gif   2560 x 1600 photograph, 256 colours (4 MP)
    scan45.gif   8000 x 5625 page of text in two colours, interlaced as Pillow writes it (45 MP)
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


def make(folder):
    """Makes the pictures in folder (those not there yet); returns their paths by name."""
    made = {}
    for name, maker in (("photo1.gif", lambda p: _photo(PHOTO1, (1280, 800), p)),
                        ("photo4.gif", lambda p: _photo(PHOTO4, (2560, 1600), p)),
                        ("scan45.gif", _scan)):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            maker(path)
        made[name] = path
    return made
