"""The states a power cut can leave a disk in, built from the recorder's
record of the disk's writes and flushes, as CrashMonkey and ALICE build them.

A flush makes every write before it durable; a write after the last flush
may or may not have reached the disk, each 4 KiB piece of it on its own. So
a crash leaves the disk with everything up to some flush, plus any subset of
the pieces written after it (up to the next flush). Each state is that
prefix and one such subset: the subset empty, and random ones of every
density. A state also tells when the crash came: after the last write it
holds (or after its flush), so that every line the program had printed
before that write had been printed before the crash.
"""

import errno
import itertools
import os

PIECE = 4096
IMAGE = "/image"
ZEROING = 0x02 | 0x10  # FALLOC_FL_PUNCH_HOLE, FALLOC_FL_ZERO_RANGE


class Record:
    """The record of one run: the pieces of the image's writes in order,
    where its flushes fell, and the marks (the lines printed) with their
    places among them."""

    def __init__(self, prefix):
        with open(prefix + ".data", "rb") as file:
            data = file.read()
        self.pieces = []  # (place, offset, bytes), in the order written
        self.flushes = []  # places
        self.marks = []  # (place, text)
        position = 0
        with open(prefix + ".log", encoding="utf-8", errors="surrogateescape") as log:
            for place, line in enumerate(log):
                fields = line.rstrip("\n").split("\t")
                operation, path = fields[0], fields[-1]
                if operation == "write":
                    offset, length = int(fields[1]), int(fields[2])
                    if path == IMAGE:
                        self._add_write(place, offset, data[position:position + length])
                    position += length
                elif operation in ("fsync", "fdatasync") and path == IMAGE:
                    self.flushes.append(place)
                elif operation == "fallocate" and path == IMAGE and int(fields[1]) & ZEROING:
                    # Blocks zeroed or discarded (the loop device's answer to
                    # both): one piece, which reads as zeros once it is there.
                    self.pieces.append((place, int(fields[2]), bytes(int(fields[3]))))
                elif operation == "mark":
                    self.marks.append((place, fields[1]))

    def _add_write(self, place, offset, data):
        start = 0
        while start < len(data):
            end = min(len(data), (offset + start) // PIECE * PIECE + PIECE - offset)
            self.pieces.append((place, offset + start, data[start:end]))
            start = end

    def printed_before(self, place):
        return {text for mark_place, text in self.marks if mark_place < place}


class State:
    def __init__(self, flush, subset, crash):
        self.flush = flush  # the number of flushes it holds in full
        self.subset = subset  # indices in Record.pieces of the later pieces it holds
        self.crash = crash  # the place in the record after which the crash came

    def describe(self):
        return f"after flush {self.flush}, {len(self.subset)} later pieces, crash at record line {self.crash + 1}"


def choose_states(record, budget, rng):
    """Every prefix that differs from the next one, then subsets of the
    pieces after each flush: all of them where they are few, else random
    ones of every density, about budget states in all."""
    bounds = [-1] + record.flushes + [float("inf")]
    epochs = []  # for each number of flushes: the indices of the pieces after them
    for flush in range(len(bounds) - 1):
        epochs.append([i for i, piece in enumerate(record.pieces) if bounds[flush] < piece[0] < bounds[flush + 1]])
    states = [State(flush, (), bounds[flush]) for flush, later in enumerate(epochs)
              if later or flush == len(epochs) - 1]
    busy = sorted((flush for flush, later in enumerate(epochs) if later), key=lambda f: len(epochs[f]))
    left = max(budget - len(states), len(busy))
    for done, flush in enumerate(busy):
        later = epochs[flush]
        wanted = -(-left // (len(busy) - done))
        if len(later) < 20 and 2 ** len(later) - 1 <= wanted:
            subsets = [s for size in range(1, len(later) + 1) for s in itertools.combinations(later, size)]
        else:
            subsets = set()
            for _ in range(4 * wanted):
                density = rng.random()
                subsets.add(tuple(i for i in later if rng.random() < density))
                subsets.discard(())
                if len(subsets) == wanted:
                    break
        states += [State(flush, subset, record.pieces[subset[-1]][0]) for subset in sorted(subsets)]
        left -= len(subsets)
    states.sort(key=lambda state: state.flush)
    return states


def write_pieces(path, pieces):
    with open(path, "r+b") as image:
        for _, offset, data in pieces:
            image.seek(offset)
            image.write(data)


def copy_image(source, target):
    """Copies source to target as sparse as it is: only the ranges that hold
    data, copied by the kernel, with no program started for each state."""
    with open(source, "rb") as reading, open(target, "wb") as writing:
        size = os.fstat(reading.fileno()).st_size
        writing.truncate(size)
        end = 0
        while end < size:
            try:
                start = os.lseek(reading.fileno(), end, os.SEEK_DATA)
            except OSError as failure:
                if failure.errno == errno.ENXIO:  # nothing but a hole from end on
                    break
                raise
            end = os.lseek(reading.fileno(), start, os.SEEK_HOLE)
            offset = start
            while offset < end:
                copied = os.copy_file_range(reading.fileno(), writing.fileno(), end - offset, offset, offset)
                if not copied:
                    raise OSError(f"{source} ended at {offset} while it was copied")
                offset += copied


def build_states(record, base, states, work):
    """Yields (state, image) in turn: the image a copy of base with the
    state's writes, which the caller may change and must remove. The prefix
    grows in a file of its own as the states go up the flushes."""
    prefix = f"{work}/prefix.img"
    copy_image(base, prefix)
    applied = 0  # pieces in the prefix
    for number, state in enumerate(states):
        held = applied
        while held < len(record.pieces) and state.flush and record.pieces[held][0] < record.flushes[state.flush - 1]:
            held += 1
        write_pieces(prefix, record.pieces[applied:held])
        applied = held
        image = f"{work}/state-{number}.img"
        copy_image(prefix, image)
        write_pieces(image, [record.pieces[i] for i in state.subset])
        yield state, image
