#!/usr/bin/env python3
"""Paints the demo game's pictures and writes them as Windows bitmaps.

Everything is drawn from code, deterministically, so the demo can be rebuilt
anywhere from the repository alone:

  title          the title picture: a dusk sea with the chapter's name
  bg_station     a small seaside station at sunset
  bg_lighthouse  the lighthouse on the cape under the first stars
  mio            Mio, the heroine (32-bit, with an alpha mask)
  mio_mouth      her mouth in three frames for lip-sync (32-bit)
  msgwin         the message window (32-bit, a soft translucent panel)
  namewin        the name plate (32-bit)
  cursor         the wait cursor: eight frames of a turning star (32-bit)
  rule01         the rule image of the wipe: a soft spiral of grey levels

Usage: make_art.py OUTDIR
Needs Pillow (Debian python3-pil). Bitmaps are written by hand, so the
headers are exactly the 54-byte form the engine reads: 24-bit pictures
without alpha, 32-bit pictures with the mask in the fourth byte.
"""

import math
import os
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

W, H = 640, 480
FONT_PATHS = [
    "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-mincho.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
]


def write_bmp(path, image):
    """24-bit for RGB images, 32-bit (alpha = mask) for RGBA images."""
    has_alpha = image.mode == "RGBA"
    image = image.convert("RGBA" if has_alpha else "RGB")
    w, h = image.size
    bpp = 4 if has_alpha else 3
    row_pad = 0 if has_alpha else (4 - (w * 3) % 4) % 4
    rows = []
    px = image.load()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            p = px[x, y]
            row += bytes((p[2], p[1], p[0])) if bpp == 3 else bytes((p[2], p[1], p[0], p[3]))
        row += b"\0" * row_pad
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp * 8, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def vertical_gradient(size, stops):
    """stops: list of (position 0..1, colour)."""
    w, h = size
    img = Image.new("RGB", size)
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                d.line([(0, y), (w, y)], fill=lerp(c0, c1, (t - p0) / max(1e-6, p1 - p0)))
                break
    return img


def glow(base, centre, radius, colour, strength):
    """Adds a soft round light to an RGB image."""
    layer = Image.new("RGB", base.size, (0, 0, 0))
    d = ImageDraw.Draw(layer)
    cx, cy = centre
    d.ellipse([cx - radius, cy - radius, cx + radius, cy + radius], fill=tuple(int(c * strength) for c in colour))
    layer = layer.filter(ImageFilter.GaussianBlur(radius * 0.6))
    return ImageChops.add(base, layer)


def font(size):
    for p in FONT_PATHS:
        if os.path.exists(p):
            return ImageFont.truetype(p, size)
    return ImageFont.load_default()


def sea(img, horizon, deep, shine, seed_rows):
    d = ImageDraw.Draw(img)
    w, h = img.size
    for y in range(horizon, h):
        t = (y - horizon) / max(1, h - horizon)
        d.line([(0, y), (w, y)], fill=lerp(shine, deep, min(1.0, t * 1.4)))
    # Long soft glints on the water, denser near the horizon.
    for i in range(seed_rows):
        y = horizon + int((i / seed_rows) ** 1.8 * (h - horizon))
        length = 30 + (i * 37) % 90
        x = (i * 131) % w
        d.line([(x, y), (x + length, y)], fill=lerp(shine, (255, 240, 210), 0.5), width=1)


def station():
    img = vertical_gradient((W, H), [(0.0, (58, 44, 96)), (0.35, (214, 112, 104)), (0.55, (252, 186, 120)),
                                     (0.62, (255, 214, 150)), (1.0, (255, 214, 150))])
    img = glow(img, (430, 280), 70, (255, 200, 120), 0.9)
    sea(img, 290, (60, 60, 110), (240, 160, 120), 40)
    d = ImageDraw.Draw(img)
    d.ellipse([400, 250, 460, 310], fill=(255, 226, 170))  # the sun on the horizon
    img = glow(img, (430, 280), 40, (255, 230, 180), 0.6)
    d = ImageDraw.Draw(img)
    sea_top = 291
    d.rectangle([0, sea_top, W, sea_top + 1], fill=(250, 190, 140))
    # The platform: a long shadow with warm edge light, a roof, two posts.
    platform = (48, 36, 58)
    d.polygon([(0, 360), (640, 340), (640, 480), (0, 480)], fill=platform)
    d.line([(0, 360), (640, 340)], fill=(240, 170, 120), width=3)
    d.rectangle([40, 150, 330, 166], fill=(40, 30, 50))
    d.polygon([(30, 150), (340, 150), (320, 136), (50, 136)], fill=(56, 40, 64))
    for x in (70, 300):
        d.rectangle([x, 166, x + 8, 356], fill=(40, 30, 50))
    # The station sign and a bench.
    d.rectangle([140, 200, 230, 228], fill=(236, 228, 214))
    d.rectangle([140, 200, 230, 203], fill=(60, 90, 140))
    d.text((185, 215), "うみべ", font=font(18), fill=(40, 40, 60), anchor="mm")
    d.rectangle([150, 228, 153, 250], fill=(40, 30, 50))
    d.rectangle([217, 228, 220, 250], fill=(40, 30, 50))
    d.rectangle([110, 318, 260, 326], fill=(60, 44, 66))
    for x in (118, 250):
        d.rectangle([x, 326, x + 4, 350], fill=(40, 30, 50))
    # Lamps already lit.
    for x, y in ((95, 180), (275, 180)):
        d.ellipse([x - 6, y - 6, x + 6, y + 6], fill=(255, 236, 190))
    img = glow(img, (95, 180), 26, (255, 200, 120), 0.5)
    img = glow(img, (275, 180), 26, (255, 200, 120), 0.5)
    return img


def stars(img, count, seed, top, bottom):
    d = ImageDraw.Draw(img)
    x = seed
    for i in range(count):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        sx = x % W
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        sy = top + x % max(1, bottom - top)
        b = 150 + (i * 53) % 105
        r = 1 if i % 7 else 2
        d.ellipse([sx - r / 2, sy - r / 2, sx + r / 2, sy + r / 2], fill=(b, b, min(255, b + 20)))


LANTERN = (500, 140)  # the lamp of the lighthouse


def lighthouse(lantern=0.9, beam=True):
    """lantern: the strength of the lamp's glow; beam: the still beam over the
    sea (the opening turns a beam of its own, and the looping clip of the
    cape paints the lamp brighter and dimmer)."""
    img = vertical_gradient((W, H), [(0.0, (14, 18, 48)), (0.45, (40, 46, 104)), (0.62, (110, 84, 140)),
                                     (1.0, (110, 84, 140))])
    stars(img, 140, 7, 0, 250)
    img = glow(img, (120, 90), 30, (230, 230, 255), 0.5)
    d = ImageDraw.Draw(img)
    d.ellipse([104, 74, 136, 106], fill=(244, 240, 222))   # the moon
    d.ellipse([114, 70, 144, 100], fill=(28, 32, 74))      # cut into a crescent
    sea(img, 300, (12, 16, 40), (70, 64, 120), 30)
    d = ImageDraw.Draw(img)
    # The cape and the lighthouse.
    d.polygon([(330, 480), (380, 330), (470, 300), (560, 310), (640, 340), (640, 480)], fill=(20, 20, 36))
    d.polygon([(470, 300), (486, 150), (514, 150), (530, 304)], fill=(230, 226, 236))
    for y in (190, 240):
        d.polygon([(480 - (y - 150) * 0.1 + 8, y), (520 + (y - 150) * 0.1 - 8, y),
                   (520 + (y - 150) * 0.1 - 6, y + 18), (480 - (y - 150) * 0.1 + 6, y + 18)], fill=(190, 70, 80))
    d.rectangle([480, 130, 520, 150], fill=(250, 236, 170))
    d.polygon([(476, 130), (524, 130), (500, 110)], fill=(60, 50, 70))
    # The beam: a soft wedge of light over the sea.
    if beam:
        light = Image.new("RGB", (W, H), (0, 0, 0))
        bd = ImageDraw.Draw(light)
        bd.polygon([(500, 140), (0, 60), (0, 200)], fill=(120, 110, 70))
        light = light.filter(ImageFilter.GaussianBlur(18))
        img = ImageChops.add(img, light)
    if lantern > 0:
        img = glow(img, LANTERN, 30, (255, 240, 180), lantern)
    # Windows of the town along the shore.
    d = ImageDraw.Draw(img)
    for i in range(14):
        x = 20 + i * 22
        y = 318 + (i * 7) % 12
        d.rectangle([x, y, x + 4, y + 5], fill=(255, 210, 140))
    return img


def title_sky():
    """The title's dusk sea without its words (the opening ends on it)."""
    img = vertical_gradient((W, H), [(0.0, (24, 26, 70)), (0.5, (150, 90, 130)), (0.66, (250, 170, 120)),
                                     (1.0, (250, 170, 120))])
    stars(img, 60, 3, 0, 160)
    sea(img, 320, (30, 34, 80), (230, 150, 130), 36)
    return glow(img, (320, 320), 90, (255, 190, 120), 0.7)


def title():
    img = title_sky()
    d = ImageDraw.Draw(img)
    big, small = font(54), font(22)
    for dx, dy in ((2, 2), (0, 0)):
        colour = (40, 24, 50) if dx else (255, 246, 232)
        d.text((W // 2 + dx, 170 + dy), "灯台のある町", font=big, fill=colour, anchor="mm")
    d.text((W // 2, 236), "第一章　ただいま", font=small, fill=(255, 226, 200), anchor="mm")
    d.line([(W // 2 - 120, 212), (W // 2 + 120, 212)], fill=(255, 220, 190), width=1)
    d.text((W // 2, 420), "クリックではじまります", font=font(16), fill=(255, 240, 226), anchor="mm")
    return img


def rgba_canvas(size):
    return Image.new("RGBA", size, (0, 0, 0, 0))


def soft_alpha(img, radius):
    """Feathers the edge of an RGBA picture's mask a little."""
    r, g, b, a = img.split()
    a = a.filter(ImageFilter.GaussianBlur(radius))
    return Image.merge("RGBA", (r, g, b, a))


MIO_SIZE = (280, 440)
MIO_MOUTH = (140, 166)   # where the mouth sits on her picture (centre)


def mio():
    img = rgba_canvas(MIO_SIZE)
    d = ImageDraw.Draw(img)
    hair, hair_light = (70, 44, 52), (110, 70, 78)
    skin = (252, 226, 210)
    coat, coat_light = (232, 120, 96), (248, 160, 126)
    # Back hair, body and coat.
    d.ellipse([62, 40, 218, 250], fill=hair)
    d.polygon([(70, 440), (88, 276), (140, 250), (192, 276), (210, 440)], fill=coat)
    d.polygon([(140, 260), (112, 440), (168, 440)], fill=coat_light)
    d.polygon([(118, 258), (140, 300), (162, 258)], fill=(250, 244, 236))  # collar
    d.rectangle([128, 220, 152, 262], fill=skin)  # neck
    # A scarf the colour of the sea.
    d.polygon([(104, 250), (176, 250), (182, 272), (98, 272)], fill=(80, 150, 170))
    d.polygon([(160, 268), (182, 268), (176, 340), (156, 336)], fill=(70, 136, 158))
    # Face, fringe and the side locks.
    d.ellipse([82, 72, 198, 224], fill=skin)
    d.pieslice([72, 48, 208, 190], 180, 360, fill=hair)
    d.polygon([(80, 120), (120, 96), (140, 124), (160, 96), (200, 120), (200, 104), (140, 60), (80, 104)], fill=hair)
    d.polygon([(74, 118), (90, 118), (96, 236), (70, 230)], fill=hair)
    d.polygon([(190, 118), (206, 118), (210, 230), (184, 236)], fill=hair)
    d.arc([92, 56, 188, 140], 200, 320, fill=hair_light, width=3)
    # Eyes: soft and smiling, with a highlight; blush.
    for ex in (114, 166):
        d.ellipse([ex - 12, 132, ex + 12, 156], fill=(60, 40, 60))
        d.ellipse([ex - 8, 136, ex + 8, 154], fill=(110, 80, 120))
        d.ellipse([ex - 5, 137, ex + 1, 143], fill=(255, 255, 255))
        d.arc([ex - 15, 126, ex + 15, 150], 200, 340, fill=(60, 36, 48), width=2)
    for bx in (104, 176):
        d.ellipse([bx - 12, 164, bx + 12, 176], fill=(250, 180, 176))
    # The closed mouth (lip-sync draws the open ones over it).
    mx, my = MIO_MOUTH
    d.arc([mx - 9, my - 6, mx + 9, my + 4], 20, 160, fill=(170, 80, 80), width=2)
    return soft_alpha(img, 0.8)


MOUTH_FRAME = (24, 16)


def mio_mouth():
    """Three frames side by side: closed, half open, open; drawn on skin."""
    fw, fh = MOUTH_FRAME
    img = Image.new("RGBA", (fw * 3, fh), (252, 226, 210, 255))
    d = ImageDraw.Draw(img)
    cx, cy = fw // 2, fh // 2
    d.arc([cx - 9, cy - 7, cx + 9, cy + 3], 20, 160, fill=(170, 80, 80), width=2)
    cx += fw
    d.ellipse([cx - 6, cy - 3, cx + 6, cy + 4], fill=(150, 60, 70))
    cx += fw
    d.ellipse([cx - 7, cy - 5, cx + 7, cy + 6], fill=(140, 50, 64))
    d.ellipse([cx - 4, cy + 1, cx + 4, cy + 5], fill=(220, 110, 120))
    return img


def rounded_panel(size, box, radius, fill, border, border_width):
    img = rgba_canvas(size)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius, fill=fill, outline=border, width=border_width)
    return img


def msgwin():
    img = rounded_panel((W, H), [20, 340, 620, 470], 18, (30, 28, 60, 190), (250, 220, 190, 230), 2)
    d = ImageDraw.Draw(img)
    # A thin inner line and two small ornaments: a quiet frame, not a box.
    d.rounded_rectangle([28, 348, 612, 462], 12, outline=(250, 220, 190, 90), width=1)
    for x in (36, 604):
        d.ellipse([x - 3, 402, x + 3, 408], fill=(250, 220, 190, 200))
    return img


def namewin():
    img = rounded_panel((W, H), [34, 312, 210, 350], 12, (120, 70, 96, 225), (255, 226, 200, 240), 2)
    return img


CURSOR = 24


def cursor():
    """Eight frames side by side: a small star that turns and breathes."""
    frames = 8
    img = rgba_canvas((CURSOR * frames, CURSOR))
    for k in range(frames):
        frame = rgba_canvas((CURSOR * 4, CURSOR * 4))
        d = ImageDraw.Draw(frame)
        c = CURSOR * 2
        angle = k * math.pi / 16
        scale = 1.0 + 0.12 * math.sin(k * 2 * math.pi / frames)
        points = []
        for i in range(10):
            r = (36 if i % 2 == 0 else 15) * scale
            a = angle + i * math.pi / 5 - math.pi / 2
            points.append((c + r * math.cos(a), c + r * math.sin(a)))
        d.polygon(points, fill=(255, 226, 150, 255))
        small = frame.resize((CURSOR, CURSOR), Image.LANCZOS)
        img.paste(small, (k * CURSOR, 0))
    return img


def rule():
    """A spiral: the wipe opens from the centre outwards, turning."""
    img = Image.new("L", (W, H))
    px = img.load()
    cx, cy = W / 2, H / 2
    maxr = math.hypot(cx, cy)
    for y in range(H):
        for x in range(W):
            dx, dy = x - cx, y - cy
            r = math.hypot(dx, dy) / maxr
            a = (math.atan2(dy, dx) / (2 * math.pi)) % 1.0
            v = 0.78 * r + 0.22 * a
            px[x, y] = max(0, min(255, int(v * 255)))
    return img.filter(ImageFilter.GaussianBlur(2)).convert("RGB")


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = {
        "title": title,
        "bg_station": station,
        "bg_lighthouse": lighthouse,
        "mio": mio,
        "mio_mouth": mio_mouth,
        "msgwin": msgwin,
        "namewin": namewin,
        "cursor": cursor,
        "rule01": rule,
    }
    for name, paint in pictures.items():
        write_bmp(os.path.join(out, name + ".bmp"), paint())
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
