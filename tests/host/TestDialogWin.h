// A window of the window library for tests: a BaseWindow whose template is a
// resource of the test program or bytes given to it, which records every
// message its dialog procedure sees and hands each to an optional handler
// (else it answers TRUE to WM_INITDIALOG and 0 otherwise).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "BaseWindow.h"

namespace testhost {

class TestDialog : public TOVwin::BaseWindow {
public:
    using Handler = std::function<INT_PTR(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;

    TestDialog() = default;
    explicit TestDialog(int resource) : resourceId(resource) {}
    explicit TestDialog(std::vector<uint8_t> bytes) : templateBytes(std::move(bytes)) {}
    ~TestDialog() override;

    int resourceId = 0;
    std::vector<uint8_t> templateBytes;  // used without a resource id; none when empty
    Handler handler;
    // Every message the dialog procedure saw, in order (on the window's thread).
    std::vector<UINT> seen;
    bool saw(UINT message) const;
    // How many TestDialogs were destroyed in the process.
    static int destroyedCount;

    void getTemplateId(int* id, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Memory templates without font data: a child, or a popup with a caption;
// no items.
std::vector<uint8_t> childTemplate(int16_t cx, int16_t cy, uint32_t extraStyle = 0);
std::vector<uint8_t> popupTemplate(int16_t cx, int16_t cy, uint32_t extraStyle = 0);

}  // namespace testhost
