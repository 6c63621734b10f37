// The operating system's entry point of the plug-in DLL. It keeps the module
// handle, from which dialog templates, the menu and the bitmaps are loaded,
// and does nothing else, at load or at unload.
#include <windows.h>

#include "ModuleHandle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    TOVscatterModule::set(instance);
    return TRUE;
}
