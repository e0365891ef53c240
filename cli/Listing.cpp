#include "Listing.h"

#include "Console.h"
#include "Failures.h"
#include "OutputEscaping.h"
#include "TableCheck.h"
#include "TableFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Zandorvik {

namespace {

// Standard output gathered and written a few tens of kilobytes at a time:
// a row a write would cost a million writes for a million entries.
class TOutputBuffer {
public:
    ~TOutputBuffer() { Flush(); }
    TOutputBuffer() = default;
    TOutputBuffer(const TOutputBuffer&) = delete;
    TOutputBuffer& operator=(const TOutputBuffer&) = delete;

    void Add(std::string_view Text)
    {
        FText += Text;
        if (FText.size() >= FlushAt)
            Flush();
    }
    void Flush()
    {
        if (!FText.empty())
            WriteOutput(TOutput::Standard, FText);
        FText.clear();
    }
    // A line of standard error, after what standard output has so far.
    void Error(const std::string& Line)
    {
        Flush();
        WriteOutput(TOutput::Error, Line);
    }

private:
    static constexpr std::size_t FlushAt = 64 << 10;
    std::string FText;
};

std::string Number(std::int64_t Value)
{
    return std::to_string(Value);
}

// A number's digits without an allocation: a million rows are a million
// entries' worth of them.
class TNumberText {
public:
    explicit TNumberText(std::int64_t Value) : FSize(std::to_chars(FText, FText + sizeof FText, Value).ptr - FText) {}
    operator std::string_view() const { return {FText, FSize}; }

private:
    char FText[24];
    std::size_t FSize;
};

std::string Quoted(const std::string& Text)
{
    return "\"" + JsonText(Text) + "\"";
}

std::size_t Digits(std::int64_t Value)
{
    return std::to_string(Value).size();
}

std::string Bytes(std::int64_t Count)
{
    return Number(Count) + (Count == 1 ? " byte" : " bytes");
}

// What is odd about how an entry leads to the next: a record length other
// than its header and data, or one that leads back.
struct TChainMark {
    enum TKind { None, Gap, Overlap, LeadsBack };
    TKind Kind = None;
    std::int64_t Bytes = 0; // of the gap or the overlap; how far back
    // For LeadsBack: the entry whose start it leads to, 0 for none.
    std::int64_t Entry = 0;
    std::string Text;
};

// "entries 2 to 9" or "entry 2".
std::string EntriesText(std::int64_t First, std::int64_t Last)
{
    if (First == Last)
        return "entry " + Number(First);
    return "entries " + Number(First) + (Last == First + 1 ? " and " : " to ") + Number(Last);
}

// The starts of the entries a walk visited, each with the first entry that
// started there: one that comes again means that the walk repeats from
// there, the chain being the same each time. Forward chains, the usual
// kind, keep a number a start; a hostile chain of millions of starts one
// byte apart stops being kept at MaxKept, its rows then listed in full.
class TVisitedStarts {
public:
    // The first entry that started at Offset, or 0.
    std::int64_t Find(std::int64_t Offset) const
    {
        const auto At = std::lower_bound(FForward.begin(), FForward.end(), Offset);
        if (At != FForward.end() && *At == Offset)
            return At - FForward.begin() + 1;
        const auto Later = FLater.find(Offset);
        return Later == FLater.end() ? 0 : Later->second;
    }
    void Add(std::int64_t Offset, std::int64_t Entry)
    {
        if (FForward.size() + FLater.size() >= MaxKept)
            return;
        if (FLater.empty() && (FForward.empty() || Offset > FForward.back()))
            FForward.push_back(Offset);
        else
            FLater.emplace(Offset, Entry);
    }

private:
    static constexpr std::size_t MaxKept = std::size_t(1) << 22;
    // Entries 1 to n, their starts rising; those after them in FLater.
    std::vector<std::int64_t> FForward;
    std::unordered_map<std::int64_t, std::int64_t> FLater;
};

// One container's listing, told by the walk as it goes.
class TListing : public TRebuildObserver {
public:
    TListing(TOutputBuffer& Out, const TContainerJob& Job, bool Json)
        : FOut(Out), FPath(Job.Path), FTable(Job.Table), FJson(Json)
    {
    }

    bool Progress(const TRebuildProgress&) override { return true; }

    void WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize) override
    {
        FStarted = true;
        FHeaderLength = Kind.HeaderLength;
        FCount = Count;
        FEnd.Started(Kind.HeaderLength, Count, ContainerSize);
        const bool Suspect = CountPacksNothing(Count, ContainerSize, Kind.HeaderLength);
        if (FJson) {
            FOut.Add("{" + JsonPathMembers("path", FPath) + ",\"kind\":" + Quoted(Kind.Name) +
                     ",\"size\":" + Number(ContainerSize) + ",\"count\":" + Number(Count) +
                     (Suspect ? ",\"warning\":" + Quoted(EmptyCountWarning(Count)) : std::string()) + ",\"entries\":[");
            return;
        }
        // Wide enough for what a container of this size holds; a length
        // beyond it, in a broken container, only widens its own row.
        FWidths[0] = std::max<std::size_t>(5, Digits(std::max(Count, 1)));
        FWidths[1] = std::max<std::size_t>(6, Digits(ContainerSize));
        FWidths[2] = std::max<std::size_t>(13, Digits(ContainerSize) + 1);
        FWidths[3] = std::max<std::size_t>(11, Digits(ContainerSize) + 1);
        FWidths[4] = std::max<std::size_t>(10, Digits(ContainerSize));
        FOut.Add(EscapeForDisplay(FPath) + ": " + Kind.Name + ", " + Number(ContainerSize) + " bytes, count " +
                 Number(Count) + "\n");
        if (Suspect)
            FOut.Add("  warning: " + EmptyCountWarning(Count) + "\n");
        if (Count > 0)
            Row({"entry", "offset", "record length", "data length", "next entry"});
    }

    void EntryVisited(const TVisitedEntry& Entry) override
    {
        FEnd.Visited(Entry);
        FLastEntry = Entry.Number;
        if (FRepeatsFrom)
            return;
        if (const std::int64_t First = FStarts.Find(Entry.Offset)) {
            // From here on the walk reads again what it read from First on.
            FRepeatsFrom = Entry.Number;
            FRepeatsOf = First;
            return;
        }
        FStarts.Add(Entry.Offset, Entry.Number);
        const TChainMark Mark = MarkOf(Entry);
        if (FJson) {
            FLine.assign(Entry.Number > 1 ? ",{\"offset\":" : "{\"offset\":");
            FLine += TNumberText(Entry.Offset);
            FLine += ",\"record_length\":";
            FLine += TNumberText(Entry.RecordLength);
            FLine += ",\"data_length\":";
            FLine += TNumberText(Entry.DataLength);
            FLine += ",\"next\":";
            FLine += TNumberText(Entry.Next);
            if (Mark.Kind != TChainMark::None)
                FLine += JsonMark(Mark);
            FLine += '}';
            FOut.Add(FLine);
            return;
        }
        Row({TNumberText(Entry.Number), TNumberText(Entry.Offset), TNumberText(Entry.RecordLength),
             TNumberText(Entry.DataLength), TNumberText(Entry.Next)},
            Mark.Text);
    }

    // The walk reached the end of the chain; Outcome is how the .tbl stands.
    void Finished(TCheckOutcome Outcome, const TCheckFindings& Findings)
    {
        const std::string& Table = FTable;
        const std::string State = CheckFindingsText(Outcome, Findings);
        const bool Lengths = Findings.TableCompressedLength && Outcome != TCheckOutcome::NoTable;
        EndRows();
        // A count that packs nothing had its warning before the rows.
        const std::string Warning = FEnd.FurthestEnd() >= 0 ? FEnd.Warning() : std::string();
        if (FJson) {
            std::string Object = FEnd.Uncovered() > 0 ? ",\"uncovered\":{\"offset\":" + Number(FEnd.FurthestEnd()) +
                                                            ",\"length\":" + Number(FEnd.Uncovered()) + "}"
                                                      : std::string();
            if (FEnd.IntoCount() > 0)
                Object += ",\"into_count\":" + Number(FEnd.IntoCount());
            if (!Warning.empty())
                Object += ",\"warning\":" + Quoted(Warning);
            Object += ",\"packed_length\":" + Number(Findings.PackedLength) + ",\"table\":{" +
                      JsonPathMembers("path", Table) + ",\"state\":" + Quoted(State);
            if (Lengths)
                Object += ",\"compressed_length\":" + Number(*Findings.TableCompressedLength) +
                          ",\"packed_length\":" + Number(*Findings.TablePackedLength);
            FOut.Add(Object + "}}\n");
            return;
        }
        if (!Warning.empty())
            FOut.Add("  warning: " + Warning + "\n");
        FOut.Add("  packed table: " + Number(Findings.PackedLength) + " bytes\n");
        if (Outcome == TCheckOutcome::NoTable) {
            FOut.Add("  " + EscapeForDisplay(Table) + ": no table\n");
            return;
        }
        FOut.Add("  " + EscapeForDisplay(Table) + ": " +
                 (Lengths ? Number(*Findings.TableCompressedLength) + " bytes compressed, " +
                                Number(*Findings.TablePackedLength) + " packed, "
                          : std::string()) +
                 EscapeForDisplay(State) + "\n");
    }

    // The container could not be walked to its end: Text is its failure's,
    // Place where the walk met it.
    void Failed(const std::string& Text, const TWalkPlace* Place)
    {
        if (FStarted)
            EndRows();
        if (!FJson) {
            FOut.Error(EscapeForDisplay(FPath) + ": " + EscapeForDisplay(Text) + "\n");
            return;
        }
        std::string Object = FStarted ? "," : "{" + JsonPathMembers("path", FPath) + ",";
        Object += "\"failure\":{\"message\":" + Quoted(Text.substr(0, MessageLength(Text, Place)));
        if (Place)
            Object += ",\"detail\":" + Quoted(DescribeWalkPlace(*Place)) +
                      ",\"problem\":" + Quoted(WalkProblemName(Place->Problem)) + ",\"entry\":" + Number(Place->Entry) +
                      ",\"offset\":" + Number(Place->Offset);
        FOut.Add(Object + "}}\n");
    }

private:
    // The message alone, without the place that follows it.
    static std::size_t MessageLength(const std::string& Text, const TWalkPlace* Place)
    {
        if (!Place)
            return Text.size();
        const std::size_t Detail = DescribeWalkPlace(*Place).size() + 1;
        return Text.size() > Detail ? Text.size() - Detail : Text.size();
    }

    // The last entry of the count leads nowhere the walk goes: what lies
    // after it is the warning's after the rows.
    TChainMark MarkOf(const TVisitedEntry& Entry) const
    {
        TChainMark Mark;
        if (Entry.Number >= FCount)
            return Mark;
        const std::int64_t Span = static_cast<std::int64_t>(FHeaderLength) + Entry.DataLength;
        if (Entry.Next <= Entry.Offset) {
            Mark.Kind = TChainMark::LeadsBack;
            Mark.Bytes = Entry.Offset - Entry.Next;
            Mark.Entry = Entry.Next == Entry.Offset ? Entry.Number : FStarts.Find(Entry.Next);
            if (Entry.RecordLength == 0)
                Mark.Text = "record length 0 leads to this entry itself: the walk reads it again";
            else if (Entry.Next == Entry.Offset)
                Mark.Text = "record length leads before the start of the file: the walk stays and reads this entry "
                            "again";
            else if (Mark.Entry)
                Mark.Text = "record length leads back to entry " + Number(Mark.Entry) + ": the walk reads it again";
            else
                Mark.Text = "record length leads back " + Bytes(Mark.Bytes) + ", to " + OffsetText(Entry.Next);
        } else if (Entry.RecordLength < Span) {
            Mark.Kind = TChainMark::Overlap;
            Mark.Bytes = Span - Entry.RecordLength;
            Mark.Text = std::string("next entry starts inside this one's ") +
                        (Entry.RecordLength < FHeaderLength ? "header" : "data") + ", " + Bytes(Mark.Bytes) +
                        " before its end";
        } else if (Entry.RecordLength > Span) {
            Mark.Kind = TChainMark::Gap;
            Mark.Bytes = Entry.RecordLength - Span;
            Mark.Text = "gap of " + Bytes(Mark.Bytes) + " before the next entry";
        }
        return Mark;
    }

    static std::string JsonMark(const TChainMark& Mark)
    {
        std::string Fields;
        switch (Mark.Kind) {
        case TChainMark::Gap:
            Fields = ",\"gap\":" + Number(Mark.Bytes);
            break;
        case TChainMark::Overlap:
            Fields = ",\"overlap\":" + Number(Mark.Bytes);
            break;
        case TChainMark::LeadsBack:
            Fields = ",\"leads_back\":{\"bytes\":" + Number(Mark.Bytes) +
                     (Mark.Entry ? ",\"entry\":" + Number(Mark.Entry) : std::string()) + "}";
            break;
        case TChainMark::None:
            break;
        }
        return Fields + ",\"mark\":" + Quoted(Mark.Text);
    }

    // Closes the rows: the line of those the walk repeated, in the place of
    // each of them.
    void EndRows()
    {
        std::string Text;
        if (FRepeatsFrom) {
            const std::int64_t Round = FRepeatsFrom - FRepeatsOf;
            const std::int64_t Repeated = FLastEntry - FRepeatsFrom + 1;
            const std::int64_t OfLast = FRepeatsOf + std::min(Round, Repeated) - 1;
            if (FJson)
                Text = "],\"repeats\":{\"first\":" + Number(FRepeatsFrom) + ",\"last\":" + Number(FLastEntry) +
                       ",\"of_first\":" + Number(FRepeatsOf) + ",\"of_last\":" + Number(OfLast) + "}";
            else
                Text = "  " + EntriesText(FRepeatsFrom, FLastEntry) + ": the walk reads " +
                       EntriesText(FRepeatsOf, OfLast) + (Repeated > Round ? " again and again" : " again") + "\n";
        } else if (FJson) {
            Text = "]";
        }
        FOut.Add(Text);
    }

    // Each cell right-aligned in its column, after two spaces, and the
    // row's mark after them.
    void Row(std::initializer_list<std::string_view> Cells, const std::string& Mark = {})
    {
        FLine.clear();
        std::size_t Column = 0;
        for (const std::string_view Cell : Cells) {
            FLine.append(2 + (FWidths[Column] > Cell.size() ? FWidths[Column] - Cell.size() : 0), ' ');
            FLine += Cell;
            ++Column;
        }
        if (!Mark.empty())
            FLine += "  " + Mark;
        FLine += '\n';
        FOut.Add(FLine);
    }

    TOutputBuffer& FOut;
    const std::string& FPath;
    const std::string& FTable;
    const bool FJson;
    bool FStarted = false;
    int FHeaderLength = 0;
    std::int32_t FCount = 0;
    TWalkEnd FEnd;
    TVisitedStarts FStarts;
    // The walk repeats from entry FRepeatsFrom on what it read from entry
    // FRepeatsOf on; 0 while it does not.
    std::int64_t FRepeatsFrom = 0;
    std::int64_t FRepeatsOf = 0;
    std::int64_t FLastEntry = 0;
    std::size_t FWidths[5] = {};
    // A row's text, its room kept from one row to the next.
    std::string FLine;
};

// Lists one container; false when it failed.
bool ListOne(TOutputBuffer& Out, const TContainerJob& Job, bool Json)
{
    TListing Listing(Out, Job, Json);
    if (!Job.Failure.empty()) {
        Listing.Failed(Job.Failure, nullptr);
        return false;
    }
    try {
        TCheckFindings Findings;
        const TCheckOutcome Outcome = CheckTable({Job.Path, Job.Table}, &Listing, &Findings);
        if (Outcome == TCheckOutcome::FileMissing || Outcome == TCheckOutcome::NotAvailable) {
            Listing.Failed(CheckOutcomeText(Outcome), nullptr);
            return false;
        }
        Listing.Finished(Outcome, Findings);
        return true;
    } catch (const EFailure& Failure) {
        Listing.Failed(FailureDisplayText(std::current_exception(), true),
                       Failure.Place() ? &*Failure.Place() : nullptr);
    } catch (...) {
        Listing.Failed(FailureDisplayText(std::current_exception()), nullptr);
    }
    return false;
}

} // namespace

int ListContainers(const std::vector<TContainerJob>& Jobs, bool Json)
{
    TOutputBuffer Out;
    bool AllListed = true;
    for (const TContainerJob& Job : Jobs)
        AllListed = ListOne(Out, Job, Json) && AllListed;
    return AllListed ? 0 : 1;
}

} // namespace Zandorvik
