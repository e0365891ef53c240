/* A passthrough FUSE file system that records, in the order it serves them,
 * every change made through it: each write with its data, each flush
 * (fsync) of a file or folder, each create, rename and removal. The crash
 * tests keep a file system image on it, on a loop device, so that the
 * record holds every block write and every flush of that device, and run
 * the program on it directly, where the record shows which files it
 * flushes.
 *
 * Usage: recorder BACKING RECORD MOUNTPOINT
 * Serves the folder BACKING at MOUNTPOINT, on one thread, so that the
 * record's order is the order the kernel's requests were answered in; stays
 * in the foreground until unmounted. RECORD.log gets one line per change,
 * its fields split by tabs, the path last:
 *     write OFFSET LENGTH PATH      (LENGTH bytes of data appended to RECORD.data)
 *     fsync PATH | fdatasync PATH | fsyncdir PATH
 *     fallocate MODE OFFSET LENGTH PATH | truncate LENGTH PATH
 *     create PATH | mkdir PATH | unlink PATH | rmdir PATH | chmod MODE PATH
 *     rename FLAGS FROM TO | link FROM TO | symlink TARGET PATH
 *     mark TEXT
 * A mark is what is written to the file /.record-mark (one write a mark):
 * the tests put one where the program printed a line, so that the record
 * tells which writes and flushes came before it. The mark "fail flushes"
 * makes every later flush of a file fail as a disk's failing write-back
 * does (EIO, recorded as "fsync-failed PATH"). A file that is written or
 * flushed after its last name was removed has the path "(unlinked)". */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char MarkPath[] = "/.record-mark";
static const char FailFlushesMark[] = "fail flushes";
static int Backing = -1; /* the folder served */
static int FailFlushes = 0;
static FILE* Log;
static FILE* Data;

/* Paths come from the kernel with a leading slash; the folder's own calls
 * want them relative to it. */
static const char* Relative(const char* Path)
{
    return Path[1] ? Path + 1 : ".";
}

static void RecordLine(const char* Format, va_list Args)
{
    vfprintf(Log, Format, Args);
    fputc('\n', Log);
}

static void Record(const char* Format, ...)
{
    va_list Args;
    va_start(Args, Format);
    RecordLine(Format, Args);
    va_end(Args);
}

/* The result of a call that changes something, as FUSE wants it; the change
 * is recorded once it has been made. */
static int Recorded(int Returned, const char* Format, ...)
{
    if (Returned < 0)
        return -errno;
    va_list Args;
    va_start(Args, Format);
    RecordLine(Format, Args);
    va_end(Args);
    return 0;
}

static const char* Named(const char* Path)
{
    return Path ? Path : "(unlinked)";
}

static int Result(int Returned)
{
    return Returned < 0 ? -errno : Returned;
}

static void* Init(struct fuse_conn_info* Connection, struct fuse_config* Config)
{
    (void)Connection;
    /* The files' own numbers, so that a program tells hard links apart as
     * it would on the folder itself; a removed file goes at once, without a
     * hidden name that would show up in the record. */
    Config->use_ino = 1;
    Config->hard_remove = 1;
    Config->entry_timeout = Config->attr_timeout = Config->negative_timeout = 0;
    return NULL;
}

static int GetAttr(const char* Path, struct stat* Info, struct fuse_file_info* File)
{
    if (Path && strcmp(Path, MarkPath) == 0) {
        memset(Info, 0, sizeof *Info);
        Info->st_mode = S_IFREG | 0200;
        Info->st_nlink = 1;
        return 0;
    }
    if (File)
        return Result(fstat((int)File->fh, Info));
    return Result(fstatat(Backing, Relative(Path), Info, AT_SYMLINK_NOFOLLOW));
}

static int ReadLink(const char* Path, char* Buffer, size_t Size)
{
    const ssize_t Got = readlinkat(Backing, Relative(Path), Buffer, Size - 1);
    if (Got < 0)
        return -errno;
    Buffer[Got] = '\0';
    return 0;
}

static int MakeFolder(const char* Path, mode_t Mode)
{
    return Recorded(mkdirat(Backing, Relative(Path), Mode), "mkdir\t%s", Path);
}

static int Unlink(const char* Path)
{
    return Recorded(unlinkat(Backing, Relative(Path), 0), "unlink\t%s", Path);
}

static int RemoveFolder(const char* Path)
{
    return Recorded(unlinkat(Backing, Relative(Path), AT_REMOVEDIR), "rmdir\t%s", Path);
}

static int SymLink(const char* Target, const char* Path)
{
    return Recorded(symlinkat(Target, Backing, Relative(Path)), "symlink\t%s\t%s", Target, Path);
}

static int Rename(const char* From, const char* To, unsigned int Flags)
{
    return Recorded(renameat2(Backing, Relative(From), Backing, Relative(To), Flags), "rename\t%u\t%s\t%s", Flags, From,
                    To);
}

static int Link(const char* From, const char* To)
{
    return Recorded(linkat(Backing, Relative(From), Backing, Relative(To), 0), "link\t%s\t%s", From, To);
}

static int ChangeMode(const char* Path, mode_t Mode, struct fuse_file_info* File)
{
    const int Returned = File ? fchmod((int)File->fh, Mode) : fchmodat(Backing, Relative(Path), Mode, 0);
    return Recorded(Returned, "chmod\t%o\t%s", (unsigned)Mode, Named(Path));
}

static int ChangeOwner(const char* Path, uid_t User, gid_t Group, struct fuse_file_info* File)
{
    if (File)
        return Result(fchown((int)File->fh, User, Group));
    return Result(fchownat(Backing, Relative(Path), User, Group, AT_SYMLINK_NOFOLLOW));
}

static int Truncate(const char* Path, off_t Length, struct fuse_file_info* File)
{
    if (Path && strcmp(Path, MarkPath) == 0)
        return 0;
    const int Fd = File ? (int)File->fh : openat(Backing, Relative(Path), O_WRONLY | O_CLOEXEC);
    if (Fd < 0)
        return -errno;
    const int Returned = Recorded(ftruncate(Fd, Length), "truncate\t%lld\t%s", (long long)Length, Named(Path));
    if (!File)
        close(Fd);
    return Returned;
}

static int SetTimes(const char* Path, const struct timespec Times[2], struct fuse_file_info* File)
{
    if (File)
        return Result(futimens((int)File->fh, Times));
    return Result(utimensat(Backing, Relative(Path), Times, AT_SYMLINK_NOFOLLOW));
}

static int Open(const char* Path, struct fuse_file_info* File)
{
    if (strcmp(Path, MarkPath) == 0) {
        File->fh = (uint64_t)-1;
        File->direct_io = 1;
        return 0;
    }
    const int Fd = openat(Backing, Relative(Path), File->flags);
    if (Fd < 0)
        return -errno;
    File->fh = (uint64_t)Fd;
    if (File->flags & O_TRUNC)
        Record("truncate\t0\t%s", Path);
    return 0;
}

static int Create(const char* Path, mode_t Mode, struct fuse_file_info* File)
{
    const int Fd = openat(Backing, Relative(Path), File->flags | O_CREAT, Mode);
    if (Fd < 0)
        return -errno;
    File->fh = (uint64_t)Fd;
    Record("create\t%s", Path);
    return 0;
}

static int Read(const char* Path, char* Buffer, size_t Size, off_t Offset, struct fuse_file_info* File)
{
    (void)Path;
    return Result((int)pread((int)File->fh, Buffer, Size, Offset));
}

static int Write(const char* Path, const char* Buffer, size_t Size, off_t Offset, struct fuse_file_info* File)
{
    if (File->fh == (uint64_t)-1) {
        const int Length = (int)(Size && Buffer[Size - 1] == '\n' ? Size - 1 : Size);
        Record("mark\t%.*s", Length, Buffer);
        if ((size_t)Length == strlen(FailFlushesMark) && memcmp(Buffer, FailFlushesMark, (size_t)Length) == 0)
            FailFlushes = 1;
        return (int)Size;
    }
    const ssize_t Put = pwrite((int)File->fh, Buffer, Size, Offset);
    if (Put < 0)
        return -errno;
    Record("write\t%lld\t%zd\t%s", (long long)Offset, Put, Named(Path));
    fwrite(Buffer, 1, (size_t)Put, Data);
    return (int)Put;
}

static int StatFs(const char* Path, struct statvfs* Info)
{
    (void)Path;
    return Result(fstatvfs(Backing, Info));
}

static int Release(const char* Path, struct fuse_file_info* File)
{
    (void)Path;
    if (File->fh != (uint64_t)-1)
        close((int)File->fh);
    return 0;
}

static int Sync(const char* Path, int DataOnly, struct fuse_file_info* File)
{
    if (File->fh == (uint64_t)-1)
        return 0;
    if (FailFlushes) {
        Record("fsync-failed\t%s", Named(Path));
        return -EIO;
    }
    return Recorded(DataOnly ? fdatasync((int)File->fh) : fsync((int)File->fh), "%s\t%s",
                    DataOnly ? "fdatasync" : "fsync", Named(Path));
}

static int Allocate(const char* Path, int Mode, off_t Offset, off_t Length, struct fuse_file_info* File)
{
    return Recorded(fallocate((int)File->fh, Mode, Offset, Length), "fallocate\t%d\t%lld\t%lld\t%s", Mode,
                    (long long)Offset, (long long)Length, Named(Path));
}

static int OpenFolder(const char* Path, struct fuse_file_info* File)
{
    const int Fd = openat(Backing, Relative(Path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return -errno;
    File->fh = (uint64_t)Fd;
    return 0;
}

static int ReadFolder(const char* Path, void* Buffer, fuse_fill_dir_t Fill, off_t Offset, struct fuse_file_info* File,
                      enum fuse_readdir_flags Flags)
{
    (void)Path;
    (void)Offset;
    (void)Flags;
    /* A stream of its own, so that the folder's descriptor stays for its flush. */
    const int Fd = openat((int)File->fh, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* Folder = Fd < 0 ? NULL : fdopendir(Fd);
    if (!Folder) {
        if (Fd >= 0)
            close(Fd);
        return -errno;
    }
    const struct dirent* Entry;
    while ((Entry = readdir(Folder)) != NULL) {
        struct stat Info = {.st_ino = Entry->d_ino, .st_mode = (mode_t)(DTTOIF(Entry->d_type))};
        if (Fill(Buffer, Entry->d_name, &Info, 0, 0))
            break;
    }
    closedir(Folder);
    return 0;
}

static int ReleaseFolder(const char* Path, struct fuse_file_info* File)
{
    (void)Path;
    close((int)File->fh);
    return 0;
}

static int SyncFolder(const char* Path, int DataOnly, struct fuse_file_info* File)
{
    (void)DataOnly;
    return Recorded(fsync((int)File->fh), "fsyncdir\t%s", Named(Path));
}

static const struct fuse_operations Operations = {
    .init = Init,
    .getattr = GetAttr,
    .readlink = ReadLink,
    .mkdir = MakeFolder,
    .unlink = Unlink,
    .rmdir = RemoveFolder,
    .symlink = SymLink,
    .rename = Rename,
    .link = Link,
    .chmod = ChangeMode,
    .chown = ChangeOwner,
    .truncate = Truncate,
    .utimens = SetTimes,
    .open = Open,
    .create = Create,
    .read = Read,
    .write = Write,
    .statfs = StatFs,
    .release = Release,
    .fsync = Sync,
    .fallocate = Allocate,
    .opendir = OpenFolder,
    .readdir = ReadFolder,
    .releasedir = ReleaseFolder,
    .fsyncdir = SyncFolder,
};

static FILE* OpenRecord(const char* Prefix, const char* Suffix)
{
    char Path[PATH_MAX];
    snprintf(Path, sizeof Path, "%s%s", Prefix, Suffix);
    FILE* File = fopen(Path, "wbe");
    if (!File) {
        fprintf(stderr, "recorder: %s: %s\n", Path, strerror(errno));
        exit(1);
    }
    return File;
}

int main(int argc, char* argv[])
{
    if (argc != 4) {
        fprintf(stderr, "Usage: recorder BACKING RECORD MOUNTPOINT\n");
        return 2;
    }
    Backing = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Backing < 0) {
        fprintf(stderr, "recorder: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    Log = OpenRecord(argv[2], ".log");
    Data = OpenRecord(argv[2], ".data");
    /* Root's own mount, which root's programs alone use: the kernel checks
     * nothing, as on the folder itself. */
    char* Arguments[] = {argv[0], "-f", "-s", "-o", "fsname=recorder,subtype=recorder", argv[3], NULL};
    const int Status = fuse_main(6, Arguments, &Operations, NULL);
    const int Closed = fclose(Log) | fclose(Data);
    return Status ? Status : Closed ? 1 : 0;
}
