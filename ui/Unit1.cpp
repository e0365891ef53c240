#include "Unit1.h"

#include "Application.h"
#include "BatchSummary.h"
#include "ContainerFolders.h"
#include "ControlIds.h"
#include "Dpi.h"
#include "PathInput.h"
#include "TextDialog.h"
#include "Utf8.h"
#include "Win32MessageBox.h"

#include <algorithm>

using namespace Zandorvik::Toolkit;

TForm1* Form1 = nullptr;

namespace {

// MS Sans Serif is a bitmap face made for 96 dots per inch; Microsoft Sans
// Serif is its TrueType twin, for the text to grow with the DPI.
TFontDescription WindowFont()
{
    return {L"MS Sans Serif", 11, DEFAULT_CHARSET, L"Microsoft Sans Serif"};
}

// SimSun, named as the window was designed with it; with the ANSI set its
// Latin glyphs draw the controls' Latin text.
TFontDescription SongTiFont()
{
    return {L"\u5B8B\u4F53", 12, ANSI_CHARSET, {}};
}

// How often a run is looked at, and how long it goes before its progress shows.
const unsigned PollIntervalMs = 50;
const unsigned long long ProgressDelayMs = 500;
const int ProgressSteps = 1000;

// The credit line starts at 300, unless a face wider than the one it was
// designed with would take it past the window's edge; the progress bar has
// the strip left of it, with this much room on either side (pixels at 96
// dots per inch).
const int CreditLeft = 300;
const int ClientWidth = 448;
const int StripMargin = 8;

} // namespace

TForm1::TForm1()
    : TForm({L"TForm1", L"Zandorvik", ClientWidth, 82, WindowFont()}), Edit1(*this, Edit1Id, {8, 8, 353, 20}),
      Button1(*this, Button1Id, {368, 6, 75, 25}, L"Browse"),
      Button2(*this, Button2Id, {8, 32, 435, 25}, L"ReBuild It!"), Label1(*this, Label1Id, CreditLeft, 64, ClientWidth),
      OpenDialog1(*this, L"Support Files (*.imd, *.fmb)|*.imd;*.fmb|All files (*.*)|*.*"),
      ProgressBar1(*this, ProgressBar1Id, {StripMargin, 64, CreditLeft - 2 * StripMargin, 12}, ProgressSteps),
      Timer1(*this, PollIntervalMs)
{
    Edit1.SetFont(SongTiFont());
    Button2.SetFont(SongTiFont());
    Label1.SetFont(SongTiFont());
    SetDefaultButton(Button2);
    SetAcceptFiles(true);

    OnCreate = [this](TComponent& Sender) { FormCreate(Sender); };
    OnCloseQuery = [this](TComponent& Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    OnDropFiles = [this](TComponent& Sender, const std::vector<std::wstring>& Files) { FormDropFiles(Sender, Files); };
    OnDpiChanged = [this](TComponent& Sender) { FormDpiChanged(Sender); };
    Edit1.OnChange = [this](TComponent& Sender) { Edit1Change(Sender); };
    Button1.OnClick = [this](TComponent& Sender) { Button1Click(Sender); };
    Button2.OnClick = [this](TComponent& Sender) { Button2Click(Sender); };
    Timer1.OnTimer = [this](TComponent& Sender) { Timer1Timer(Sender); };
}

void TForm1::OpenFiles(const std::vector<std::wstring>& Paths)
{
    Edit1.SetText(Zandorvik::InputFromPaths(Zandorvik::WithFoldersOpened(Paths).Paths));
}

void TForm1::FormCreate(TComponent&)
{
    Button2.SetEnabled(false);
    Label1.SetText(L"Made by Tolbrin Dec.2010");
    PlaceProgressBar();
}

void TForm1::FormCloseQuery(TComponent&, bool& CanClose)
{
    if (!Running())
        return;
    // The run stops at its next report, and the rest of the batch with it;
    // the window closes once it has.
    FWorker->Cancel();
    FCloseAfterRun = true;
    ShowWindow(Handle(), SW_HIDE);
    CanClose = false;
}

void TForm1::FormDropFiles(TComponent&, const std::vector<std::wstring>& Files)
{
    if (!Running())
        OpenFiles(Files);
}

void TForm1::FormDpiChanged(TComponent&)
{
    PlaceProgressBar();
}

void TForm1::Edit1Change(TComponent&)
{
    Button2.SetEnabled(!Edit1.Text().empty());
}

void TForm1::Button1Click(TComponent&)
{
    const std::wstring Folder = Zandorvik::FolderOf(Zandorvik::PathsFromInput(Edit1.Text()).front());
    if (OpenDialog1.Execute(Folder))
        Edit1.SetText(Zandorvik::InputFromPaths(OpenDialog1.Files()));
}

void TForm1::Button2Click(TComponent&)
{
    // A click that came through just before the button was disabled.
    if (Running())
        return;
    // A folder typed into the box is taken as a dropped one is.
    const Zandorvik::TOpenedPaths Opened = Zandorvik::WithFoldersOpened(Zandorvik::PathsFromInput(Edit1.Text()));
    std::vector<std::string> Paths;
    for (const std::wstring& Path : Opened.Paths)
        Paths.push_back(Zandorvik::WideToUtf8(Path));
    FWorker = std::make_unique<Zandorvik::TRebuildWorker>(Paths, FProcessors, Opened.Unopened);
    FRunStarted = GetTickCount64();
    FProgressShown = false;
    SetControlsForRun(true);
    Timer1.SetEnabled(true);
}

void TForm1::Timer1Timer(TComponent&)
{
    if (!FWorker->Finished()) {
        if (GetTickCount64() - FRunStarted >= ProgressDelayMs)
            ShowProgress(FWorker->LastProgress());
        return;
    }
    EndRun();
}

void TForm1::PlaceProgressBar()
{
    const int CreditStart = MulDiv(Label1.Place().left, DesignDpi, Dpi());
    const int Width = std::min(CreditLeft, CreditStart) - 2 * StripMargin;
    ProgressBar1.SetBounds({StripMargin, 64, std::max(Width, 0), 12});
}

void TForm1::SetControlsForRun(bool Run)
{
    if (Run) {
        FFocusBeforeRun = GetFocus();
        Edit1.SetEnabled(false);
        Button1.SetEnabled(false);
        Button2.SetEnabled(false);
        // Keys typed meanwhile reach no control.
        if (GetActiveWindow() == Handle())
            SetFocus(Handle());
        return;
    }
    Edit1.SetEnabled(true);
    Button1.SetEnabled(true);
    Edit1Change(Edit1);
    if (GetActiveWindow() == Handle()) {
        if (FFocusBeforeRun && IsWindow(FFocusBeforeRun) && IsWindowEnabled(FFocusBeforeRun))
            SetFocus(FFocusBeforeRun);
        else
            SetFocus(Edit1.Handle());
    }
}

void TForm1::ShowProgress(const Zandorvik::TBatchProgress& Progress)
{
    // Each container has an equal share of the bar, filled as its entries are walked.
    const auto Total = static_cast<unsigned long long>(Progress.Current.EntryCount);
    const auto Walked = static_cast<unsigned long long>(Progress.Current.EntriesWalked);
    const unsigned long long Part = Total ? std::min(Walked, Total) * ProgressSteps / Total : 0;
    const unsigned long long Count = std::max<std::size_t>(Progress.ContainerCount, 1);
    const auto Position = static_cast<int>((Progress.ContainersDone * ProgressSteps + Part) / Count);
    ProgressBar1.SetPosition(Position);
    if (!FProgressShown) {
        ProgressBar1.SetVisible(true);
        FProgressShown = true;
    }
    FTaskbar.Show(Handle(), static_cast<unsigned long long>(Position), ProgressSteps);
}

void TForm1::EndRun()
{
    Timer1.SetEnabled(false);
    const std::vector<Zandorvik::TRebuildResult> Results = FWorker->Finish();
    FWorker.reset();
    if (FProgressShown) {
        ProgressBar1.SetVisible(false);
        ProgressBar1.SetPosition(0);
        FTaskbar.Clear(Handle());
    }
    SetControlsForRun(false);
    if (FCloseAfterRun) {
        Close();
        return;
    }
    ShowOutcome(Results);
}

void TForm1::ShowOutcome(const std::vector<Zandorvik::TRebuildResult>& Results)
{
    // One container ends as a click always has: its outcome's box, or its
    // failure in the application's failure box.
    if (Results.size() == 1) {
        const Zandorvik::TRebuildResult& Result = Results.front();
        if (Result.Failure)
            std::rethrow_exception(Result.Failure);
        if (Result.Message) {
            Zandorvik::TWin32MessageBox Box;
            Box.Show(Result.Message->Text, Result.Message->Caption, Result.Message->Icon, Result.Message->Detail);
        }
        return;
    }
    if (Zandorvik::BatchWentWell(Results)) {
        const Zandorvik::TOutcomeMessage& Succeeded = Zandorvik::OutcomeMessage(Zandorvik::TRebuildOutcome::Succeeded);
        Zandorvik::TWin32MessageBox Box;
        Box.Show(Succeeded.Text, Succeeded.Caption, Succeeded.Icon, {});
        return;
    }
    TTextDialog({Application.Title(), Zandorvik::Utf8ToWide(Zandorvik::BatchSummaryText(Results))}).ShowModal(*this);
}
