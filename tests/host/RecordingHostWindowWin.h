// The host application's window as the editor's windows meet it: a plain
// top-level window that records the host's registered messages relayed up
// to it ("TOVapi Begin Keyboard Control", "TOVapi End Keyboard Control",
// "TOVapi Register Modeless Dialog With Client") as
// beginKeyboard(wParam, lParam), endKeyboard(...) and registerModeless(...),
// lParam as a pointer. It belongs to the thread that makes it.
#pragma once

#include <windows.h>

#include <string>

#include "CallLog.h"

namespace testhost {

class RecordingHostWindow : public Recorder {
public:
    // At (x, y) on the screen, of the given outer size and style, shown. A
    // host's main window is overlapped; a popup one stands for a host dialog.
    explicit RecordingHostWindow(CallLog* shared = nullptr, std::string name = std::string(), int x = 40, int y = 40,
                                 int width = 640, int height = 480, DWORD style = WS_OVERLAPPEDWINDOW);
    ~RecordingHostWindow();

    HWND hwnd() const { return window; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window = nullptr;
};

}  // namespace testhost
