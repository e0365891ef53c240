// The main window: the container paths, Browse, the rebuild button and the
// credit line. The rebuilds of a click run on a worker thread; meanwhile the
// window answers, shows their progress and takes no other command.
#pragma once

#include "Button.h"
#include "Edit.h"
#include "Form.h"
#include "Label.h"
#include "OpenDialog.h"
#include "Processors.h"
#include "ProgressBar.h"
#include "RebuildWorker.h"
#include "TaskbarProgress.h"
#include "Timer.h"
#include "XPManifest.h"

#include <memory>
#include <string>
#include <vector>

class TForm1 : public Zandorvik::Toolkit::TForm {
public:
    TForm1();

    // Puts Paths into the path box, each folder among them as the containers
    // of its tree; nothing runs by itself. A folder that holds none stays,
    // and its run says so, as a folder typed into the box does.
    void OpenFiles(const std::vector<std::wstring>& Paths);

    Zandorvik::Toolkit::TEdit Edit1;
    Zandorvik::Toolkit::TButton Button1;
    Zandorvik::Toolkit::TButton Button2;
    Zandorvik::Toolkit::TXPManifest XPManifest1;
    Zandorvik::Toolkit::TLabel Label1;
    Zandorvik::Toolkit::TOpenDialog OpenDialog1;
    Zandorvik::Toolkit::TProgressBar ProgressBar1;
    Zandorvik::Toolkit::TTimer Timer1;

private:
    void FormCreate(Zandorvik::Toolkit::TComponent& Sender);
    void FormCloseQuery(Zandorvik::Toolkit::TComponent& Sender, bool& CanClose);
    void FormDropFiles(Zandorvik::Toolkit::TComponent& Sender, const std::vector<std::wstring>& Files);
    void FormDpiChanged(Zandorvik::Toolkit::TComponent& Sender);
    void Edit1Change(Zandorvik::Toolkit::TComponent& Sender);
    void Button1Click(Zandorvik::Toolkit::TComponent& Sender);
    void Button2Click(Zandorvik::Toolkit::TComponent& Sender);
    void Timer1Timer(Zandorvik::Toolkit::TComponent& Sender);

    bool Running() const noexcept { return FWorker != nullptr; }
    // Keeps the progress bar in the strip left of the credit line, wherever
    // the line's text has put its start.
    void PlaceProgressBar();
    // Disables the path box and both buttons for a run, or gives them back
    // their state and the focus its place.
    void SetControlsForRun(bool Run);
    void ShowProgress(const Zandorvik::TBatchProgress& Progress);
    void EndRun();
    // The one box that ends the rebuilds of a click.
    void ShowOutcome(const std::vector<Zandorvik::TRebuildResult>& Results);

    Zandorvik::Toolkit::TTaskbarProgress FTaskbar;
    std::unique_ptr<Zandorvik::TRebuildWorker> FWorker;
    // The processors the program may use, found once for every run.
    const unsigned FProcessors = Zandorvik::UsableProcessors();
    unsigned long long FRunStarted = 0;
    HWND FFocusBeforeRun = nullptr;
    bool FProgressShown = false;
    bool FCloseAfterRun = false;
};

extern TForm1* Form1;
