/*
 * Fills, reads, searches and sorts a list view through its messages, by row index and by the
 * LPARAM each row carries. Params that need releasing go to a ParamDeleter before their rows are
 * deleted. sortByColumn temporarily replaces the params with pointers to records holding the
 * column's text and the original param, and puts the originals back before it frees the records.
 * The arrays of selected indices and params belong to the caller, who frees them with delete[].
 */
#include "ListView.h"

#include "Memory.h"
#include "WideText.h"

namespace TOVwin::ListView {

namespace {

LRESULT send(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(list, message, wParam, lParam);
}

// The control passes the params of two rows, which are SortRecord pointers while sortByColumn
// runs; the third value is the comparator itself, handed through as the sort's own parameter.
int CALLBACK compareRecords(LPARAM a, LPARAM b, LPARAM comparator) {
    return reinterpret_cast<Comparator>(comparator)(reinterpret_cast<const SortRecord*>(a),
                                                    reinterpret_cast<const SortRecord*>(b));
}

// Copies at most maxText units of the text into the record's own buffer.
void keepText(SortRecord& record, const wchar_t* text) {
    int n = 0;
    if (text)
        for (; n < maxText && text[n] != 0; ++n) record.text[n] = static_cast<char16_t>(text[n]);
    record.text[n] = 0;
    // The record must not keep pointing at the caller's buffer, which is gone by the time the rows
    // are compared.
    record.item.pszText = reinterpret_cast<LPWSTR>(record.text);
}

}  // namespace

void EnumDelParam::operator()(int index) {
    if (deleter) deleter->release(getItemParam(list, index));
    // Clearing the param keeps the row from holding a released value until it is deleted.
    setItemParam(list, index, 0);
}

int insertColumn(HWND list, TLabelArg text, int index, int width, int format) {
    WideText wide(text);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = format;
    // A negative width makes the column as wide as the list's client area.
    if (width < 0) {
        RECT area{};
        GetClientRect(list, &area);
        width = area.right - area.left;
    }
    column.cx = width;
    column.pszText = wide.get();
    return static_cast<int>(
        send(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

int getItemCount(HWND list) { return static_cast<int>(send(list, LVM_GETITEMCOUNT, 0, 0)); }

int insertItem(HWND list, int index, LPARAM param, int columns, TLabelArg text0, TLabelArg text1, TLabelArg text2,
               TLabelArg text3, TLabelArg text4, TLabelArg text5, TLabelArg text6, TLabelArg text7) {
    const TLabelArg* texts[] = {&text0, &text1, &text2, &text3, &text4, &text5, &text6, &text7};
    if (index == -1) index = getItemCount(list);
    WideText first(text0);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.lParam = param;
    item.pszText = first.get();
    const int placed = static_cast<int>(send(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (placed < 0) return -1;
    // A sorting list places the row itself: its texts go where it went.
    const int last = columns < 8 ? columns : 8;
    // Column 0 got its text with the insertion, so the loop starts at 1. With columns 3 it fills
    // columns 1 and 2; a count above 8 stops after column 7, the last text there is.
    for (int column = 1; column < last; ++column) setItemText(list, placed, column, *texts[column]);
    return placed;
}

LPARAM getItemParam(HWND list, int index) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    // A result of 0 means either a stored 0 or a row that could not be read; callers cannot tell
    // them apart.
    return send(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : 0;
}

bool setItemParam(HWND list, int index, LPARAM param) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = param;
    return send(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool setItemText(HWND list, int index, int column, TLabelArg text) {
    WideText wide(text);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.iSubItem = column;
    item.pszText = wide.get();
    return send(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

TLabelPtrRet getItemText(HWND list, int index, int column) {
    wchar_t buffer[maxText + 1] = {};
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.iSubItem = column;
    item.pszText = buffer;
    // The size includes the terminator, so a longer text is cut to maxText units.
    item.cchTextMax = maxText + 1;
    // The control may point pszText at a text of its own.
    if (!send(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return ownedText(L"");
    return ownedText(item.pszText, maxText);
}

bool isItemSelected(HWND list, int index) {
    return (send(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

bool setItemSelected(HWND list, bool select, int index) {
    LVITEMW item{};
    // The mask limits the change to the selection bit, so the focus and other states stay. An
    // index of -1 applies it to every row, which deselectAll relies on.
    item.stateMask = LVIS_SELECTED;
    item.state = select ? LVIS_SELECTED : 0;
    return send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

void deselectAll(HWND list) { setItemSelected(list, false, -1); }

int getFirstSelected(HWND list) {
    // The search begins after the given index, so -1 includes row 0. The result is -1 when nothing
    // is selected.
    return static_cast<int>(send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

int getSelectedCount(HWND list) { return static_cast<int>(send(list, LVM_GETSELECTEDCOUNT, 0, 0)); }

int* getSelectedIndices(HWND list, int* count) {
    *count = 0;
    const int selected = getSelectedCount(list);
    if (selected <= 0) return nullptr;
    int* indices = TOV_NEW int[selected];
    if (!indices) return nullptr;
    int n = 0;
    // The bound on n keeps the walk inside the array, which was sized from the earlier count.
    for (int at = getFirstSelected(list); at >= 0 && n < selected;
         at = static_cast<int>(send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(at), MAKELPARAM(LVNI_SELECTED, 0))))
        indices[n++] = at;
    if (n == 0) {
        delete[] indices;
        return nullptr;
    }
    *count = n;
    return indices;
}

LPARAM* getSelectedParams(HWND list, int* count) {
    int n = 0;
    int* indices = getSelectedIndices(list, &n);
    *count = 0;
    if (!indices) return nullptr;
    LPARAM* params = TOV_NEW LPARAM[n];
    if (params) {
        for (int i = 0; i < n; ++i) params[i] = getItemParam(list, indices[i]);
        *count = n;
    }
    // The indices are only an intermediate step and are freed even when the params could not be
    // allocated; the result is then null with a count of 0.
    delete[] indices;
    return params;
}

void forEach(HWND list, Enum& callback) {
    // The count is read once, so a callback must not add or delete rows. Deleting row 0 of 3 would
    // move row 1 to index 0, and the next call would skip it.
    const int n = getItemCount(list);
    for (int index = 0; index < n; ++index) callback(index);
}

void deleteAllItems(HWND list, ParamDeleter* deleter) {
    if (deleter) {
        EnumDelParam hand(list, deleter);
        forEach(list, hand);
    }
    send(list, LVM_DELETEALLITEMS, 0, 0);
}

bool deleteItem(HWND list, int index, ParamDeleter* deleter) {
    // The param has to be fetched while the row still exists. The deleter also sees 0, for a row
    // that carries no param.
    if (deleter) deleter->release(getItemParam(list, index));
    return send(list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0) != 0;
}

int findItemByParam(HWND list, LPARAM param, ParamMatcher* matcher) {
    const int n = getItemCount(list);
    for (int index = 0; index < n; ++index) {
        const LPARAM own = getItemParam(list, index);
        // The matcher gets the row's own param first and the sought one second; without a matcher
        // the two must be equal.
        if (matcher ? matcher->matches(own, param) : own == param) return index;
    }
    return -1;
}

int compareText(const SortRecord* a, const SortRecord* b) { return TLabel::compareWide(a->text, b->text, false, -1); }

// LVM_SORTITEMS shows its callback only the params, so each row's param is swapped for a record
// before the sort and restored after it. Meanwhile getItemParam yields record pointers, and a
// comparator finds the original in item.lParam. An empty list counts as sorted; false means the
// records could not be allocated, with no row touched.
bool sortByColumn(HWND list, Comparator comparator, int column) {
    const int n = getItemCount(list);
    if (n <= 0) return true;
    SortRecord* records = TOV_NEW SortRecord[n];
    if (!records) return false;
    for (int index = 0; index < n; ++index) {
        SortRecord& record = records[index];
        wchar_t buffer[maxText + 1] = {};
        record.item = LVITEMW{};
        record.item.mask = LVIF_TEXT | LVIF_PARAM;
        record.item.iItem = index;
        record.item.iSubItem = column;
        record.item.pszText = buffer;
        record.item.cchTextMax = maxText + 1;
        if (!send(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record.item))) record.item.pszText = nullptr;
        // A failed read leaves a null text, which keepText stores as an empty one.
        keepText(record, record.item.pszText);
        record.item.iItem = index;
        record.item.iSubItem = column;
        // From here the control holds the record's address, so the array must neither move nor be
        // freed until the params are restored.
        setItemParam(list, index, reinterpret_cast<LPARAM>(&record));
    }
    // The comparator travels as the sort's parameter, and compareText steps in when none is given.
    send(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(comparator ? comparator : compareText),
         reinterpret_cast<LPARAM>(compareRecords));
    for (int index = 0; index < n; ++index) {
        auto* record = reinterpret_cast<const SortRecord*>(getItemParam(list, index));
        // Rows now stand in their new order, but each still carries its own record, so the
        // original param returns to the row it came from.
        if (record) setItemParam(list, index, record->item.lParam);
    }
    delete[] records;
    return true;
}

}  // namespace TOVwin::ListView
