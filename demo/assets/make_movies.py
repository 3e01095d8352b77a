#!/usr/bin/env python3
"""Makes the demo game's movies from the pictures the art generator paints.

  opening   played full screen before the title (640 x 480, 4 s, with sound):
            the cape at night fades in while the lighthouse's beam turns, the
            night gives way to the title's dusk sea, and the title's words
            come last, so that the movie ends on the title picture itself
  beacon    a small clip that loops on a layer of the cape scene (160 x 128,
            2 s): the lamp of the lighthouse breathing; cut from the cape's
            own picture, so that it sits in the scene without a seam

Frames are painted with the art generator's routines (make_art.py), the
sound is synthesised with the sound generator's (make_sounds.py), and the
ffmpeg command encodes both as MPEG-1 video with MPEG audio in an MPEG
program stream, the movie format of the game's era.

Usage: make_movies.py WORKDIR OUTDIR
Needs Pillow (Debian python3-pil) and ffmpeg.
"""

import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageChops, ImageDraw, ImageFilter  # noqa: E402

import make_art  # noqa: E402
import make_sounds  # noqa: E402

FPS = 30
RATE = 44100

OPENING_SECONDS = 4
BEACON_SECONDS = 2
# The clip's place in the cape scene, around the lamp (multiples of 16).
BEACON_BOX = (420, 76, 580, 204)
# How far the lamp's glow breathes around the picture's own strength.
BEACON_SWING = 0.18


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def beam_layer(angle):
    """The lighthouse's beam as a soft wedge turned by `angle` radians."""
    layer = Image.new("RGB", (make_art.W, make_art.H), (0, 0, 0))
    d = ImageDraw.Draw(layer)
    cx, cy = make_art.LANTERN
    reach, spread = 700, 0.14
    points = [(cx, cy)]
    for a in (angle - spread, angle + spread):
        points.append((cx + reach * math.cos(a), cy + reach * math.sin(a)))
    d.polygon(points, fill=(150, 138, 90))
    return layer.filter(ImageFilter.GaussianBlur(16))


def opening_frames():
    night = make_art.lighthouse(lantern=0.0, beam=False)
    sky = make_art.title_sky()
    title = make_art.title()
    black = Image.new("RGB", night.size, (0, 0, 0))
    n = OPENING_SECONDS * FPS
    for k in range(n):
        t = k / FPS
        # The beam sweeps from the sea across the sky; the lamp glows.
        frame = ImageChops.add(night, beam_layer(math.pi * (0.95 + 0.25 * t)))
        frame = make_art.glow(frame, make_art.LANTERN, 30, (255, 240, 180), 0.9)
        frame = Image.blend(black, frame, smooth(t / 1.0))
        frame = Image.blend(frame, sky, smooth((t - 1.5) / 1.3))
        frame = Image.blend(frame, title, smooth((t - 2.9) / 0.9))
        yield frame


def opening_sound():
    """A pad that swells under the sea's wash, and the station's chime as the
    title appears; it fades out before the title's music begins."""
    seconds = OPENING_SECONDS
    c_major = (-9, -5, -2, 3)
    events = [(0.2, 3.2, make_sounds.note_hz(semi), 0.25, (i - 1.5) * 0.3, "pad") for i, semi in enumerate(c_major)]
    events.append((0.2, 3.2, make_sounds.note_hz(-33), 0.35, 0.0, "bass"))
    pad = make_sounds.render_loop(RATE, seconds + 1, events)[: RATE * seconds]
    wash = make_sounds.noise_burst(RATE, seconds, 500, 0.0, 21)
    chime = make_sounds.chime(RATE)
    start = int(2.9 * RATE)
    out = []
    for i in range(RATE * seconds):
        t = i / RATE
        env = smooth(t / 0.8) * smooth((seconds - t) / 0.6)
        sea = 0.12 * wash[i] * (0.6 + 0.4 * math.sin(math.tau * t / 2.2))
        c = 0.35 * chime[i - start] if start <= i < start + len(chime) else 0.0
        out.append(((pad[i][0] + sea) * env + c, (pad[i][1] + sea) * env + c))
    return out


def beacon_frames():
    base = make_art.lighthouse(lantern=0.0)
    n = BEACON_SECONDS * FPS
    for k in range(n):
        strength = 0.9 + BEACON_SWING * math.sin(math.tau * k / n)
        frame = make_art.glow(base, make_art.LANTERN, 30, (255, 240, 180), strength)
        yield frame.crop(BEACON_BOX)


def write_frames(path, frames):
    size = None
    count = 0
    with open(path, "wb") as f:
        for frame in frames:
            size = frame.size
            f.write(frame.convert("RGB").tobytes())
            count += 1
    return size, count


def encode(raw, size, out, sound_wav=None, quality=3):
    argv = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
            "-s", "%dx%d" % size, "-r", str(FPS), "-i", raw]
    if sound_wav:
        argv += ["-i", sound_wav]
    argv += ["-c:v", "mpeg1video", "-q:v", str(quality), "-g", "15", "-pix_fmt", "yuv420p"]
    if sound_wav:
        argv += ["-c:a", "mp2", "-b:a", "192k"]
    # The same bytes from build to build.
    argv += ["-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-f", "mpeg", out]
    subprocess.run(argv, check=True)


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    work, out = argv[1], argv[2]
    os.makedirs(work, exist_ok=True)
    os.makedirs(out, exist_ok=True)

    raw = os.path.join(work, "opening.rgb")
    wav = os.path.join(work, "opening.wav")
    size, _ = write_frames(raw, opening_frames())
    make_sounds.write_wav(wav, RATE, 2, opening_sound())
    encode(raw, size, os.path.join(out, "opening.mpg"), wav)
    os.remove(raw)
    print("opening")

    raw = os.path.join(work, "beacon.rgb")
    size, _ = write_frames(raw, beacon_frames())
    encode(raw, size, os.path.join(out, "beacon.mpg"), quality=2)
    os.remove(raw)
    print("beacon")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
