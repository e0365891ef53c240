/*
 * On POSIX, ExpandWildcards always returns nullopt, so every argument is taken as a path. FileKey
 * names a file by its folder's device and inode plus its last name, so two spellings of the same
 * folder give one key. A folder with device 2049 and inode 77 gives "file 2049:77/b.dat". A folder
 * that cannot be stat'd falls back to the absolute path.
 */
#include "FileNames.h"

#include "FileAccess.h"

#include <sys/stat.h>

namespace Zandorvik {

std::optional<std::vector<std::string>> ExpandWildcards(const std::string&)
{
    return std::nullopt;
}

std::string FileKey(const std::string& Path)
{
    const std::string::size_type Slash = Path.rfind('/');
    // "/x" has the folder "/", and a bare "x" has ".".
    const std::string Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
    struct stat Info;
    if (stat(Folder.c_str(), &Info) != 0)
        return "path " + SystemFiles().AbsolutePath(Path);
    return "file " + std::to_string(Info.st_dev) + ":" + std::to_string(Info.st_ino) + "/" +
           (Slash == std::string::npos ? Path : Path.substr(Slash + 1));
}

} // namespace Zandorvik
