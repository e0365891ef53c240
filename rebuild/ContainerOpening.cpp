#include "ContainerOpening.h"

#include <optional>

namespace Zandorvik {

TOpenedContainer OpenContainerOf(TFileSystem& Files, const std::string& Path)
{
    TOpenedContainer Opened;
    if (!Files.FileExists(Path))
        return Opened;
    auto Stream = std::make_unique<TFileStream>(Files.OpenForReading(Path));
    // A file stream's first read fills its buffer from the start, so it falls
    // short only for a file of fewer than 4 bytes, which has no kind.
    unsigned char Magic[4];
    const std::size_t MagicLength = Stream->Read(Magic, sizeof Magic);
    const std::optional<TContainerKind> Kind = RecognizeKind(Magic, MagicLength);
    if (!Kind) {
        Opened.Outcome = TOpening::NotAvailable;
        Opened.Detail = NotAvailableDetail(Magic, MagicLength);
        return Opened;
    }
    Opened.Outcome = TOpening::Opened;
    Opened.Stream = std::move(Stream);
    Opened.Kind = *Kind;
    return Opened;
}

} // namespace Zandorvik
