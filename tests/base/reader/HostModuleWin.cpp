#include <windows.h>

#include <string>

#include "HostModule.h"

namespace readertest {

namespace {
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

// The build tree's path of the module; wine shows the root file system as Z:.
std::wstring modulePath() {
    const std::string path = TOV_HOST_READER_MODULE;
    std::wstring result = path.size() > 0 && path[0] == '/' ? L"Z:" : L"";
    for (char c : path) result += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return result;
}
}  // namespace

HostModule::HostModule() {
    HMODULE module = LoadLibraryW(modulePath().c_str());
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
