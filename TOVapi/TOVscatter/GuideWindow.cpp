/*
 * Fills a dialog's list view with guides and turns clicks and in-place edits into changes to the
 * guides and the bound rule set. Each row carries its guide pointer as item data, and the image in
 * its picture column is the membership state that toggling reads back. Notifications enter through
 * dialogProc and onNotify, which passes them to toggleMembership or onEndLabelEdit; the
 * kind-specific classes at the end carry out the rule-set operations. The list handle exists only
 * between WM_INITDIALOG and WM_DESTROY, and the public methods that touch rows return early
 * without it. A fill marks every new row as out, so setRuleSet has to follow it for the pictures
 * to match a rule set.
 */
#include "GuideWindow.h"

#include <initializer_list>

#include "HostObjects.h"
#include "Interpreter.h"
#include "ListView.h"
#include "PaneResources.h"
#include "TypedNumber.h"
#include "WinModule.h"

namespace {

constexpr int strengthWidth = 83;
constexpr int nameWidth = 250;
// One pixel wider than the 16-pixel picture.
constexpr int pictureWidth = 17;
constexpr int pictureSize = 16;

int compareNames(const TOVwin::ListView::SortRecord* a, const TOVwin::ListView::SortRecord* b) {
    return TLabel::compareNumbered(TLabelArg(a->text), TLabelArg(b->text), false);
}

// Rounds to three significant digits: 12.345 shows as "12.3" and 0.12345 as "0.123". The text is
// therefore not an exact copy of the strength.
TLabelPtrRet strengthText(double strength) {
    TLabelPtrRet text;
    text.setWide(u"");
    text.format("%.3g", strength);
    return text;
}

}  // namespace

GuideWindow::~GuideWindow() {
    // Set before closing, because closing can end an open edit and send its notification. The
    // derived part is already destroyed here, so the pure virtual rule-set operations must not be
    // reached from onNotify.
    leaving = true;
    close(0);
}

void GuideWindow::getTemplateId(int* resourceId, void**, int*) { *resourceId = TOV_GUIDE_DIALOG; }

INT_PTR GuideWindow::dialogProc(HWND, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            onInitDialog();
            return TRUE;
        case WM_NOTIFY:
            // For a dialog procedure, TRUE only says that the message was handled. The value the
            // control receives is a separate one, which is not set here.
            return onNotify(reinterpret_cast<const NMHDR*>(lParam));
        case WM_DESTROY:
            // From here on fillList does nothing and setRuleSet only stores its pointer.
            list = nullptr;
            return TRUE;
        default:
            return FALSE;
    }
}

void GuideWindow::onInitDialog() {
    HWND window = getHwnd();
    list = GetDlgItem(window, TOV_GUIDE_LIST);
    {
        // The enclosing braces end the interpreter's life once the labels are read, which closes
        // its section before the list is filled.
        Interpreter texts("SCT Guide");
        // Always set: the dialog's own "Guide Selection" never shows.
        const TLabel title(texts.translate(titleKey(), titleDefault()));
        setItemText(TOV_GUIDE_GROUP, "%Ts", static_cast<const TOVapi::TString*>(&title));
        TOVwin::ListView::insertColumn(list, texts.translate("List-Strength", "Strength"), strengthColumn,
                                       strengthWidth, LVCFMT_LEFT);
        TOVwin::ListView::insertColumn(list, texts.translate(nameKey(), nameDefault()), nameColumn, nameWidth,
                                       LVCFMT_LEFT);
        TOVwin::ListView::insertColumn(list, TLabelArg(u""), pictureColumn, pictureWidth, LVCFMT_LEFT);
    }
    // Strength has to be column 0, since a list view edits only the item's own label in place and
    // never a subitem. This array moves it to the right on screen without changing the column
    // indexes used elsewhere.
    int order[] = {pictureColumn, nameColumn, strengthColumn};
    SendMessageW(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
    // Each style under its own mask: a mask of all bits would clear the
    // styles set before.
    for (DWORD style : {LVS_EX_FULLROWSELECT, LVS_EX_ONECLICKACTIVATE, LVS_EX_GRIDLINES, LVS_EX_SUBITEMIMAGES})
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
    // The list owns its image list and destroys it with itself.
    if (HIMAGELIST pictures = ImageList_LoadImageW(TOVwin::getModule(), MAKEINTRESOURCEW(TOV_MEMBERSHIP_BITMAP),
                                                   pictureSize, 3, CLR_NONE, IMAGE_BITMAP, LR_MONOCHROME))
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(pictures));
    fillList();
}

void GuideWindow::fillList() {
    if (!list) return;
    // Cleared before the guide list is tested, so a null list leaves an empty pane and not stale
    // rows.
    TOVwin::ListView::deleteAllItems(list, nullptr);
    if (guides) {
        for (TOVscatter::Guide* guide : *guides) {
            GuideHostObject* host = guide ? guide->getHostObject() : nullptr;
            // Null guides and guides whose host object is missing or invalid get no row, so row
            // numbers do not match positions in the guide list.
            if (!host || !host->isValid()) continue;
            // The pointer stored with the row lets guideAt find the guide after sorting has moved
            // it. It is not owned, so the guide must outlive its row.
            const int row = TOVwin::ListView::insertItem(list, -1, reinterpret_cast<LPARAM>(guide), 3,
                                                         strengthText(guide->getStrength()), TLabelArg(host->getName()),
                                                         TLabelArg(u""));
            if (row >= 0) setPicture(row, TOV_MEMBERSHIP_OUT);
        }
    }
    TOVwin::ListView::sortByColumn(list, compareNames, nameColumn);
}

// Stores the rule set even when there is no window, then redraws each row's picture from
// isInRuleSet. A null rule set shows every guide as out.
void GuideWindow::setRuleSet(TOVscatter::RuleSet* bound) {
    ruleSet = bound;
    if (!list) return;
    const int rows = TOVwin::ListView::getItemCount(list);
    for (int row = 0; row < rows; ++row) {
        TOVscatter::Guide* guide = guideAt(row);
        if (!guide) continue;
        setPicture(row, ruleSet && isInRuleSet(guide) ? TOV_MEMBERSHIP_IN : TOV_MEMBERSHIP_OUT);
    }
}

INT_PTR GuideWindow::onNotify(const NMHDR* header) {
    // Nothing of the kind is reached while the pane goes.
    if (leaving || !header || !list || header->hwndFrom != list) return FALSE;
    // The code tells which larger structure the header begins, so each case makes its own cast and
    // no cast is valid outside its case.
    switch (header->code) {
        case LVN_ITEMACTIVATE: {
            const auto* activated = reinterpret_cast<const NMITEMACTIVATE*>(header);
            // An activation that hits no row has a negative index.
            if (activated->iItem < 0) return TRUE;
            // Only starts the edit; the typed value arrives later with LVN_ENDLABELEDITW.
            if (activated->iSubItem == strengthColumn)
                SendMessageW(list, LVM_EDITLABELW, static_cast<WPARAM>(activated->iItem), 0);
            else if (activated->iSubItem == nameColumn || activated->iSubItem == pictureColumn)
                toggleMembership(activated->iItem);
            return TRUE;
        }
        case LVN_ENDLABELEDITW:
            onEndLabelEdit(reinterpret_cast<const NMLVDISPINFOW*>(header));
            return TRUE;
        case LVN_ITEMCHANGED: {
            // Clearing the selection raises this notification again, but then the new state lacks
            // LVIS_SELECTED, so the test below stops the recursion.
            const auto* changed = reinterpret_cast<const NMLISTVIEW*>(header);
            // Rows never stay selected; -1 clears them all.
            if ((changed->uChanged & LVIF_STATE) && (changed->uNewState & LVIS_SELECTED))
                TOVwin::ListView::setItemSelected(list, false, changed->iItem);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Takes the current state from the row's picture and not from the rule set, so the two must be
// kept in step: each branch changes both.
void GuideWindow::toggleMembership(int row) {
    TOVscatter::Guide* guide = guideAt(row);
    if (!guide) return;
    if (!ruleSet) {
        setPicture(row, TOV_MEMBERSHIP_OUT);
        return;
    }
    if (getPicture(row) != TOV_MEMBERSHIP_OUT) {
        setPicture(row, TOV_MEMBERSHIP_OUT);
        removeFromRuleSet(guide);
    } else {
        setPicture(row, TOV_MEMBERSHIP_IN);
        addToRuleSet(guide);
    }
}

void GuideWindow::onEndLabelEdit(const NMLVDISPINFOW* info) {
    // The notification's own result stays FALSE: the list keeps none of the
    // typed text, the stored strength replaces it.
    if (leaving || !list || !info->item.pszText || info->item.pszText[0] == 0) return;
    const int row = info->item.iItem;
    TOVscatter::Guide* guide = guideAt(row);
    if (!guide) return;
    const TLabel typed(reinterpret_cast<const char16_t*>(info->item.pszText));
    // Opening the edit and leaving it as shown stores nothing: the shown
    // text is the strength rounded to three digits.
    const TLabel shown(TOVwin::ListView::getItemText(list, row, strengthColumn));
    // With a strength of 12.345 the cell shows "12.3"; without this test, ending the edit
    // untouched would overwrite the strength with 12.3.
    if (TLabel::compare(typed, shown) == 0) return;
    guide->setStrength(TypedNumber::read(typed));
    // Read back from the guide, so the cell shows the strength it now holds in the usual rounding
    // and not the typed characters.
    TOVwin::ListView::setItemText(list, row, strengthColumn, strengthText(guide->getStrength()));
}

// Needs a live list; the callers have checked it. The mask names only the image, so the cell's
// text is left alone.
void GuideWindow::setPicture(int row, int image) {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = pictureColumn;
    item.iImage = image;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Gives the image index that setPicture stored, or -1 when the list cannot deliver the item.
int GuideWindow::getPicture(int row) const {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = pictureColumn;
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.iImage : -1;
}

// Null for a negative row, and for a row without item data, so callers test the result before
// using it.
TOVscatter::Guide* GuideWindow::guideAt(int row) const {
    return row < 0 ? nullptr : reinterpret_cast<TOVscatter::Guide*>(TOVwin::ListView::getItemParam(list, row));
}

// ---------------------------------------------------------------- the kinds
// The editor's lists hold each guide as the kind it was offered as.

void AttractorWindow::addToRuleSet(TOVscatter::Guide* guide) {
    // The downcast is unchecked: this pane must be given a guide list that holds attractors only.
    if (ruleSet) ruleSet->addAttractor(static_cast<TOVscatter::Attractor*>(guide));
}
// Without a rule set no guide counts as a member.
bool AttractorWindow::isInRuleSet(TOVscatter::Guide* guide) {
    return ruleSet && ruleSet->hasAttractor(static_cast<TOVscatter::Attractor*>(guide));
}
void AttractorWindow::removeFromRuleSet(TOVscatter::Guide* guide) {
    if (ruleSet) ruleSet->removeAttractor(static_cast<TOVscatter::Attractor*>(guide));
}

// The same unchecked downcast as for attractors, so this pane's list may hold only repulsors.
void RepulsorWindow::addToRuleSet(TOVscatter::Guide* guide) {
    if (ruleSet) ruleSet->addRepulsor(static_cast<TOVscatter::Repulsor*>(guide));
}
bool RepulsorWindow::isInRuleSet(TOVscatter::Guide* guide) {
    return ruleSet && ruleSet->hasRepulsor(static_cast<TOVscatter::Repulsor*>(guide));
}
void RepulsorWindow::removeFromRuleSet(TOVscatter::Guide* guide) {
    if (ruleSet) ruleSet->removeRepulsor(static_cast<TOVscatter::Repulsor*>(guide));
}

// Relies on this pane's list holding only focus objects.
void FocusWindow::addToRuleSet(TOVscatter::Guide* guide) {
    if (ruleSet) ruleSet->addFocus(static_cast<TOVscatter::Focus*>(guide));
}
bool FocusWindow::isInRuleSet(TOVscatter::Guide* guide) {
    return ruleSet && ruleSet->hasFocus(static_cast<TOVscatter::Focus*>(guide));
}
void FocusWindow::removeFromRuleSet(TOVscatter::Guide* guide) {
    if (ruleSet) ruleSet->removeFocus(static_cast<TOVscatter::Focus*>(guide));
}
