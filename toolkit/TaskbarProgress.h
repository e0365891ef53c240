// The progress a window's taskbar button shows (ITaskbarList3). Where the
// system has no such taskbar the object does nothing.
#pragma once

#include <cstdint>

#include <windows.h>

struct ITaskbarList3;

namespace Zandorvik::Toolkit {

class TTaskbarProgress {
public:
    TTaskbarProgress() = default;
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;
    ~TTaskbarProgress();

    // Shows Done of Total on Window's button; Total 0 shows none done.
    void Show(HWND Window, std::uint64_t Done, std::uint64_t Total);
    // Takes the progress off the button.
    void Clear(HWND Window);

private:
    // Asks for the taskbar once, when it is first needed.
    ITaskbarList3* Taskbar();

    ITaskbarList3* FTaskbar = nullptr;
    bool FAsked = false;
};

} // namespace Zandorvik::Toolkit
