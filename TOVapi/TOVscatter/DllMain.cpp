// The operating system's entry point of the plug-in DLL. It keeps the module
// handle, from which dialog templates, the menu and the bitmaps are loaded,
// for the plug-in and for the window library, and does nothing else, at load
// or at unload.
#include <windows.h>

#include "ModuleHandle.h"
#include "WinModule.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    TOVscatterModule::set(instance);
    TOVwin::setModule(instance);
    return TRUE;
}
