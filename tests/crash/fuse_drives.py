"""The drives modders keep their games on, as Linux reaches them: NTFS through
ntfs-3g, FAT32 through fusefat and exFAT through exfat-fuse, each a FUSE
driver over a block device or an image file.

    fuse_drives.py with FS DEVICE FOLDER -- COMMAND...

mounts DEVICE (a loop device) with FS's driver at FOLDER, writable, runs
COMMAND, and unmounts, waiting for the driver to have written all it
holds. The crash checks call check_state() for each state of these.
"""

import os
import subprocess
import sys
import tempfile
import time

# Each driver stays in the foreground, so that its end (after an unmount,
# once it has written what it holds) can be waited for.
DRIVERS = {
    "ntfs": {"mount": ["ntfs-3g", "-o", "no_detach"], "writable": (), "checker": ["ntfsfix", "-n"],
             "mend": ["ntfsfix"]},
    "fat32": {"mount": ["fusefat", "-f", "-o"], "writable": ("rw+",), "checker": ["fsck.fat", "-n"],
              "mend": ["fsck.fat", "-a"]},
    # exfat-fuse stays in the foreground only with its debug log.
    "exfat": {"mount": ["mount.exfat-fuse", "-d", "-o"], "writable": ("rw",), "checker": ["fsck.exfat", "-n"],
              "mend": ["fsck.exfat", "-y"], "block device": True},
}


def mounted(folder):
    with open("/proc/mounts", encoding="utf-8") as mounts:
        return any(line.split()[1] == folder for line in mounts)


class Mount:
    """FS's driver serving source (an image file, or for exFAT a loop
    device) at folder, as a context; raises OSError where it does not
    mount, with what the driver said."""

    def __init__(self, fs, source, folder, writable):
        self.fs, self.folder = fs, os.path.abspath(folder)
        driver = DRIVERS[fs]
        self.device = None
        if not writable and driver.get("block device"):
            source = self.device = subprocess.run(["losetup", "-r", "-f", "--show", source], check=True,
                                                  stdout=subprocess.PIPE, text=True).stdout.strip()
        options = driver["writable"] if writable else ("ro",)
        command = driver["mount"] + ([",".join(options)] if driver["mount"][-1] == "-o" else
                                     (["-o", ",".join(options)] if options else []))
        # What the driver says goes to a file that never fills, as a pipe
        # would, leaving the driver blocked.
        self.log = tempfile.TemporaryFile("w+", errors="replace")
        self.process = subprocess.Popen(command + [source, self.folder], stdout=self.log, stderr=subprocess.STDOUT)
        while not mounted(self.folder):
            if self.process.poll() is not None:
                self.log.seek(0)
                said = self.log.read()
                self.log.close()
                self._detach()
                raise OSError(f"{fs} does not mount{' read-only' if not writable else ''}: "
                              f"{' | '.join(said.strip().splitlines()[-3:])}")
            time.sleep(0.01)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()

    def close(self):
        for _ in range(50):
            if subprocess.run(["umount", self.folder], stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        else:
            subprocess.run(["umount", "-l", self.folder], check=True)
        self.process.wait()
        self.log.close()
        self._detach()

    def _detach(self):
        if self.device:
            subprocess.run(["losetup", "-d", self.device], check=True)
            self.device = None


def run(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def findings(output):
    return " | ".join(line.strip() for line in output.strip().splitlines()[-4:])


def check_state(fs, image, folder, printed, expectations, seen):
    """What is wrong with the state in image, checked at folder. None of
    these drivers keeps a journal: the file system's own checker looks at
    the state as the power cut left it. These drivers write a file's
    metadata in steps with no flush between them (ntfs-3g $MFT and then its
    mirror, exfat-fuse a file's entry and then its clusters' bitmap), so a
    power cut between the steps leaves what the checker finds and mends, as
    a user runs it when the driver refuses the drive: such a state is
    counted in seen as "mended", mended, and must then be clean. Then,
    mounted read-only, the folders must hold what the table checks allow."""
    driver = DRIVERS[fs]
    checked = run(driver["checker"] + [image])
    found = []
    if checked.returncode:
        seen["mended"] += 1
        mended = run(driver["mend"] + [image])
        again = run(driver["checker"] + [image])
        if again.returncode:
            found.append(f"{driver['checker'][0]} says: {findings(checked.stdout)}; after "
                         f"{' '.join(driver['mend'])}: {findings(again.stdout or mended.stdout)}")
    try:
        with Mount(fs, image, folder, writable=False):
            found += expectations.violations(folder, printed, seen)
    except OSError as failure:
        found.append(str(failure))
    return found


def blamed(fs, caught, expectations):
    """The states that break what the program keeps: a "Succeed!" printed
    before the crash and its table not whole, a table put in place by a
    rename neither old nor new, a file or a second name changed. What else a
    state of these drives breaks is the driver's own: what its checker
    cannot mend, and a table written in place (a second name, a folder at
    its scratch name) that reads as an I/O error or holds bytes of neither
    table. None of these drivers keeps a journal, and each writes a file's
    size, its clusters and its data with no flush between them, so that a
    file written in place can show clusters of other files after a crash."""
    in_place = [path for _, path, _, _, _, _, written_in_place in expectations.tables if written_in_place]
    checker = DRIVERS[fs]["checker"][0]

    def drivers_own(line):
        if "was printed, but" in line:
            return False
        return (line.startswith((f"{checker} says:", f"{fs} does not mount")) or
                any(line.startswith(path + ":") or line.endswith(f"/{path}'") for path in in_place))

    return [(state, found) for state, found in caught if not all(drivers_own(line) for line in found)]


def unflushed(fs, record):
    """What to say where FS's driver sent its device no flush while the
    program ran (fusefat flushes only when it is unmounted): there, what the
    program flushed reached no disk, so its printed lines cannot hold and the
    states show what a power cut costs. None where the driver flushed."""
    if fs not in DRIVERS or not record.marks:
        return None
    first, last = record.marks[0][0], record.marks[-1][0]
    if any(first < flush < last for flush in record.flushes):
        return None
    return (f"  {DRIVERS[fs]['mount'][0]} sent its device no flush while the program ran, whatever it flushed: "
            f"a power cut before the unmount may cost any write since the mount; these states show what")


def main():
    args = sys.argv[1:]
    if len(args) < 5 or args[0] != "with" or args[4] != "--":
        sys.exit(__doc__)
    fs, device, folder, command = args[1], args[2], args[3], args[5:]
    with Mount(fs, device, folder, writable=True):
        status = subprocess.run(command).returncode
    sys.exit(status)


if __name__ == "__main__":
    main()
