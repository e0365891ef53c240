/*
 * Drives a taskbar button's progress through the shell's taskbar COM object, which is created on
 * first use and released with the object. When creation or HrInit fails it is not retried and Show
 * and Clear do nothing.
 */
#include "TaskbarProgress.h"

#include <shobjidl.h>

namespace Zandorvik::Toolkit {

TTaskbarProgress::~TTaskbarProgress()
{
    if (FTaskbar)
        FTaskbar->Release();
}

ITaskbarList3* TTaskbarProgress::Taskbar()
{
    if (!FAsked) {
        FAsked = true;
        ITaskbarList3* Created = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                       reinterpret_cast<void**>(&Created)))) {
            if (SUCCEEDED(Created->HrInit()))
                FTaskbar = Created;
            else
                Created->Release();
        }
    }
    return FTaskbar;
}

void TTaskbarProgress::Show(HWND Window, std::uint64_t Done, std::uint64_t Total)
{
    if (ITaskbarList3* Bar = Taskbar()) {
        Bar->SetProgressState(Window, TBPF_NORMAL);
        // With Total 0 the button shows 0 of 1, an empty bar, rather than a range of zero.
        Bar->SetProgressValue(Window, Total ? Done : 0, Total ? Total : 1);
    }
}

void TTaskbarProgress::Clear(HWND Window)
{
    if (ITaskbarList3* Bar = Taskbar())
        Bar->SetProgressState(Window, TBPF_NOPROGRESS);
}

} // namespace Zandorvik::Toolkit
