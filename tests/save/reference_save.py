#!/usr/bin/env python3
"""A second, independent implementation of the save file container, written
from the format description alone: a 128-byte header, the stored length of
each block (two for a slot file, one otherwise), the blocks, the seed byte.
Each block is an LZSS stream XORed with the archive key as picked by one rand
stream (seeded with the seed byte taken as signed) running across all blocks.

Usage (every key is passed explicitly; KIND is global, slot or scene):
  save-decode KIND ARCHIVE_KEY IN OUT     record i to OUT.i; prints a JSON line
                                          {"lengths": [...], "seed": S, "decoded": [...]}
  save-encode KIND ARCHIVE_KEY SEED OUT RECORD...
                                          a file of these records with this seed byte
                                          (a plain greedy encoder; any valid stream will do);
                                          SEED may be a comma list: one file OUT.<seed> each
  seed-state S                            the generator's seed for seed byte S
"""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "archive"))
import reference_formats as ref  # noqa: E402  (the LZSS stream and the rand generator)

HEADER = 128
SIGNATURE = b"[O]pen [R]untime [V]isual [I]nteractive [K]ernels O.R.V.I.K"
BLOCKS = {"global": 1, "slot": 2, "scene": 1}


def seed_state(s):
    return ref.signed(s) & 0xFFFFFFFF


def scramble(blocks, seed, key):
    rng = ref.Rand(seed_state(seed))
    for block in blocks:
        for i in range(len(block)):
            block[i] ^= key[rng.next() % 46]


def decode(kind, key, raw):
    n = BLOCKS[kind]
    lengths = list(struct.unpack_from("<%dI" % n, raw, HEADER))
    at = HEADER + 4 * n
    blocks = []
    for length in lengths:
        if at + length > len(raw):
            raise ValueError("block runs past the file")
        blocks.append(bytearray(raw[at:at + length]))
        at += length
    seed = raw[at]
    scramble(blocks, seed, key)
    return lengths, seed, [ref.lzss_decode(bytes(b)) for b in blocks]


def encode(kind, key, seed, records):
    assert len(records) == BLOCKS[kind]
    return assemble([bytearray(ref.lzss_encode(r)) for r in records], seed, key)


def assemble(blocks, seed, key):
    blocks = [bytearray(b) for b in blocks]
    scramble(blocks, seed, key)
    out = bytearray(SIGNATURE + bytes(HEADER - len(SIGNATURE)))
    for b in blocks:
        out += struct.pack("<I", len(b))
    for b in blocks:
        out += b
    out.append(seed)
    return bytes(out)


def main(argv):
    cmd, a = argv[1], argv[2:]
    if cmd == "save-decode":
        lengths, seed, records = decode(a[0], a[1].encode("ascii"), open(a[2], "rb").read())
        for i, r in enumerate(records):
            open("%s.%d" % (a[3], i), "wb").write(r)
        print(json.dumps({"lengths": lengths, "seed": seed, "decoded": [len(r) for r in records]}))
    elif cmd == "save-encode":
        records = [open(p, "rb").read() for p in a[4:]]
        assert len(records) == BLOCKS[a[0]]
        blocks = [ref.lzss_encode(r) for r in records]
        seeds = [int(x, 0) for x in a[2].split(",")]
        for seed in seeds:
            out = a[3] if len(seeds) == 1 else "%s.%d" % (a[3], seed)
            open(out, "wb").write(assemble(blocks, seed, a[1].encode("ascii")))
    elif cmd == "seed-state":
        print(seed_state(int(a[0], 0)))
    else:
        print("unknown command", cmd, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
