#include "Unit1.h"

#include "ControlIds.h"
#include "PathInput.h"
#include "Utf8.h"
#include "Win32MessageBox.h"

using namespace Zandorvik::Toolkit;

TForm1* Form1 = nullptr;

namespace {

TFontDescription WindowFont()
{
    return {L"MS Sans Serif", 11, DEFAULT_CHARSET};
}

// SimSun, named as the window was designed with it; with the ANSI set its
// Latin glyphs draw the controls' Latin text.
TFontDescription SongTiFont()
{
    return {L"\u5B8B\u4F53", 12, ANSI_CHARSET};
}

// How often a run is looked at, and how long it goes before its progress shows.
const unsigned PollIntervalMs = 50;
const unsigned long long ProgressDelayMs = 500;
const int ProgressSteps = 1000;

} // namespace

TForm1::TForm1()
    : TForm({L"TForm1", L"Zandorvik", 448, 82, WindowFont()}), Edit1(*this, Edit1Id, {8, 8, 353, 20}),
      Button1(*this, Button1Id, {368, 6, 75, 25}, L"Browse"),
      Button2(*this, Button2Id, {8, 32, 435, 25}, L"ReBuild It!"), Label1(*this, Label1Id, 300, 64),
      OpenDialog1(*this, L"Support Files (*.imd, *.fmb)|*.imd;*.fmb"),
      // The empty strip left of the credit line.
      ProgressBar1(*this, ProgressBar1Id, {8, 64, 284, 12}, ProgressSteps), Timer1(*this, PollIntervalMs)
{
    Edit1.SetFont(SongTiFont());
    Button2.SetFont(SongTiFont());
    Label1.SetFont(SongTiFont());
    SetAcceptFiles(true);

    OnCreate = [this](TComponent& Sender) { FormCreate(Sender); };
    OnCloseQuery = [this](TComponent& Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    OnDropFiles = [this](TComponent& Sender, const std::vector<std::wstring>& Files) { FormDropFiles(Sender, Files); };
    Edit1.OnChange = [this](TComponent& Sender) { Edit1Change(Sender); };
    Button1.OnClick = [this](TComponent& Sender) { Button1Click(Sender); };
    Button2.OnClick = [this](TComponent& Sender) { Button2Click(Sender); };
    Timer1.OnTimer = [this](TComponent& Sender) { Timer1Timer(Sender); };
}

void TForm1::OpenFile(const std::wstring& Path)
{
    Edit1.SetText(Path);
}

void TForm1::FormCreate(TComponent&)
{
    Button2.SetEnabled(false);
    Label1.SetText(L"Made by Tolbrin Dec.2010");
}

void TForm1::FormCloseQuery(TComponent&, bool& CanClose)
{
    if (!Running())
        return;
    // The run stops at its next report; the window closes once it has.
    FWorker->Cancel();
    FCloseAfterRun = true;
    ShowWindow(Handle(), SW_HIDE);
    CanClose = false;
}

void TForm1::FormDropFiles(TComponent&, const std::vector<std::wstring>& Files)
{
    if (!Running())
        OpenFile(Files.front());
}

void TForm1::Edit1Change(TComponent&)
{
    Button2.SetEnabled(!Edit1.Text().empty());
}

void TForm1::Button1Click(TComponent&)
{
    if (OpenDialog1.Execute())
        Edit1.SetText(OpenDialog1.FileName());
}

void TForm1::Button2Click(TComponent&)
{
    // A click that came through just before the button was disabled.
    if (Running())
        return;
    const std::string Path = Zandorvik::WideToUtf8(Zandorvik::PathFromInput(Edit1.Text()));
    FWorker = std::make_unique<Zandorvik::TRebuildWorker>(Path);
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

void TForm1::ShowProgress(const Zandorvik::TRebuildProgress& Progress)
{
    const auto Total = static_cast<unsigned long long>(Progress.EntryCount);
    const auto Done = static_cast<unsigned long long>(Progress.EntriesWalked);
    ProgressBar1.SetPosition(Total ? static_cast<int>(Done * ProgressSteps / Total) : 0);
    if (!FProgressShown) {
        ProgressBar1.SetVisible(true);
        FProgressShown = true;
    }
    FTaskbar.Show(Handle(), Done, Total);
}

void TForm1::EndRun()
{
    Timer1.SetEnabled(false);
    const Zandorvik::TRebuildResult Result = FWorker->Finish();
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
    if (Result.Failure)
        std::rethrow_exception(Result.Failure);
    if (Result.Message) {
        Zandorvik::TWin32MessageBox Box;
        Box.Show(Result.Message->Text, Result.Message->Caption, Result.Message->Icon);
    }
}
