"""The pictures text art is judged on, as GIF files made from what Debian packages.

Two sets, kept apart: `tune` is the one the modes are tuned on (scikit-image's photographs
and scans, a few of the MATE desktop's photographs and drawings, ImageMagick's built-in
pictures); `check` is never tuned on, only measured (people, animals, landscapes, a
painting, night, a foggy view, a screenshot, a diagram, a plot, line art, logos and
illustrations: MATE's other photographs, Ubuntu Kylin's wallpapers,
matplotlib's sample photograph, more of scikit-image's, and real GIF files of the test
corpus). Photographs are quantized with Floyd-Steinberg to 256 colours, as a GIF of a
photograph is.
"""
import os
import subprocess
import sys

from PIL import Image

MATE = "/usr/share/backgrounds/mate"
CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "corpus")


def _skimage(name):
    import skimage.data

    image = getattr(skimage.data, name)()
    if isinstance(image, tuple):
        image = image[0]
    if image.dtype.kind == "f":  # 0 to 1
        image = (image.clip(0, 1) * 255).round().astype("uint8")
    return Image.fromarray(image)


def _file(path):
    return Image.open(path)


def _magick(builtin, work):
    path = os.path.join(work, builtin + ".png")
    subprocess.run(["/usr/bin/convert", builtin + ":", path], check=True, capture_output=True)
    return Image.open(path)


def _fog(path):
    """A landscape seen through fog: its contrast mostly washed out towards a light grey."""
    im = Image.open(path).convert("RGB")
    return Image.blend(im, Image.new("RGB", im.size, (215, 218, 222)), 0.62)


def _sources(which, work):
    """name -> a function that gives the picture, of the set."""
    if which == "tune":
        sources = {n: (lambda n=n: _skimage(n)) for n in (
            "astronaut", "camera", "coffee", "chelsea", "hubble_deep_field", "rocket", "coins", "moon", "horse", "page",
            "text", "logo", "immunohistochemistry", "retina", "colorwheel", "brick")}
        for sub, name in (("nature", "LadyBird.jpg"), ("nature", "Storm.jpg"), ("nature", "Wood.jpg"),
                          ("abstract", "Elephants.jpg"), ("desktop", "GreenTraditional.jpg")):
            sources["mate-" + name.split(".")[0]] = lambda p=os.path.join(MATE, sub, name): _file(p)
        for builtin in ("wizard", "logo", "rose", "netscape"):
            sources["magick-" + builtin] = lambda b=builtin: _magick(b, work)
        return sources
    sources = {}
    for name in ("Aqua", "Blinds", "Dune", "FreshFlower", "RainDrops", "TwoWings", "YellowFlower"):
        sources["mate-" + name] = lambda p=os.path.join(MATE, "nature", name + ".jpg"): _file(p)
    sources["fog-Garden"] = lambda: _fog(os.path.join(MATE, "nature", "Garden.jpg"))
    sources["grace-hopper"] = lambda: _file("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg")
    for name in ("shepp_logan_phantom", "stereo_motorcycle", "clock", "cell", "grass"):
        sources["skimage-" + name] = lambda n=name: _skimage(n)
    for name in ("desert.png", "the-mouse.jpg", "firstgeneration.jpg", "calla.png"):
        sources["wallpaper-" + name.split(".")[0]] = lambda p=os.path.join("/usr/share/backgrounds", name): _file(p)
    for path in ("wuffs/test/data/harvesters.gif", "wuffs/test/data/hibiscus.regular.gif",
                 "giflib/doc/whatsinagif/lzw_decoding_bytes.gif", "image-gif/benches/note.gif",
                 "image-gif/tests/samples/interlaced.gif", "libgd/tests/gif/bug000498.gif",
                 "gdk-pixbuf/tests/circular-table.gif", "gdk-pixbuf/tests/1_partyanimsm2.gif",
                 "sharp/test/fixtures/Crash_test.gif", "sdwebimage/Tests/Tests/Images/1@2x.gif",
                 "juicy-pixels/tests/gif/delta2.gif", "giflib/pic/solid2.gif"):
        sources["corpus-" + os.path.basename(path).split(".")[0]] = lambda p=os.path.join(CORPUS, path): _file(p)
    return sources


def make(which, work):
    """The GIF files of the set ("tune" or "check") in work, made where they are not there yet."""
    os.makedirs(work, exist_ok=True)
    gifs = []
    for name, load in _sources(which, work).items():
        path = os.path.join(work, name + ".gif")
        if not os.path.exists(path):
            try:
                im = load()
            except Exception as e:  # a picture this machine does not have
                print(f"note: no {name}: {e}", file=sys.stderr)
                continue
            im.seek(0) if hasattr(im, "seek") else None
            if im.mode in ("RGBA", "LA") or (im.mode == "P" and "transparency" in im.info):
                bg = Image.new("RGBA", im.size, (255, 255, 255, 255))
                im = Image.alpha_composite(bg, im.convert("RGBA"))
            im = im.convert("RGB")
            if max(im.size) > 1600:
                im.thumbnail((1600, 1600), Image.LANCZOS)
            im.quantize(256, dither=Image.Dither.FLOYDSTEINBERG).save(path, interlace=False)
        gifs.append(path)
    return gifs
