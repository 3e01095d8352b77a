#!/usr/bin/env python3
"""Paints the engine's icon: a lighthouse on a cape under the night sky, its
beam sweeping over the sea (the bundled demo's last scene). Writes
orvik-<N>.png for each size given, e.g. make_icon.py OUT_DIR 16 32 48 256."""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

BASE = 512  # painted once at this size, then scaled down


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def paint():
    size = BASE
    art = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    # Sky: deep blue at the top to violet at the horizon.
    sky = Image.new("RGBA", (size, size))
    top, horizon = (14, 22, 58), (92, 62, 120)
    for y in range(size):
        ImageDraw.Draw(sky).line([(0, y), (size, y)], fill=lerp(top, horizon, y / size) + (255,))
    d = ImageDraw.Draw(sky)
    # Stars.
    for i in range(26):
        x = (i * 197 + 41) % size
        y = (i * 83 + 17) % int(size * 0.45)
        r = 2 + (i % 3)
        d.ellipse([x - r, y - r, x + r, y + r], fill=(255, 246, 220, 230))
    # The sea.
    sea_top = int(size * 0.68)
    for y in range(sea_top, size):
        t = (y - sea_top) / (size - sea_top)
        d.line([(0, y), (size, y)], fill=lerp((40, 52, 110), (12, 18, 44), t) + (255,))
    # The beam: a soft wedge from the lamp to the left.
    lamp = (int(size * 0.66), int(size * 0.30))
    beam = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    bd = ImageDraw.Draw(beam)
    bd.polygon([lamp, (0, int(size * 0.12)), (0, int(size * 0.40))], fill=(255, 224, 140, 120))
    beam = beam.filter(ImageFilter.GaussianBlur(size / 60))
    sky = Image.alpha_composite(sky, beam)
    d = ImageDraw.Draw(sky)
    # The cape.
    d.polygon([(int(size * 0.42), size), (int(size * 0.52), int(size * 0.70)), (int(size * 0.80), int(size * 0.66)),
               (size, int(size * 0.74)), (size, size)], fill=(26, 30, 46, 255))
    # The tower: white and red bands, narrowing upwards.
    base_y, top_y = int(size * 0.70), int(size * 0.36)
    half_base, half_top = size * 0.075, size * 0.05
    cx = lamp[0]
    bands = 5
    for b in range(bands):
        y0 = base_y - (base_y - top_y) * b / bands
        y1 = base_y - (base_y - top_y) * (b + 1) / bands
        w0 = half_base + (half_top - half_base) * b / bands
        w1 = half_base + (half_top - half_base) * (b + 1) / bands
        colour = (238, 236, 228, 255) if b % 2 == 0 else (196, 58, 64, 255)
        d.polygon([(cx - w0, y0), (cx + w0, y0), (cx + w1, y1), (cx - w1, y1)], fill=colour)
    # The lantern room and its light.
    d.rectangle([cx - half_top * 1.1, top_y - size * 0.07, cx + half_top * 1.1, top_y], fill=(60, 52, 60, 255))
    d.rectangle([cx - half_top * 0.8, top_y - size * 0.06, cx + half_top * 0.8, top_y - size * 0.01],
                fill=(255, 226, 150, 255))
    d.polygon([(cx - half_top * 1.3, top_y - size * 0.07), (cx + half_top * 1.3, top_y - size * 0.07),
               (cx, top_y - size * 0.12)], fill=(60, 52, 60, 255))
    # Glints of the beam on the water.
    for i in range(7):
        y = sea_top + 12 + i * 18
        x0 = int(size * 0.08 + i * 14)
        d.line([(x0, y), (x0 + size * 0.22 - i * 10, y)], fill=(255, 222, 150, 150 - i * 15), width=4)
    # A rounded square, as desktop icons are.
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).rounded_rectangle([8, 8, size - 9, size - 9], radius=size * 0.18, fill=255)
    art.paste(sky, (0, 0), mask)
    return art


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_icon.py OUT_DIR SIZE...")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    art = paint()
    for s in sys.argv[2:]:
        n = int(s)
        art.resize((n, n), Image.LANCZOS).save(os.path.join(out, "orvik-%d.png" % n), optimize=True)


if __name__ == "__main__":
    main()
