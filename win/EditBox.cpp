/*
 * Lets an edit control handle Tab, Enter and gaining the focus by itself. subclass stores the
 * control's current procedure in a window property and then installs sharedEditProc, which answers
 * some messages and passes the rest to the stored procedure. At WM_NCDESTROY the property is
 * removed and the stored procedure put back.
 */
#include "EditBox.h"

#include "BaseWindow.h"

namespace TOVwin {

namespace {

// Each control keeps the procedure it had in a property of its own: edit
// controls of different classes, or subclassed by others first, differ.
const wchar_t replacedProperty[] = L"TOVwin.EditBox.replaced";

WNDPROC replacedOf(HWND edit) { return reinterpret_cast<WNDPROC>(GetPropW(edit, replacedProperty)); }

LRESULT callReplaced(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC replaced = replacedOf(edit);
    // The stored value may be a handle that stands for a procedure rather than its address, so it
    // must go through CallWindowProcW and not be called directly.
    return replaced ? CallWindowProcW(replaced, edit, message, wParam, lParam)
                    : DefWindowProcW(edit, message, wParam, lParam);
}

}  // namespace

bool EditBox::subclass(HWND edit) {
    if (!edit || !IsWindow(edit)) return false;
    auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
    // Storing sharedEditProc as its own replaced procedure would make callReplaced recurse without
    // end.
    if (current == sharedEditProc || !current) return false;
    // The property must be in place before the switch, because sharedEditProc looks it up from its
    // first message on.
    if (!SetPropW(edit, replacedProperty, reinterpret_cast<HANDLE>(current))) return false;
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sharedEditProc));
    return true;
}

LRESULT CALLBACK EditBox::sharedEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFOCUS:
            SendMessageW(edit, EM_SETSEL, 0, -1);
            break;
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        case WM_CHAR:
            if (wParam == VK_TAB) {
                HWND parent = GetParent(edit);
                // Searching from the popup ancestor instead of the direct parent brings the tab
                // stops of neighbouring panes into reach. The root window serves when no ancestor
                // has WS_POPUP.
                HWND top = parent ? BaseWindow::getPopupAncestor(parent, true) : nullptr;
                if (!top) top = GetAncestor(edit, GA_ROOT);
                const bool back = GetKeyState(VK_SHIFT) < 0;
                if (HWND next = GetNextDlgTabItem(top, edit, back ? TRUE : FALSE)) SetFocus(next);
                return 0;
            }
            if (wParam == VK_RETURN) {
                HWND focused = GetFocus();
                const int id = focused ? GetDlgCtrlID(focused) : 0;
                HWND parent = GetParent(edit);
                // Both notifications are sent, not posted, so the parent has finished with the
                // value before the text is selected again.
                SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(focused));
                SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_SETFOCUS), reinterpret_cast<LPARAM>(focused));
                SendMessageW(edit, EM_SETSEL, 0, -1);
                return 0;
            }
            break;
        case WM_NCDESTROY: {
            // The control goes: its own procedure comes back with the property.
            WNDPROC replaced = replacedOf(edit);
            RemovePropW(edit, replacedProperty);
            if (replaced) {
                SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced));
                // Called directly, since callReplaced would no longer find the property.
                return CallWindowProcW(replaced, edit, message, wParam, lParam);
            }
            return DefWindowProcW(edit, message, wParam, lParam);
        }
        default:
            break;
    }
    return callReplaced(edit, message, wParam, lParam);
}

}  // namespace TOVwin
