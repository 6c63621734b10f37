/*
 * Runs the dialog that shows a row for each proxy with a valid host object and keeps the row
 * selection and the rule set's membership in step. A selection made by the user goes to the rule
 * set through onItemChanged or applySelection; the other way, fillList rebuilds the rows and
 * setRuleSet selects the members. The flag updating is raised while the window changes the list
 * itself, so that its own changes do not return as edits. Rows carry borrowed proxy pointers, so a
 * proxy must outlive its row.
 */
#include "ProxyWindow.h"

#include <initializer_list>

#include "HostObjects.h"
#include "Interpreter.h"
#include "PaneResources.h"
#include "RuleSetWindow.h"

namespace {

constexpr int nameWidth = 168;
constexpr int populatedWidth = 165;

// A flag set for a scope, put back as it was at its end.
class Raised {
public:
    // The old value is kept because scopes nest: fillList inside onInitDialog must leave the flag
    // raised when it ends.
    explicit Raised(bool& flag) : flag(flag), before(flag) { flag = true; }
    ~Raised() { flag = before; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& flag;
    bool before;
};

// The whole text of a window, UTF-16.
TLabelPtrRet textOf(HWND window) {
    TLabelPtrRet text;
    text.setWide(u"");
    const int length = GetWindowTextLengthW(window);
    if (length <= 0 || !text.reserve(length + 1, TLabel::wideEncoding, false)) return text;
    char16_t* buffer = text.wideBuffer();
    const int read = GetWindowTextW(window, reinterpret_cast<LPWSTR>(buffer), length + 1);
    // The text can change between the two calls, so the end mark follows what was read, held
    // within 0 to length.
    buffer[read < 0 ? 0 : read > length ? length : read] = 0;
    return text;
}

}  // namespace

ProxyWindow::~ProxyWindow() {
    // Set before close, since closing can still send focus and list messages, which would
    // otherwise be taken as edits of the rule set.
    leaving = true;
    close(0);
    emptyText.free();
}

void ProxyWindow::getTemplateId(int* resourceId, void**, int*) { *resourceId = TOV_PROXY_DIALOG; }

INT_PTR ProxyWindow::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            onInitDialog();
            return TRUE;
        case WM_NOTIFY:
            return onNotify(reinterpret_cast<const NMHDR*>(lParam));
        case WM_COMMAND:
            return onCommand(LOWORD(wParam), HIWORD(wParam));
        case WM_DESTROY:
            // The control goes with the dialog; a null list makes the methods that work on rows
            // return early until the next WM_INITDIALOG.
            list = nullptr;
            return TRUE;
        default:
            return FALSE;
    }
}

void ProxyWindow::onInitDialog() {
    Raised own(updating);
    list = GetDlgItem(getHwnd(), TOV_PROXY_LIST);
    {
        Interpreter texts("SCT Proxy");
        const TLabel title(texts.translate("Title", "Proxy Selection"));
        if (title.length() > 0) setItemText(TOV_PROXY_GROUP, "%Ts", static_cast<const TOVapi::TString*>(&title));
        TOVwin::ListView::insertColumn(list, texts.translate("List-Name", "Proxy Name"), nameColumn, nameWidth,
                                       LVCFMT_LEFT);
        TOVwin::ListView::insertColumn(list, texts.translate("List-Populated", "Populated"), populatedColumn,
                                       populatedWidth, LVCFMT_LEFT);
        const struct {
            const char* key;
            int id;
        } buttons[] = {{"Scene Selection", TOV_PROXY_SCENE_SELECTION},
                       {"Select All", TOV_PROXY_SELECT_ALL},
                       {"Depopulate", TOV_PROXY_DEPOPULATE}};
        for (const auto& button : buttons) {
            // An empty translation leaves the text from the dialog template.
            const TLabel text(texts.translate(button.key, ""));
            if (text.length() > 0) setItemText(button.id, "%Ts", static_cast<const TOVapi::TString*>(&text));
        }
        emptyText.setWide(u"");
        emptyText.assign(texts.translate("Empty", "<Empty>"));
    }
    // Each style under its own mask: a mask of all bits would clear the
    // styles set before.
    for (DWORD style : {LVS_EX_FULLROWSELECT, LVS_EX_HEADERDRAGDROP, LVS_EX_GRIDLINES})
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
    fillList();
}

void ProxyWindow::fillList() {
    if (!list) return;
    {
        // Changing rows makes the list send change notices; unguarded, a refill could be taken for
        // edits of the membership.
        Raised own(updating);
        TOVwin::ListView::deleteAllItems(list, nullptr);
        if (proxies) {
            for (TOVscatter::Proxy* proxy : *proxies) {
                ProxyHostObject* host = proxy ? proxy->getHostObject() : nullptr;
                // A proxy whose host object is absent or invalid gets no row, so no row selection
                // can change its membership.
                if (!host || !host->isValid()) continue;
                // Two dashes mean no content; content without a name shows emptyText instead, so
                // the two states stay distinct.
                TLabel populated(u"--");
                if (host->isPopulated()) {
                    populated = host->populatedContentName();
                    if (populated.length() < 1) populated = emptyText;
                }
                TOVwin::ListView::insertItem(list, -1, reinterpret_cast<LPARAM>(proxy), 2, TLabelArg(host->getName()),
                                             populated);
            }
        }
        TOVwin::ListView::sortByColumn(list, compareByText, nameColumn);
    }
    setRuleSet(ruleSet);
}

void ProxyWindow::setRuleSet(TOVscatter::RuleSet* bound) {
    Raised own(updating);
    // Kept even without a list: a rule set bound before the dialog opens is applied when
    // onInitDialog fills the rows.
    ruleSet = bound;
    if (!list) return;
    const int rows = TOVwin::ListView::getItemCount(list);
    for (int row = 0; row < rows; ++row) {
        TOVscatter::Proxy* proxy = proxyAt(row);
        if (!proxy) continue;
        TOVwin::ListView::setItemSelected(list, ruleSet && ruleSet->hasProxy(proxy), row);
    }
}

int ProxyWindow::compareByText(const TOVwin::ListView::SortRecord* a, const TOVwin::ListView::SortRecord* b) {
    return TLabel::compareNumbered(TLabelArg(a->text), TLabelArg(b->text), false);
}

INT_PTR ProxyWindow::onNotify(const NMHDR* header) {
    if (updating || leaving || !header || !list || header->hwndFrom != list) return FALSE;
    switch (header->code) {
        case LVN_COLUMNCLICK: {
            const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
            if (column != nameColumn && column != populatedColumn) return FALSE;
            // While sorting, the rows' data are the sort's own records.
            Raised own(updating);
            TOVwin::ListView::sortByColumn(list, compareByText, column);
            return TRUE;
        }
        case LVN_ITEMCHANGED: {
            const auto* changed = reinterpret_cast<const NMLISTVIEW*>(header);
            if (!ruleSet || !(changed->uChanged & LVIF_STATE)) return FALSE;
            onItemChanged(changed);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void ProxyWindow::onItemChanged(const NMLISTVIEW* changed) {
    // Row -1 stands for every row: each row's selection is applied.
    if (changed->iItem < 0) {
        applySelection();
        return;
    }
    const bool was = (changed->uOldState & LVIS_SELECTED) != 0;
    const bool is = (changed->uNewState & LVIS_SELECTED) != 0;
    // Focus moves are state changes too and leave the selected bit as it was.
    if (was == is) return;
    TOVscatter::Proxy* proxy = proxyAt(changed->iItem);
    if (!proxy) return;
    if (is)
        ruleSet->addProxy(proxy);
    else
        ruleSet->removeProxy(proxy);
}

INT_PTR ProxyWindow::onCommand(int id, int code) {
    switch (id) {
        case TOV_PROXY_FILTER:
            if (code == EN_CHANGE) {
                // While the user types, the selection follows the prefix but the rule set does
                // not: it is brought up to date when the field loses the focus.
                Raised own(updating);
                selectByPrefix();
                return TRUE;
            }
            if (code == EN_KILLFOCUS) {
                if (!leaving) applySelection();
                return FALSE;
            }
            return FALSE;
        case TOV_PROXY_SELECT_ALL:
        case TOV_PROXY_SCENE_SELECTION:
            if (code != BN_CLICKED) return FALSE;
            if (ruleSet) {
                if (id == TOV_PROXY_SELECT_ALL)
                    ruleSet->selectAllProxies();
                else
                    ruleSet->useSceneSelection();
                // The call changed the membership without touching the rows, so the selection has
                // to be taken from the rule set again.
                fillList();
            }
            return TRUE;
        case TOV_PROXY_DEPOPULATE:
            if (code != BN_CLICKED) return FALSE;
            depopulate();
            return TRUE;
        default:
            return FALSE;
    }
}

void ProxyWindow::selectByPrefix() {
    if (!list) return;
    const TLabel typed(textOf(GetDlgItem(getHwnd(), TOV_PROXY_FILTER)));
    // Starts from nothing selected, so that rows matching the former text but not this one drop
    // out.
    TOVwin::ListView::deselectAll(list);
    const int rows = TOVwin::ListView::getItemCount(list);
    for (int row = 0; row < rows; ++row) {
        const TLabel name(TOVwin::ListView::getItemText(list, row, nameColumn));
        if (name.length() > 0 && name.startsWith(typed)) TOVwin::ListView::setItemSelected(list, true, row);
    }
}

void ProxyWindow::applySelection() {
    if (!ruleSet || !list) return;
    const int rows = TOVwin::ListView::getItemCount(list);
    // Only the rows whose selection differs from the rule set change it: a
    // member without a row stays, and with nothing changed the host hears
    // nothing.
    bool differs = false;
    for (int row = 0; row < rows && !differs; ++row) {
        TOVscatter::Proxy* proxy = proxyAt(row);
        differs = proxy && TOVwin::ListView::isItemSelected(list, row) != ruleSet->hasProxy(proxy);
    }
    if (!differs) return;
    // Shown after the early return, so a focus change that alters nothing does not flash the wait
    // cursor.
    HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    for (int row = 0; row < rows; ++row) {
        TOVscatter::Proxy* proxy = proxyAt(row);
        if (!proxy) continue;
        const bool selected = TOVwin::ListView::isItemSelected(list, row);
        if (selected == ruleSet->hasProxy(proxy)) continue;
        if (selected)
            ruleSet->addProxy(proxy);
        else
            ruleSet->removeProxy(proxy);
    }
    SetCursor(before);
}

void ProxyWindow::depopulate() {
    TOVscatter::RuleSet* target = ruleSet;
    if (!target) return;
    // The editor's own part, converted where its class is complete.
    TOVscatter::RuleSet::ProgressCallback* callback = progressOwner ? progressOwner->progressCallback() : nullptr;
    // No input reaches the editor until depopulate returns, even when the
    // host dispatches messages inside its callbacks: nothing can delete or
    // rebind the rule set meanwhile.
    HWND top = getPopupAncestor(getHwnd(), false);
    HWND focus = GetFocus();
    const bool focusInside = top && focus && IsChild(top, focus);
    // Dropped before the window is disabled, as disabling alone does not move the keyboard focus.
    // If the filter field had it, its EN_KILLFOCUS runs applySelection here, before depopulate
    // starts.
    if (focusInside) SetFocus(nullptr);
    if (top) EnableWindow(top, FALSE);
    target->setProgressCallback(callback, true);
    target->depopulate(true);
    target->setProgressCallback(callback, false);
    // Enabled first, because a window under a disabled parent cannot take the focus. The old focus
    // window may be gone by now, hence the IsWindow test.
    if (top) EnableWindow(top, TRUE);
    if (focusInside && IsWindow(focus)) SetFocus(focus);
    // Refreshes the Populated column, which is read from the host objects when a row is built.
    fillList();
}

TOVscatter::Proxy* ProxyWindow::proxyAt(int row) const {
    // Sorting moves rows, so a row number names a proxy just for the moment, while the row's
    // parameter travels with it. Not to be used while sortByColumn runs, when the parameters are
    // the sort's records.
    return row < 0 ? nullptr : reinterpret_cast<TOVscatter::Proxy*>(TOVwin::ListView::getItemParam(list, row));
}
