// The edit-control subclass that gives edit boxes inside nested child
// dialogs working Tab and Enter keys: the dialog manager of a child dialog
// does not move the focus between the panes of an editor, so the edit box
// does it itself, and Enter commits the typed value exactly as leaving the
// box does.
#pragma once

#include <windows.h>

namespace TOVwin {

class EditBox {
public:
    // Installs sharedEditProc on the edit control, keeping the procedure it
    // replaces for that control. A null handle, or a control already
    // subclassed, is left as it is. False when nothing was installed.
    static bool subclass(HWND edit);
    // The procedure of every subclassed edit:
    //   WM_SETFOCUS   selects the whole text, then the replaced procedure
    //   WM_GETDLGCODE DLGC_WANTALLKEYS, so that Tab and Enter reach the box
    //   WM_CHAR Tab   the focus moves to the next tab stop (previous with
    //                 Shift) inside the box's popup ancestor; 0
    //   WM_CHAR Enter the parent gets WM_COMMAND EN_KILLFOCUS, then
    //                 EN_SETFOCUS, for the focused control; the whole text is
    //                 selected; 0
    //   anything else the replaced procedure
    static LRESULT CALLBACK sharedEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace TOVwin
