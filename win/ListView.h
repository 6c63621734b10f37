// Helpers that drive a list-view control through its wide messages. Texts
// cross them as labels and reach the control as UTF-16; a TLabelArg argument
// is consumed by the helper. Item and column indices are zero-based. The
// helpers keep no state and report the control's own results.
#pragma once

#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include "TLabel.h"

namespace TOVwin::ListView {

// The longest column text the helpers read, in UTF-16 units; longer texts
// are read and compared cut to this.
constexpr int maxText = 255;

// A callback over item indices.
class Enum {
public:
    virtual ~Enum() {}
    virtual void operator()(int index) = 0;
};

// Takes an item's lParam when the item goes.
class ParamDeleter {
public:
    virtual ~ParamDeleter() {}
    virtual void release(LPARAM param) = 0;
};

// Hands each item's lParam to the deleter and then sets it to 0.
class EnumDelParam : public Enum {
public:
    EnumDelParam(HWND list, ParamDeleter* deleter) : list(list), deleter(deleter) {}
    void operator()(int index) override;

private:
    HWND list;
    ParamDeleter* deleter;
};

// Decides whether an item's lParam is the one wanted.
class ParamMatcher {
public:
    virtual ~ParamMatcher() {}
    virtual bool matches(LPARAM itemParam, LPARAM wanted) = 0;
};

// One row while sorting: item.iItem is the row's index, item.iSubItem the
// sorted column, item.pszText points at text (the column's text, at most
// maxText units) and item.lParam is the row's real lParam.
struct SortRecord {
    LVITEMW item;
    char16_t text[maxText + 1];
};
// Negative, 0 or positive, as the first record sorts before, with or after
// the second.
using Comparator = int (*)(const SortRecord* a, const SortRecord* b);

// LVM_INSERTCOLUMNW with format, width and text; a negative width is the
// list's client width. The new column's index, or -1.
int insertColumn(HWND list, TLabelArg text, int index, int width, int format);
int getItemCount(HWND list);
// Inserts at index (-1 appends) with lParam and the first text, then sets the
// texts of sub-items 1 to columns - 1 on the row the control placed it at
// (at most 8 texts). The inserted index, or -1.
int insertItem(HWND list, int index, LPARAM param, int columns, TLabelArg text0 = TLabelArg(),
               TLabelArg text1 = TLabelArg(), TLabelArg text2 = TLabelArg(), TLabelArg text3 = TLabelArg(),
               TLabelArg text4 = TLabelArg(), TLabelArg text5 = TLabelArg(), TLabelArg text6 = TLabelArg(),
               TLabelArg text7 = TLabelArg());
LPARAM getItemParam(HWND list, int index);
bool setItemParam(HWND list, int index, LPARAM param);
bool setItemText(HWND list, int index, int column, TLabelArg text);
// The text (UTF-16, at most maxText units), owned; empty when the item or
// column does not exist.
TLabelPtrRet getItemText(HWND list, int index, int column);
bool isItemSelected(HWND list, int index);
bool setItemSelected(HWND list, bool select, int index);
void deselectAll(HWND list);
// The first selected index, or -1.
int getFirstSelected(HWND list);
int getSelectedCount(HWND list);
// New arrays (through the allocation hook; the caller releases them with
// delete[]) of the selected items' indices or lParams in index order, their
// length in *count; null and 0 when none is selected or memory runs out.
int* getSelectedIndices(HWND list, int* count);
LPARAM* getSelectedParams(HWND list, int* count);
// Calls the callback for every index from 0 to the count - 1.
void forEach(HWND list, Enum& callback);
// Every lParam goes to the deleter (when one is given), then every row goes.
void deleteAllItems(HWND list, ParamDeleter* deleter);
// The row's lParam goes to the deleter (when one is given), then the row.
bool deleteItem(HWND list, int index, ParamDeleter* deleter);
// The first row whose lParam the matcher accepts (equality without one), or -1.
int findItemByParam(HWND list, LPARAM param, ParamMatcher* matcher);
// The default comparator: the texts as UTF-16, case-sensitive.
int compareText(const SortRecord* a, const SortRecord* b);
// Sorts the rows by the column's text with the comparator (compareText for
// null); every row keeps its lParam. False when memory ran out (nothing
// changed then).
bool sortByColumn(HWND list, Comparator comparator, int column);

}  // namespace TOVwin::ListView
