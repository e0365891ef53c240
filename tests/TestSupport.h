// Fixtures shared by the tests: containers built byte by byte, temporary
// folders, and an independent reading of .tbl files.
#pragma once

#include "MessageBox.h"

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ZandorvikTest {

using TBytes = std::vector<unsigned char>;

TBytes Text(const std::string& Chars);
TBytes Int32LE(std::int32_t Value);
TBytes Concat(std::initializer_list<TBytes> Parts);
TBytes Repeat(const TBytes& Part, int Times);

// An entry header of HeaderLength bytes: R, a recognisable filler, L.
TBytes Header(int HeaderLength, std::int32_t RecordLength, std::int32_t DataLength, unsigned char Seed);
// A header followed by its data; R defaults to the entry's own length.
TBytes Entry(int HeaderLength, const TBytes& Data, unsigned char Seed);
TBytes EntryWithRecordLength(int HeaderLength, std::int32_t RecordLength, const TBytes& Data, unsigned char Seed);
// Bytes that no walk should copy.
TBytes Filler(std::size_t Count, unsigned char Value = 0xEE);

// Magic, the body, then the 4-byte count.
TBytes Container(const std::string& Magic, const TBytes& Body, std::int32_t Count);

// The packed table a reader expects: the count, then each entry as given.
TBytes Packed(std::int32_t Count, std::initializer_list<TBytes> Entries);

// zlib's own inflate of a whole stream; fails the test on a bad stream.
TBytes Inflate(const TBytes& Stream);

struct TTableFile {
    std::uint32_t CompressedLength;
    std::uint32_t PackedLength;
    TBytes Stream;
};
TTableFile SplitTableFile(const TBytes& File);

// A folder of its own under the system's temporary folder, removed afterwards.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return Root; }
    std::string operator/(const std::string& Name) const;

private:
    std::string Root;
};

TBytes ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const TBytes& Bytes);
bool PathExists(const std::string& Path);
// True when this process holds no open file at Path: on Windows the file can
// be opened with no sharing; elsewhere no descriptor of the process refers to it.
bool HeldByNobody(const std::string& Path);
void MakeDirectory(const std::string& Path);

#ifdef _WIN32
// An open Win32 handle, closed when the object goes.
class THandle {
public:
    explicit THandle(HANDLE Owned) : Value(Owned) {}
    ~THandle()
    {
        if (Value && Value != INVALID_HANDLE_VALUE)
            CloseHandle(Value);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return Value; }
    bool Valid() const { return Value && Value != INVALID_HANDLE_VALUE; }

private:
    HANDLE Value;
};
#endif

// A message box that remembers what it was asked to show.
class TRecordingBox : public Zandorvik::TMessageBox {
public:
    void Show(const std::string& Text, const std::string& Caption, Zandorvik::TMessageIcon Icon) override;
    int Shown = 0;
    std::string Text;
    std::string Caption;
    Zandorvik::TMessageIcon Icon = Zandorvik::TMessageIcon::Information;
};

} // namespace ZandorvikTest
