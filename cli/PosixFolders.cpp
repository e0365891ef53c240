/*
 * Lists the subfolders and regular files of one folder by name, for the callers that search
 * folders for containers. TFolderHandle closes the DIR on every way out, including a throw.
 * ListFolder throws EFOpenError when opendir or readdir fails. An entry that disappears between
 * readdir and lstat is skipped.
 */
#include "Folders.h"

#include "Failures.h"
#include "FileAccess.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace Zandorvik {

namespace {

// Closes the DIR when the scope ends, even when CannotOpen throws; copying is deleted, so it is
// closed only once.
class TFolderHandle {
public:
    explicit TFolderHandle(DIR* Folder) : FFolder(Folder) {}
    ~TFolderHandle()
    {
        if (FFolder)
            closedir(FFolder);
    }
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;
    DIR* Get() const { return FFolder; }

private:
    DIR* FFolder;
};

[[noreturn]] void CannotOpen(const std::string& Path, int Error)
{
    throw EFOpenError(AbsolutePath(Path), TrimErrorText(std::strerror(Error)));
}

} // namespace

TFolderListing ListFolder(const std::string& Path)
{
    const TFolderHandle Folder(opendir(Path.c_str()));
    if (!Folder.Get())
        CannotOpen(Path, errno);
    TFolderListing Listing;
    // No slash is doubled: "/" stays "/", and "a" becomes "a/".
    const std::string Prefix = !Path.empty() && Path.back() == '/' ? Path : Path + "/";
    for (;;) {
        // readdir returns null both at the end and on an error, so only a nonzero errno tells the
        // two apart.
        errno = 0;
        const dirent* Entry = readdir(Folder.Get());
        if (!Entry) {
            if (errno != 0)
                CannotOpen(Path, errno);
            break;
        }
        const std::string Name = Entry->d_name;
        if (Name == "." || Name == "..")
            continue;
        struct stat Info;
        if (lstat((Prefix + Name).c_str(), &Info) != 0)
            continue; // gone since it was listed
        // lstat does not follow links, so a link to a folder is neither a folder nor a file here
        // and is skipped. A link to a regular file is listed as a file. Dangling links and other
        // file types are dropped.
        if (S_ISDIR(Info.st_mode))
            Listing.Folders.push_back(Name);
        else if (S_ISREG(Info.st_mode) ||
                 (S_ISLNK(Info.st_mode) && stat((Prefix + Name).c_str(), &Info) == 0 && S_ISREG(Info.st_mode)))
            Listing.Files.push_back(Name);
    }
    return Listing;
}

bool IsFolder(const std::string& Path)
{
    struct stat Info;
    // stat follows links, so here a link to a folder counts as a folder, unlike in ListFolder.
    return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

} // namespace Zandorvik
