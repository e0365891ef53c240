#include "TableGroup.h"

#include "Failures.h"

#include <string>

namespace Zandorvik {

std::vector<std::exception_ptr> TTableGroup::Commit()
{
    const std::size_t Count = FTables.size();
    std::vector<std::exception_ptr> Failures;
    std::vector<char> Renamed;
    try {
        MapAllocationFailure([&] {
            Failures.resize(Count);
            Renamed.resize(Count);
        });
    } catch (...) {
        FTables.clear();
        throw;
    }
    // One step of one table, once the steps before it have succeeded.
    const auto Step = [&](std::size_t Index, auto&& Work) {
        if (Failures[Index])
            return;
        try {
            MapAllocationFailure(Work);
        } catch (...) {
            Failures[Index] = std::current_exception();
        }
    };
    bool Durable = false;
    try {
        std::vector<TFileHandle*> Files;
        for (const TPendingTable& Pending : FTables)
            Files.push_back(&Pending.Table->File().Handle());
        Durable = FFiles.FlushTogether(Files);
    } catch (const std::bad_alloc&) {
        // Each file's own flush does it all.
    }
    if (!Durable)
        for (std::size_t Index = 0; Index < Count; ++Index)
            Step(Index, [&] { FTables[Index].Table->Flush(); });
    for (std::size_t Index = 0; Index < Count; ++Index)
        Step(Index, [&] { Renamed[Index] = FTables[Index].Table->PutInPlace(); });
    try {
        std::vector<std::string> Paths;
        for (std::size_t Index = 0; Index < Count; ++Index)
            if (Renamed[Index])
                Paths.push_back(FTables[Index].Table->TablePath());
        FFiles.FlushFolders(Paths);
    } catch (const std::bad_alloc&) {
        // The tables are in place all the same; their renames wait for the
        // system's own flush.
    }
    FTables.clear();
    return Failures;
}

} // namespace Zandorvik
