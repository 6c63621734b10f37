/*
 * Loads the reader module and looks up its two functions; when loading fails both pointers stay
 * null, and because destruction unloads the module, its readers must be deleted before then.
 */
#include <windows.h>

#include "HostModule.h"
#include "WinePathWin.h"

namespace readertest {

HostModule::HostModule() {
    HMODULE module = LoadLibraryW(testhost::wineWidePath(TOV_HOST_READER_MODULE).c_str());
    handle = module;
    if (!module) return;
    makeReader =
        reinterpret_cast<MakeReader>(reinterpret_cast<void (*)()>(GetProcAddress(module, "tovHostMakeReader")));
    deleteReader =
        reinterpret_cast<DeleteReader>(reinterpret_cast<void (*)()>(GetProcAddress(module, "tovHostDeleteReader")));
}

HostModule::~HostModule() {
    if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

}  // namespace readertest
