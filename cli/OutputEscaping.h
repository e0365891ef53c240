// Text made safe to print: one path is always one line, and nothing in it
// reaches the terminal as a control sequence.
#pragma once

#include <string>

namespace Zandorvik {

// Text with every control character (C0, DEL, C1), every invisible format
// character (Unicode's Cf: the bidirectional controls U+202A to U+202E and
// U+2066 to U+2069, U+200B to U+200F, U+2060 to U+2064, U+FEFF, U+061C...)
// and every byte that is not part of well-formed UTF-8 written as an escape:
// "\n", "\r", "\t", else "\x" and two hex digits per byte ("\x1b",
// "\xc2\x85", "\xe2\x80\xae", "\xff"). With
// EscapeBackslash a backslash is written "\\", so that an escape is never
// ambiguous; Windows paths keep theirs, where they are separators.
std::string EscapeText(const std::string& Text, bool EscapeBackslash);

// EscapeText with the platform's rule for backslashes.
std::string EscapeForDisplay(const std::string& Text);

// Text as the contents of a JSON string: quotation marks, backslashes,
// control characters and invisible format characters, as EscapeText takes
// them, escaped as JSON has them ("\n", "\u001b", "\u0085", "\u202e",
// "\udb40\udc01"), and each byte that is not part of well-formed UTF-8
// written as the text "\xHH", as the other lines show it.
std::string JsonText(const std::string& Text);

// The members of a JSON object that give Path: "NAME":"..." with JsonText,
// and, for a path that is not well-formed UTF-8, "NAME_bytes" with its bytes
// in hex ("2f6d6170ff2e696d64"), from which a script has the file's very
// name back.
std::string JsonPathMembers(const std::string& Name, const std::string& Path);

} // namespace Zandorvik
