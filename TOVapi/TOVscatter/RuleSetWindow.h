// The modal rule-set editor. The plug-in object makes it for code 20007 and
// the host holds it as its TOVscatter::RuleSetDialog part; while it
// populates, the rule set holds it as its progress callback, and its window
// knows it as a TOVwin::BaseWindow. Each part lies at its own address, so
// conversions go through the complete class (static casts), never through
// void*; deleting through any of the three frees the whole editor.
//
// In the editor the user picks a rule set in a sorted combo box, renames it
// by typing there, makes and deletes rule sets, changes the seed in a small
// modal dialog and populates under the progress bar. Below the combo box the
// current rule set is edited in panes stacked in a scrolling container; each
// pane has its place (PanePlace), in which it is made, stacked and bound.
//
// The panes and the container exist only while the editor's window shows a
// rule set: they go with the window, so that a second run builds them anew.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "BaseWindow.h"
#include "TOVscatter.h"
#include "Units.h"

class RuleSetWindow final : public TOVwin::BaseWindow,
                            public TOVscatter::RuleSetDialog,
                            public TOVscatter::RuleSet::ProgressCallback {
public:
    class ChangeSeedWindow;

    // Objects offered to the editor, each once, in the order they came; the
    // objects are borrowed.
    template <class T>
    class Offered {
    public:
        // False when the object is listed already or memory ran out.
        bool add(T* item);
        void remove(T* item);
        bool contains(T* item) const { return members.count(item) != 0; }
        const std::vector<T*>& items() const { return order; }

    private:
        std::vector<T*> order;
        std::unordered_set<T*> members;  // keeps the duplicate test fast for many objects
    };
    // Every entry of the attractor list is the plug-in's own Attractor, of
    // the repulsor list a TOVscatter::Repulsor and of the focus list a
    // TOVscatter::Focus, so a pane turns an entry back with a static cast.
    using GuideList = std::vector<TOVscatter::Guide*>;
    using ProxyList = std::vector<TOVscatter::Proxy*>;

    // The places of the panes, in the order in which they are made, stack
    // top to bottom in the container, and are handed the current rule set;
    // they are deleted in the reverse order.
    enum PanePlace : int {
        proxyPlace,
        templatePlace,
        attractorPlace,
        repulsorPlace,
        focusPlace,
        transformPlace,
        paneCount
    };
    // Pixels between two panes, and below the last one.
    static constexpr int paneGap = 4;
    // The container's content height until its panes are stacked.
    static constexpr int initialContentHeight = 1500;

    RuleSetWindow();
    // Deletes the panes and the container, closes a window still open and
    // frees the lists, never the objects in them.
    ~RuleSetWindow() override;
    RuleSetWindow(const RuleSetWindow&) = delete;
    RuleSetWindow& operator=(const RuleSetWindow&) = delete;

    // The maker that the DLL hands to the plug-in object: a new editor as
    // its TOVscatter::RuleSetDialog part, or null when memory runs out.
    static TOVapi::BaseObject* make();

    // ---- TOVscatter::RuleSetDialog, in slot order
    void addRuleSet(TOVscatter::RuleSet* ruleSet) override;
    void addRepulsor(TOVscatter::Repulsor* repulsor) override;
    void addProxy(TOVscatter::Proxy* proxy) override;
    void addFocus(TOVscatter::Focus* focus) override;
    void addAttractor(TOVscatter::Attractor* attractor) override;
    void addAllFromPlugin() override;
    intptr_t doModal(HWND parent) override;
    int32_t setUnit(int32_t index, double factor, StringRef name) override;

    // ---- TOVscatter::RuleSet::ProgressCallback: moves the progress bar.
    void progress(int32_t phase, int32_t total, int32_t index, const TOVapi::TString& label) override;

    // ---- TOVwin::BaseWindow
    void getTemplateId(int* resourceId, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- what the panes are given
    const ProxyList& proxyList() const { return proxies.items(); }
    const GuideList& attractorList() const { return attractors.items(); }
    const GuideList& repulsorList() const { return repulsors.items(); }
    const GuideList& focusList() const { return foci.items(); }
    Units& displayUnits() { return units; }
    // The part that a rule set's setProgressCallback takes.
    TOVscatter::RuleSet::ProgressCallback* progressCallback() { return this; }

    // ---- state, for the panes and for reading
    const std::vector<TOVscatter::RuleSet*>& ruleSetList() const { return ruleSets.items(); }
    TOVscatter::RuleSet* currentRuleSet() const { return current; }
    TOVwin::BlankWindow* paneContainer() const { return container; }
    TOVwin::BaseWindow* pane(int place) const { return place >= 0 && place < paneCount ? panes[place] : nullptr; }

    // The host object's name, or "RuleSet" without a host object.
    static TLabelPtrRet ruleSetDisplayName(TOVscatter::RuleSet* ruleSet);

private:
    INT_PTR onInitDialog();
    INT_PTR onCommand(int id, int code);
    void localizeControls();
    void refillRuleSetCombo(bool selectFirst);
    void onRuleSetSelected();
    void updatePanes();
    void renameFromCombo();
    void newRuleSet();
    void deleteSelectedRuleSet();
    void populateCurrent();
    void changeSeed();
    // Pending edits in the panes are committed on the loss of the focus:
    // moving it to the combo box sends them to the rule set they belong to.
    void takeFocusToCombo();
    void enableRuleSetCommands(bool enable);

    // The six places. makePane gives a new pane object for the place,
    // constructed over the editor's lists but without a window, or null
    // while the place has no pane; bindPane hands it the current rule set;
    // releasePane runs before it is deleted.
    TOVwin::BaseWindow* makePane(int place);
    template <class Pane>
    TOVwin::BaseWindow* makeGuidePane(const GuideList& guides);
    void bindPane(int place);
    void releasePane(int place);
    // What the panes show after a populate.
    void refreshPanesAfterPopulate();
    // Builds the container and every missing pane, stacks them and binds
    // the current rule set; deletePanes removes them all.
    void buildPanes();
    void deletePanes();

    Offered<TOVscatter::RuleSet> ruleSets;
    Offered<TOVscatter::Proxy> proxies;
    Offered<TOVscatter::Guide> attractors;
    Offered<TOVscatter::Guide> repulsors;
    Offered<TOVscatter::Guide> foci;
    HWND combo = nullptr;
    Units units;
    TOVwin::BlankWindow* container = nullptr;
    TOVwin::BaseWindow* panes[paneCount] = {};
    TOVscatter::RuleSet* current = nullptr;
};

// The seed dialog: the seed in an edit box, OK the only way out.
class RuleSetWindow::ChangeSeedWindow final : public TOVwin::BaseWindow {
public:
    explicit ChangeSeedWindow(int32_t initialSeed) : seed(initialSeed) {}
    ~ChangeSeedWindow() override;

    void getTemplateId(int* resourceId, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The seed as the dialog shows it (signed); after OK, the one typed.
    int32_t seed;
};
