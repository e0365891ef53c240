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

// One container's listing, told by the walk as it goes.
class TListing : public TRebuildObserver {
public:
    TListing(TOutputBuffer& Out, const std::string& Path, bool Json) : FOut(Out), FPath(Path), FJson(Json) {}

    bool Progress(const TRebuildProgress&) override { return true; }

    void WalkStarted(const TContainerKind& Kind, std::int32_t Count, std::int64_t ContainerSize) override
    {
        FStarted = true;
        const bool Suspect = CountPacksNothing(Count, ContainerSize);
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
        if (FJson) {
            FLine.assign(Entry.Number > 1 ? ",{\"offset\":" : "{\"offset\":");
            FLine += TNumberText(Entry.Offset);
            FLine += ",\"record_length\":";
            FLine += TNumberText(Entry.RecordLength);
            FLine += ",\"data_length\":";
            FLine += TNumberText(Entry.DataLength);
            FLine += ",\"next\":";
            FLine += TNumberText(Entry.Next);
            FLine += '}';
            FOut.Add(FLine);
            return;
        }
        Row({TNumberText(Entry.Number), TNumberText(Entry.Offset), TNumberText(Entry.RecordLength),
             TNumberText(Entry.DataLength), TNumberText(Entry.Next)});
    }

    // The walk reached the end of the chain; Outcome is how the .tbl stands.
    void Finished(TCheckOutcome Outcome, const TCheckFindings& Findings)
    {
        const std::string Table = TableFileName(FPath);
        const std::string State = CheckFindingsText(Outcome, Findings);
        const bool Lengths = Findings.TableCompressedLength && Outcome != TCheckOutcome::NoTable;
        if (FJson) {
            std::string Object = "],\"packed_length\":" + Number(Findings.PackedLength) + ",\"table\":{" +
                                 JsonPathMembers("path", Table) + ",\"state\":" + Quoted(State);
            if (Lengths)
                Object += ",\"compressed_length\":" + Number(*Findings.TableCompressedLength) +
                          ",\"packed_length\":" + Number(*Findings.TablePackedLength);
            FOut.Add(Object + "}}\n");
            return;
        }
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
        if (!FJson) {
            FOut.Error(EscapeForDisplay(FPath) + ": " + EscapeForDisplay(Text) + "\n");
            return;
        }
        std::string Object = FStarted ? "]," : "{" + JsonPathMembers("path", FPath) + ",";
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

    // Each cell right-aligned in its column, after two spaces.
    void Row(std::initializer_list<std::string_view> Cells)
    {
        FLine.clear();
        std::size_t Column = 0;
        for (const std::string_view Cell : Cells) {
            FLine.append(2 + (FWidths[Column] > Cell.size() ? FWidths[Column] - Cell.size() : 0), ' ');
            FLine += Cell;
            ++Column;
        }
        FLine += '\n';
        FOut.Add(FLine);
    }

    TOutputBuffer& FOut;
    const std::string& FPath;
    const bool FJson;
    bool FStarted = false;
    std::size_t FWidths[5] = {};
    // A row's text, its room kept from one row to the next.
    std::string FLine;
};

// Lists one container; false when it failed.
bool ListOne(TOutputBuffer& Out, const TContainerJob& Job, bool Json)
{
    TListing Listing(Out, Job.Path, Json);
    if (!Job.Failure.empty()) {
        Listing.Failed(Job.Failure, nullptr);
        return false;
    }
    try {
        TCheckFindings Findings;
        const TCheckOutcome Outcome = CheckTable(Job.Path, &Listing, &Findings);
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
