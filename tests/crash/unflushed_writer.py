"""The negative control of the crash tests: a writer that does what a careless
rebuild would. It writes each new table beside the old one and renames it
into place, but flushes nothing, and says "Succeed!" at once. A power cut
soon after can leave the old table, or none, behind a printed "Succeed!":
the crash tests must catch that, or they prove nothing.

    unflushed_writer.py REFERENCE FOLDER...

The new tables are those of REFERENCE, the same folders after a run of the
program that no crash stopped.
"""

import os
import sys

from workload import KINDS


def main():
    reference, folders = sys.argv[1], sys.argv[2:]
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            stem, suffix = os.path.splitext(name)
            new = os.path.join(reference, folder, stem + ".tbl")
            if suffix not in KINDS or not os.path.exists(new):
                continue
            tbl = os.path.join(folder, stem + ".tbl")
            with open(new, "rb") as source, open(tbl + ".zandorvik-new", "wb") as scratch:
                scratch.write(source.read())
            os.rename(tbl + ".zandorvik-new", tbl)
            print(f"{folder}/{name}: Succeed!", flush=True)


if __name__ == "__main__":
    main()
