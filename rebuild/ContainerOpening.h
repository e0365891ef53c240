// The steps a rebuild and a check share before the walk: the container must
// exist, open for reading, and begin with the magic of one of the two kinds.
#pragma once

#include "ContainerKind.h"
#include "FileAccess.h"
#include "FileStream.h"

#include <memory>
#include <string>

namespace Zandorvik {

enum class TOpening { FileMissing, NotAvailable, Opened };

// What a rebuild and a check say of the first two.
constexpr const char* FileMissingText = "File Not Exists!";
constexpr const char* NotAvailableText = "This file is not available!";

struct TOpenedContainer {
    TOpening Outcome = TOpening::FileMissing;
    // Open for Opened alone; nothing is held for the other two.
    std::unique_ptr<TFileStream> Stream;
    TContainerKind Kind{};
    // For NotAvailable: why (NotAvailableDetail).
    std::string Detail;
};

// Checks that Path names an existing file, opens it through Files
// (EFOpenError) and recognises its kind from its first 4 bytes.
TOpenedContainer OpenContainerOf(TFileSystem& Files, const std::string& Path);

} // namespace Zandorvik
