// Dots per inch. Every size the toolkit is given is in pixels at 96 dots per
// inch; a window's own DPI turns it into pixels on the monitor it is on. The
// per-monitor calls exist from Windows 10 on; before that the system's DPI
// is the only one.
#pragma once

#include <windows.h>

namespace Zandorvik::Toolkit {

constexpr int DesignDpi = 96;

// The DPI the system gives the program.
int SystemDpi();

// The DPI of the monitor the window is on.
int WindowDpi(HWND Window);

// Pixels at 96 dots per inch as pixels at Dpi.
int ScaledFor(int Pixels, int Dpi);

// The frame of a window whose client area is ClientWidth by ClientHeight
// pixels at Dpi, with its top-left corner at 0, 0.
RECT FrameForClient(int ClientWidth, int ClientHeight, DWORD Style, DWORD ExStyle, int Dpi);

// GetSystemMetrics for a window at Dpi.
int SystemMetricForDpi(int Index, int Dpi);

} // namespace Zandorvik::Toolkit
