#!/usr/bin/env python3
"""Synthesises the demo game's sounds and encodes them as Ogg Vorbis.

Everything is generated from code (no recordings), deterministically, so the
demo can be rebuilt anywhere from the repository alone:

  bgm01, bgm02   music that loops seamlessly (note tails wrap around the loop
                 point) and starts softly, so it can be faded in
  se_chime, se_door, se_step
                 sound effects
  v0001..v0004   voice-like lines: formant-synthesised vowels with consonant
                 bursts and a speaking pitch contour, for the voice channel and
                 lip-sync
  SYS_OV, SYS_OK the system sounds of the buttons; "test" for the settings
  loop           the silent keep-alive sound the engine loops on channel 8

Usage: make_sounds.py OUTDIR [--keep-wav]
Needs oggenc (Debian vorbis-tools). Only the Python standard library is used.
"""

import math
import os
import random
import struct
import subprocess
import sys
import wave

TAU = 2.0 * math.pi


def write_wav(path, rate, channels, frames):
    """frames: list of floats (mono) or of (l, r) tuples, each -1..1."""
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        out = bytearray()
        clip = lambda v: max(-32768, min(32767, int(round(v * 32767))))
        if channels == 1:
            for v in frames:
                out += struct.pack("<h", clip(v))
        else:
            for l, r in frames:
                out += struct.pack("<hh", clip(l), clip(r))
        w.writeframes(bytes(out))


def encode(wav_path, ogg_path, quality):
    subprocess.run(["oggenc", "-Q", "-q", str(quality), "-o", ogg_path, wav_path], check=True)


def note_hz(semitones_from_a4):
    return 440.0 * 2.0 ** (semitones_from_a4 / 12.0)


# ---- Music ---------------------------------------------------------------------------

def render_loop(rate, seconds, events):
    """events: (start s, length s, hz, amplitude, pan -1..1, timbre). Tails that
    run past the end wrap to the start, so the loop point is seamless."""
    n = int(rate * seconds)
    left = [0.0] * n
    right = [0.0] * n
    for start, length, hz, amp, pan, timbre in events:
        s0 = int(start * rate)
        total = int((length + 0.6) * rate)  # with a release tail
        gl = amp * math.sqrt((1.0 - pan) / 2.0)
        gr = amp * math.sqrt((1.0 + pan) / 2.0)
        attack = 0.01 if timbre == "pluck" else 0.25
        for i in range(total):
            t = i / rate
            if t < attack:
                env = t / attack
            elif t < length:
                env = math.exp(-(t - attack) * (2.5 if timbre == "pluck" else 0.4))
            else:
                env = math.exp(-(length - attack) * (2.5 if timbre == "pluck" else 0.4)) * math.exp(-(t - length) * 8)
            ph = TAU * hz * t
            if timbre == "pluck":
                v = math.sin(ph) + 0.35 * math.sin(2 * ph) + 0.12 * math.sin(3 * ph)
            elif timbre == "bass":
                v = math.sin(ph) + 0.2 * math.sin(2 * ph)
            else:  # pad: two detuned voices
                v = 0.6 * math.sin(ph) + 0.4 * math.sin(ph * 1.004 + 0.3 * math.sin(TAU * 0.3 * t))
            v *= env
            k = (s0 + i) % n
            left[k] += v * gl
            right[k] += v * gr
    peak = max(max(abs(x) for x in left), max(abs(x) for x in right)) or 1.0
    scale = 0.7 / peak
    return [(l * scale, r * scale) for l, r in zip(left, right)]


def bgm(rate, bpm, progression, arpeggio, seed):
    rng = random.Random(seed)
    beat = 60.0 / bpm
    bar = 4 * beat
    events = []
    for b, chord in enumerate(progression):
        t0 = b * bar
        root = chord[0]
        events.append((t0, bar, note_hz(root - 24), 0.5, 0.0, "bass"))
        for i, semi in enumerate(chord):
            events.append((t0, bar, note_hz(semi), 0.22, (i - 1) * 0.4, "pad"))
        for step in range(8):
            semi = chord[arpeggio[step % len(arpeggio)]] + 12
            amp = 0.25 + 0.05 * rng.random()
            events.append((t0 + step * beat / 2, beat / 2, note_hz(semi), amp, rng.uniform(-0.5, 0.5), "pluck"))
    return render_loop(rate, len(progression) * bar, events)


# ---- Effects ---------------------------------------------------------------------------

def chime(rate):
    out = []
    for i in range(int(rate * 1.2)):
        t = i / rate
        v = sum(a * math.sin(TAU * f * t) * math.exp(-t * d) for f, a, d in ((1318.5, 0.5, 3), (1975.5, 0.3, 4), (2637.0, 0.2, 6)))
        out.append(v * 0.8)
    return out


def noise_burst(rate, seconds, lowpass, decay, seed, thump_hz=0.0):
    rng = random.Random(seed)
    out = []
    y = 0.0
    a = math.exp(-TAU * lowpass / rate)
    for i in range(int(rate * seconds)):
        t = i / rate
        y = (1 - a) * rng.uniform(-1, 1) + a * y
        v = y * 3.0 * math.exp(-t * decay)
        if thump_hz:
            v += 0.6 * math.sin(TAU * thump_hz * t) * math.exp(-t * decay * 1.5)
        out.append(max(-1.0, min(1.0, v)))
    return out


def blip(rate, hz, seconds, sweep=0.0):
    out = []
    phase = 0.0
    for i in range(int(rate * seconds)):
        t = i / rate
        phase += TAU * (hz + sweep * t) / rate
        env = min(1.0, t / 0.003) * math.exp(-t * 25)
        out.append(0.5 * math.sin(phase) * env)
    return out


# ---- Voices ----------------------------------------------------------------------------

FORMANTS = {  # Hz, roughly a female speaker
    "a": (850, 1220, 2810), "i": (310, 2790, 3310), "u": (370, 1300, 2700),
    "e": (560, 2320, 2950), "o": (500, 900, 2830),
}


class Resonator:
    """Two-pole band-pass at `hz` with bandwidth `bw`."""

    def __init__(self, rate, hz, bw):
        self.rate = rate
        self.y1 = self.y2 = 0.0
        self.set(hz, bw)

    def set(self, hz, bw):
        r = math.exp(-math.pi * bw / self.rate)
        self.b1 = 2 * r * math.cos(TAU * hz / self.rate)
        self.b2 = -r * r
        self.g = 1 - r

    def __call__(self, x):
        y = self.g * x + self.b1 * self.y1 + self.b2 * self.y2
        self.y2, self.y1 = self.y1, y
        return y


def voice_line(rate, syllables, base_hz, seed):
    """syllables: "ka", "ri", "n", "," ... each about 150 ms; "," is a pause."""
    rng = random.Random(seed)
    out = []
    filters = [Resonator(rate, 500, 80), Resonator(rate, 1500, 100), Resonator(rate, 2500, 140)]
    phase = 0.0
    count = len([s for s in syllables if s != ","])
    k = 0
    for syl in syllables:
        if syl == ",":
            out.extend([0.0] * int(rate * 0.22))
            continue
        vowel = syl[-1] if syl[-1] in FORMANTS else "u"
        consonant = syl[:-1] if syl[-1] in FORMANTS else syl
        length = 0.16 + 0.04 * rng.random()
        # A falling declination over the line, a small rise on each syllable.
        f0 = base_hz * (1.15 - 0.3 * k / max(1, count)) * (1 + 0.03 * rng.random())
        k += 1
        for f, freq in zip(filters, FORMANTS[vowel]):
            f.set(freq, 80 + freq * 0.05)
        n = int(rate * length)
        burst = int(rate * 0.035) if consonant and consonant not in ("n", "m") else 0
        for i in range(n):
            t = i / rate
            phase += TAU * f0 * (1 + 0.04 * math.sin(TAU * 3 * t)) / rate
            # A glottal pulse: a sawtooth softened by its own square.
            saw = (phase / TAU) % 1.0
            src = (saw - 0.5) - 0.5 * (saw - 0.5) ** 3
            if i < burst:
                src = rng.uniform(-1, 1) * 0.6 + src * (i / burst)
            if consonant in ("n", "m"):
                src *= 0.5
            v = sum(f(src) for f in filters)
            env = min(1.0, t / 0.02) * min(1.0, (length - t) / 0.04)
            out.append(v * env)
        # A short gap between syllables lets the mouth close on a beat.
        out.extend([0.0] * int(rate * 0.015))
    peak = max(abs(x) for x in out) or 1.0
    return [x * 0.8 / peak for x in out]


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    outdir = argv[1]
    keep_wav = "--keep-wav" in argv[2:]
    os.makedirs(outdir, exist_ok=True)
    music_rate, fx_rate, voice_rate = 44100, 44100, 22050

    # C major: I - V - vi - IV; A minor: i - VI - III - VII (semitones from A4).
    c, g, am, f = (-9, -5, -2), (-2, 2, 5), (0, 3, 7), (-4, 0, 3)
    sounds = {
        "bgm01": (music_rate, 2, bgm(music_rate, 96, [c, g, am, f], [0, 1, 2, 1], 1), 4),
        "bgm02": (music_rate, 2, bgm(music_rate, 72, [am, f, (-9, -5, -2), g], [0, 2, 1, 2], 2), 4),
        "se_chime": (fx_rate, 1, chime(fx_rate), 4),
        "se_door": (fx_rate, 1, noise_burst(fx_rate, 0.6, 900, 9, 3, thump_hz=70), 4),
        "se_step": (fx_rate, 1, noise_burst(fx_rate, 0.15, 2500, 40, 4), 4),
        "SYS_OV": (fx_rate, 1, blip(fx_rate, 1760, 0.08), 4),
        "SYS_OK": (fx_rate, 1, blip(fx_rate, 880, 0.18, sweep=2000), 4),
        "test": (fx_rate, 1, chime(fx_rate), 4),
        "loop": (fx_rate, 2, [(0.0, 0.0)] * fx_rate, 0),
        "v0001": (voice_rate, 1, voice_line(voice_rate, "ko n ni chi wa , ha ji me ma shi te".split(), 230, 11), 3),
        "v0002": (voice_rate, 1, voice_line(voice_rate, "a shi ta mo , ma ta a i ma sho u".split(), 250, 12), 3),
        "v0003": (voice_rate, 1, voice_line(voice_rate, "e , ho n to u ni".split(), 270, 13), 3),
        "v0004": (voice_rate, 1, voice_line(voice_rate, "so re de wa , sa yo u na ra".split(), 140, 14), 3),
    }
    for name, (rate, channels, frames, quality) in sounds.items():
        wav_path = os.path.join(outdir, name + ".wav")
        write_wav(wav_path, rate, channels, frames)
        encode(wav_path, os.path.join(outdir, name + ".ogg"), quality)
        if not keep_wav:
            os.remove(wav_path)
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
