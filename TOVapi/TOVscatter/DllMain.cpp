// The operating system's entry point of the plug-in DLL. It keeps the module
// handle, from which dialog templates, the menu and the bitmaps are loaded,
// for the plug-in and for the window library, and hands the editor's maker
// to the plug-in object, whose portable part has no windows of its own. It
// does nothing else, at load or at unload.
#include <windows.h>

#include "ModuleHandle.h"
#include "RuleSetWindow.h"
#include "TOVsctInternal.h"
#include "WinModule.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        TOVscatterModule::set(instance);
        TOVwin::setModule(instance);
        TOVsctInternal::editorMaker = RuleSetWindow::make;
    }
    return TRUE;
}
