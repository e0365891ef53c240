"""The order of a run's writes, flushes and renames, as the recorder saw the
program do them on the FUSE file system itself.

    flush_order.py RECORD

A FUSE file system learns of nothing but what each file is asked: a flush
of the whole file system (syncfs) never reaches it. So each new table must
have had its own flush, after its last write and before the rename that
put it in place, and its folder a flush after that rename, all before its
"Succeed!" line was printed. Prints what the record shows for each table.
"""

import os
import sys

SCRATCH = ".zandorvik-new"


def main():
    with open(sys.argv[1] + ".log", encoding="utf-8", errors="surrogateescape") as log:
        events = [line.rstrip("\n").split("\t") for line in log]
    tables = unflushed = unsynced = 0
    for place, event in enumerate(events):
        if event[0] != "mark" or not event[1].endswith(": Succeed!"):
            continue
        tables += 1
        table = "/" + os.path.splitext(event[1][: -len(": Succeed!")])[0] + ".tbl"
        scratch = table + SCRATCH
        before = events[:place]
        renamed = max((i for i, e in enumerate(before) if e[0] == "rename" and e[2:] == [scratch, table]), default=None)
        if renamed is None:
            print(f"  {table}: not renamed into place before its line")
            unflushed += 1
            continue
        written = max((i for i, e in enumerate(before[:renamed]) if e[0] == "write" and e[-1] == scratch), default=-1)
        if not any(e[0] in ("fsync", "fdatasync") and e[-1] == scratch for e in before[written + 1:renamed]):
            print(f"  {table}: renamed into place (record line {renamed + 1}) with no flush of its own")
            unflushed += 1
        if not any(e[0] == "fsyncdir" and e[-1] == os.path.dirname(table) for e in before[renamed + 1:]):
            print(f"  {table}: its folder was not flushed after the rename")
            unsynced += 1
    print(f"FUSE: {tables} tables printed \"Succeed!\": {tables - unflushed} flushed before their rename, "
          f"{tables - unsynced} with their folder flushed after it")
    sys.exit(0 if tables and not unflushed and not unsynced else 1)


if __name__ == "__main__":
    main()
