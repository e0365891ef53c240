/*
 * Holds job reports until their tables are committed as a group, then prints every waiting report
 * in the order it was added. A report without a table prints at once only when nothing is waiting
 * ahead of it, which keeps the order. The room reserved in the constructor lets Add and Settle
 * stay noexcept.
 */
#include "ReportQueue.h"

#include "Failures.h"

namespace Zandorvik {

TReportQueue::TReportQueue(TFileSystem& Files, std::size_t GroupSize, TPrint Print)
    : FGroup(Files), FGroupSize(GroupSize), FPrint(std::move(Print))
{
    // Both reservations happen here, while a failure can still be reported, so FWaiting's later
    // push_back calls stay within the room already reserved.
    MapAllocationFailure([&] {
        FGroup.Reserve(FGroupSize);
        FWaiting.reserve(2 * FGroupSize);
    });
}

void TReportQueue::Add(std::size_t Job, TJobReport Report) noexcept
{
    const bool HasTable = Report.Table.Table != nullptr;
    if (!HasTable && FWaiting.empty()) {
        FPrint(Job, Report);
        return;
    }
    // The room was had at the start: neither list grows past it.
    if (FWaiting.size() == FWaiting.capacity())
        Settle();
    if (HasTable)
        FGroup.Add(std::move(Report.Table));
    FWaiting.push_back({Job, std::move(Report), HasTable});
    // With a group size of 4, the fourth table added triggers the commit.
    if (FGroup.Size() >= FGroupSize)
        Settle();
}

void TReportQueue::Settle() noexcept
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
    // Ends follows the order in which tables were added. Table counts only the reports that have a
    // table, so Ends[i] belongs to the i-th such report.
    std::size_t Table = 0;
    for (TWaiting& Waiting : FWaiting) {
        if (Waiting.HasTable) {
            if (Everyone) {
                Waiting.Report.Result = TJobResult::Failed;
                Waiting.Report.Text = FailureDisplayText(Everyone);
            } else {
                TCommitted& End = Ends[Table++];
                if (End.Failure) {
                    Waiting.Report.Result = TJobResult::Failed;
                    Waiting.Report.Text = FailureDisplayText(End.Failure);
                } else {
                    // On success, the Result the job gave is kept.
                    Waiting.Report.NotDurable = std::move(End.NotDurable);
                }
            }
        }
        FPrint(Waiting.Job, Waiting.Report);
    }
    FWaiting.clear();
}

} // namespace Zandorvik
