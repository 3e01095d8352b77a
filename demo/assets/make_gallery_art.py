#!/usr/bin/env python3
"""Paints the demo's title menu, gallery screens and event pictures.

Beside make_art.py (whose helpers it uses): the pictures the title menu, the
CG gallery and its viewer, the scene gallery and the music room show, and
the event pictures the CG gallery lists. Every control is drawn twice (the
plain and the lit look, pixel for pixel at the same place) and its code is
written into the alpha of the code mask, as the system screens' are.

  title_menu, title_menum   the title's four buttons and their codes (1..4)
  CGModeMask                the CG gallery's codes: pages 11..16, previous
                            30, next 35, back 45, entries 70..89
  CGMode1-0..5 (C, S)       each page: the locked frames, the lit look, the
                            unlocked look (the thumbnails)
  CGModeOver (C, M, N, CN, MN), CGModeParts
                            the viewer's bar (previous 10, next 20, zoom 30,
                            back 40), in its plain and zoomed states; the pips
  ea002_101 ... sd001       the event pictures
  SCMode1-0 (C, S)          the scene gallery (codes in the picture's alpha:
                            scenes 70.., back 45)
  BGMMode, BGMModeC         the music room (codes in the picture's alpha:
                            tracks 10..21, 110..180); the knob at (0, 0) of
                            BGMModeC

Usage: make_gallery_art.py OUTDIR
"""

import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_art as art  # noqa: E402

W, H = art.W, art.H
INK, INK_LIT = art.INK, art.INK_LIT
BUTTON, BUTTON_LIT, EDGE = art.BUTTON, art.BUTTON_LIT, art.EDGE
DIM = (30, 26, 52, 255)


def backdrop(title):
    """A dark evening field with the screen's name."""
    img = art.vertical_gradient((W, H), [(0.0, (20, 20, 52)), (0.7, (56, 40, 82)), (1.0, (86, 56, 96))])
    img = art.glow(img, (520, 80), 120, (120, 80, 140), 0.5)
    art.stars(img, 50, 11, 0, 200)
    d = ImageDraw.Draw(img)
    d.text((24, 28), title, font=art.gothic(22), fill=INK, anchor="lm")
    d.line([(24, 46), (240, 46)], fill=(250, 220, 190), width=1)
    return img.convert("RGBA")


def with_codes(picture, codes):
    """The picture with the codes written into its alpha (the mask)."""
    out = picture.convert("RGB").convert("RGBA")
    out.putalpha(codes.split()[3])
    return out


# ---- Event pictures ------------------------------------------------------------------

def place_mio(base, x, y, scale=1.0):
    mio = art.mio()
    if scale != 1.0:
        mio = mio.resize((int(mio.width * scale), int(mio.height * scale)), Image.LANCZOS)
    out = base.convert("RGBA")
    out.alpha_composite(mio, (x, y))
    return out.convert("RGB")


def tint(img, colour, amount):
    layer = Image.new("RGB", img.size, colour)
    return Image.blend(img.convert("RGB"), layer, amount)


def smile(img, x, y):
    """Mio's eyes closed in a smile (the "r1" variant)."""
    d = ImageDraw.Draw(img)
    for ex in (114, 166):
        cx, cy = x + ex, y + 144
        d.ellipse([cx - 13, cy - 13, cx + 13, cy + 13], fill=(252, 226, 210))
        d.arc([cx - 11, cy - 6, cx + 11, cy + 10], 200, 340, fill=(60, 36, 48), width=3)
    return img


def falling_stars(img):
    d = ImageDraw.Draw(img)
    for i in range(18):
        x = 40 + (i * 97) % 560
        y = 30 + (i * 53) % 220
        d.line([(x, y), (x - 46, y - 26)], fill=(200, 210, 255), width=1)
        d.ellipse([x - 2, y - 2, x + 2, y + 2], fill=(255, 250, 230))
    return art.glow(img, (320, 120), 160, (90, 90, 160), 0.4)


def event_pictures():
    station = art.station()
    lighthouse = art.lighthouse()
    out = {}
    out["ea002_101"] = place_mio(station, 300, 40)
    crop = out["ea002_101"].crop((220, 20, 540, 260)).resize((W, H), Image.LANCZOS)
    out["ea002_102"] = crop
    out["ea002r1_101"] = smile(place_mio(station, 300, 40), 300, 40)
    out["ea004_101"] = tint(place_mio(station, 60, 60, 0.9), (40, 40, 110), 0.35)
    out["ea006_101"] = place_mio(lighthouse, 120, 40)
    out["ea006_102"] = art.glow(lighthouse, (500, 140), 60, (255, 240, 180), 0.8)
    out["ea008_201"] = falling_stars(place_mio(lighthouse, 180, 60))
    out["sd001"] = art.title()
    return out


# ---- The title menu ---------------------------------------------------------------------

TITLE_BUTTONS = [(1, (250, 402, 390, 436), "はじめから"), (2, (94, 442, 234, 472), "CGモード"),
                 (3, (250, 442, 390, 472), "回想モード"), (4, (406, 442, 546, 472), "音楽鑑賞")]


def title_menu():
    s = art.Screen()
    s.panel((80, 394, 560, 478), 12, (26, 24, 52, 244))
    for code, box, label in TITLE_BUTTONS:
        s.button(box, code, label, size=15)
    return s.plain, s.codes


# ---- The CG gallery --------------------------------------------------------------------------

CG_PAGES = 6
CG_COLUMNS, CG_ROWS = 5, 4
THUMB = (112, 84)
CG_ENTRIES = {0: {0: "ea002_101", 1: "ea004_101", 2: "ea006_101", 3: "ea008_201"}, 1: {0: "sd001"}}


def cg_entry_box(i):
    col, row = i % CG_COLUMNS, i // CG_COLUMNS
    x = 24 + col * 122
    y = 64 + row * 92
    return (x, y, x + THUMB[0] + 8, y + THUMB[1] + 8)


def cg_page(page, pictures):
    base, lit, unlocked = backdrop("CG モード"), backdrop("CG モード"), backdrop("CG モード")
    codes = art.rgba_canvas((W, H))
    cd = ImageDraw.Draw(codes)
    for img in (base, lit, unlocked):
        d = ImageDraw.Draw(img)
        for p in range(CG_PAGES):
            x = 330 + p * 34
            box = (x, 16, x + 28, 42)
            current = p == page
            d.rounded_rectangle(box, 6, fill=BUTTON_LIT if (img is lit or current) else BUTTON, outline=EDGE)
            d.text(((box[0] + box[2]) // 2, 29), str(p + 1), font=art.gothic(13),
                   fill=INK_LIT if (img is lit or current) else INK, anchor="mm")
        for code, box, label in ((30, (24, 446, 104, 472), "◀ 前"), (35, (114, 446, 194, 472), "次 ▶"),
                                 (45, (540, 446, 620, 472), "戻る")):
            d.rounded_rectangle(box, 6, fill=BUTTON_LIT if img is lit else BUTTON, outline=EDGE)
            d.text(((box[0] + box[2]) // 2, (box[1] + box[3]) // 2), label, font=art.gothic(13),
                   fill=INK_LIT if img is lit else INK, anchor="mm")
        for i in range(CG_COLUMNS * CG_ROWS):
            x0, y0, x1, y1 = cg_entry_box(i)
            d.rounded_rectangle((x0, y0, x1, y1), 6, fill=DIM, outline=(250, 220, 190, 120))
            if img is base:
                d.text(((x0 + x1) // 2, (y0 + y1) // 2), "？", font=art.gothic(22), fill=(120, 110, 150), anchor="mm")
    for p in range(CG_PAGES):
        x = 330 + p * 34
        cd.rectangle([x, 16, x + 27, 41], fill=(0, 0, 0, 11 + p))
    for code, box in ((30, (24, 446, 104, 472)), (35, (114, 446, 194, 472)), (45, (540, 446, 620, 472))):
        cd.rectangle([box[0], box[1], box[2] - 1, box[3] - 1], fill=(0, 0, 0, code))
    for i in range(CG_COLUMNS * CG_ROWS):
        x0, y0, x1, y1 = cg_entry_box(i)
        cd.rectangle([x0, y0, x1 - 1, y1 - 1], fill=(0, 0, 0, 70 + i))
        name = CG_ENTRIES.get(page, {}).get(i)
        if name is None:
            continue
        thumb = pictures[name].resize(THUMB, Image.LANCZOS).convert("RGBA")
        for img, edge in ((unlocked, (250, 220, 190, 255)), (lit, (255, 200, 140, 255))):
            ImageDraw.Draw(img).rounded_rectangle((x0, y0, x1, y1), 6, fill=edge)
            img.alpha_composite(thumb, (x0 + 4, y0 + 4))
    return base.convert("RGB"), lit.convert("RGB"), unlocked.convert("RGB"), codes


VIEW_BAR = (150, 440, 490, 476)
VIEW_BUTTONS = [(10, (160, 446, 230, 470), "◀"), (20, (240, 446, 310, 470), "▶"), (30, (320, 446, 400, 470), "拡大"),
                (40, (410, 446, 480, 470), "戻る")]


def viewer(zoomed):
    s = art.Screen()
    s.panel(VIEW_BAR, 10, (26, 24, 52, 180))
    for code, box, label in VIEW_BUTTONS:
        s.button(box, code, "縮小" if (zoomed and code == 30) else label, size=13)
    return s.plain, s.lit, s.codes


def pips():
    img = art.rgba_canvas((24, 12))
    d = ImageDraw.Draw(img)
    d.ellipse([1, 1, 10, 10], fill=(120, 110, 150, 220), outline=(250, 220, 190, 200))
    d.ellipse([13, 1, 22, 10], fill=(255, 214, 150, 255), outline=(255, 250, 240, 255))
    return img


# ---- The scene gallery ----------------------------------------------------------------------

SCENES = [(70, "岬の灯台守"), (71, "夕暮れのホームで"), (72, "星の降る夜")]


def scene_gallery():
    base, lit, unlocked = backdrop("回想モード"), backdrop("回想モード"), backdrop("回想モード")
    codes = art.rgba_canvas((W, H))
    cd = ImageDraw.Draw(codes)
    for i, (code, label) in enumerate(SCENES):
        box = (120, 90 + i * 76, 520, 150 + i * 76)
        for img, fill, ink, text in ((base, DIM, (120, 110, 150), "？？？"), (unlocked, BUTTON, INK, label),
                                     (lit, BUTTON_LIT, INK_LIT, label)):
            d = ImageDraw.Draw(img)
            d.rounded_rectangle(box, 10, fill=fill, outline=EDGE, width=1)
            d.text(((box[0] + box[2]) // 2, (box[1] + box[3]) // 2), text, font=art.gothic(18), fill=ink, anchor="mm")
        cd.rectangle([box[0], box[1], box[2] - 1, box[3] - 1], fill=(0, 0, 0, code))
    box = (540, 446, 620, 472)
    for img, fill, ink in ((base, BUTTON, INK), (unlocked, BUTTON, INK), (lit, BUTTON_LIT, INK_LIT)):
        d = ImageDraw.Draw(img)
        d.rounded_rectangle(box, 6, fill=fill, outline=EDGE)
        d.text(((box[0] + box[2]) // 2, (box[1] + box[3]) // 2), "戻る", font=art.gothic(13), fill=ink, anchor="mm")
    cd.rectangle([box[0], box[1], box[2] - 1, box[3] - 1], fill=(0, 0, 0, 45))
    return with_codes(base, codes), lit.convert("RGB"), unlocked.convert("RGB")


# ---- The music room ---------------------------------------------------------------------------

TRACKS = ["ただいま", "海辺の駅", "茜色のホーム", "星降る夜", "潮の香り", "坂道", "灯台守", "おかえり",
          "夜の岬", "明日の約束", "凪", "エンディング"]
MUSIC_CONTROLS = [(110, (150, 330, 210, 360), "◀◀"), (120, (220, 330, 280, 360), "■"), (130, (290, 330, 350, 360), "▶"),
                  (140, (360, 330, 420, 360), "▶▶"), (150, (540, 446, 620, 472), "戻る"),
                  (160, (230, 396, 260, 420), "－"), (170, (270, 396, 300, 420), "＋")]
KNOB = (16, 24)
SLIDER = (314, 392, 666, 424)


def music_room():
    s = art.Screen()
    for img in (s.plain, s.lit):
        img.alpha_composite(backdrop("音楽鑑賞"))
    for k, name in enumerate(TRACKS):
        col, row = k % 2, k // 2
        box = (40 + col * 290, 64 + row * 42, 310 + col * 290, 100 + row * 42)
        s.button(box, 10 + k, "%02d  %s" % (k + 1, name), size=14)
    for code, box, label in MUSIC_CONTROLS:
        s.button(box, code, label, size=14)
    s.text((180, 408), "音量", 14)
    for img in (s.plain, s.lit):
        ImageDraw.Draw(img).rounded_rectangle((SLIDER[0], 404, SLIDER[2], 412), 4, fill=(40, 36, 70, 255),
                                              outline=EDGE)
    s.code(SLIDER, 180)
    plain = with_codes(s.plain, s.codes)
    lit = s.lit.convert("RGB")
    # The knob's picture, at the lit look's top-left corner (no control lies there).
    d = ImageDraw.Draw(lit)
    d.rectangle([0, 0, KNOB[0] - 1, KNOB[1] - 1], fill=(40, 36, 70))
    d.rounded_rectangle([1, 1, KNOB[0] - 2, KNOB[1] - 2], 4, fill=(255, 214, 150), outline=(255, 250, 240))
    return plain, lit


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = event_pictures()
    result = dict(pictures)
    result["title_menu"], result["title_menum"] = title_menu()
    for page in range(CG_PAGES):
        base, lit, unlocked, codes = cg_page(page, pictures)
        result["CGMode1-%d" % page], result["CGMode1-%dC" % page], result["CGMode1-%dS" % page] = base, lit, unlocked
        if page == 0:
            result["CGModeMask"] = codes
    for zoomed, suffix in ((False, ""), (True, "N")):
        plain, lit, codes = viewer(zoomed)
        result["CGModeOver" + suffix], result["CGModeOverC" + suffix], result["CGModeOverM" + suffix] = plain, lit, codes
    result["CGModeParts"] = pips()
    result["SCMode1-0"], result["SCMode1-0C"], result["SCMode1-0S"] = scene_gallery()
    result["BGMMode"], result["BGMModeC"] = music_room()
    for name, picture in result.items():
        art.write_bmp(os.path.join(out, name + ".bmp"), picture)
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
