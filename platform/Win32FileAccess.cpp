// Placeholder until the Win32 file layer lands.
