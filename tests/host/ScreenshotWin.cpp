#include "ScreenshotWin.h"

#include <cstdio>
#include <string>

#include "ScratchDir.h"
#include "WindowThreadWin.h"
#include "WinePathWin.h"

#ifndef TOV_IMPORT_PROGRAM
#define TOV_IMPORT_PROGRAM ""
#endif

namespace testhost {

namespace {

std::wstring widened(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The path as the Unix program sees it: a Unix path as it is, a Windows one
// through wine's own conversion; "" where there is none.
std::string unixPathOf(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        // Joined on Windows, its last parts may be separated by backslashes.
        std::string unix = path;
        for (char& c : unix)
            if (c == '\\') c = '/';
        return unix;
    }
    using Convert = char* (*)(const wchar_t*);
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return "";
    char* converted = convert(widened(path).c_str());
    if (!converted) return "";
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// The file's bytes once import has closed it: a PNG ends with its IEND chunk.
bool completePng(const std::string& path) {
    const std::string bytes = readWholeFile(path);
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    return bytes.size() > 20 && bytes.compare(0, 8, signature, 8) == 0 &&
           bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

}  // namespace

bool canTakeScreenshots() { return TOV_IMPORT_PROGRAM[0] != 0; }

std::string saveScreenshot(HWND window, const std::string& name, std::string* error) {
    if (!canTakeScreenshots()) {
        *error = "the build found no import program";
        return "";
    }
    RECT area;
    if (!IsWindow(window) || !GetWindowRect(window, &area)) {
        *error = "no window";
        return "";
    }
    // Everything drawn before the picture is taken.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
    dispatchPending();

    const std::string path = scratchDir("screens", false) + "/" + name + ".png";
    std::remove(path.c_str());
    char crop[96];
    std::snprintf(crop, sizeof crop, "%ldx%ld+%ld+%ld", area.right - area.left, area.bottom - area.top, area.left,
                  area.top);
    const std::string target = unixPathOf(path);
    if (target.empty()) {
        *error = "no Unix path for " + path;
        return "";
    }
    std::wstring command = L"\"" + wineWidePath(TOV_IMPORT_PROGRAM) + L"\" -window root -crop " + widened(crop) +
                           L" +repage \"" + widened(target) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        *error = "import did not start (" + std::to_string(GetLastError()) + ")";
        return "";
    }
    // Wine starts a Unix program without a process handle: the file says when
    // it is done.
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    // Within a task's bound, so that a missing picture is reported as such.
    const ULONGLONG end = GetTickCount64() + WindowThread::defaultTimeout / 2;
    while (!completePng(path)) {
        if (GetTickCount64() >= end) {
            *error = "import wrote no complete picture in time";
            return "";
        }
        dispatchPending();
        Sleep(50);
    }
    return path;
}

}  // namespace testhost
