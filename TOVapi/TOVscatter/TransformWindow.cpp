/*
 * Shows the bound rule set's transforms as a column of child dialogs and carries the user's edits
 * back to it. A new binding, Delete and Move Up go through rebuild, which drops the editors and
 * has addSubWindow make one per index; Add makes just the one new editor. Inside an editor,
 * spinner steps and lost focus meet in applyEdit, which writes to the rule set and reads back, and
 * showField then puts the result on screen. The pane's leaving counter silences the editors while
 * their windows are being destroyed.
 */
#include "TransformWindow.h"

#include <new>

#include "EditBox.h"
#include "Interpreter.h"
#include "ListView.h"
#include "Memory.h"
#include "PaneResources.h"
#include "TypedNumber.h"

namespace {

// The longest text an editor reads back from an edit box.
constexpr int fieldTextRoom = 256;

// The text of a dialog item, at most fieldTextRoom - 1 units, UTF-16.
TLabelPtrRet itemText(HWND dialog, int id) {
    wchar_t buffer[fieldTextRoom] = {};
    const int read = GetDlgItemTextW(dialog, id, buffer, fieldTextRoom);
    // The count is clamped before it serves as an index, so the terminator lands inside the
    // buffer; longer text is cut to 255 units.
    buffer[read < 0 ? 0 : read < fieldTextRoom ? read : fieldTextRoom - 1] = 0;
    TLabelPtrRet text;
    text.assignWide16(reinterpret_cast<const Unit16*>(buffer), -1);
    return text;
}

void setText(HWND dialog, int id, TLabelArg text) {
    TLabel wide;
    wide.setWide(u"");
    wide.assign(text);
    SetDlgItemTextW(dialog, id, reinterpret_cast<LPCWSTR>(wide.wstr(true)));
}

// The editors' fields: edit box, spinner, value.
struct FieldControls {
    int edit, spinner, value;
};
const FieldControls chanceFields[] = {{TOV_EDITOR_CHANCE, TOV_EDITOR_CHANCE_SPIN, 0}};
// The value numbers must agree with fieldOf, because initControl finds the field again from the
// edit box's id.
const FieldControls rangeFields[] = {{TOV_EDITOR_MIN, TOV_EDITOR_MIN_SPIN, 0},
                                     {TOV_EDITOR_MAX, TOV_EDITOR_MAX_SPIN, 1},
                                     {TOV_EDITOR_STEP, TOV_EDITOR_STEP_SPIN, 2}};

}  // namespace

// ---------------------------------------------------------------- the pane

TransformWindow::~TransformWindow() {
    // Raised and not lowered again, since the pane is going. The editors go first because their
    // windows are children of the stack's window, which is itself a child of the pane's; the stack
    // object goes last.
    ++leaving;
    clearSubWindows();
    close(0);
    delete stack;
    stack = nullptr;
}

void TransformWindow::getTemplateId(int* resourceId, void**, int*) { *resourceId = TOV_TRANSFORM_DIALOG; }

INT_PTR TransformWindow::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            onInitDialog();
            // A rule set bound before the dialog existed was recorded without editors, as there
            // was no stack to hold them; they are made here.
            rebuild(-1);
            return TRUE;
        case WM_DESTROY:
            // With the handle dropped, addTransform sees row -1, gets no kind and does nothing.
            kindList = nullptr;
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == TOV_TRANSFORM_ADD && HIWORD(wParam) == BN_CLICKED) {
                addTransform();
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void TransformWindow::onInitDialog() {
    HWND window = getHwnd();
    kindList = GetDlgItem(window, TOV_TRANSFORM_KINDS);
    {
        Interpreter texts("SCT Transforms");
        const TLabel title(texts.translate("Title", "Random Transforms"));
        setItemText(TOV_TRANSFORM_GROUP, "%Ts", static_cast<const TOVapi::TString*>(&title));
        const TLabel add(texts.translate("Add", ""));
        // The fallback is empty, so without a translation the button keeps the caption from the
        // dialog resource.
        if (add.length() > 0) setItemText(TOV_TRANSFORM_ADD, "%Ts", static_cast<const TOVapi::TString*>(&add));
        TOVwin::ListView::insertColumn(kindList, texts.translate("List-Transform Types", "Transform Types"), 0, -1,
                                       LVCFMT_LEFT);
        // Rows go in by kind order, because addTransform passes the selected row number straight
        // to atRow.
        for (int row = 0; row < TransformKind::kindCount; ++row) {
            const char* name = TransformKind::atRow(row)->name;
            TOVwin::ListView::insertItem(kindList, row, 0, 1, texts.translate(name, name));
        }
    }
    if (stack) return;
    stack = TOV_NEW TOVwin::BlankWindow;
    if (!stack) return;
    stack->enableScrolling(false, true);
    stack->createChild(window, false, nullptr);
    if (!stack->getHwnd()) {
        // Without a stack the pane shows no editor; the kinds stay.
        delete stack;
        stack = nullptr;
        return;
    }
    stack->layoutBetween(TOV_TRANSFORM_FRAME, 0, 1, 0, 1, 0, 1, 0, 1);
    stack->show(0);
}

void TransformWindow::setRuleSet(TOVscatter::RuleSet* bound) {
    // Read before the editors go: clearSubWindows sets the content height to 0, and the old
    // position could not be relied on afterwards.
    const int scroll = stack ? stack->getScrollPos(true) : 0;
    // The old editors go first, while what they showed is still bound:
    // nothing they report as they go is written anywhere.
    ++leaving;
    clearSubWindows();
    ruleSet = bound;
    --leaving;
    rebuild(scroll);
}

void TransformWindow::rebuild(int scroll) {
    // A negative position must be resolved before the clearing below, for the same reason as in
    // setRuleSet.
    if (scroll < 0) scroll = stack ? stack->getScrollPos(true) : 0;
    clearSubWindows();
    if (!ruleSet || !stack) return;
    const int count = ruleSet->getTransformCount();
    for (int index = 0; index < count; ++index) addSubWindow(index);
    // Each addSubWindow leaves the stack scrolled to its new editor, so the wanted position is set
    // after the last one.
    stack->scrollTo(true, scroll);
}

void TransformWindow::clearSubWindows() {
    // A counter and not a flag, because calls nest: setRuleSet raises it to 1, this method to 2
    // and back to 1, and the editors stay silent until setRuleSet lowers it to 0. Destroying a
    // window can make an edit box report lost focus, which would otherwise be written.
    ++leaving;
    for (SubWindow* editor : editors) delete editor;
    editors.clear();
    if (stack) stack->setContentSize(true, 0);
    --leaving;
}

void TransformWindow::addSubWindow(int index) {
    if (!ruleSet || !stack || !stack->getHwnd()) return;
    int type = 0;
    double value1 = 0, value2 = 0, value3 = 0;
    ruleSet->getTransform(index, &type, &value1, &value2, &value3);
    // Without memory for it the transform shows no editor; the others keep
    // their own indices.
    SubWindow* editor = TOV_NEW SubWindow(this, index, type, value1, value2, value3);
    if (!editor) return;
    editor->createChild(stack->getHwnd(), false, nullptr);
    if (!editor->getHwnd()) {
        delete editor;
        return;
    }
    // The vector holds plain pointers, so an editor that cannot be added must be deleted here or
    // nothing would own it. Editors enter the list only once they have a window.
    try {
        editors.push_back(editor);
    } catch (const std::bad_alloc&) {
        delete editor;
        return;
    }
    // The content height so far is the top of the next editor. With two editors of 60 pixels the
    // third goes at 120, and its bottom edge, 180, becomes the new height.
    const int top = stack->getContentSize(true);
    // Places are measured with the stack at its top.
    stack->scrollTo(true, 0);
    editor->setPosition(0, top, 0, 0, nullptr);
    editor->show(0);
    RECT placed;
    getRectInParent(editor->getHwnd(), &placed);
    // The new editor comes into view at the bottom.
    stack->setContentSize(true, placed.bottom);
    stack->scrollTo(true, placed.bottom);
}

void TransformWindow::addTransform() {
    // Without a list or a selection the row is -1, for which atRow gives null.
    const TransformKind* kind = TransformKind::atRow(kindList ? TOVwin::ListView::getFirstSelected(kindList) : -1);
    if (!kind || !ruleSet) return;
    // The new transform goes to the end of the list, so the indices held by the existing editors
    // stay right and no rebuild is needed.
    const int index = ruleSet->insertTransform(-1, kind->type, kind->initial[0], kind->initial[1], kind->initial[2]);
    addSubWindow(index);
}

// ---------------------------------------------------------------- an editor

TransformWindow::SubWindow::SubWindow(TransformWindow* owner, int index, int type, double value1, double value2,
                                      double value3)
    : index(index), type(type), value1(value1), value2(value2), value3(value3), owner(owner) {
    // A field left empty (a type without fields) compares with the empty text.
    for (TLabel& text : shown) text.setWide(u"");
}

TransformWindow::SubWindow::~SubWindow() {
    // Set before the window closes, so that a lost-focus report on the way out writes nothing.
    // This also covers an editor that is deleted while the pane itself is not leaving.
    closing = true;
    close(0);
}

void TransformWindow::SubWindow::getTemplateId(int* resourceId, void**, int*) { *resourceId = kind().editorDialog; }

int TransformWindow::SubWindow::fieldOf(int controlId) {
    switch (controlId) {
        case TOV_EDITOR_CHANCE:
        case TOV_EDITOR_CHANCE_SPIN:
        case TOV_EDITOR_MIN:
        case TOV_EDITOR_MIN_SPIN:
            // The chance box and the minimum box share field 0: they belong to different dialogs,
            // and each shows the first value.
            return 0;
        case TOV_EDITOR_MAX:
        case TOV_EDITOR_MAX_SPIN:
            return 1;
        case TOV_EDITOR_STEP:
        case TOV_EDITOR_STEP_SPIN:
            return 2;
        default:
            return -1;
    }
}

double TransformWindow::SubWindow::lowerBound(int controlId) const {
    const int value = fieldOf(controlId);
    return value < 0 ? 0.0 : kind().lower[value];
}

double TransformWindow::SubWindow::upperBound(int controlId) const {
    const int value = fieldOf(controlId);
    return value < 0 ? 0.0 : kind().upper[value];
}

int TransformWindow::SubWindow::spinnerForEdit(int editId) {
    switch (editId) {
        case TOV_EDITOR_CHANCE:
            return TOV_EDITOR_CHANCE_SPIN;
        case TOV_EDITOR_MIN:
            return TOV_EDITOR_MIN_SPIN;
        case TOV_EDITOR_MAX:
            return TOV_EDITOR_MAX_SPIN;
        case TOV_EDITOR_STEP:
            return TOV_EDITOR_STEP_SPIN;
        default:
            return 0;
    }
}

int TransformWindow::SubWindow::editForSpinner(int spinnerId) {
    switch (spinnerId) {
        case TOV_EDITOR_CHANCE_SPIN:
            return TOV_EDITOR_CHANCE;
        case TOV_EDITOR_MIN_SPIN:
            return TOV_EDITOR_MIN;
        case TOV_EDITOR_MAX_SPIN:
            return TOV_EDITOR_MAX;
        case TOV_EDITOR_STEP_SPIN:
            return TOV_EDITOR_STEP;
        default:
            return 0;
    }
}

void TransformWindow::SubWindow::toDisplayUnits(double* value) const {
    *value = kind().toDisplay(*value, owner->displayUnits());
}

void TransformWindow::SubWindow::fromDisplayUnits(double* value) const {
    *value = kind().fromDisplay(*value, owner->displayUnits());
}

TLabelPtrRet TransformWindow::SubWindow::formatValue(double value) const {
    return kind().format(value, owner->displayUnits());
}

double TransformWindow::SubWindow::parseValue(TLabelArg text) const {
    double value = TypedNumber::read(text);
    fromDisplayUnits(&value);
    return value;
}

void TransformWindow::SubWindow::onInitDialog() {
    HWND window = getHwnd();
    {
        Interpreter texts("SCT Transforms");
        const TLabel title(texts.translate(kind().name, kind().name));
        setItemText(TOV_TRANSFORM_GROUP, "%Ts", static_cast<const TOVapi::TString*>(&title));
        const struct {
            const char* key;
            int id;
        } labels[] = {{"Min", TOV_EDITOR_MIN_LABEL},   {"Max", TOV_EDITOR_MAX_LABEL},
                      {"Step", TOV_EDITOR_STEP_LABEL}, {"Move Up", TOV_EDITOR_MOVE_UP},
                      {"Delete", TOV_EDITOR_DELETE},   {"Application", TOV_EDITOR_CHANCE_LABEL}};
        for (const auto& label : labels) {
            // The table names the controls of both editor dialogs; those the current dialog lacks
            // are skipped.
            if (!GetDlgItem(window, label.id)) continue;
            const TLabel text(texts.translate(label.key, ""));
            if (text.length() > 0) setItemText(label.id, "%Ts", static_cast<const TOVapi::TString*>(&text));
        }
    }
    // Only the edit boxes of this editor's own dialog.
    const bool chance = kind().editorDialog == TOV_CHANCE_EDITOR_DIALOG;
    const FieldControls* fields = chance ? chanceFields : rangeFields;
    const int fieldCount = chance ? 1 : 3;
    // Every edit box of the dialog is subclassed, but the next loop fills only as many as the kind
    // shows. A type outside 1 to 6 has the three range boxes and fills none.
    for (int i = 0; i < fieldCount; ++i) TOVwin::EditBox::subclass(GetDlgItem(window, fields[i].edit));
    for (int i = 0; i < fieldCount && i < kind().shownFields; ++i)
        initControl(fields[i].edit, fields[i].spinner, *field(fields[i].value));
}

void TransformWindow::SubWindow::initControl(int edit, int spinner, double value) {
    HWND window = getHwnd();
    const int at = fieldOf(edit);
    if (at < 0) return;
    HWND spin = GetDlgItem(window, spinner);
    // The editor writes every text itself; the spinner only steps.
    SendMessageW(spin, UDM_SETBASE, 10, 0);
    Units& units = owner->displayUnits();
    // The range is in shown units and needs the 32-bit message: a translation limit of 100000 at a
    // factor of 100 is 10000000. It must be set before showField, because the control cuts a
    // position to its current range.
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(kind().spinnerLower(at, units)),
                 static_cast<LPARAM>(kind().spinnerUpper(at, units)));
    showField(edit, at, formatValue(value));
}

void TransformWindow::SubWindow::showField(int edit, int value, TLabelArg text) {
    HWND window = getHwnd();
    // Each text the editor writes is remembered here; otherwise the next lost focus would take the
    // editor's own text for something the user typed.
    shown[value] = text;
    setText(window, edit, shown[value]);
    // The spinner stands at the value, so that it stops where the value does.
    double position = *field(value);
    // The position comes from the field and not from the text, so the field must already hold the
    // new value. The spinner takes whole numbers: 12.7 puts it at 12 while the box keeps the
    // fraction.
    toDisplayUnits(&position);
    SendMessageW(GetDlgItem(window, spinnerForEdit(edit)), UDM_SETPOS32, 0,
                 static_cast<LPARAM>(Units::saturatedInt(position)));
}

TLabelPtrRet TransformWindow::SubWindow::applyEdit(int controlId, TLabelArg text, double delta, bool typed) {
    const int at = fieldOf(controlId);
    if (at < 0) return TLabelPtrRet();
    double* value = field(at);
    *value = kind().edited(at, text, typed, *value, delta, owner->displayUnits());
    // Without a rule set the edit changes only this editor's own field.
    if (TOVscatter::RuleSet* ruleSet = owner->boundRuleSet()) {
        // The three values are written together, so the two fields not being edited go back as
        // they were last read. Reading them again makes the returned text show what the rule set
        // holds, even if it differs from what was sent.
        ruleSet->setTransform(index, type, value1, value2, value3);
        ruleSet->getTransform(index, &type, &value1, &value2, &value3);
    }
    return formatValue(*field(at));
}

INT_PTR TransformWindow::SubWindow::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            onInitDialog();
            return TRUE;
        case WM_DESTROY:
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->code != UDN_DELTAPOS) return FALSE;
            if (writesNothing()) return TRUE;
            const int spinner = static_cast<int>(header->idFrom);
            // An id that is no spinner gives 0 here, then field -1, and is ignored.
            const int edit = editForSpinner(spinner);
            const int at = fieldOf(edit);
            if (at < 0) return TRUE;
            const TLabel text(itemText(window, edit));
            // Text still pending in the box counts as the start of the step: if the box last
            // showed 10 and the user typed 20, a step of 1 gives 21. Unchanged text leaves typed
            // false, so the step starts from the exact stored value.
            const bool typed = TLabel::compare(text, shown[at]) != 0;
            const double delta = reinterpret_cast<const NMUPDOWN*>(header)->iDelta;
            showField(edit, at, applyEdit(spinner, text, delta, typed));
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (code == EN_KILLFOCUS) {
                const int at = fieldOf(id);
                // fieldOf accepts spinner ids as well, so spinnerForEdit is what limits this to
                // edit boxes.
                if (writesNothing() || at < 0 || spinnerForEdit(id) == 0) return TRUE;
                // Passing through a field writes nothing: only a text the user
                // changed is taken.
                const TLabel text(itemText(window, id));
                // Taking unchanged text would lose digits, since %g shows six: a stored 12.345678
                // reads 12.3457 and would be stored that way.
                if (TLabel::compare(text, shown[at]) == 0) return TRUE;
                showField(id, at, applyEdit(id, text, 0.0, true));
                return TRUE;
            }
            if (code != BN_CLICKED || (id != TOV_EDITOR_DELETE && id != TOV_EDITOR_MOVE_UP)) return FALSE;
            // The pane, the rule set and the index are copied to locals because they are needed
            // around a rebuild that ends this object's life.
            TransformWindow* pane = owner;
            TOVscatter::RuleSet* ruleSet = pane->boundRuleSet();
            if (!ruleSet || writesNothing()) return FALSE;
            const int at = index;
            // The rebuild deletes this editor with all the others: nothing of
            // it is touched after that.
            if (id == TOV_EDITOR_DELETE) {
                // Every later transform moves down one index, so the editors behind this one would
                // address the wrong entry without a rebuild: after removing 1, the old 2 is 1.
                ruleSet->removeTransform(at);
                pane->rebuild(-1);
                return FALSE;
            }
            int scroll = 0;
            if (at > 0 && pane->editorStack()) {
                // The moved editor stays under the pointer.
                scroll = pane->editorStack()->getScrollPos(true) - getHeight();
                // The height is read while this editor still has its window. Scrolled to 300 with
                // a height of 120, the stack goes to 180; near the top the result could be
                // negative, which rebuild would take to mean the current position.
                if (scroll < 0) scroll = 0;
            }
            ruleSet->swapTransforms(at, at - 1);
            pane->rebuild(scroll);
            return FALSE;
        }
        default:
            return FALSE;
    }
}
