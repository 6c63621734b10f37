// The editor's pane of proxies: one row per proxy that the host offered,
// with its name and the content it holds, and the current rule set's
// proxies as the selected rows. Selecting a row adds its proxy to the rule
// set, deselecting it takes it out. Typing in the filter box selects the
// rows whose names begin with the text; the rule set follows when the box
// loses the focus, and only in the rows that changed. Select All, Use Scene
// Selection and Depopulate act on the rule set; Depopulate under the
// editor's progress bar.
#pragma once

#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <vector>

#include "BaseWindow.h"
#include "ListView.h"
#include "TLabel.h"
#include "TOVscatter.h"

class RuleSetWindow;

class ProxyWindow final : public TOVwin::BaseWindow {
public:
    using ProxyList = std::vector<TOVscatter::Proxy*>;

    static constexpr int nameColumn = 0;
    static constexpr int populatedColumn = 1;

    // Over the editor's list of proxies, borrowed.
    explicit ProxyWindow(const ProxyList* proxies) : proxies(proxies) {}
    // Closes the window; a focus lost while it goes changes nothing.
    ~ProxyWindow() override;
    ProxyWindow(const ProxyWindow&) = delete;
    ProxyWindow& operator=(const ProxyWindow&) = delete;

    void getTemplateId(int* resourceId, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The editor whose progress bar shows a depopulate; cleared before the
    // editor deletes the pane.
    void setProgressOwner(RuleSetWindow* owner) { progressOwner = owner; }
    // Binds the rule set and selects exactly the rows of its proxies.
    void setRuleSet(TOVscatter::RuleSet* bound);
    // The rows again, from the proxy list, with what each proxy holds now.
    void fillList();

    void onInitDialog();
    void selectByPrefix();
    // Makes the rule set's proxies follow the rows whose selection differs
    // from it; members without a row stay.
    void applySelection();
    // Numbered order of the sorted column's texts, case-sensitive.
    static int compareByText(const TOVwin::ListView::SortRecord* a, const TOVwin::ListView::SortRecord* b);

private:
    INT_PTR onNotify(const NMHDR* header);
    INT_PTR onCommand(int id, int code);
    void onItemChanged(const NMLISTVIEW* changed);
    void depopulate();
    TOVscatter::Proxy* proxyAt(int row) const;

    TOVscatter::RuleSet* ruleSet = nullptr;
    HWND list = nullptr;
    const ProxyList* proxies;
    TLabel emptyText;
    // While set, the list's selection changes are the pane's own and do not
    // reach the rule set.
    bool updating = false;
    RuleSetWindow* progressOwner = nullptr;
    // While the pane goes, the filter box's loss of the focus is not taken.
    bool leaving = false;
};
