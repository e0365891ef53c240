"""Checks the crash states of one recorded run, a few at a time.

    check_states.py FS WORK STATES SEED [--control]

WORK holds base.img (the image before the run), record.log and record.data
(the recorder's record of the run), and the folders before/ and after/ (the
workload before it and after a run that no crash stopped). For each of
about STATES crash states (crash_states.py): the journal is replayed as the
next boot would, by a mount that writes; the file system's own checker must
find nothing; then, mounted read-only, the folders must hold what
table_checks.py allows. Prints "FS: N crash states, M violations". With
--control the run was the negative control's, and at least one state must
be caught.
"""

import collections
import os
import queue
import random
import subprocess
import sys
import threading
import time

from crash_states import Record, build_states, choose_states
from fuse_drives import DRIVERS, blamed, check_state, unflushed
from table_checks import Expectations

# btrfs check is told not to look whether the image is mounted (it is not):
# the look goes through every loop device, and fails where another worker's
# goes away meanwhile.
CHECKERS = {"ext4": ["e2fsck", "-fn"], "xfs": ["xfs_repair", "-n", "-f"], "btrfs": ["btrfs", "check", "--force"]}
# Copies of one file system are mounted side by side: XFS must be told.
# (Btrfs tells copies of a one-device file system apart itself, from Linux
# 6.7 on.)
MOUNT_OPTIONS = {"xfs": ("nouuid",)}


def run(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def mount(fs, image, folder, *options):
    return run(["mount", "-t", fs, "-o", ",".join(("loop",) + options + MOUNT_OPTIONS.get(fs, ())), image, folder])


def unmount(folder):
    """Unmounts folder, waiting a little where a passing program looks into it."""
    for _ in range(50):
        if run(["umount", folder]).returncode == 0:
            return
        time.sleep(0.1)
    run(["umount", folder]).check_returncode()


def last_lines(output, count=4):
    return " | ".join(output.strip().splitlines()[-count:])


def check(fs, image, folder, printed, expectations, seen):
    """What is wrong with the state in image, mounted at folder."""
    if fs in DRIVERS:
        return check_state(fs, image, folder, printed, expectations, seen)
    mounted = mount(fs, image, folder)
    if mounted.returncode:
        return [f"does not mount: {last_lines(mounted.stdout)}"]
    unmount(folder)
    checked = run(CHECKERS[fs] + [image])
    found = [] if checked.returncode == 0 else [f"{CHECKERS[fs][0]} says: {last_lines(checked.stdout)}"]
    mounted = mount(fs, image, folder, "ro")
    if mounted.returncode:
        return found + [f"does not mount read-only: {last_lines(mounted.stdout)}"]
    try:
        found += expectations.violations(folder, printed, seen)
    finally:
        unmount(folder)
    return found


def main():
    fs, work, budget, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    control = "--control" in sys.argv
    started = time.monotonic()
    record = Record(f"{work}/record")
    expectations = Expectations(f"{work}/before", f"{work}/after")
    states = choose_states(record, budget, random.Random(seed))
    os.makedirs(f"{work}/states", exist_ok=True)
    # A state's checks wait part of their time on the kernel (loop devices,
    # mounts, unmounts, journal replay) and on the programs they start: one
    # worker a processor left a quarter to a third of the processors idle,
    # four keep them busy. At most 16, so that the images in flight stay
    # few in the run's memory.
    workers = min(16, 4 * len(os.sched_getaffinity(0)))
    waiting = queue.Queue(maxsize=workers)
    caught = []  # (state, what it breaks)
    seen = collections.Counter()  # tables found old, new and torn
    lock = threading.Lock()

    def worker(number):
        folder = f"{work}/states/mount-{number}"
        os.makedirs(folder, exist_ok=True)
        while (item := waiting.get()) is not None:
            state, image = item
            counted = collections.Counter()
            try:
                found = check(fs, image, folder, record.printed_before(state.crash), expectations, counted)
            except Exception as failure:  # counted as the state's, so that the rest go on
                found = [f"could not be checked: {failure}"]
            os.remove(image)
            with lock:
                seen.update(counted)
                if found:
                    caught.append((state, found))

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(workers)]
    for thread in threads:
        thread.start()
    try:
        for item in build_states(record, f"{work}/base.img", states, f"{work}/states"):
            waiting.put(item)
    finally:
        for _ in threads:
            waiting.put(None)
        for thread in threads:
            thread.join()
    took = time.monotonic() - started
    if control:
        print(f"{fs}: negative control (renames without a flush): {len(caught)} of {len(states)} crash states "
              f"caught ({took:.0f} s)")
    else:
        print(f"{fs}: {len(states)} crash states, {len(caught)} violations ({len(record.flushes)} flushes, "
              f"{len(record.pieces)} pieces written, {took:.0f} s); its tables: {seen['old']} old, "
              f"{seen['new']} new, {seen['torn']} torn" + (f", {seen['mended']} states mended by its checker first"
                                                             if fs in DRIVERS else ""))
    for state, found in sorted(caught, key=lambda c: c[0].crash)[:3 if control else 10]:
        print(f"  {state.describe()}:")
        for line in found[:5]:
            print(f"    {line}")
    if fs in DRIVERS and not control:
        broken = blamed(fs, caught, expectations)
        print(f"  {fs}: {len(broken)} of these states break what the program keeps, the others the driver's own")
        blind = unflushed(fs, record)
        if blind:
            print(blind)
        sys.exit(0 if bool(broken) == bool(blind) else 1)
    sys.exit(0 if bool(caught) == control else 1)


if __name__ == "__main__":
    main()
