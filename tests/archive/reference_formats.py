#!/usr/bin/env python3
"""A second, independent implementation of the archive, image and script
formats, written from the format descriptions alone. The tests write files
with it and read them with the engine and orvik-tool, and the other way round.

Usage (every key is passed explicitly):
  pack-create ARCHIVE_KEY SEED BASE NAME=FILE...   entries in this order; NAME may repeat
  pack-list   ARCHIVE_KEY BASE                      "name position size" per entry
  pack-slot   ARCHIVE_KEY BASE NAME...              slot each lookup ends at, or -1, one a line
  pack-read   ARCHIVE_KEY BASE NAME OUT             member bytes (lookup as the engine does)
  gr-encode   ASSET_KEY MASK SEED IN OUT
  gr-decode   ASSET_KEY MASK IN OUT
  lzss-decode IN OUT
  script-build ASSET_KEY BODY OUT NAME=POS...       body bytes as given; odd bodies get a surviving seed
  script-read  ASSET_KEY IN OUT                     descrambled body; labels on stdout
  batch FILE       runs the commands of FILE (one JSON list of arguments a line) in one
                   process, the output of command i going to FILE.i.out; fails if any fails
"""
import contextlib
import io
import json
import struct
import sys

M = 9973
BIAS = 5963


def tmod(a, m):
    """Remainder of truncating division (C semantics)."""
    r = abs(a) % m
    return -r if a < 0 else r


def signed(b):
    return b - 256 if b > 127 else b


class Rand:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


class MinStd:
    def __init__(self, seed_byte, mask):
        self.state = seed_byte ^ mask

    def key_index(self):
        q = int(self.state / 44488)
        self.state = 48271 * (self.state - 44488 * q) - 3399 * q
        if self.state <= 0:
            self.state += 2147483647
        return int(256 * (self.state / 2147483647)) % 8


def cipher(table, seed, key):
    rng = Rand(seed)
    for i in range(len(table)):
        table[i] ^= key[rng.next() % 46]


def primary(name):
    h = 0
    for b in name:
        h = tmod(h * 96 + signed(b) - 32, M)
    return h


def step(name, slot):
    if slot == 0:
        return 1
    e = 0
    for b in name:
        e = tmod(e * 118 + signed(b) - 19, M)
    if e == slot:
        e = tmod(e + signed(name[0]), M)
    return e


def read_index(key, base):
    raw = bytearray(open(base + ".idx", "rb").read())
    assert len(raw) == 400004, "index must be 400004 bytes"
    seed = struct.unpack_from("<I", raw, 400000)[0]
    table = raw[:400000]
    cipher(table, seed, key)
    entries = []
    for i in range(10000):
        name, pos, size, _ = struct.unpack_from("<24sqII", table, i * 40)
        if size == 0:
            break
        entries.append((name.split(b"\0")[0], pos, size))
    return entries


def build_table(entries):
    slots = [None] * M
    longest = 0
    for name, pos, size in entries:
        name = name.lower()
        h = primary(name)
        j, d = 1, h
        while True:
            d = tmod(d, M)
            if slots[d] is None:
                break
            e = step(name, d)
            j += 1
            d = j * (h + e)
        slots[d] = (name, pos, size)
        longest = max(longest, j)
    return slots, longest


def lookup(slots, longest, name):
    name = name.lower()
    h = primary(name)
    d = h
    j = 1
    while True:
        if slots[d] is not None and slots[d][0] == name:
            return d
        e = step(name, d)
        j += 1
        if j > longest:
            return -1
        d = tmod(j * (e + h), M)


def pack_create(key, seed, base, items):
    table = bytearray(400000)
    data = bytearray()
    for i, item in enumerate(items):
        name, path = item.split("=", 1)
        body = open(path, "rb").read()
        struct.pack_into("<24sqII", table, i * 40, name.encode("ascii"), len(data) + BIAS, len(body), 0)
        data += body
    cipher(table, seed, key)
    open(base + ".idx", "wb").write(bytes(table) + struct.pack("<I", seed))
    open(base + ".pak", "wb").write(bytes(data))


def lzss_decode(stream):
    ring = bytearray(4096)
    r = 4078
    out = bytearray()
    i = 0
    flags = 0
    while i < len(stream):
        flags >>= 1
        if not flags & 0x100:
            flags = stream[i] | 0xFF00
            i += 1
            if i >= len(stream):
                break
        if flags & 1:
            c = stream[i]
            i += 1
            out.append(c)
            ring[r] = c
            r = (r + 1) % 4096
        else:
            if i + 1 >= len(stream):
                raise ValueError("stream ends inside a reference")
            p = stream[i] | (stream[i + 1] & 0xF0) << 4
            n = (stream[i + 1] & 0x0F) + 3
            i += 2
            for k in range(n):
                c = ring[(p + k) % 4096]
                out.append(c)
                ring[r] = c
                r = (r + 1) % 4096
    return bytes(out)


def lzss_encode(data):
    """A plain greedy encoder (not the tree encoder): any valid stream will do."""
    out = bytearray()
    group = bytearray()
    flag = 0
    count = 0
    heads = {}
    i = 0
    while i < len(data):
        best_len, best_src = 0, 0
        for src in reversed(heads.get(bytes(data[i:i + 3]), [])[-16:]):
            if i - src > 4000:
                continue
            n = 0
            while n < 18 and i + n < len(data) and data[src + n] == data[i + n]:
                n += 1
            if n > best_len:
                best_len, best_src = n, src
                if n == 18:
                    break  # no later candidate can be longer
        if best_len >= 3:
            pos = (4078 + best_src) % 4096
            group += bytes([pos & 0xFF, ((pos >> 4) & 0xF0) | (best_len - 3)])
            advance = best_len
        else:
            flag |= 1 << count
            group.append(data[i])
            advance = 1
        for k in range(advance):
            heads.setdefault(bytes(data[i + k:i + k + 3]), []).append(i + k)
        i += advance
        count += 1
        if count == 8:
            out.append(flag)
            out += group
            flag, count, group = 0, 0, bytearray()
    if count:
        out.append(flag)
        out += group
    return bytes(out)


def scramble_head(buf, length, seed, key, mask):
    rng = MinStd(seed, mask)
    for i in range(min(length, 5963)):
        buf[i] ^= key[rng.key_index()]


def scramble_with_seed(body, seed_byte, key):
    rng = Rand(signed(seed_byte))
    for i in range(0, len(body), 2):
        body[i] ^= key[rng.next() % 8]


def scramble_script(body, key):
    if body:
        scramble_with_seed(body, body[-1], key)


def main(argv):
    cmd = argv[1]
    a = argv[2:]
    if cmd == "pack-create":
        pack_create(a[0].encode("ascii"), int(a[1], 0), a[2], a[3:])
    elif cmd == "pack-list":
        for name, pos, size in read_index(a[0].encode("ascii"), a[1]):
            print(name.decode("ascii"), pos - BIAS, size)
    elif cmd == "pack-slot":
        slots, longest = build_table(read_index(a[0].encode("ascii"), a[1]))
        for name in a[2:]:
            print(lookup(slots, longest, name.encode("ascii")))
    elif cmd == "pack-read":
        slots, longest = build_table(read_index(a[0].encode("ascii"), a[1]))
        slot = lookup(slots, longest, a[2].encode("ascii"))
        if slot < 0:
            return 1
        _, pos, size = slots[slot]
        with open(a[1] + ".pak", "rb") as f:
            f.seek(pos - BIAS)
            open(a[3], "wb").write(f.read(size))
    elif cmd == "gr-encode":
        key, mask, seed = a[0].encode("ascii"), int(a[1], 0), int(a[2], 0)
        stream = bytearray(lzss_encode(open(a[3], "rb").read()))
        scramble_head(stream, len(stream), seed, key, mask)
        open(a[4], "wb").write(bytes(stream) + bytes([seed]))
    elif cmd == "gr-decode":
        key, mask = a[0].encode("ascii"), int(a[1], 0)
        image = bytearray(open(a[2], "rb").read())
        seed = image[-1]
        scramble_head(image, len(image), seed, key, mask)
        open(a[3], "wb").write(lzss_decode(image[:-1]))
    elif cmd == "lzss-decode":
        open(a[1], "wb").write(lzss_decode(open(a[0], "rb").read()))
    elif cmd == "script-build":
        key = a[0].encode("ascii")
        body = bytearray(open(a[1], "rb").read())
        table = bytearray(3600)
        for i, item in enumerate(a[3:]):
            name, pos = item.rsplit("=", 1)
            struct.pack_into("<32si", table, i * 36, name.encode("cp932"), int(pos))
        if len(body) % 2 == 1:
            # The last byte is scrambled itself: look for a stored byte that,
            # read back as the seed, descrambles to the byte wanted. When none
            # exists the reader will see another last byte (script-read tells).
            seed = body[-1]
            for x in range(256):
                trial = bytearray(body)
                trial[-1] = x
                scramble_script(trial, key)
                if trial[-1] == body[-1]:
                    seed = x
                    break
        else:
            seed = body[-1] if body else 0
        stored = bytearray(body)
        scramble_with_seed(stored, seed, key)
        if stored:
            stored[-1] = seed if len(stored) % 2 == 1 else stored[-1]
        open(a[2], "wb").write(bytes(table) + bytes(stored))
    elif cmd == "script-read":
        key = a[0].encode("ascii")
        raw = open(a[1], "rb").read()
        table, body = raw[:3600], bytearray(raw[3600:])
        scramble_script(body, key)
        open(a[2], "wb").write(bytes(body))
        for i in range(100):
            name, pos = struct.unpack_from("<32si", table, i * 36)
            name = name.split(b"\0")[0]
            if not name:
                break
            print(name.decode("cp932"), pos)
    elif cmd == "batch":
        status = 0
        with open(a[0], encoding="utf-8") as f:
            lines = f.read().splitlines()
        for i, line in enumerate(lines):
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                rc = main(["batch"] + json.loads(line))
            with open("%s.%d.out" % (a[0], i), "w", encoding="utf-8") as f:
                f.write(out.getvalue())
            if rc:
                print("command %d failed: %s" % (i, line), file=sys.stderr)
                status = 1
        return status
    else:
        print("unknown command", cmd, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
