/*
 * Tells the two container kinds apart by their exact 4-byte magic, explains in words why a file
 * matches neither, and picks container files out of a folder by extension. RecognizeKind and
 * NotAvailableDetail both try IMD before FMB, and the detail text quotes the kinds' own magic, so
 * the bytes it shows are the bytes RecognizeKind compares.
 */
#include "ContainerKind.h"

#include <cctype>
#include <cstring>

namespace Zandorvik {

const TContainerKind ImdKind = {"IMD", {'I', 'M', 'D', ' '}, 56};
const TContainerKind FmbKind = {"FMB", {'F', 'M', 'B', ' '}, 28};

std::optional<TContainerKind> RecognizeKind(const unsigned char* FirstBytes, std::size_t Count)
{
    if (Count < 4)
        return std::nullopt;
    // Case and the fourth byte both count here; near misses are left to NotAvailableDetail to
    // explain.
    for (const TContainerKind* Kind : {&ImdKind, &FmbKind})
        if (std::memcmp(FirstBytes, Kind->Magic, 4) == 0)
            return *Kind;
    return std::nullopt;
}

namespace {

// Folds only a to z, so the comparison does not depend on the locale the way toupper can.
unsigned char Upper(unsigned char Byte)
{
    return Byte >= 'a' && Byte <= 'z' ? static_cast<unsigned char>(Byte - 'a' + 'A') : Byte;
}

// "imd " in quotes where every byte is a printable character, else the bytes
// in hex as a hex editor shows them: "the bytes 50 4B 03 04".
std::string Shown(const unsigned char* Bytes, std::size_t Count)
{
    bool Printable = true;
    for (std::size_t At = 0; At < Count; ++At)
        Printable = Printable && Bytes[At] >= 0x20 && Bytes[At] < 0x7F;
    if (Printable)
        return "\"" + std::string(reinterpret_cast<const char*>(Bytes), Count) + "\"";
    std::string Text = "the bytes";
    for (std::size_t At = 0; At < Count; ++At) {
        const char* const Digits = "0123456789ABCDEF";
        Text += ' ';
        // Each byte becomes two digits, high nibble first: 0x0A is written "0A".
        Text += Digits[Bytes[At] >> 4];
        Text += Digits[Bytes[At] & 0xF];
    }
    return Text;
}

std::string MagicText(const TContainerKind& Kind)
{
    return "\"" + std::string(reinterpret_cast<const char*>(Kind.Magic), 4) + "\"";
}

} // namespace

std::string NotAvailableDetail(const unsigned char* FirstBytes, std::size_t Count)
{
    if (Count == 0)
        return "The file is empty.";
    // Count is 1 to 3 here: 2 gives "holds only 2 bytes".
    if (Count < 4)
        return "The file holds only " + std::to_string(Count) + (Count == 1 ? " byte" : " bytes") +
               "; a container starts with the 4 bytes " + MagicText(ImdKind) + " or " + MagicText(FmbKind) + ".";
    // The kind it looks most like: its letters in another case, or another
    // byte after them.
    for (const TContainerKind* Kind : {&ImdKind, &FmbKind}) {
        // Only the first three letters are compared, case-folded: "imd " and "IMDX" both point to
        // IMD, while the fourth byte never decides which kind is named.
        bool Letters = true;
        for (std::size_t At = 0; At < 3; ++At)
            Letters = Letters && Upper(FirstBytes[At]) == Kind->Magic[At];
        if (Letters)
            return "It starts with " + Shown(FirstBytes, 4) + ", where an " + Kind->Name + " container starts with " +
                   MagicText(*Kind) + " (upper case, then a space).";
    }
    return "It starts with " + Shown(FirstBytes, 4) + ", where a container starts with " + MagicText(ImdKind) + " or " +
           MagicText(FmbKind) + ".";
}

bool IsContainerName(const std::string& Name)
{
    if (Name.size() < 4)
        return false;
    // The last four characters are compared, so "a.IMD" matches, and so does a name that is
    // exactly ".fmb"; a name shorter than four characters is never a container.
    std::string Extension = Name.substr(Name.size() - 4);
    for (char& C : Extension)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Extension == ".imd" || Extension == ".fmb";
}

} // namespace Zandorvik
