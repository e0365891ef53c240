// Paths given as a list (--files-from): one a line, or with -0 each ending
// with a NUL byte, as "find -print0" writes them. A list is UTF-8 text, on
// Windows too. A list is read as the batch goes, a piece at a time, so that
// one of any length (a FIFO, a find that never ends) takes no more memory
// than its longest line.
#pragma once

#include "CliOptions.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Zandorvik {

// A list that cannot be read, or is not a list of paths; the message says
// which list and why.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a list as the system gives them.
class TListInput {
public:
    // What Read gives where no bytes are there yet and it was not to wait,
    // or where an interrupt ended the wait.
    static constexpr std::size_t NotYet = static_cast<std::size_t>(-1);

    virtual ~TListInput() = default;
    // Up to Size bytes into Buffer; 0 at the list's end. With Wait, waits
    // for them. EListError with the system's text.
    virtual std::size_t Read(char* Buffer, std::size_t Size, bool Wait) = 0;
};

// The list Name ("-": standard input), opened. EListError with the system's
// text when it cannot be.
std::unique_ptr<TListInput> OpenList(const std::string& Name);

// The longest path the system takes, in bytes of UTF-8.
std::size_t LongestPath();

// The paths of one list, one at a time: one a line (on Windows a CR before
// the line break dropped), or with NullEnded each ending with a NUL byte;
// the last one may lack its end. A UTF-8 byte-order mark at the start is
// skipped, and empty entries. Name, as --files-from gave it, names the list
// in a failure (EListError): a list of lines that holds a NUL byte (most
// likely one that needs -0), one in UTF-16, a line longer than LongestPath.
class TListReader {
public:
    // Reads the list's first piece, so that a list that is no list of paths
    // most often fails here, before anything is done.
    TListReader(std::unique_ptr<TListInput> Input, bool NullEnded, const std::string& Name);

    // The next path; none at the list's end, or, without Wait, where the
    // rest of the list has not come yet (Ended tells which).
    std::optional<std::string> Next(bool Wait);
    bool Ended() const { return FEnded && FAt == FBuffer.size(); }

private:
    // Reads more of the list; false where nothing came.
    bool Fill(bool Wait);
    // Fails where the bytes read so far show that this is no list of paths.
    void Examine(std::size_t From);

    std::unique_ptr<TListInput> FInput;
    const bool FNullEnded;
    const std::string FName;
    std::string FBuffer;
    std::size_t FAt = 0; // the start of the next path in FBuffer
    std::size_t FLine = 1;
    bool FEnded = false;
    bool FExamined = false; // its start: a byte-order mark
};

// The paths of a list whose bytes are Text, as TListReader gives them.
std::vector<std::string> ListedPaths(const std::string& Text, bool NullEnded, const std::string& Name);

// The message of a list Name that cannot be read, Reason being the system's
// text for why.
std::string UnreadableList(const std::string& Name, const std::string& Reason);

// The command line's paths, with the paths of each list in its place among
// them, a piece at a time. Every list is opened, and its first piece read,
// before the first piece is given. EListError.
class TPathSource {
public:
    explicit TPathSource(const TCliOptions& Options);

    // The next paths, at least one unless all are given: up to MostPaths,
    // or MostBytes of them, fewer where a list's next lines have not come
    // yet. EListError.
    std::vector<std::string> Next(std::size_t MostPaths, std::size_t MostBytes);
    // Whether every path has been given: false while a list has lines that
    // have not come yet.
    bool Ended() const;

private:
    const TCliOptions& FOptions;
    std::vector<TListReader> FLists;
    std::size_t FList = 0; // the next list to read from
    std::size_t FPath = 0; // the next of the command line's paths
};


} // namespace Zandorvik
