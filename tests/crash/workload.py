"""The work whose power cuts the crash tests try: folders of containers, and
the runs of a program over them.

    workload.py build ROOT [--control] [--no-links]   makes the folders under ROOT
    workload.py run ROOT [--control] [--whole] [--marks FILE] -- PROGRAM...

Each folder holds containers of both kinds and sizes, with an old table or
none, a container that cannot be read (its old table must stay), a table
with a second name (a hard link; with --no-links, for the drives that have
no second names, a plain old table) and one with a folder at its scratch
name (both rewritten in place); one folder is rebuilt by a batch at -j 4,
one at -j 1, one container at a time, and one by a batch killed after a few
lines. The batches run with few open files, so that their tables are made
durable in several groups. The control folder is for the negative control:
plain containers, given to a program that does not flush.

With --whole no run is killed: the run that gives the new tables. With
--marks, each line the program prints is written to FILE as it comes,
one write a line: the recorder puts it in its record there.
"""

import os
import random
import resource
import signal
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from containers import KINDS, container_bytes, entry_header  # noqa: E402


def entries_for(rng, total):
    """Entry data of about TOTAL bytes: words of a small alphabet, which
    deflate shrinks by about half, as game data often is."""
    sizes = []
    while total > 0:
        size = min(total, rng.choice((0, 40, 700, 5000, 30000)))
        sizes.append(size)
        total -= max(size, 1)
    return [bytes(rng.choices(b"abcdefgh ", k=size)) for size in sizes]


def container(suffix, datas, rng, count=None):
    """A container whose entries chain from offset 4 (a gap after some),
    and the packed table its walk gives (None where the walk falls off)."""
    magic, header_length = KINDS[suffix]
    stated = len(datas) if count is None else count
    body = bytearray()
    packed = bytearray(struct.pack("<i", stated))
    for data in datas:
        gap = rng.choice((0, 0, 3))
        head = entry_header(magic, header_length + len(data) + gap, rng.randbytes(header_length - 8), len(data))
        body += head + data + b"\xee" * gap
        packed += head + data
    return container_bytes(magic, bytes(body), stated), (bytes(packed) if count is None else None)


def table(packed):
    compressed = zlib.compress(packed, 1)
    return struct.pack("<II", len(compressed), len(packed)) + compressed


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def build_folder(folder, rng, control, links):
    """One folder's containers; the name says what stands beside each."""
    plans = [("a.imd", 60000, "old"), ("b.fmb", 3000, "none"), ("c.imd", 400000, "old")]
    plans += [(f"p{n}{rng.choice(('.imd', '.fmb'))}", rng.choice((500, 9000, 40000)), rng.choice(("old", "none")))
              for n in range(6)]
    if not control:
        plans += [("d.fmb", 20000, "broken-old"), ("e.imd", 5000, "broken-none"), ("f.imd", 30000, "linked"),
                  ("g.fmb", 50000, "scratch-folder-old"), ("h.imd", 8000, "scratch-folder-none")]
    for name, size, beside in plans:
        suffix = os.path.splitext(name)[1]
        datas = entries_for(rng, size)
        broken = beside.startswith("broken")
        body, _ = container(suffix, datas, rng, count=len(datas) + 5 if broken else None)
        write(os.path.join(folder, name), body)
        tbl = os.path.join(folder, name[: -len(suffix)] + ".tbl")
        if beside.endswith("old") or beside == "linked":
            # The table of the container before a mod changed it.
            _, old_packed = container(suffix, entries_for(rng, size // 2 + 100), rng)
            write(tbl, table(old_packed))
        if beside == "linked" and links:
            os.makedirs(os.path.join(folder, "links"), exist_ok=True)
            os.link(tbl, os.path.join(folder, "links", os.path.basename(tbl)))
        if beside.startswith("scratch-folder"):
            write(os.path.join(tbl + ".zandorvik-new", "kept"), b"a folder in the way\n")


def runs(root, control):
    """Each run: its arguments, its limit of open files, and after how many
    lines it is killed (None: it runs to its end)."""
    if control:
        return [(["plain"], None, None)]
    singles = sorted(n for n in os.listdir(os.path.join(root, "single")) if os.path.splitext(n)[1] in KINDS)
    return ([(["-j", "4", "batch-j4"], 100, None), (["-j", "1", "batch-j1"], 100, None)] +
            [(["single/" + name], None, None) for name in singles] + [(["-j", "4", "killed"], 100, 5)])


def build(root, control, links):
    rng = random.Random(20250107)
    for folder in ("plain",) if control else ("batch-j4", "batch-j1", "single", "killed"):
        build_folder(os.path.join(root, folder), rng, control, links)


def run(root, control, whole, marks, program):
    mark = os.open(marks, os.O_WRONLY) if marks else None
    for arguments, open_files, kill_after in runs(root, control):

        def limit(open_files=open_files):
            if open_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, open_files))

        child = subprocess.Popen(program + arguments, cwd=root, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, preexec_fn=limit)
        lines = 0
        for line in child.stdout:
            if mark is not None:
                os.write(mark, line)
            lines += 1
            if lines == kill_after and not whole:
                child.send_signal(signal.SIGKILL)
        child.wait()
    if mark is not None:
        os.close(mark)


def main():
    args = sys.argv[1:]
    command, root = args[0], args[1]
    control = "--control" in args
    if command == "build":
        build(root, control, "--no-links" not in args)
        return
    marks = args[args.index("--marks") + 1] if "--marks" in args else None
    run(root, control, "--whole" in args, marks, args[args.index("--") + 1:])


if __name__ == "__main__":
    main()
