#include "ReportQueue.h"

namespace Zandorvik {

TReportQueue::TReportQueue(TFileSystem& Files, std::size_t GroupSize, TPrint Print, TFailed Failed)
    : FGroup(Files), FGroupSize(GroupSize), FPrint(std::move(Print)), FFailed(std::move(Failed))
{
}

void TReportQueue::Add(std::size_t Job, TJobReport Report, TPendingTable Table)
{
    const bool HasTable = Table.Table != nullptr;
    if (!HasTable && FWaiting.empty()) {
        FPrint(Report);
        return;
    }
    if (HasTable)
        FGroup.Add(std::move(Table));
    FWaiting.push_back({Job, std::move(Report), HasTable});
    if (FGroup.Size() >= FGroupSize)
        Settle();
}

void TReportQueue::Settle()
{
    if (FWaiting.empty())
        return;
    std::vector<TCommitted> Ends;
    std::exception_ptr Everyone; // the group's own failure, which all its tables share
    try {
        Ends = FGroup.Commit();
    } catch (...) {
        Everyone = std::current_exception();
    }
    std::size_t Table = 0;
    for (TWaiting& Waiting : FWaiting) {
        std::exception_ptr Failed = Everyone;
        if (Waiting.HasTable && !Everyone) {
            TCommitted& End = Ends[Table++];
            Failed = End.Failure;
            Waiting.Report.NotDurable = std::move(End.NotDurable);
        }
        if (Failed && Waiting.HasTable) {
            try {
                std::rethrow_exception(Failed);
            } catch (const std::exception& Failure) {
                Waiting.Report = FFailed(Waiting.Job, Failure.what());
            }
        }
        FPrint(Waiting.Report);
    }
    FWaiting.clear();
}

} // namespace Zandorvik
