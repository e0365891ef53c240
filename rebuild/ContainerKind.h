// The two kinds of container: a 4-byte magic at the start of the file and the
// length of every entry header. Nothing else tells them apart.
#pragma once

#include <cstddef>
#include <optional>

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

} // namespace Zandorvik
