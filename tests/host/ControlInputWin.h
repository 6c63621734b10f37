// The user's input to the controls of a dialog, made the way the controls
// themselves would see it, for the steps that run on the dialog's thread:
// clicks as BM_CLICK (which takes the focus, as a click does, so that an edit
// box being left reports it), typing as WM_CHAR to the focused control, and
// selections through the control, which reports them to its parent as it
// does for the user (or, where the control reports nothing for a message, the
// notification it sends for the user's own choice).
#pragma once

#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <string>

namespace testhost::input {

// A click on the button (by handle, or by id in the dialog).
void click(HWND button);
void click(HWND dialog, int id);

// Focuses the control and types each unit as WM_CHAR ("\t" and "\r" are Tab
// and Enter, as the keyboard gives them). Shift is held for the whole text
// when asked, in the thread's keyboard state.
void type(HWND control, const std::u16string& text, bool shift = false);
// A key pressed and released (WM_KEYDOWN, WM_KEYUP) on the control.
void pressKey(HWND control, UINT virtualKey);
// The thread's keyboard state with Shift down or up, for GetKeyState.
void holdShift(bool down);

// A combo box's pick of entry index, reported as a pick from its list is:
// CBN_SELENDOK, then CBN_SELCHANGE.
void selectComboItem(HWND combo, int index);
// The edit field of a combo box with one (CBS_DROPDOWN), or null.
HWND comboEdit(HWND combo);

// A list-view row selected or deselected through the control, which reports
// LVN_ITEMCHANGED to its parent itself.
void selectListItem(HWND list, int index, bool selected);
// The notifications a list view sends for the user's own actions.
LRESULT activateListItem(HWND list, int index, int subItem);  // LVN_ITEMACTIVATE
LRESULT clickListColumn(HWND list, int column);               // LVN_COLUMNCLICK
LRESULT listKeyDown(HWND list, WORD virtualKey);              // LVN_KEYDOWN
// LVN_ENDLABELEDITW with the typed text (null: the edit was cancelled).
LRESULT endListLabelEdit(HWND list, int index, const char16_t* text);

}  // namespace testhost::input
