/*
 * Drives a combo box with SendMessageW, which returns only after the control has handled the
 * message, so nothing is cached between calls. Text goes in through a WideText that lives until
 * its messages are answered, and comes out as an owned label. The functions that take data or a
 * text first turn it into an index with findData or findString, then hand over to the function
 * that works by index; -1 stands for no match.
 */
#include "ComboBox.h"

#include "Memory.h"
#include "WideText.h"

namespace TOVwin::ComboBox {

namespace {
LRESULT send(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(combo, message, wParam, lParam);
}
}  // namespace

void reset(HWND combo) { send(combo, CB_RESETCONTENT, 0, 0); }

int addString(HWND combo, TLabelArg text, LPARAM data) {
    WideText wide(text);
    const int index = static_cast<int>(send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.get())));
    // A sorted box chooses the place itself, so the data goes to the index the control reports.
    // Failures are negative (CB_ERR is -1, CB_ERRSPACE is -2) and leave no entry to attach data
    // to.
    if (index >= 0) send(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    return index;
}

int insertString(HWND combo, int index, TLabelArg text, LPARAM data) {
    WideText wide(text);
    const int placed = static_cast<int>(
        send(combo, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.get())));
    if (placed >= 0) send(combo, CB_SETITEMDATA, static_cast<WPARAM>(placed), data);
    return placed;
}

bool setCurSel(HWND combo, int index) { return send(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) >= 0; }

int getCurSel(HWND combo) { return static_cast<int>(send(combo, CB_GETCURSEL, 0, 0)); }

int findData(HWND combo, LPARAM data) {
    const int n = static_cast<int>(send(combo, CB_GETCOUNT, 0, 0));
    for (int index = 0; index < n; ++index)
        if (getData(combo, index) == data) return index;
    return -1;
}

int findString(HWND combo, TLabelArg text) {
    WideText wide(text);
    // The start index -1 makes the control search the whole list from its first entry.
    const int found = static_cast<int>(
        send(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.get())));
    return found < 0 ? -1 : found;
}

bool selectByData(HWND combo, LPARAM data) {
    const int index = findData(combo, data);
    return index >= 0 && setCurSel(combo, index);
}

bool selectByText(HWND combo, TLabelArg text) {
    const int index = findString(combo, text);
    return index >= 0 && setCurSel(combo, index);
}

LPARAM getData(HWND combo, int index) {
    // Asked by index, since CB_ERR is also a value the data may hold.
    if (index < 0 || index >= static_cast<int>(send(combo, CB_GETCOUNT, 0, 0))) return 0;
    return send(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

LPARAM getCurData(HWND combo) {
    const int index = getCurSel(combo);
    return index < 0 ? 0 : getData(combo, index);
}

TLabelPtrRet getText(HWND combo, int index) {
    const int length = static_cast<int>(send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (length < 0) return ownedText(L"");
    // CB_GETLBTEXTLEN does not count the terminator that CB_GETLBTEXT writes, so a text of 5 units
    // needs a buffer of 6.
    wchar_t* buffer = TOV_NEW wchar_t[static_cast<size_t>(length) + 1];
    if (!buffer) return ownedText(L"");
    buffer[0] = 0;
    const int copied =
        static_cast<int>(send(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    // CB_GETLBTEXTLEN may report more than the text holds, so the count actually copied decides,
    // held between 0 and length.
    TLabelPtrRet text = ownedText(buffer, copied < 0 ? 0 : (copied < length ? copied : length));
    delete[] buffer;
    return text;
}

TLabelPtrRet getSelectedText(HWND combo) {
    const int index = getCurSel(combo);
    return index < 0 ? ownedText(L"") : getText(combo, index);
}

bool deleteString(HWND combo, int index) {
    // Must be read before the deletion, since the control loses its selection together with the
    // selected entry.
    const bool wasSelected = index >= 0 && getCurSel(combo) == index;
    if (send(combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0) < 0) return false;
    if (wasSelected) {
        const int left = static_cast<int>(send(combo, CB_GETCOUNT, 0, 0));
        // With 3 entries and entry 2 deleted, left is 2 and entry 1 gets selected. With entry 1
        // deleted, the former entry 2 has moved down to 1 and gets selected.
        if (left > 0) setCurSel(combo, index < left ? index : left - 1);
    }
    return wasSelected;
}

bool deleteByData(HWND combo, LPARAM data) {
    const int index = findData(combo, data);
    return index >= 0 && deleteString(combo, index);
}

bool deleteByText(HWND combo, TLabelArg text) {
    const int index = findString(combo, text);
    return index >= 0 && deleteString(combo, index);
}

int replaceString(HWND combo, int index, TLabelArg text, bool add) {
    const int n = static_cast<int>(send(combo, CB_GETCOUNT, 0, 0));
    if (index < 0 || index >= n) return -1;
    // Data and selection are saved first, because both disappear with the old entry.
    const LPARAM data = getData(combo, index);
    const bool wasSelected = getCurSel(combo) == index;
    send(combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    const int placed = add ? addString(combo, text, data) : insertString(combo, index, text, data);
    // The new index is used, not the old one: with add, a sorted box may have moved the entry.
    if (wasSelected && placed >= 0) setCurSel(combo, placed);
    return placed < 0 ? -1 : placed;
}

int replaceByData(HWND combo, LPARAM data, TLabelArg text, bool add) {
    // Without a match the index is -1, which replaceString refuses before it changes the box.
    return replaceString(combo, findData(combo, data), text, add);
}

int replaceByText(HWND combo, TLabelArg oldText, TLabelArg text, bool add) {
    return replaceString(combo, findString(combo, oldText), text, add);
}

}  // namespace TOVwin::ComboBox
