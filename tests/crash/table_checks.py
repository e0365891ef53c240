"""What a crash may leave of the program's folders, and what it may not.

Given the folders before the workload, after a run of it that no crash
stopped, and as a crash state holds them, with the lines printed before the
crash: each container is as it was; each .tbl is its old table byte for
byte, or its whole new one (its header's lengths match and its zlib stream
inflates to the new table's packed table), and its whole new one where its
"Succeed!" line had been printed; a .tbl rewritten in place (it has a second
name, or a folder stands at its scratch name) may also be torn, made of the
two tables' bytes and the zeros of the room reserved, until its line is
printed, but then its header is zeros, which no reader takes for a table,
and the old table is byte for byte in its copy beside it. Every other file
stays as it was, and a second name of a .tbl stays a name of it. Leftover
scratch files and copies of old tables are what a crash may leave.
"""

import os
import struct
import zlib

from workload import KINDS

SCRATCH = ".zandorvik-new"
OLD_COPY = ".zandorvik-old"


def read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def inflated(table):
    """The packed table a whole table holds, or None."""
    if table is None or len(table) < 8:
        return None
    compressed, packed = struct.unpack("<II", table[:8])
    if compressed != len(table) - 8:
        return None
    stream = zlib.decompressobj()
    try:
        body = stream.decompress(table[8:])
    except zlib.error:
        return None
    return body if stream.eof and not stream.unused_data and len(body) == packed else None


def torn(table, old, new):
    """True when each byte is the old table's, the new one's, or a zero."""
    old, new = old or b"", new or b""
    if len(table) > max(len(old), len(new)):
        return False
    for start in range(0, len(table), 4096):
        piece = table[start:start + 4096]
        if piece in (old[start:start + 4096], new[start:start + 4096]) or not piece.strip(b"\0"):
            continue
        for i, byte in enumerate(piece, start):
            if byte and byte != (old[i] if i < len(old) else 0) and byte != (new[i] if i < len(new) else 0):
                return False
    return True


class Expectations:
    """What the folders before and after the workload say of each file."""

    def __init__(self, before, after):
        self.tables = []  # (container, .tbl, old bytes, new bytes, new packed table, old one whole, in place)
        self.kept = {}  # every other file: its bytes
        self.names = {}  # a file with several names: its names
        for folder, _, files in os.walk(before):
            relative = os.path.relpath(folder, before)
            containers = [n for n in files if os.path.splitext(n)[1] in KINDS]
            tables = {os.path.splitext(n)[0] + ".tbl": n for n in containers}
            for name in files:
                path = os.path.normpath(os.path.join(relative, name))
                info = os.lstat(os.path.join(before, path))
                if info.st_nlink > 1:
                    self.names.setdefault(info.st_ino, []).append(path)
                if name not in tables and info.st_nlink == 1:
                    self.kept[path] = read(os.path.join(before, path))
            for name, container in tables.items():
                path = os.path.normpath(os.path.join(relative, name))
                new = read(os.path.join(after, path))
                packed = inflated(new)
                if new is not None and packed is None:
                    raise SystemExit(f"{path}: the run without a crash wrote no whole table")
                old_path = os.path.join(before, path)
                in_place = os.path.isdir(old_path + SCRATCH) or (
                    os.path.exists(old_path) and os.lstat(old_path).st_nlink > 1)
                old = read(old_path)
                # Whether the old table is as whole as the new one (the same
                # packed table): a state's old or new bytes need no inflating.
                old_whole = packed is not None and inflated(old) == packed
                self.tables.append((os.path.normpath(os.path.join(relative, container)), path, old, new, packed,
                                    old_whole, in_place))

    def violations(self, root, printed, seen):
        """What the state at root breaks, given the lines printed before its
        crash; counts in seen how many tables were old, new or torn."""
        found = []
        for container, path, old, new, packed, old_whole, in_place in self.tables:
            table = read(os.path.join(root, path))
            kept = table == old
            if packed is None:
                whole = False
            elif table == new:
                whole = True
            else:
                whole = old_whole if kept else inflated(table) == packed
            if f"{container}: Succeed!" in printed and not whole:
                found.append(f'{path}: "{container}: Succeed!" was printed, but the table is {describe(table, old)}')
            elif whole or kept:
                seen["new" if whole and not kept else "old"] += 1
            elif in_place and table is not None and torn(table, old, new):
                seen["torn"] += 1
                if table[:8].strip(b"\0"):
                    found.append(f"{path}: torn, but its header is not zeros: a reader may take it for whole")
                if old is not None and read(os.path.join(root, path + OLD_COPY)) != old:
                    found.append(f"{path}: torn, and its old table is not in {path + OLD_COPY}")
            else:
                found.append(f"{path}: {describe(table, old)}, neither the old table nor the whole new one")
        for path, data in self.kept.items():
            if read(os.path.join(root, path)) != data:
                found.append(f"{path}: changed")
        for paths in self.names.values():
            files = {os.lstat(os.path.join(root, p)).st_ino if os.path.lexists(os.path.join(root, p)) else None
                     for p in paths}
            if len(files) != 1 or None in files:
                found.append(f"{' and '.join(paths)}: no longer names of one file")
        return found


def describe(table, old):
    if table is None:
        return "missing"
    if table == old:
        return "the old one"
    return f"{len(table)} bytes" + (", all zeros" if not table.strip(b"\0") else "")
