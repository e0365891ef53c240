// Files for the window tests: a scratch folder per test, and containers built
// byte by byte together with the packed table they must give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZandorvikGui {

using TBytes = std::vector<unsigned char>;

// A new, empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // Full path without a trailing backslash.
    const std::wstring& Path() const { return FolderPath; }
    std::wstring operator/(const std::wstring& Name) const { return FolderPath + L"\\" + Name; }
    // Names of everything in the folder, sorted.
    std::vector<std::wstring> Names() const;

private:
    std::wstring FolderPath;
};

void WriteBytes(const std::wstring& Path, const TBytes& Bytes);
TBytes ReadBytes(const std::wstring& Path);
void MakeFolder(const std::wstring& Path);
// True while another opener holds the file: opening it with no sharing fails.
bool IsHeldOpen(const std::wstring& Path);

// One entry of a container: its data, and how many filler bytes lie between
// the end of that data and the next entry.
struct TEntry {
    TBytes Data;
    std::int32_t Gap = 0;
};

struct TContainer {
    TBytes Bytes;   // the file
    TBytes Packed;  // the packed table its walk gives
};

// A container of the kind with the given magic and header length, whose
// entries chain from offset 4 and whose last 4 bytes give Count. With Count
// above the number of entries the chain runs off the end of the file.
TContainer MakeContainer(const char (&Magic)[5], int HeaderLength, const std::vector<TEntry>& Entries);
TContainer MakeContainer(const char (&Magic)[5], int HeaderLength, const std::vector<TEntry>& Entries,
                         std::int32_t Count);

// The system's text for an error code with trailing periods, spaces and
// control characters removed, as the file messages show it.
std::wstring SystemErrorText(unsigned long Code);

} // namespace ZandorvikGui

namespace ZandorvikGui {

// Under Wine: the Unix path of a Windows path, and a Unix program run with
// Arguments (neither waited for nor watched: Wine gives no handle to it).
// Both throw where there is no Wine.
std::string UnixPath(const std::wstring& Path);
void StartUnixProgram(const std::wstring& Program, const std::vector<std::string>& Arguments);
// A file:// URI of a Unix path, escaped as RFC 3986 asks.
std::string FileUri(const std::string& UnixPath);

} // namespace ZandorvikGui
