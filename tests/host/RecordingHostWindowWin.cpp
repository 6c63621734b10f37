/*
 * Opens a real top-level window whose procedure logs three registered messages and leaves the
 * others to Windows. The constructor hands its object over as the creation parameter, the
 * procedure keeps it in the window's user data and finds it there for later messages, and the
 * destructor clears it before the window goes.
 */
#include "RecordingHostWindowWin.h"

namespace testhost {

namespace {

const wchar_t hostClass[] = L"TOVtestRecordingHost";

// Windows gives the same number for the same text in every program of the session, so sender and
// receiver need only agree on the string.
UINT registered(const char* name) { return RegisterWindowMessageA(name); }

}  // namespace

RecordingHostWindow::RecordingHostWindow(CallLog* shared, std::string name, int x, int y, int width, int height,
                                         DWORD style)
    : Recorder(shared, std::move(name)) {
    WNDCLASSW kind{};
    kind.lpfnWndProc = windowProc;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    kind.lpszClassName = hostClass;
    RegisterClassW(&kind);  // a second registration fails harmlessly
    // The procedure already runs during this call, before window is assigned, and so has to work
    // with its own handle argument.
    window = CreateWindowExW(0, hostClass, L"Test host", style | WS_CLIPCHILDREN, x, y, width, height, nullptr, nullptr,
                             GetModuleHandleW(nullptr), this);
    if (window) ShowWindow(window, SW_SHOWNOACTIVATE);
}

RecordingHostWindow::~RecordingHostWindow() {
    if (window) {
        // DestroyWindow sends its last messages before it returns; with the pointer cleared they
        // no longer reach this object.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

LRESULT CALLBACK RecordingHostWindow::windowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive earlier find a null pointer and get the default handling. This one must
    // go on to DefWindowProcW too, since answering it with 0 would cancel the creation.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<RecordingHostWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    static const UINT begin = registered("TOVapi Begin Keyboard Control");
    static const UINT end = registered("TOVapi End Keyboard Control");
    static const UINT modeless = registered("TOVapi Register Modeless Dialog With Client");
    if (self && (message == begin || message == end || message == modeless)) {
        const char* name = message == begin ? "beginKeyboard" : message == end ? "endKeyboard" : "registerModeless";
        self->record(name, static_cast<uint64_t>(wParam), reinterpret_cast<void*>(lParam));
        return 0;
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

}  // namespace testhost
