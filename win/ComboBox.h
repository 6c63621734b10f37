// Helpers that drive a combo box through its wide messages. Texts cross them
// as labels; each entry may carry item data. They keep no state and report
// the control's own results (an index, or CB_ERR).
#pragma once

#include <windows.h>

#include "TLabel.h"

namespace TOVwin::ComboBox {

void reset(HWND combo);
// Adds the entry (in order, for a sorted box) and sets its data; the index,
// or a negative code when it could not be added.
int addString(HWND combo, TLabelArg text, LPARAM data);
// Inserts at index (-1: at the end, never sorted) and sets its data.
int insertString(HWND combo, int index, TLabelArg text, LPARAM data);
// True when the entry is now selected (false for -1, which clears).
bool setCurSel(HWND combo, int index);
// The selection's index, or CB_ERR.
int getCurSel(HWND combo);
// Selects the first entry whose data equals data; false when there is none.
bool selectByData(HWND combo, LPARAM data);
bool selectByText(HWND combo, TLabelArg text);
// The entry's data; 0 for an index that does not exist.
LPARAM getData(HWND combo, int index);
// The selection's data, 0 without a selection.
LPARAM getCurData(HWND combo);
// The first index whose data (or whose whole text, ignoring case as the
// control does) matches, or -1.
int findData(HWND combo, LPARAM data);
int findString(HWND combo, TLabelArg text);
// The entry's text, owned; empty for an index that does not exist.
TLabelPtrRet getText(HWND combo, int index);
// The selection's text, owned; empty without a selection.
TLabelPtrRet getSelectedText(HWND combo);
// Deletes the entry; when it was the selected one, the entry now at its
// index (or the one before, when it was the last) is selected. Whether the
// deleted entry was selected.
bool deleteString(HWND combo, int index);
bool deleteByData(HWND combo, LPARAM data);
bool deleteByText(HWND combo, TLabelArg text);
// Replaces the entry's text keeping its data and its selection: re-added in
// sorted position with add, re-inserted at its index otherwise. The entry's
// new index, or -1.
int replaceString(HWND combo, int index, TLabelArg text, bool add);
int replaceByData(HWND combo, LPARAM data, TLabelArg text, bool add);
int replaceByText(HWND combo, TLabelArg oldText, TLabelArg text, bool add);

}  // namespace TOVwin::ComboBox
