"""A batch on one of the drives modders use, mounted through its FUSE driver
(fuse_drives.py), as they keep their games there:

    drive_batch.py FS FOLDER PROGRAM

FOLDER is the empty, writable mount. Two containers whose names differ only
in case each get their own table where the drive tells such names apart
(NTFS), and are one file with one table where it does not (FAT32, exFAT),
an old table named in other letters replaced, not doubled; a table with a
second name is rewritten in place where the drive has second names, and the
drive refuses one where it has none (FAT32, exFAT); each new table has the
permissions the driver gives every file. Prints "FS: a batch through
DRIVER: ..." and exits 1 on what does not hold.
"""

import os
import random
import stat
import subprocess
import sys

from fuse_drives import DRIVERS
from workload import container, entries_for, table

# What each driver tells apart, and the permissions it gives every file.
DRIVES = {
    "ntfs": {"case": True, "links": True, "mode": 0o777},
    "fat32": {"case": False, "links": False, "mode": 0o700},
    "exfat": {"case": False, "links": False, "mode": 0o777},
}


def put(path, data):
    """Writes a new file at path; FileExistsError where the drive finds
    another file by that name."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "xb") as file:
        file.write(data)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def main():
    fs, root, program = sys.argv[1], sys.argv[2], sys.argv[3]
    drive = DRIVES[fs]
    rng = random.Random(30)
    made = {}  # a container's name: its bytes and its new table
    for name in ("Map.imd", "map.imd", "links/t.fmb"):
        body, packed = container(os.path.splitext(name)[1], entries_for(rng, 20000), rng)
        made[name] = body, table(packed)
    old = table(container(".imd", entries_for(rng, 5000), rng)[1])
    put(os.path.join(root, "case", "MAP.TBL"), old)
    put(os.path.join(root, "case", "Map.imd"), made["Map.imd"][0])
    wrong = []
    try:
        put(os.path.join(root, "case", "map.imd"), made["map.imd"][0])
        apart = True
    except FileExistsError:
        apart = False
    if apart != drive["case"]:
        wrong.append("names that differ in case only are " + ("two files" if apart else "one"))
    put(os.path.join(root, "links", "t.fmb"), made["links/t.fmb"][0])
    put(os.path.join(root, "links", "t.tbl"), old)
    try:
        os.link(os.path.join(root, "links", "t.tbl"), os.path.join(root, "links", "second.tbl"))
        linked = True
    except OSError as refused:
        linked = False
        said = refused.strerror
    if linked != drive["links"]:
        wrong.append("a second name was made" if linked else f"no second name could be made ({said})")

    ran = subprocess.run([program, "-j", "2", "case", "links"], cwd=root, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors="replace")
    if ran.returncode:
        wrong.append(f"the batch ended with {ran.returncode}: {ran.stdout.strip()}")
    names = sorted(os.listdir(os.path.join(root, "case")))
    tables = [n for n in names if n.lower().endswith(".tbl")]
    if apart:
        # Three names: two containers and their tables, and the old table,
        # which is no container's.
        new = {"case/Map.tbl": made["Map.imd"][1], "case/map.tbl": made["map.imd"][1]}
        if read(os.path.join(root, "case", "MAP.TBL")) != old:
            wrong.append("case/MAP.TBL, no container's table, changed")
    else:
        # One container, whose old table (in other letters) is the one the
        # batch replaces.
        new = {"case/Map.tbl": made["Map.imd"][1]}
        if len(tables) != 1:
            wrong.append(f"case holds {tables} where the drive tells no case apart")
    new["links/t.tbl"] = made["links/t.fmb"][1]
    if linked:
        new["links/second.tbl"] = made["links/t.fmb"][1]
    for path, expected in new.items():
        full = os.path.join(root, path)
        if not os.path.exists(full) or read(full) != expected:
            wrong.append(f"{path} is not the new table")
        elif stat.S_IMODE(os.stat(full).st_mode) != drive["mode"]:
            wrong.append(f"{path} has mode {stat.S_IMODE(os.stat(full).st_mode):o}, not the driver's "
                         f"{drive['mode']:o}")
    if linked and os.stat(os.path.join(root, "links", "t.tbl")).st_ino != os.stat(
            os.path.join(root, "links", "second.tbl")).st_ino:
        wrong.append("links/t.tbl and links/second.tbl are no longer one file")
    checked = subprocess.run([program, "-t", "case", "links"], cwd=root, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, errors="replace")
    if checked.returncode:
        wrong.append(f"--check after it: {checked.stdout.strip()}")

    driver = DRIVERS[fs]["mount"][0]
    print(f"{fs}: a batch through {driver}: {len(new)} tables, {'two' if apart else 'one'} for names "
          f"that differ in case only, second names {'kept' if linked else 'refused'}, files of mode "
          f"{drive['mode']:o}" + ("" if not wrong else ": " + "; ".join(wrong)))
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
