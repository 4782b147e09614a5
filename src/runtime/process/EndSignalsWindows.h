#pragma once
// The console control events as the Windows program takes them.
#include <windows.h>

namespace velta {

// A console control event (Ctrl-C, Ctrl-Break, the window closed, logoff,
// shutdown): TRUE when it is handled and the program goes on; an event that
// ends the program does not return.
BOOL HandleConsoleControl(DWORD event);

}  // namespace velta
