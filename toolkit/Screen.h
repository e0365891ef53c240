// The screen's resolution. Every size the toolkit is given is in pixels at
// 96 dots per inch and follows the system's setting from there.
#pragma once

namespace Zandorvik::Toolkit {

// LOGPIXELSY of the screen, read once.
int PixelsPerInch();

// Pixels at 96 dots per inch as pixels on this screen.
int Scaled(int Pixels);

} // namespace Zandorvik::Toolkit
