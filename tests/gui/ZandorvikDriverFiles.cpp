/*
 * Helpers for GUI tests that lay out files on disk and inspect them: a per-process scratch folder
 * removed with its tree, byte reading and writing, a check whether a file is held open elsewhere,
 * and builders of container images together with the table bytes expected from them. Under Wine, a
 * Windows path can be turned into its Unix path and a file URI, and a Unix program can be started.
 */
#include "ZandorvikDriverFiles.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ZandorvikGui {

namespace {

// Appends Value as four bytes, least significant first, so 0x01020304 gives 04 03 02 01; a
// negative value goes in as its two's complement bit pattern.
void AppendInt32(TBytes& Bytes, std::int32_t Value)
{
    const auto Unsigned = static_cast<std::uint32_t>(Value);
    for (int Shift = 0; Shift < 32; Shift += 8)
        Bytes.push_back(static_cast<unsigned char>(Unsigned >> Shift));
}

// Returns Path itself when the system gives no long form, or when a return of MAX_PATH or more
// says the long form would not fit.
std::wstring LongPath(const std::wstring& Path)
{
    std::wstring Long(MAX_PATH, L'\0');
    const DWORD Length = GetLongPathNameW(Path.c_str(), Long.data(), MAX_PATH);
    if (Length == 0 || Length >= MAX_PATH)
        return Path;
    Long.resize(Length);
    return Long;
}

} // namespace

// The name joins the process id with a serial shared by every folder made in this process; a name
// already taken moves on to the next serial, and any other failure throws.
TScratchFolder::TScratchFolder()
{
    wchar_t Temp[MAX_PATH + 1];
    // The returned length excludes the terminator, so more than MAX_PATH means the buffer was too
    // small.
    const DWORD Length = GetTempPathW(MAX_PATH + 1, Temp);
    if (Length == 0 || Length > MAX_PATH)
        throw std::runtime_error("no temporary folder");
    // Long form, so that paths built here compare equal to the ones the
    // program and its dialog show.
    std::wstring Base = LongPath(Temp);
    // Dropping the trailing backslash keeps a single separator once one is appended below.
    if (!Base.empty() && Base.back() == L'\\')
        Base.pop_back();
    static unsigned Serial = 0;
    for (;;) {
        FolderPath = Base + L"\\ZandorvikGui-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(++Serial);
        if (CreateDirectoryW(FolderPath.c_str(), nullptr))
            return;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create a scratch folder");
    }
}

TScratchFolder::~TScratchFolder()
{
    // Removal errors, such as a file still open, are ignored so that the destructor never throws.
    std::error_code Ignored;
    std::filesystem::remove_all(FolderPath, Ignored);
}

// Gives only the names of the folder's direct entries, sorted so that their order does not depend
// on how the directory is listed.
std::vector<std::wstring> TScratchFolder::Names() const
{
    std::vector<std::wstring> Names;
    for (const auto& Item : std::filesystem::directory_iterator(FolderPath))
        Names.push_back(Item.path().filename().wstring());
    std::sort(Names.begin(), Names.end());
    return Names;
}

void WriteBytes(const std::wstring& Path, const TBytes& Bytes)
{
    // The existing content is replaced; checking the stream after close also catches a failed open
    // or a failed final flush.
    std::ofstream File(std::filesystem::path(Path), std::ios::binary | std::ios::trunc);
    File.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    File.close();
    if (!File)
        throw std::runtime_error("cannot write a fixture file");
}

TBytes ReadBytes(const std::wstring& Path)
{
    std::ifstream File(std::filesystem::path(Path), std::ios::binary);
    if (!File)
        throw std::runtime_error("cannot read a file the test needs");
    // Stream-buffer iterators read every byte unchanged, whitespace included.
    return TBytes(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

void MakeFolder(const std::wstring& Path)
{
    // Throws when the folder already exists, too.
    if (!CreateDirectoryW(Path.c_str(), nullptr))
        throw std::runtime_error("cannot create a fixture folder");
}

bool IsHeldOpen(const std::wstring& Path)
{
    // A share mode of 0 asks for exclusive access, so only a sharing violation counts as held; a
    // missing file or any other failure gives false.
    HANDLE File = CreateFileW(Path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(File);
    return false;
}

// With Count equal to the number of entries, every entry goes into the table.
TContainer MakeContainer(const char (&Magic)[5], int HeaderLength, const std::vector<TEntry>& Entries)
{
    return MakeContainer(Magic, HeaderLength, Entries, static_cast<std::int32_t>(Entries.size()));
}

// Bytes holds the magic's four letters, then each entry as header, data and Gap bytes of 0xEE,
// then Count. Packed holds Count, then the header and data of the first Count entries, with no
// gaps.
TContainer MakeContainer(const char (&Magic)[5], int HeaderLength, const std::vector<TEntry>& Entries,
                         std::int32_t Count)
{
    TContainer Container;
    Container.Bytes.assign(Magic, Magic + 4);
    AppendInt32(Container.Packed, Count);
    for (std::size_t Index = 0; Index < Entries.size(); ++Index) {
        const TEntry& Entry = Entries[Index];
        const auto Length = static_cast<std::int32_t>(Entry.Data.size());
        TBytes Header;
        // With HeaderLength 12, 20 data bytes and no gap, the header is 32, four filler bytes and
        // 20: twelve bytes in all.
        AppendInt32(Header, HeaderLength + Length + Entry.Gap);
        // Header bytes the walk copies without looking at them.
        for (int I = 8; I < HeaderLength; ++I)
            Header.push_back(static_cast<unsigned char>(0xA0 + Index * 16 + I));
        AppendInt32(Header, Length);

        Container.Bytes.insert(Container.Bytes.end(), Header.begin(), Header.end());
        Container.Bytes.insert(Container.Bytes.end(), Entry.Data.begin(), Entry.Data.end());
        Container.Bytes.insert(Container.Bytes.end(), static_cast<std::size_t>(Entry.Gap), 0xEE);
        // Entries past Count stay in Bytes but not in Packed; a Count of 0 packs only its own four
        // zero bytes.
        if (static_cast<std::int32_t>(Index) < Count) {
            Container.Packed.insert(Container.Packed.end(), Header.begin(), Header.end());
            Container.Packed.insert(Container.Packed.end(), Entry.Data.begin(), Entry.Data.end());
        }
    }
    AppendInt32(Container.Bytes, Count);
    return Container;
}

std::wstring SystemErrorText(unsigned long Code)
{
    wchar_t* Buffer = nullptr;
    const DWORD Length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0,
        reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    // On failure Length is 0, and the text stays empty.
    std::wstring Text = Length ? std::wstring(Buffer, Length) : std::wstring();
    LocalFree(Buffer);
    // The trailing period, line break and spaces are stripped so the text can sit inside a longer
    // sentence.
    while (!Text.empty() && (Text.back() == L'.' || Text.back() <= L' '))
        Text.pop_back();
    return Text;
}

} // namespace ZandorvikGui

namespace ZandorvikGui {

std::string UnixPath(const std::wstring& Path)
{
    using TUnixName = LPSTR(CDECL*)(LPCWSTR);
    // The function is looked up by name in kernel32, where only Wine exports it, and the result is
    // freed from the process heap once it has been copied.
    const auto UnixName = reinterpret_cast<TUnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!UnixName)
        throw std::runtime_error("not under Wine: no Unix paths");
    const LPSTR Converted = UnixName(Path.c_str());
    if (!Converted)
        throw std::runtime_error("Wine has no Unix path for a file the test needs");
    std::string Result(Converted);
    HeapFree(GetProcessHeap(), 0, Converted);
    return Result;
}

void StartUnixProgram(const std::wstring& Program, const std::vector<std::string>& Arguments)
{
    // Every argument is put in double quotes, its chars widened one by one.
    std::wstring CommandLine = L"\"" + Program + L"\"";
    for (const std::string& Argument : Arguments)
        CommandLine += L" \"" + std::wstring(Argument.begin(), Argument.end()) + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Started{};
    // The started program is not waited for.
    if (!CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                        &Started))
        throw std::runtime_error("cannot start a Unix program through Wine");
    // A Unix program started by Wine comes without handles; a Windows one would not.
    for (HANDLE Handle : {Started.hThread, Started.hProcess})
        if (Handle)
            CloseHandle(Handle);
}

std::string FileUri(const std::string& Path)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string Uri = "file://";
    for (const unsigned char Character : Path) {
        if (std::isalnum(Character) || std::strchr("/-._~", Character)) {
            Uri += static_cast<char>(Character);
        } else {
            Uri += '%';
            Uri += Hex[Character >> 4];
            Uri += Hex[Character & 15];
        }
    }
    return Uri;
}

} // namespace ZandorvikGui
