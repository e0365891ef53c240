"""The container format as the Python tests and tools write it: the magic,
entries from offset 4, each a header of the kind's length (its record length
R first, its data length L last) and its data, then the 4-byte count."""

import struct

# Each kind's magic and entry header length, by the suffix of its files.
KINDS = {".imd": (b"IMD ", 56), ".fmb": (b"FMB ", 28)}
HEADER_LENGTH = {magic: length for magic, length in KINDS.values()}


def entry_header(magic, record, between, length):
    """An entry header of MAGIC's kind: R, the bytes BETWEEN, L."""
    assert len(between) == HEADER_LENGTH[magic] - 8
    return struct.pack("<i", record) + between + struct.pack("<i", length)


def container_bytes(magic, body, count):
    """The file: MAGIC, the bytes of BODY, the count COUNT."""
    return magic + body + struct.pack("<i", count)
