/*
 * Builds the text of failures as the user sees it: open and create failures join a quoted path
 * with trimmed system text, and the display functions add a closing period or turn any thrown
 * object into text without throwing.
 */
#include "Failures.h"

namespace Zandorvik {

const char* const MemoryStreamExpandMessage = "Out of memory while expanding memory stream";

EFOpenError::EFOpenError(const std::string& AbsolutePath, const std::string& OsText)
    : EFailure("Cannot open file \"" + AbsolutePath + "\". " + TrimErrorText(OsText))
{
}

EFCreateError::EFCreateError(const std::string& AbsolutePath, const std::string& OsText)
    : EFailure("Cannot create file \"" + AbsolutePath + "\". " + TrimErrorText(OsText))
{
}

std::string TrimErrorText(std::string Text)
{
    while (!Text.empty()) {
        const unsigned char Last = static_cast<unsigned char>(Text.back());
        // For example, "Access denied.\r\n" loses its period, CR and LF.
        if (Last != '.' && Last != ' ' && Last >= 0x20 && Last != 0x7F)
            break;
        Text.pop_back();
    }
    return Text;
}

std::string FailureDisplayText(const std::string& Message)
{
    if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.')
        return Message + ".";
    return Message;
}

std::string FailureDisplayText(const std::exception_ptr& Failure) noexcept
{
    // The outer try catches a failure while the text itself is being built, such as copying what()
    // into a string, and falls through to the out-of-memory text.
    try {
        try {
            std::rethrow_exception(Failure);
        } catch (const std::bad_alloc&) {
        } catch (const std::exception& Thrown) {
            return FailureDisplayText(std::string(Thrown.what()));
        } catch (...) {
            return "Unknown failure";
        }
    } catch (...) {
    }
    // Short enough to need no memory of its own.
    return "Out of memory.";
}

} // namespace Zandorvik
