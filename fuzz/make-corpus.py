#!/usr/bin/env python3
"""Writes the fuzzers' seeds: into fuzz/corpus one small container for each
way a container can be well formed or broken; into fuzz/deflate-corpus a
few tables for the exact deflate's fuzzer, in its language (see
ExactDeflateFuzzer.cpp), each behind the byte that picks its cut."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import containers  # noqa: E402


def entry(magic, data, record=None, length=None):
    """One entry: R, small header integers, L, then the data."""
    size = containers.HEADER_LENGTH[magic]
    r = size + len(data) if record is None else record
    l = len(data) if length is None else length
    middle = struct.pack("<%di" % ((size - 8) // 4), *range(1, (size - 8) // 4 + 1))
    return containers.entry_header(magic, r, middle, l) + data


def container(magic, entries, count=None, gap=b""):
    return containers.container_bytes(magic, b"".join(entries) + gap, len(entries) if count is None else count)


SEEDS = {
    "empty": b"",
    "imd-magic-only": b"IMD ",
    "imd-lower-case": b"imd " + struct.pack("<i", 0),
    "fmb-short-count": b"FMB \x00",
    "fmb-count-zero": container(b"FMB ", []),
    "imd-two-entries": container(b"IMD ", [entry(b"IMD ", b"tile 1"), entry(b"IMD ", bytes(range(40)))]),
    "fmb-two-entries": container(b"FMB ", [entry(b"FMB ", b"glyph A"), entry(b"FMB ", b"")]),
    "imd-gaps": container(b"IMD ", [entry(b"IMD ", b"abc", record=56 + 3 + 9) + b"\xee" * 9,
                                    entry(b"IMD ", b"defg")], gap=b"\xff" * 11),
    # The second entry starts inside the first; its data length lies in the first's data.
    "imd-overlap": container(b"IMD ", [entry(b"IMD ", b"A" * 16 + struct.pack("<i", 8) + b"B" * 20, record=20)],
                             count=2),
    "imd-repeat": container(b"IMD ", [entry(b"IMD ", b"same", record=0)], count=0x7FFFFFFF),
    "fmb-repeat-empty": container(b"FMB ", [entry(b"FMB ", b"", record=0)], count=1000),
    "imd-negative-count": container(b"IMD ", [entry(b"IMD ", b"never read")], count=-1),
    "imd-truncated": container(b"IMD ", [entry(b"IMD ", b"one"), entry(b"IMD ", b"two")], count=3),
    "imd-data-past-end": container(b"IMD ", [entry(b"IMD ", b"short", length=500)]),
    "fmb-negative-length": container(b"FMB ", [entry(b"FMB ", b"", length=-1)]),
    "fmb-link-before-start": container(b"FMB ", [entry(b"FMB ", b"xy", record=-100)], count=3),
}


def literals(data):
    """Ops that give data as it is, 64 bytes at a time."""
    return b"".join(bytes([len(data[at:at + 64]) - 1]) + data[at:at + 64] for at in range(0, len(data), 64))


def copy(distance, times16):
    return bytes([0x40 | (times16 - 1)]) + struct.pack("<H", distance - 1)


def run(byte, times64):
    return bytes([0x80 | (times64 - 1), byte])


def repeat(distance, times):
    return bytes([0xC0 | (times - 1)]) + struct.pack("<H", distance - 1)


NOISE = bytes((i * 131 + (i >> 3) * 17) % 251 for i in range(256))

DEFLATE_SEEDS = {
    "deflate-empty": b"\x00",
    "deflate-literals": b"\x01" + literals(NOISE),
    # Runs of many bytes past the window, then copies from just inside it,
    # from its edge and from just past it.
    "deflate-copies-at-the-window": b"\x03" + literals(NOISE) +
    b"".join(run(b, 64) for b in range(9)) + copy(32505, 8) + copy(32506, 8) + copy(32507, 8) + copy(32768, 8),
    # Bytes that repeat every 20 KiB, which guesses never meet.
    "deflate-period-within-the-window": b"\x04" + literals(NOISE) + repeat(256, 8) + repeat(2048, 10) +
    repeat(20480, 64) + repeat(20480, 30),
    "deflate-period-past-the-window": b"\x05" + literals(NOISE) + repeat(256, 64) + repeat(16384, 3) +
    repeat(40000, 40),
    "deflate-long-runs": b"\x07" + b"".join(run(b, 64) for b in (0, 0, 0, 1, 0, 0, 255, 0) * 4),
}


def write(folder, seeds):
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), folder)
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as seed:
            seed.write(data)


def main():
    write("corpus", SEEDS)
    write("deflate-corpus", DEFLATE_SEEDS)


if __name__ == "__main__":
    main()
