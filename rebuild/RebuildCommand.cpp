#include "RebuildCommand.h"

#include "CompressionStream.h"
#include "ContainerKind.h"
#include "FileStream.h"
#include "PackEntries.h"
#include "TableFile.h"

#include <optional>

namespace Zandorvik {

const TOutcomeMessage& OutcomeMessage(TRebuildOutcome Outcome)
{
    static const TOutcomeMessage Messages[] = {
        {"File Not Exists!", "Error", TMessageIcon::Stop},
        {"This file is not available!", "Error", TMessageIcon::Stop},
        {"Succeed!", "Congratulation", TMessageIcon::Information},
    };
    return Messages[static_cast<int>(Outcome)];
}

namespace {

TRebuildOutcome Tell(TMessageBox& Box, TRebuildOutcome Outcome)
{
    const TOutcomeMessage& Message = OutcomeMessage(Outcome);
    Box.Show(Message.Text, Message.Caption, Message.Icon);
    return Outcome;
}

} // namespace

TRebuildOutcome RebuildTable(const std::string& ContainerPath, TMessageBox& Box, TRebuildObserver* Observer)
{
    if (!FileExists(ContainerPath))
        return Tell(Box, TRebuildOutcome::FileMissing);

    // Held until the .tbl is written and closed, released in this order
    // before the outcome is shown; a failure releases them on its way out.
    std::optional<TFileStream> Container(std::in_place, OpenContainerFile(ContainerPath));
    std::optional<TMemoryStream> Packed(std::in_place);

    // A file stream's first read fills its buffer from the start, so it falls
    // short only for a file of fewer than 4 bytes, which has no kind.
    unsigned char Magic[4];
    const std::size_t MagicLength = Container->Read(Magic, sizeof Magic);
    const std::optional<TContainerKind> Kind = RecognizeKind(Magic, MagicLength);
    if (!Kind) {
        Packed.reset();
        Container.reset();
        return Tell(Box, TRebuildOutcome::NotAvailable);
    }

    try {
        PackEntries(*Container, *Kind, *Packed, Observer);
    } catch (const ECancelled&) {
        return TRebuildOutcome::Cancelled;
    }

    std::optional<TMemoryStream> Compressed(std::in_place);
    Packed->Seek(0, TSeekOrigin::Beginning);
    CompressStream(*Packed, *Compressed);

    WriteTableFile(TableFileName(ContainerPath), *Compressed, Packed->Size());

    Container.reset();
    Packed.reset();
    Compressed.reset();
    return Tell(Box, TRebuildOutcome::Succeeded);
}

} // namespace Zandorvik
