#include "OutputEscaping.h"

namespace Zandorvik {

namespace {

void AppendHex(std::string& Out, unsigned char Byte)
{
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
    unsigned char Low = 0x80, High = 0xBF; // the range of the second byte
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
    if (At + Length > Text.size() || ByteAt(At + 1) < Low || ByteAt(At + 1) > High)
        return 0;
    for (std::size_t I = 2; I < Length; ++I)
        if (ByteAt(At + I) < 0x80 || ByteAt(At + I) > 0xBF)
            return 0;
    return Length;
}

} // namespace

std::string EscapeText(const std::string& Text, bool EscapeBackslash)
{
    std::string Out;
    Out.reserve(Text.size());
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
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool C1 = Length == 2 && Byte == 0xC2 && static_cast<unsigned char>(Text[At + 1]) <= 0x9F;
        if (Length == 0) {
            AppendHex(Out, Byte);
            ++At;
        } else if (C1) {
            AppendHex(Out, Byte);
            AppendHex(Out, static_cast<unsigned char>(Text[At + 1]));
            At += 2;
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
    const auto Unicode = [&](std::string& Out, unsigned Code) {
        Out += "\\u00";
        Out += Digits[Code >> 4];
        Out += Digits[Code & 0x0F];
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
        } else if (Length == 2 && Byte == 0xC2 && static_cast<unsigned char>(Text[At + 1]) <= 0x9F) {
            Unicode(Out, static_cast<unsigned char>(Text[At + 1]));
            At += 2;
        } else {
            Out.append(Text, At, Length);
            At += Length;
        }
    }
    return Out;
}

std::string EscapeForDisplay(const std::string& Text)
{
#ifdef _WIN32
    return EscapeText(Text, false);
#else
    return EscapeText(Text, true);
#endif
}

} // namespace Zandorvik
