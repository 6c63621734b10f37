/*
 * Imitates a user by sending window messages, each handled before SendMessageW returns, so a
 * caller can check the effects at once. Some functions message the control and leave it to notify
 * its parent; others build the notification and send it through notifyParent, which leaves the
 * control's own state alone. selectComboItem needs both steps.
 */
#include "ControlInputWin.h"

namespace testhost::input {

namespace {

// endListLabelEdit passes char16_t text on as LPCWSTR, which only works while both units have the
// same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

// Needs header.code set and header to be the first member of its notification structure, because
// the parent casts the address back to the full type. Returns the parent's answer.
LRESULT notifyParent(HWND control, NMHDR& header) {
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    return SendMessageW(GetParent(control), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

}  // namespace

void click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void click(HWND dialog, int id) { click(GetDlgItem(dialog, id)); }

void holdShift(bool down) {
    BYTE keys[256];
    // SetKeyboardState replaces all 256 entries, so the present state is read first and only the
    // Shift entries change.
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    keys[VK_LSHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

void type(HWND control, const std::u16string& text, bool shift) {
    SetFocus(control);
    if (shift) holdShift(true);
    for (char16_t unit : text) {
        // Keys go to the focused window, which the text may move.
        HWND target = GetFocus() ? GetFocus() : control;
        SendMessageW(target, WM_CHAR, static_cast<WPARAM>(unit), 1);
    }
    if (shift) holdShift(false);
}

void pressKey(HWND control, UINT virtualKey) {
    SendMessageW(control, WM_KEYDOWN, virtualKey, 1);
    SendMessageW(control, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void selectComboItem(HWND combo, int index) {
    // CB_SETCURSEL does not notify the parent, hence the two messages below; selecting first lets
    // their handlers read the new entry.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const int id = GetDlgCtrlID(combo);
    HWND parent = GetParent(combo);
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

HWND comboEdit(HWND combo) {
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless the size is filled in beforehand.
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(combo, &info)) return nullptr;
    return info.hwndItem != combo ? info.hwndItem : nullptr;
}

void selectListItem(HWND list, int index, bool selected) {
    LVITEMW item{};
    // The mask confines the change to these two bits, so deselecting a row also takes its focus
    // mark away.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = selected ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

LRESULT activateListItem(HWND list, int index, int subItem) {
    NMITEMACTIVATE activate{};
    activate.hdr.code = LVN_ITEMACTIVATE;
    activate.iItem = index;
    activate.iSubItem = subItem;
    return notifyParent(list, activate.hdr);
}

LRESULT clickListColumn(HWND list, int column) {
    NMLISTVIEW clicked{};
    clicked.hdr.code = LVN_COLUMNCLICK;
    clicked.iItem = -1;
    clicked.iSubItem = column;
    return notifyParent(list, clicked.hdr);
}

LRESULT listKeyDown(HWND list, WORD virtualKey) {
    NMLVKEYDOWN key{};
    key.hdr.code = LVN_KEYDOWN;
    key.wVKey = virtualKey;
    return notifyParent(list, key.hdr);
}

LRESULT endListLabelEdit(HWND list, int index, const char16_t* text) {
    NMLVDISPINFOW info{};
    info.hdr.code = LVN_ENDLABELEDITW;
    info.item.iItem = index;
    // A cancelled edit carries a null pointer and an empty mask; typed text is only lent to the
    // parent for the length of the send.
    info.item.mask = text ? LVIF_TEXT : 0;
    info.item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text));
    return notifyParent(list, info.hdr);
}

}  // namespace testhost::input
