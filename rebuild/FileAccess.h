// The operating system's files, as the rebuild needs them. One backend per
// platform implements this header; paths are UTF-8 throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Zandorvik {

// An open file. Destruction closes it quietly; Close reports a failure.
class TFileHandle {
public:
    TFileHandle() = default;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    virtual ~TFileHandle() = default;

    // Up to Count bytes from Offset; 0 at the end of the file or on an error
    // of the system, which the caller treats as a short read.
    virtual std::size_t ReadAt(std::int64_t Offset, void* Buffer, std::size_t Count) = 0;
    // Up to Count bytes at Offset; 0 when the system takes none.
    virtual std::size_t WriteAt(std::int64_t Offset, const void* Buffer, std::size_t Count) = 0;
    virtual std::int64_t Size() = 0;
    // Releases the file; EWriteError when the system reports that written
    // data did not reach it.
    virtual void Close() = 0;
};

// True when Path names an existing regular file: not a directory, and not a
// pipe, socket or device that could stall or mislead a reader.
bool FileExists(const std::string& Path);

// Path made absolute against the current directory, as the file messages show it.
std::string AbsolutePath(const std::string& Path);

// Opens an existing file for reading while others may read and write it;
// EFOpenError when it cannot be opened.
std::unique_ptr<TFileHandle> OpenContainerFile(const std::string& Path);

// Creates a file, or truncates an existing one, for reading and writing with
// no sharing: it fails while any other opener holds the file, this process's
// open container included, and then leaves the file as it was. EFCreateError.
std::unique_ptr<TFileHandle> CreateTableFile(const std::string& Path);

} // namespace Zandorvik
