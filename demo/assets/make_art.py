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
  choice         the two looks of a choice button (normal above, lit below)

and the system screens, each a picture, its lit look ("C"), its parts
("P") and its code mask ("M", the codes in the alpha of a 32-bit bitmap):

  sysbtn, sysbtn_c       the button bar of the message window (window planes
                         2 and 1); sysbtn's alpha holds the button codes
  menu, menu_fm, menu_sm the in-game menu's two pages and their lit looks
                         (window plane 3) and the code masks of the function
                         and system pages (window planes 4 and 5)
  SAVE*, LOAD*, LOADT*   the save screen, the in-game and the title load screen
  CHECK*                 the confirmation screen
  HISTMAIN*_A            the message history (and HISTMAINM, its region map)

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


# ---- The system screens -------------------------------------------------------------
#
# Every control is a rectangle whose code is written into the alpha of the
# code mask; the picture and its lit look draw the same rectangle twice, so
# the engine can copy a lit control pixel for pixel over the plain one.

GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
PANEL = (26, 24, 52, 205)
EDGE = (250, 220, 190, 230)
BUTTON = (62, 52, 96, 255)
BUTTON_LIT = (232, 150, 112, 255)
INK = (255, 244, 230, 255)
INK_LIT = (40, 24, 40, 255)


def gothic(size):
    return ImageFont.truetype(GOTHIC, size) if os.path.exists(GOTHIC) else font(size)


class Screen:
    """A picture, its lit look and its code mask, painted control by control."""

    def __init__(self, size=(W, H)):
        self.size = size
        self.plain = rgba_canvas(size)
        self.lit = rgba_canvas(size)
        self.codes = rgba_canvas(size)

    def panel(self, box, radius=14, fill=PANEL):
        for img in (self.plain, self.lit):
            ImageDraw.Draw(img).rounded_rectangle(box, radius, fill=fill, outline=EDGE, width=2)

    def text(self, xy, label, size, fill=INK, anchor="lm"):
        for img in (self.plain, self.lit):
            ImageDraw.Draw(img).text(xy, label, font=gothic(size), fill=fill, anchor=anchor)

    def button(self, box, code, label, size=15, radius=6):
        x0, y0, x1, y1 = box
        for img, fill, ink in ((self.plain, BUTTON, INK), (self.lit, BUTTON_LIT, INK_LIT)):
            d = ImageDraw.Draw(img)
            d.rounded_rectangle(box, radius, fill=fill, outline=EDGE, width=1)
            d.text(((x0 + x1) // 2, (y0 + y1) // 2), label, font=gothic(size), fill=ink, anchor="mm")
        self.code(box, code)

    def code(self, box, code):
        x0, y0, x1, y1 = box
        ImageDraw.Draw(self.codes).rectangle([x0, y0, x1 - 1, y1 - 1], fill=(0, 0, 0, code))


# The bar sits on the message window's top edge, right of the name plate;
# window plane 2 is placed at the window's corner (20, 340).
BAR_ORIGIN = (20, 340)
BAR_SIZE = (600, 130)
BAR_BUTTONS = [(100, "SAVE"), (110, "LOAD"), (170, "Q.SAVE"), (160, "Q.LOAD"), (180, "LOG"), (120, "AUTO"),
               (130, "SKIP"), (140, "MENU")]


def bar():
    s = Screen(BAR_SIZE)
    for i, (code, label) in enumerate(BAR_BUTTONS):
        x = 196 + i * 50
        s.button((x, 7, x + 46, 25), code, label, size=11, radius=8)
    # The bar's own picture is only its buttons: the window shows through.
    plain = s.plain.copy()
    plain.putalpha(s.codes.split()[3])
    return plain, s.lit.convert("RGB")


# The menu opens over the message window; its pages and lit looks are stacked
# in window plane 3 (MenuFunc, MenuFuncC, MenuSystem, MenuSystemC).
MENU_AT = (20, 354)
MENU_SIZE = (600, 116)
MENU_FUNCTION = [(105, "セーブ"), (115, "ロード"), (175, "クイックセーブ"), (165, "クイックロード"),
                 (185, "履歴"), (195, "前の選択肢へ"), (235, "タイトルへ"), (150, "システム ▶")]
MENU_SYSTEM = [(225, "設定"), (95, "画面モード"), (85, "ウィンドウを消す"), (215, "ゲーム終了"),
               (125, "オート"), (135, "スキップ"), (140, "◀ 機能")]


def menu_page(buttons, title):
    s = Screen(MENU_SIZE)
    s.panel((0, 0, MENU_SIZE[0] - 1, MENU_SIZE[1] - 1), 16, (36, 30, 70, 240))
    s.text((16, 14), title, 13)
    for i, (code, label) in enumerate(buttons):
        x = 20 + (i % 4) * 142
        y = 30 + (i // 4) * 42
        s.button((x, y, x + 132, y + 36), code, label, size=14)
    s.button((MENU_SIZE[0] - 30, 6, MENU_SIZE[0] - 8, 26), 35, "×", size=14)
    return s


def menus():
    sheet = Image.new("RGB", (W, H), (0, 0, 0))
    masks = []
    for row, (buttons, title) in enumerate(((MENU_FUNCTION, "メニュー"), (MENU_SYSTEM, "システム"))):
        page = menu_page(buttons, title)
        sheet.paste(page.plain.convert("RGB"), (0, row * 2 * MENU_SIZE[1]))
        sheet.paste(page.lit.convert("RGB"), (0, (row * 2 + 1) * MENU_SIZE[1]))
        # The code mask is laid out from the bar's corner, with the bar's size.
        mask = rgba_canvas(BAR_SIZE)
        mask.paste(page.codes, (MENU_AT[0] - BAR_ORIGIN[0], MENU_AT[1] - BAR_ORIGIN[1]))
        masks.append(mask)
    return sheet, masks[0], masks[1]


# The save and load screens: ten page buttons, eight slots, the switches.
PAGE_X, PAGE_Y = 150, 14


def slot_box(i):
    x = 12 + (i % 2) * 310
    y = 52 + (i // 2) * 100
    return (x, y, x + 302, y + 96)


def slot_screen(title, switch_code, switch_label):
    s = Screen()
    d = ImageDraw.Draw(s.plain)
    for img in (s.plain, s.lit):
        ImageDraw.Draw(img).rectangle([0, 0, W, H], fill=(16, 14, 36, 170))
    s.text((18, 28), title, 24)
    s.button((118, 14, 144, 40), 150, "<")
    for p in range(10):
        x = PAGE_X + p * 30
        s.button((x, PAGE_Y, x + 26, PAGE_Y + 26), 80 + 5 * p, str(p + 1), size=13)
    s.button((452, 14, 478, 40), 160, ">")
    for i in range(8):
        x0, y0, x1, y1 = slot_box(i)
        for img, fill in ((s.plain, (44, 38, 78, 230)), (s.lit, (96, 70, 104, 240))):
            ImageDraw.Draw(img).rounded_rectangle((x0, y0, x1, y1), 8, fill=fill, outline=EDGE, width=1)
        s.code((x0, y0, x1, y1), 35 + 5 * i)
    s.button((12, 456, 92, 476), 130, "削除", size=13)
    s.button((100, 456, 180, 476), 75, "確認", size=13)
    s.button((300, 456, 380, 476), 5, "QUIT", size=13)
    if switch_code:
        s.button((390, 456, 470, 476), switch_code, switch_label, size=13)
    s.button((540, 456, 628, 476), 30, "戻る", size=13)
    del d
    return s


def slot_parts():
    img = rgba_canvas((W, H))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, 25, 3], fill=(255, 214, 150, 255))        # the page marker
    d.rounded_rectangle([0, 8, 47, 23], 5, fill=(232, 96, 88, 255))  # the "new" mark
    d.text((24, 16), "NEW", font=gothic(11), fill=(255, 250, 240, 255), anchor="mm")
    return img


def check_screen():
    s = Screen()
    s.panel((120, 110, 520, 370), 16, (30, 26, 60, 235))
    s.button((180, 300, 300, 340), 50, "はい", size=16)
    s.button((340, 300, 460, 340), 100, "いいえ", size=16)
    parts = rgba_canvas((W, H))
    d = ImageDraw.Draw(parts)
    for row, label in enumerate(("このスロットにセーブしますか？", "このデータをロードしますか？", "このデータを削除しますか？")):
        d.rounded_rectangle([0, row * 28, 359, row * 28 + 25], 6, fill=(80, 60, 110, 255))
        d.text((180, row * 28 + 13), label, font=gothic(15), fill=INK, anchor="mm")
    return s, parts


# The history: three entries, their name frames and voice buttons, the
# scroll buttons and the bar, the close button.
HIST_SLOT_Y = (40, 175, 310)


def history_screen():
    s = Screen()
    for img in (s.plain, s.lit):
        ImageDraw.Draw(img).rectangle([0, 0, W, H], fill=(12, 12, 30, 200))
    s.text((18, 20), "メッセージ履歴", 16)
    for y in HIST_SLOT_Y:
        for img in (s.plain, s.lit):
            ImageDraw.Draw(img).rounded_rectangle((24, y, 584, y + 128), 8, outline=(250, 220, 190, 110), width=1)
    for code, box, label in ((50, (594, 8, 626, 28), "▲▲"), (70, (594, 32, 626, 52), "▲"),
                             (80, (594, 428, 626, 448), "▼"), (60, (594, 452, 626, 472), "▼▼")):
        s.button(box, code, label, size=10)
    for img in (s.plain, s.lit):
        ImageDraw.Draw(img).rectangle([598, 58, 622, 422], fill=(40, 36, 70, 230), outline=EDGE)
    s.code((594, 56, 626, 424), 90)
    s.button((500, 446, 586, 472), 100, "閉じる", size=14)
    # The voice buttons' regions; the pictures come from the parts.
    for k, y in enumerate(HIST_SLOT_Y):
        s.code((190, y + 6, 222, y + 30), 10 * (k + 1))
    parts = rgba_canvas((W, H))
    d = ImageDraw.Draw(parts)
    d.rounded_rectangle([0, 0, 31, 23], 6, fill=(62, 52, 96, 255), outline=EDGE)        # voice button
    d.polygon([(10, 6), (22, 12), (10, 18)], fill=INK)
    d.rounded_rectangle([40, 0, 71, 23], 6, fill=(232, 150, 112, 255), outline=EDGE)    # lit
    d.polygon([(50, 6), (62, 12), (50, 18)], fill=INK_LIT)
    d.rounded_rectangle([80, 0, 99, 39], 5, fill=(232, 190, 150, 255))                  # the thumb
    d.rounded_rectangle([0, 48, 149, 75], 8, fill=(120, 70, 96, 240), outline=EDGE)     # name frame
    return s, parts


def choice_button():
    img = rgba_canvas((420, 100))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, 399, 43], 12, fill=(34, 30, 66, 225), outline=(250, 220, 190, 200), width=2)
    d.rounded_rectangle([0, 50, 399, 93], 12, fill=(214, 122, 100, 240), outline=(255, 240, 220, 255), width=2)
    return img


def system_screens():
    """name -> picture, for every picture of the system screens."""
    out = {}
    plain, lit = bar()
    out["sysbtn"], out["sysbtn_c"] = plain, lit
    out["menu"], out["menu_fm"], out["menu_sm"] = menus()
    for name, title, code, label in (("SAVE", "SAVE", 25, "LOAD"), ("LOAD", "LOAD", 20, "SAVE"),
                                     ("LOADT", "LOAD", 0, "")):
        s = slot_screen(title, code, label)
        out[name], out[name + "C"], out[name + "M"] = s.plain, s.lit, s.codes
    out["SAVEP"] = slot_parts()
    out["LOADP"] = slot_parts()
    s, parts = check_screen()
    out["CHECK"], out["CHECKC"], out["CHECKM"], out["CHECKP"] = s.plain, s.lit, s.codes, parts
    s, parts = history_screen()
    out["HISTMAIN_A"], out["HISTMAINC_A"], out["HISTMAINM"], out["HISTMAINP_A"] = s.plain, s.lit, s.codes, parts
    out["choice"] = choice_button()
    return out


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
    for name, picture in system_screens().items():
        write_bmp(os.path.join(out, name + ".bmp"), picture)
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
