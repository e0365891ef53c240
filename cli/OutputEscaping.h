// Text made safe to print: one path is always one line, and nothing in it
// reaches the terminal as a control sequence.
#pragma once

#include <string>

namespace Zandorvik {

// Text with every control character (C0, DEL, C1) and every byte that is not
// part of well-formed UTF-8 written as an escape: "\n", "\r", "\t", else
// "\x" and two hex digits per byte ("\x1b", "\xc2\x85", "\xff"). With
// EscapeBackslash a backslash is written "\\", so that an escape is never
// ambiguous; Windows paths keep theirs, where they are separators.
std::string EscapeText(const std::string& Text, bool EscapeBackslash);

// EscapeText with the platform's rule for backslashes.
std::string EscapeForDisplay(const std::string& Text);

// Text as the contents of a JSON string: quotation marks, backslashes and
// control characters (C0, DEL, C1) escaped as JSON has them ("\n",
// "\u001b", "\u0085"), and each byte that is not part of well-formed
// UTF-8 written as the text "\xHH", as the other lines show it.
std::string JsonText(const std::string& Text);

} // namespace Zandorvik
