#!/usr/bin/env python3
"""Synthesises the twelve tracks of the demo's music room as loose WAVE files.

The music room streams its tracks from "Wave\\M01.wav" to "Wave\\M12.wav"
beside the archives; the story plays the same files as it unlocks them. Each
is a short seamless loop in a key and tempo of its own (make_sounds.py's
synthesiser).

Usage: make_tracks.py OUTDIR
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sounds as snd  # noqa: E402

RATE = 16000
# (tempo, chord progression as semitones from A4, arpeggio order); the first
# two are the story's own bgm01 and bgm02.
C, G, AM, F = [-9, -5, -2], [-2, 2, 5], [0, 3, 7], [-4, 0, 3]
TRACKS = [
    (96, [C, G, AM, F], [0, 1, 2, 1]),
    (72, [AM, F, C, G], [0, 2, 1, 2]),
    (88, [[-5, -1, 2], [-10, -6, -3]], [2, 1, 0, 1]),
    (72, [[-12, -8, -5], [-7, -4, 0]], [0, 1, 2, 0]),
    (120, [[-9, -5, -2], [-7, -3, 0]], [0, 1, 2, 1]),
    (112, [[-2, 2, 5], [0, 3, 7]], [0, 2, 0, 1]),
    (80, [[-14, -10, -7], [-9, -5, -2]], [0, 1, 2, 2]),
    (92, [[-5, -2, 2], [-9, -5, -2]], [2, 0, 1, 0]),
    (66, [[-17, -13, -10], [-12, -9, -5]], [0, 2, 1, 0]),
    (100, [[-4, 0, 3], [-2, 2, 5]], [1, 0, 2, 0]),
    (76, [[-10, -6, -3], [-5, -1, 2]], [0, 1, 0, 2]),
    (84, [[-9, -5, -2], [-14, -10, -7]], [2, 1, 0, 1]),
]


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for k, (bpm, progression, arpeggio) in enumerate(TRACKS):
        frames = snd.bgm(RATE, bpm, progression, arpeggio, k + 1 if k < 2 else 300 + k)
        name = "M%02d" % (k + 1)
        snd.write_wav(os.path.join(out, name + ".wav"), RATE, 2, frames)
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
