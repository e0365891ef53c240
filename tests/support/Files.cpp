/*
 * Fixture helpers on top of std::filesystem and the standard streams, with UTF-8 paths converted
 * by u8path. Failures to read, write or create become ESupportError. HeldByNobody checks
 * differently on Windows, by an exclusive open, and elsewhere, by this process's own descriptor
 * table.
 */
#include "Files.h"

#include "SupportError.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include "Win32File.h"

#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace ZandorvikTest {

TBytes ReadFile(const std::string& Path)
{
    std::ifstream In(fs::u8path(Path), std::ios::binary);
    if (!In)
        throw ESupportError("cannot read " + Path);
    // Reads to the end of the file; the extra parentheses keep this a variable rather than a
    // function declaration.
    TBytes Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // Only bad() marks a read error here; reaching the end is normal.
    if (In.bad())
        throw ESupportError("cannot read " + Path);
    return Bytes;
}

void WriteFile(const std::string& Path, const TBytes& Bytes)
{
    std::ofstream Out(fs::u8path(Path), std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    // Closing before the check makes a failure to flush the buffered bytes show up in the stream's
    // state.
    Out.close();
    if (!Out)
        throw ESupportError("cannot write " + Path);
}

bool PathExists(const std::string& Path)
{
    std::error_code Ignored;
    // symlink_status does not follow the link, so a dangling link counts. On error the status
    // reports nothing there, so the result is false.
    return fs::exists(fs::symlink_status(fs::u8path(Path), Ignored));
}

void MakeDirectory(const std::string& Path)
{
    std::error_code Error;
    // An existing folder sets no error, so calling this twice is fine.
    fs::create_directory(fs::u8path(Path), Error);
    if (Error)
        throw ESupportError("cannot create the folder " + Path + ": " + Error.message());
}

std::set<std::string> NamesIn(const std::string& Folder)
{
    std::set<std::string> Names;
    // Not recursive; a missing Folder makes the iterator throw filesystem_error.
    for (const auto& Item : fs::directory_iterator(fs::u8path(Folder)))
        Names.insert(Item.path().filename().u8string());
    return Names;
}

bool HeldByNobody(const std::string& Path)
{
#ifdef _WIN32
    // Read access is enough: no sharing conflicts with any open handle that
    // may read or write, and a read-only file still opens.
    const Zandorvik::TOwnedHandle Handle(CreateFileW(fs::u8path(Path).wstring().c_str(), GENERIC_READ, 0, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return Handle.Valid();
#else
    std::error_code Error;
    const fs::path Target = fs::canonical(fs::u8path(Path), Error);
    // canonical fails for a missing path, which gives false.
    if (Error)
        return false;
    // Only this process's descriptors are seen. The iterator's own descriptor points at the
    // directory, so it never matches the file.
    for (const auto& Descriptor : fs::directory_iterator("/proc/self/fd")) {
        const fs::path Open = fs::read_symlink(Descriptor.path(), Error);
        // A descriptor closed between listing and reading sets Error and is skipped. A successful
        // read_symlink clears Error again.
        if (!Error && Open == Target)
            return false;
    }
    return true;
#endif
}

} // namespace ZandorvikTest
