// The editor's pane of random transforms: the six kinds in a list with an
// "Add Transform" button, and beside it a scrolling stack of small editors,
// one per transform of the rule set in list order. Each editor shows its
// transform's values in edit boxes with spinners, keeps them within the
// kind's bounds, and writes each change the user makes straight to the rule
// set; it deletes its transform or moves it one place up. Translations are
// shown and typed in the host's unit for lengths.
//
// The editors are throw-away views: every rebuild deletes them all and
// makes one per transform again, so the rule set is the only state.
#pragma once

#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "BaseWindow.h"
#include "TOVscatter.h"
#include "TransformKind.h"
#include "Units.h"

class TransformWindow final : public TOVwin::BaseWindow {
public:
    class SubWindow;

    // Over the editor's units, borrowed.
    explicit TransformWindow(Units& units) : units(units) {}
    // Deletes the editors, closes the window and deletes the stack.
    ~TransformWindow() override;
    TransformWindow(const TransformWindow&) = delete;
    TransformWindow& operator=(const TransformWindow&) = delete;

    void getTemplateId(int* resourceId, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Binds the rule set (or none) and shows its transforms, keeping the
    // stack's scroll position. The old editors go before the new rule set
    // is taken, and nothing they report while they go is written.
    void setRuleSet(TOVscatter::RuleSet* bound);
    // All editors again, scrolled to the position (negative: where the
    // stack is now).
    void rebuild(int scroll);
    void clearSubWindows();
    void addSubWindow(int index);
    void addTransform();
    void onInitDialog();

    TOVscatter::RuleSet* boundRuleSet() const { return ruleSet; }
    Units& displayUnits() { return units; }
    TOVwin::BlankWindow* editorStack() const { return stack; }
    // While set, the editors write nothing: they are going, or the rule set
    // they showed is.
    bool isLeaving() const { return leaving > 0; }

private:
    Units& units;
    TOVscatter::RuleSet* ruleSet = nullptr;
    TOVwin::BlankWindow* stack = nullptr;
    std::vector<SubWindow*> editors;
    HWND kindList = nullptr;
    int leaving = 0;
};

// The editor of one transform.
class TransformWindow::SubWindow final : public TOVwin::BaseWindow {
public:
    SubWindow(TransformWindow* owner, int index, int type, double value1, double value2, double value3);
    ~SubWindow() override;
    SubWindow(const SubWindow&) = delete;
    SubWindow& operator=(const SubWindow&) = delete;

    void getTemplateId(int* resourceId, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The bounds of the value an edit box or spinner shows, in stored units.
    double lowerBound(int controlId) const;
    double upperBound(int controlId) const;
    // 1010, 1042, 1044, 1046 and their spinners 1011, 1043, 1045, 1047;
    // 0 for any other id.
    static int spinnerForEdit(int editId);
    static int editForSpinner(int spinnerId);
    void toDisplayUnits(double* value) const;
    void fromDisplayUnits(double* value) const;
    TLabelPtrRet formatValue(double value) const;
    double parseValue(TLabelArg text) const;
    void initControl(int edit, int spinner, double value);
    // The one path by which an editor changes its transform: the value of
    // the control's field from the text (when typed, else the value as it
    // is) plus delta shown units, within its bounds, written to the rule set
    // and read back. The text to show.
    TLabelPtrRet applyEdit(int controlId, TLabelArg text, double delta, bool typed);
    void onInitDialog();

    int getIndex() const { return index; }

private:
    // The field (0 to 2) an edit box or spinner shows, or -1.
    static int fieldOf(int controlId);
    const TransformKind& kind() const { return TransformKind::ofType(type); }
    double* field(int value) { return value == 0 ? &value1 : value == 1 ? &value2 : &value3; }
    // Shows the text in the edit box of the value, and moves its spinner
    // to the value.
    void showField(int edit, int value, TLabelArg text);
    bool writesNothing() const { return closing || owner->isLeaving(); }

    int index;
    int type;
    double value1;
    double value2;
    double value3;
    TransformWindow* owner;
    // What each edit box was last given to show: a text the user left as
    // it was changes nothing.
    TLabel shown[TransformKind::valueCount];
    // Set while the editor goes.
    bool closing = false;
};
