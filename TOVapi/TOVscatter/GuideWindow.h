// The editor's panes of guides: one row per attractor, repulsor or focus
// that the host offered, with its membership picture, its name and its
// strength, in numbered order (Focus 2 before Focus 10). A click on the
// picture or the name adds the guide to the current rule set or takes it
// out; a click on the strength edits it in place, within 0 to 100. Rows
// never stay selected.
//
// GuideWindow holds all the three panes share; AttractorWindow,
// RepulsorWindow and FocusWindow bind it to their kind: the rule-set
// operations it calls and the texts it shows.
#pragma once

#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <vector>

#include "BaseWindow.h"
#include "TOVscatter.h"

class GuideWindow : public TOVwin::BaseWindow {
public:
    using GuideList = std::vector<TOVscatter::Guide*>;

    // The columns, by index; they show in the order picture, name, strength.
    static constexpr int strengthColumn = 0;
    static constexpr int nameColumn = 1;
    static constexpr int pictureColumn = 2;

    GuideWindow() {}
    // Closes the window; edits that end while it goes are dropped.
    ~GuideWindow() override;
    GuideWindow(const GuideWindow&) = delete;
    GuideWindow& operator=(const GuideWindow&) = delete;

    // ---- the kind, in slot order
    virtual void addToRuleSet(TOVscatter::Guide* guide) = 0;
    virtual bool isInRuleSet(TOVscatter::Guide* guide) = 0;
    virtual void removeFromRuleSet(TOVscatter::Guide* guide) = 0;
    virtual TLabelArg nameKey() = 0;
    virtual TLabelArg nameDefault() = 0;
    virtual TLabelArg titleKey() = 0;
    virtual TLabelArg titleDefault() = 0;

    void getTemplateId(int* resourceId, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The editor's list of guides of the kind, borrowed; given before the
    // window is made.
    void setGuideList(const GuideList* list) { guides = list; }
    // Binds the rule set whose membership the pictures show and the clicks
    // change.
    void setRuleSet(TOVscatter::RuleSet* bound);
    // The rows again, from the guide list.
    void fillList();

protected:
    TOVscatter::RuleSet* ruleSet = nullptr;

private:
    void onInitDialog();
    INT_PTR onNotify(const NMHDR* header);
    void toggleMembership(int row);
    void onEndLabelEdit(const NMLVDISPINFOW* info);
    void setPicture(int row, int image);
    int getPicture(int row) const;
    TOVscatter::Guide* guideAt(int row) const;

    HWND list = nullptr;
    const GuideList* guides = nullptr;
    // While the pane switches rule sets or goes, edits that end are not
    // taken: they belong to what is being left.
    bool leaving = false;
};

class AttractorWindow final : public GuideWindow {
public:
    void addToRuleSet(TOVscatter::Guide* guide) override;
    bool isInRuleSet(TOVscatter::Guide* guide) override;
    void removeFromRuleSet(TOVscatter::Guide* guide) override;
    TLabelArg nameKey() override { return "Attractor Name"; }
    TLabelArg nameDefault() override { return "Attractor Name"; }
    TLabelArg titleKey() override { return "Attractor Selection"; }
    TLabelArg titleDefault() override { return "Attractor Selection"; }
};

class RepulsorWindow final : public GuideWindow {
public:
    void addToRuleSet(TOVscatter::Guide* guide) override;
    bool isInRuleSet(TOVscatter::Guide* guide) override;
    void removeFromRuleSet(TOVscatter::Guide* guide) override;
    TLabelArg nameKey() override { return "Repulsor Name"; }
    TLabelArg nameDefault() override { return "Repulsor Name"; }
    TLabelArg titleKey() override { return "Repulsor Selection"; }
    TLabelArg titleDefault() override { return "Repulsor Selection"; }
};

class FocusWindow final : public GuideWindow {
public:
    void addToRuleSet(TOVscatter::Guide* guide) override;
    bool isInRuleSet(TOVscatter::Guide* guide) override;
    void removeFromRuleSet(TOVscatter::Guide* guide) override;
    TLabelArg nameKey() override { return "Focus Name"; }
    TLabelArg nameDefault() override { return "Focus Name"; }
    TLabelArg titleKey() override { return "Focus Selection"; }
    TLabelArg titleDefault() override { return "Focus Selection"; }
};
