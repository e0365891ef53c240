/*
 * Turns arbitrary bytes into printable text in two forms: EscapeText for terminal lines and
 * JsonText for the contents of a JSON string. Both walk the text one step at a time and handle
 * ASCII inline. For any byte of 0x80 or above, SequenceLength accepts only well-formed UTF-8, then
 * CodePoint and IsHiddenCharacter decide whether the character is kept as it is or escaped. A
 * malformed byte is written as "\x" and two hex digits, one byte at a time. JsonPathMembers
 * repeats the same validity check to add a hex copy of a path that JsonText could not keep whole.
 */
#include "OutputEscaping.h"

#include <utility>

namespace Zandorvik {

namespace {

void AppendHex(std::string& Out, unsigned char Byte)
{
    // High nibble first, then low: 0x1B gives "\x1b".
    static const char Digits[] = "0123456789abcdef";
    Out += "\\x";
    Out += Digits[Byte >> 4];
    Out += Digits[Byte & 0x0F];
}

// The length of the well-formed UTF-8 sequence that starts at At, or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t SequenceLength(const std::string& Text, std::size_t At)
{
    const auto ByteAt = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = ByteAt(At);
    std::size_t Length;
    // The leads E0, ED, F0 and F4 narrow this range. E0 needs A0 or above, which rules out
    // overlong forms. ED allows at most 9F, which rules out surrogates. F0 needs 90 or above,
    // again against overlong forms. F4 allows at most 8F, which keeps the code point at or below
    // U+10FFFF.
    unsigned char Low = 0x80, High = 0xBF; // the range of the second byte
    // C0 and C1 can only start overlong two-byte forms, 80 to BF are continuation bytes, and F5
    // and above lie past U+10FFFF, so all of them fall to the final else.
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        if (Lead == 0xE0)
            Low = 0xA0;
        if (Lead == 0xED)
            High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        if (Lead == 0xF0)
            Low = 0x90;
        if (Lead == 0xF4)
            High = 0x8F;
    } else {
        return 0;
    }
    // The length is checked against the text first, so a sequence cut off at the end, such as
    // "\xe2\x80", gives 0 without reading past the text.
    if (At + Length > Text.size() || ByteAt(At + 1) < Low || ByteAt(At + 1) > High)
        return 0;
    for (std::size_t I = 2; I < Length; ++I)
        if (ByteAt(At + I) < 0x80 || ByteAt(At + I) > 0xBF)
            return 0;
    return Length;
}

// The code point of the well-formed sequence of Length bytes at At.
char32_t CodePoint(const std::string& Text, std::size_t At, std::size_t Length)
{
    // Indexed by Length, this keeps the payload bits of the lead byte. For "\xe2\x80\xae": E2 & 0F
    // is 2, then (2<<6)|00 is 0x80, then (0x80<<6)|2E is 0x202E.
    static const unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t Code = static_cast<unsigned char>(Text[At]) & LeadBits[Length];
    for (std::size_t I = 1; I < Length; ++I)
        Code = (Code << 6) | (static_cast<unsigned char>(Text[At + I]) & 0x3F);
    return Code;
}

// The invisible format characters (Unicode's category Cf): the
// bidirectional controls among them can make a name show as another name,
// the others hide in one. A C1 control (U+0080 to U+009F) is a control
// character.
bool IsHiddenCharacter(char32_t Code)
{
    static const std::pair<char32_t, char32_t> Ranges[] = {
        {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
        {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},
        {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
        {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};
    // A linear scan over 22 ranges.
    for (const auto& Range : Ranges)
        if (Code >= Range.first && Code <= Range.second)
            return true;
    return false;
}

} // namespace

std::string EscapeText(const std::string& Text, bool EscapeBackslash)
{
    std::string Out;
    Out.reserve(Text.size());
    // At moves on by one byte for ASCII and for a malformed byte, or by a whole sequence, so the
    // loop always ends.
    for (std::size_t At = 0; At < Text.size();) {
        const unsigned char Byte = static_cast<unsigned char>(Text[At]);
        if (Byte < 0x80) {
            if (Byte == '\n')
                Out += "\\n";
            else if (Byte == '\r')
                Out += "\\r";
            else if (Byte == '\t')
                Out += "\\t";
            else if (Byte < 0x20 || Byte == 0x7F)
                AppendHex(Out, Byte);
            else if (Byte == '\\' && EscapeBackslash)
                Out += "\\\\";
            else
                Out += static_cast<char>(Byte);
            ++At;
            continue;
        }
        const std::size_t Length = SequenceLength(Text, At);
        if (Length == 0) {
            // Only this byte is escaped, and the next one is judged afresh: "\xff" followed by a
            // well-formed "é" prints "\xff" and then the é intact.
            AppendHex(Out, Byte);
            ++At;
        } else if (IsHiddenCharacter(CodePoint(Text, At, Length))) {
            // As its bytes, as a C1 control is: "\xe2\x80\xae" for U+202E.
            for (std::size_t I = 0; I < Length; ++I)
                AppendHex(Out, static_cast<unsigned char>(Text[At + I]));
            At += Length;
        } else {
            Out.append(Text, At, Length);
            At += Length;
        }
    }
    return Out;
}

std::string JsonText(const std::string& Text)
{
    static const char Digits[] = "0123456789abcdef";
    const auto Unit = [&](std::string& Out, char32_t Code) {
        Out += "\\u";
        for (int Shift = 12; Shift >= 0; Shift -= 4)
            Out += Digits[(Code >> Shift) & 0x0F];
    };
    // Past U+FFFF as its UTF-16 surrogate pair, as JSON has it.
    const auto Unicode = [&](std::string& Out, char32_t Code) {
        if (Code < 0x10000) {
            Unit(Out, Code);
            return;
        }
        Unit(Out, 0xD800 + ((Code - 0x10000) >> 10));
        Unit(Out, 0xDC00 + ((Code - 0x10000) & 0x3FF));
    };
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t At = 0; At < Text.size();) {
        const unsigned char Byte = static_cast<unsigned char>(Text[At]);
        if (Byte < 0x80) {
            if (Byte == '"' || Byte == '\\') {
                Out += '\\';
                Out += static_cast<char>(Byte);
            } else if (Byte == '\n') {
                Out += "\\n";
            } else if (Byte == '\t') {
                Out += "\\t";
            } else if (Byte < 0x20 || Byte == 0x7F) {
                Unicode(Out, Byte);
            } else {
                Out += static_cast<char>(Byte);
            }
            ++At;
            continue;
        }
        const std::size_t Length = SequenceLength(Text, At);
        if (Length == 0) {
            // Shown as the other lines show it, its backslash escaped.
            Out += '\\';
            AppendHex(Out, Byte);
            ++At;
        } else if (IsHiddenCharacter(CodePoint(Text, At, Length))) {
            Unicode(Out, CodePoint(Text, At, Length));
            At += Length;
        } else {
            Out.append(Text, At, Length);
            At += Length;
        }
    }
    return Out;
}

std::string JsonPathMembers(const std::string& Name, const std::string& Path)
{
    // Name goes in as it stands, without JsonText, so the caller must pass a name that needs no
    // escaping.
    std::string Members = "\"" + Name + "\":\"" + JsonText(Path) + "\"";
    bool WellFormed = true;
    for (std::size_t At = 0; At < Path.size() && WellFormed;) {
        // An ASCII byte always counts as a length of 1. A length of 0 ends the loop through
        // WellFormed, before At could stop moving.
        const std::size_t Length = static_cast<unsigned char>(Path[At]) < 0x80 ? 1 : SequenceLength(Path, At);
        WellFormed = Length != 0;
        At += Length;
    }
    if (WellFormed)
        return Members;
    static const char Digits[] = "0123456789abcdef";
    Members += ",\"" + Name + "_bytes\":\"";
    // Every byte goes to hex, not only the malformed ones, as two lowercase digits each, so the
    // value is twice the path's length.
    for (const char C : Path) {
        Members += Digits[static_cast<unsigned char>(C) >> 4];
        Members += Digits[static_cast<unsigned char>(C) & 0x0F];
    }
    return Members + "\"";
}

std::string EscapeForDisplay(const std::string& Text)
{
#ifdef _WIN32
    // On Windows a backslash stays bare.
    return EscapeText(Text, false);
#else
    return EscapeText(Text, true);
#endif
}

} // namespace Zandorvik
