// The module whose resources the window library loads: the plug-in DLL sets
// it from its entry point; without that, the program's own module is used,
// so that a program can carry dialogs of its own in its resources.
#pragma once

#include <windows.h>

namespace TOVwin {

// Null goes back to the program's own module.
void setModule(HINSTANCE module);
HINSTANCE getModule();

}  // namespace TOVwin
