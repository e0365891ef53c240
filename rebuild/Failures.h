// Failures that end a rebuild, typed by cause. Each carries the exact text the
// user is shown; the failure display adds the closing period.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace Zandorvik {

class EFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read fell short: truncated or malformed container.
class EReadError : public EFailure {
public:
    EReadError() : EFailure("Stream read error") {}
};

// A write fell short: disk full, file-size limit.
class EWriteError : public EFailure {
public:
    EWriteError() : EFailure("Stream write error") {}
};

// The container cannot be opened. AbsolutePath and OsText are as the user sees them.
class EFOpenError : public EFailure {
public:
    EFOpenError(const std::string& AbsolutePath, const std::string& OsText);
};

// The .tbl cannot be created.
class EFCreateError : public EFailure {
public:
    EFCreateError(const std::string& AbsolutePath, const std::string& OsText);
};

extern const char* const MemoryStreamExpandMessage;

// Memory ran out: a buffer could not grow, or working memory could not be had.
// Its text is kept where it stands, so that making the failure needs no
// memory of its own.
class EOutOfMemory : public EFailure {
public:
    explicit EOutOfMemory(const char* Message = "Out of memory") : EFailure(""), FMessage(Message) {}
    const char* what() const noexcept override { return FMessage; }

private:
    const char* FMessage;
};

// The compression engine reported an error of its own.
class ECompressionError : public EFailure {
public:
    ECompressionError() : EFailure("Error") {}
};

// Runs Work, for which memory that cannot be had is a failure like any other,
// whichever allocation met it: std::bad_alloc becomes EOutOfMemory.
template <class TWork>
auto MapAllocationFailure(TWork&& Work) -> decltype(Work())
{
    try {
        return Work();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

// Operating-system error text without the trailing periods, spaces, line breaks
// and other control characters that some systems end it with.
std::string TrimErrorText(std::string Text);

// The text the failure display shows: the message with a closing period unless
// it is empty or already ends in a character at or below '.' (so "!" and "."
// endings stay as they are).
std::string FailureDisplayText(const std::string& Message);
// The same for whatever Failure is: memory that ran out, also on the way to
// the failure's own text, is "Out of memory."; what is no failure of ours,
// "Unknown failure". Never throws.
std::string FailureDisplayText(const std::exception_ptr& Failure) noexcept;

} // namespace Zandorvik
