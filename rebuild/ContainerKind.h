// The two kinds of container: a 4-byte magic at the start of the file and the
// length of every entry header. Nothing else tells them apart. Where a user
// names a folder, its containers are found by their names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Zandorvik {

struct TContainerKind {
    const char* Name;
    unsigned char Magic[4];
    int HeaderLength;
};

extern const TContainerKind ImdKind; // "IMD ", 56-byte headers
extern const TContainerKind FmbKind; // "FMB ", 28-byte headers

// The kind whose magic equals the first four of Count bytes exactly (case
// matters), or none; fewer than four bytes have no kind.
std::optional<TContainerKind> RecognizeKind(const unsigned char* FirstBytes, std::size_t Count);

// Why a file whose first Count bytes are FirstBytes (at most 4 of them are
// looked at) has no kind, for after "This file is not available!": "It starts
// with "imd ", where an IMD container starts with "IMD "."
std::string NotAvailableDetail(const unsigned char* FirstBytes, std::size_t Count);

// True when a file of this name in a folder the user named is one of its
// containers: the .imd and .fmb files, extension compared without regard to
// case. The magic still decides what each one is.
bool IsContainerName(const std::string& Name);

// The failure of a folder the user named that holds no container.
inline constexpr char NoContainersText[] = "no .imd or .fmb files in this folder";

} // namespace Zandorvik
