/*
 * Feeds a dialog its template and records the messages it gets. getTemplateId prefers the resource
 * id, then copies templateBytes into a block from allocateTemplate; with neither, the outputs stay
 * untouched.
 */
#include "TestDialogWin.h"

#include <algorithm>
#include <cstring>

#include "TemplateBuilder.h"

namespace testhost {

int TestDialog::destroyedCount = 0;

TestDialog::~TestDialog() {
    // Closed here because during the base destructor virtual calls no longer reach this
    // dialogProc, and seen and handler are gone.
    close(0);
    ++destroyedCount;
}

bool TestDialog::saw(UINT message) const { return std::find(seen.begin(), seen.end(), message) != seen.end(); }

void TestDialog::getTemplateId(int* id, void** memoryTemplate, int* size) {
    if (resourceId != 0) {
        *id = resourceId;
        return;
    }
    if (templateBytes.empty()) return;
    void* block = allocateTemplate(static_cast<int>(templateBytes.size()));
    if (!block) return;
    std::memcpy(block, templateBytes.data(), templateBytes.size());
    *memoryTemplate = block;
    *size = static_cast<int>(templateBytes.size());
}

INT_PTR TestDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the handler runs, so messages nested inside it come later in seen.
    seen.push_back(message);
    if (handler) return handler(window, message, wParam, lParam);
    return message == WM_INITDIALOG ? TRUE : 0;
}

std::vector<uint8_t> childTemplate(int16_t cx, int16_t cy, uint32_t extraStyle) {
    TemplateBuilder t;
    // The three zero words mean no menu, the default dialog class and an empty title.
    t.plainHeader(WS_CHILD | extraStyle, WS_EX_CONTROLPARENT, 0, 0, 0, cx, cy).u16(0).u16(0).u16(0);
    return t.bytes;
}

std::vector<uint8_t> popupTemplate(int16_t cx, int16_t cy, uint32_t extraStyle) {
    TemplateBuilder t;
    t.plainHeader(WS_POPUP | WS_CAPTION | WS_SYSMENU | extraStyle, 0, 0, 0, 0, cx, cy).u16(0).u16(0).text(u"Test");
    return t.bytes;
}

}  // namespace testhost
