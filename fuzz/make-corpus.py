#!/usr/bin/env python3
"""Writes the fuzzer's seed containers into fuzz/corpus: one small file for
each way a container can be well formed or broken."""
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


def main():
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(directory, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(directory, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
