/*
 * Runs a modal editor dialog over the rule sets, proxies and guides offered to it. The offered
 * objects sit in ordered lists without duplicates, and the combo box carries each rule set's
 * pointer as item data. Commands set `current` and then call updatePanes, which builds the child
 * panes when first needed and binds them to that rule set, or deletes them when there is none.
 * Destroying the window clears `current` and the panes but leaves the offered lists, so the editor
 * can run again over the same objects.
 */
#include "RuleSetWindow.h"

#include <algorithm>
#include <new>

#include "Attractor.h"
#include "ComboBox.h"
#include "EditorResources.h"
#include "Focus.h"
#include "GuideWindow.h"
#include "HostObjects.h"
#include "Interpreter.h"
#include "Memory.h"
#include "Proxy.h"
#include "ProxyWindow.h"
#include "Repulsor.h"
#include "RuleSet.h"
#include "SeedText.h"
#include "TOVsctInternal.h"
#include "TemplateWindow.h"
#include "TransformWindow.h"
#include "TypesSCT.h"
#include "WideText.h"

namespace {

// The texts of the message tables that replace a dialog's own, by key.
struct ItemKey {
    const char* key;
    int id;  // 0: the caption
};

const ItemKey editorItemKeys[] = {
    {"Title", 0},
    {"Name", TOV_RULESET_NAME_LABEL},
    {"New", TOV_RULESET_NEW},
    {"Delete", TOV_RULESET_DELETE},
    {"Populate", TOV_RULESET_POPULATE},
    {"Exit", TOV_RULESET_EXIT},
};

struct MenuKey {
    const char* key;
    UINT item;
    bool byPosition;  // the two popups have no command of their own
};

// The two popups are found by position, 0 and 1 in the menu bar, so their rows depend on the order
// of the menus in the resource. New, Delete, Populate and Exit share their ids with the buttons,
// and onCommand serves both.
const MenuKey editorMenuKeys[] = {
    {"Menu-Rule Set", 0, true},
    {"Menu-Rule Set-New", TOV_RULESET_NEW, false},
    {"Menu-Rule Set-Change Name", TOV_MENU_CHANGE_NAME, false},
    {"Menu-Rule Set-Delete", TOV_RULESET_DELETE, false},
    {"Menu-Rule Set-Populate", TOV_RULESET_POPULATE, false},
    {"Menu-Rule Set-Exit", TOV_RULESET_EXIT, false},
    {"Menu-Settings", 1, true},
    {"Menu-Settings-Preview", TOV_MENU_PREVIEW, false},
    {"Menu-Settings-Seed", TOV_MENU_SEED, false},
};

const ItemKey seedItemKeys[] = {
    {"Title", 0},
    {"Info", TOV_SEED_LABEL},
    {"OK", TOV_SEED_OK},
};

// Sets each non-empty text of the section on its item, as text: a "%" in a
// table entry shows as it is.
void relabel(TOVwin::BaseWindow& window, Interpreter& texts, const ItemKey* keys, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const TLabel text(texts.translate(keys[i].key, ""));
        if (text.length() > 0) window.setItemText(keys[i].id, "%Ts", static_cast<const TOVapi::TString*>(&text));
    }
}

// The plug-in's own kind of rule set, or null when memory runs out. Its
// factory gives none that could not join the plug-in object's list, where
// the host finds the rule sets that nobody owns.
TOVscatter::RuleSet* makeRuleSet() {
    TOVapi::Param* made = createByTypeCode(TOVscatterCodes::ruleSet);
    auto* ruleSet = dynamic_cast<TOVscatter::RuleSet*>(made);
    // A made object of another kind fails the cast and is deleted here, since the caller would see
    // only null and could not free it. When nothing was made, deleting null does nothing.
    if (!ruleSet) delete made;
    return ruleSet;
}

// Null stands both for a missing plug-in object and for one without a listener; callers treat the
// two alike.
HostListener* pluginListener() {
    TOVsctInternal* plugin = TOVsctInternal::singleton;
    return plugin ? plugin->getHostListener() : nullptr;
}

// An object without a host object, or with one that reports itself invalid, is turned away by the
// add methods below.
bool usable(RuleSetHostObject* host) { return host && host->isValid(); }
bool usable(GuideHostObject* host) { return host && host->isValid(); }
bool usable(ProxyHostObject* host) { return host && host->isValid(); }

}  // namespace

// ---------------------------------------------------------------- offered objects

template <class T>
bool RuleSetWindow::Offered<T>::add(T* item) {
    // False also stands for null and for an item already listed, not just for lack of memory. A
    // caller that deletes the item on false must therefore know that it is new, as the two callers
    // that pass a freshly made rule set do.
    if (!item || contains(item)) return false;
    try {
        order.push_back(item);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Both containers must hold the same pointers. When the second insertion runs out of memory
    // the first is taken back, so a failed add leaves everything as it was.
    try {
        members.insert(item);
    } catch (const std::bad_alloc&) {
        order.pop_back();
        return false;
    }
    return true;
}

// The set is asked first, so an item that was never added costs no pass over the sequence. The
// rest keep their order, which is the order shown in the combo box.
template <class T>
void RuleSetWindow::Offered<T>::remove(T* item) {
    if (members.erase(item) == 0) return;
    order.erase(std::remove(order.begin(), order.end(), item), order.end());
}

// ---------------------------------------------------------------- life

RuleSetWindow::RuleSetWindow() {}

// The panes go first, while the lists they were given still exist. close is called here, not left
// to a base class, because during this body the object still counts as a RuleSetWindow and a
// message sent to it can still reach this dialogProc.
RuleSetWindow::~RuleSetWindow() {
    current = nullptr;
    deletePanes();
    close(0);
}

TOVapi::BaseObject* RuleSetWindow::make() {
    RuleSetWindow* editor = TOV_NEW RuleSetWindow;
    if (!editor) return nullptr;
    // The cast fixes which base the returned pointer belongs to: it goes through RuleSetDialog, so
    // a caller that casts back must take the same path.
    return static_cast<TOVscatter::RuleSetDialog*>(editor);
}

// ---------------------------------------------------------------- the host's interface

void RuleSetWindow::addRuleSet(TOVscatter::RuleSet* ruleSet) {
    // The host object is checked only for rule sets offered from outside. Those the editor makes
    // go straight to ruleSets.add, because the host may attach its object only when it is told of
    // them.
    if (!ruleSet || ruleSets.contains(ruleSet) || !usable(ruleSet->getHostObject())) return;
    ruleSets.add(ruleSet);
}

void RuleSetWindow::addRepulsor(TOVscatter::Repulsor* repulsor) {
    if (!repulsor || repulsors.contains(repulsor) || !usable(repulsor->getHostObject())) return;
    repulsors.add(repulsor);
}

void RuleSetWindow::addProxy(TOVscatter::Proxy* proxy) {
    if (!proxy || proxies.contains(proxy) || !usable(proxy->getHostObject())) return;
    proxies.add(proxy);
}

void RuleSetWindow::addFocus(TOVscatter::Focus* focus) {
    if (!focus || foci.contains(focus) || !usable(focus->getHostObject())) return;
    foci.add(focus);
}

void RuleSetWindow::addAttractor(TOVscatter::Attractor* attractor) {
    // The attractor pane relies on the plug-in's own kind; anything else
    // offered as an attractor is left out.
    auto* own = dynamic_cast< ::Attractor*>(attractor);
    if (!own || attractors.contains(own) || !usable(own->getHostObject())) return;
    attractors.add(own);
}

// Every object passes the same checks as one offered singly, so those already in a list keep their
// place and are not added twice.
void RuleSetWindow::addAllFromPlugin() {
    TOVsctInternal* plugin = TOVsctInternal::singleton;
    if (!plugin) return;
    for (::RuleSet* ruleSet : plugin->ruleSets()) addRuleSet(ruleSet);
    for (::Proxy* proxy : plugin->proxies()) addProxy(proxy);
    for (::Attractor* attractor : plugin->attractors()) addAttractor(attractor);
    for (::Focus* focus : plugin->focuses()) addFocus(focus);
    for (::Repulsor* repulsor : plugin->repulsors()) addRepulsor(repulsor);
}

intptr_t RuleSetWindow::doModal(HWND parent) {
    // The system answers 0 for a parent that is no window, which would read
    // as "showing already".
    if (parent && !IsWindow(parent)) return -1;
    return runModal(parent, nullptr);
}

int32_t RuleSetWindow::setUnit(int32_t index, double factor, StringRef name) {
    return units.setUnit(index, factor, TLabelArg(name));
}

void RuleSetWindow::getTemplateId(int* resourceId, void**, int*) { *resourceId = TOV_RULESET_DIALOG; }

// The name is read from the host object at each call, never stored here. A rule set without a host
// object shows as the fixed text instead of an empty entry.
TLabelPtrRet RuleSetWindow::ruleSetDisplayName(TOVscatter::RuleSet* ruleSet) {
    TLabelPtrRet name;
    RuleSetHostObject* host = ruleSet ? ruleSet->getHostObject() : nullptr;
    if (host)
        name.setLabel(TLabelArg(host->getName()));
    else
        name.setNarrow("RuleSet");
    return name;
}

// ---------------------------------------------------------------- progress

void RuleSetWindow::progress(int32_t phase, int32_t total, int32_t index, const TOVapi::TString&) {
    HWND window = getHwnd();
    HWND bar = window ? GetDlgItem(window, TOV_PROGRESS_BAR) : nullptr;
    if (!bar) return;
    // A total of 0 or less counts as 1, so the bar never gets an empty or reversed range.
    const int32_t most = std::max(total, 1);
    // Phase 0 sets the range and empties the bar, 1 moves it and 2 empties it again. An unknown
    // phase leaves without redrawing.
    switch (phase) {
        case 0:
            SendMessageW(bar, PBM_SETRANGE32, 0, most);
            SendMessageW(bar, PBM_SETPOS, 0, 0);
            break;
        case 1: {
            // The first step shows 0, the step of index i shows i + 1.
            const int32_t position = index <= 0 ? 0 : index < most ? index + 1 : most;
            // With a total of 5, the indexes 0, 1, 3, 4 and 9 give the positions 0, 2, 4, 5 and 5:
            // the last step fills the bar, and an index past the end stays at the top of the
            // range.
            SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
            break;
        }
        case 2:
            SendMessageW(bar, PBM_SETPOS, 0, 0);
            break;
        default:
            return;
    }
    // Populate runs without returning to the message loop.
    RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---------------------------------------------------------------- the dialog

INT_PTR RuleSetWindow::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return onInitDialog();
        case WM_COMMAND:
            return onCommand(LOWORD(wParam), HIWORD(wParam));
        case WM_DESTROY:
            // The panes' windows go with this one: so do the panes, and the
            // next run builds them again.
            current = nullptr;
            // A window receives WM_DESTROY before its children do, so the pane windows still exist
            // at this point and each pane can close its own.
            deletePanes();
            combo = nullptr;
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR RuleSetWindow::onInitDialog() {
    combo = GetDlgItem(getHwnd(), TOV_RULESET_COMBO);
    localizeControls();
    if (ruleSets.items().empty()) {
        // An editor opened with no rule set makes the first one itself, but only when there is a
        // listener to report it to. Without one it opens with an empty list.
        if (HostListener* listener = pluginListener()) {
            if (TOVscatter::RuleSet* made = makeRuleSet()) {
                if (ruleSets.add(made)) {
                    current = made;
                    listener->ruleSetCreated(made);
                } else {
                    delete made;
                }
            }
        }
    }
    // Comes after the report, so the combo box shows the name the host may just have given.
    // Selecting the first entry also builds and binds the panes.
    refillRuleSetCombo(true);
    return TRUE;
}

void RuleSetWindow::localizeControls() {
    Interpreter texts("SCT RuleSet");
    relabel(*this, texts, editorItemKeys, sizeof editorItemKeys / sizeof editorItemKeys[0]);
    HMENU menu = GetMenu(getHwnd());
    if (!menu) return;
    for (const MenuKey& entry : editorMenuKeys) {
        TLabel text(texts.translate(entry.key, ""));
        if (text.length() < 1) continue;
        // dwTypeData points into this buffer, so it has to live until SetMenuItemInfoW returns.
        TOVwin::WideText wide(text);
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        // Only the type and the text are marked as given, so the item keeps its command id, its
        // state and its popup.
        item.fMask = MIIM_TYPE;
        item.fType = MFT_STRING;
        item.dwTypeData = wide.get();
        SetMenuItemInfoW(menu, entry.item, entry.byPosition ? TRUE : FALSE, &item);
    }
    // The system does not repaint a menu bar after its items change, so the new popup titles would
    // stay unseen without this call.
    DrawMenuBar(getHwnd());
}

INT_PTR RuleSetWindow::onCommand(int id, int code) {
    switch (id) {
        case TOV_RULESET_COMBO:
            // Sent when the user picks an entry. A selection made by the program sends no such
            // notification, which is why the code that sets one calls onRuleSetSelected itself.
            if (code == CBN_SELENDOK) {
                onRuleSetSelected();
                return TRUE;
            }
            if (code == CBN_EDITCHANGE) {
                renameFromCombo();
                return TRUE;
            }
            return FALSE;
        case TOV_RULESET_EXIT:
            // Code 0 is a button click or a menu choice. Other notifications of the same control
            // are left unhandled.
            if (code != 0) return FALSE;
            takeFocusToCombo();
            EndDialog(getHwnd(), TOV_RULESET_EXIT);
            return TRUE;
        case TOV_RULESET_DELETE:
            if (code != 0) return FALSE;
            deleteSelectedRuleSet();
            return TRUE;
        case TOV_RULESET_NEW:
            if (code != 0) return FALSE;
            newRuleSet();
            return TRUE;
        case TOV_RULESET_POPULATE:
            if (code != 0) return FALSE;
            populateCurrent();
            return TRUE;
        case TOV_MENU_CHANGE_NAME:
            // Puts the caret in the combo box, where typing raises CBN_EDITCHANGE and so renames
            // the current rule set.
            SetFocus(combo);
            return FALSE;
        case TOV_MENU_SEED:
            changeSeed();
            return FALSE;
        case TOV_MENU_PREVIEW:
        default:
            return FALSE;
    }
}

// Commands call this before they act, so that an edit field in a pane loses the focus, and can
// take over what was typed, while `current` is still the rule set it belongs to. The IsChild test
// covers the combo box's own edit field, which holds the focus while a name is being typed.
void RuleSetWindow::takeFocusToCombo() {
    if (!combo) return;
    HWND focus = GetFocus();
    if (focus == combo || (focus && IsChild(combo, focus))) return;
    SetFocus(combo);
}

// ---------------------------------------------------------------- rule sets

void RuleSetWindow::refillRuleSetCombo(bool selectFirst) {
    if (!combo) return;
    TOVwin::ComboBox::reset(combo);
    for (TOVscatter::RuleSet* ruleSet : ruleSets.items())
        TOVwin::ComboBox::addString(combo, ruleSetDisplayName(ruleSet), reinterpret_cast<LPARAM>(ruleSet));
    // With selectFirst, the first entry becomes `current` and the panes are bound to it. Otherwise
    // `current` stays and only its entry is selected again. The search goes by pointer, so two
    // rule sets with the same name are not confused.
    if (selectFirst) {
        TOVwin::ComboBox::setCurSel(combo, 0);
        onRuleSetSelected();
    } else if (current) {
        TOVwin::ComboBox::selectByData(combo, reinterpret_cast<LPARAM>(current));
    }
}

void RuleSetWindow::onRuleSetSelected() {
    // Without a combo box `current` becomes null, and updatePanes then takes the panes down.
    current = combo ? reinterpret_cast<TOVscatter::RuleSet*>(TOVwin::ComboBox::getCurData(combo)) : nullptr;
    updatePanes();
}

void RuleSetWindow::renameFromCombo() {
    if (!current || !combo) return;
    RuleSetHostObject* host = current->getHostObject();
    if (!host) return;
    // Read before the refill, which empties the combo box and loses the caret. A caret after the
    // third character gives 3 and 3, and putting these back lets the next key land in the same
    // place.
    DWORD start = 0, end = 0;
    SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int length = static_cast<int>(SendMessageW(combo, WM_GETTEXTLENGTH, 0, 0));
    TLabel typed;
    // The extra character is for the terminating zero. Without memory for the buffer the name
    // stays unchanged.
    if (!typed.reserve(length + 1, TLabel::wideEncoding, false)) return;
    char16_t* buffer = typed.wideBuffer();
    const int read = static_cast<int>(
        SendMessageW(combo, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(buffer)));
    // Ends the text at the count really read, held between 0 and length: for a length of 5, a
    // result of 3 ends it at 3, a result of -1 at 0.
    buffer[std::max(0, std::min(read, length))] = 0;
    host->setName(&typed);
    // The entry takes the name the host object gives back, and typing
    // goes on where it was.
    refillRuleSetCombo(false);
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
}

void RuleSetWindow::newRuleSet() {
    takeFocusToCombo();
    TOVscatter::RuleSet* made = makeRuleSet();
    if (!made) return;
    // Until the list has taken it, the rule set has not been reported to the listener, so it can
    // be deleted here without telling anyone.
    if (!ruleSets.add(made)) {
        delete made;
        return;
    }
    current = made;
    if (HostListener* listener = pluginListener()) listener->ruleSetCreated(made);
    // Named after the report, in which the host may give it a host object.
    const int index = TOVwin::ComboBox::addString(combo, ruleSetDisplayName(made), reinterpret_cast<LPARAM>(made));
    TOVwin::ComboBox::setCurSel(combo, index);
    onRuleSetSelected();
}

void RuleSetWindow::deleteSelectedRuleSet() {
    if (!current) return;
    takeFocusToCombo();
    // Keeps the pointer, because `current` moves on before the object is destroyed.
    TOVscatter::RuleSet* doomed = current;
    ruleSets.remove(doomed);
    // The panes let go of it before it goes: they turn to the rule set that
    // will be shown first, or go themselves when none is left.
    TOVwin::ComboBox::deleteByData(combo, reinterpret_cast<LPARAM>(doomed));
    // With A, B and C in the list and B doomed, the panes turn to A here. When the last rule set
    // goes, `current` is expected to be null and the panes are deleted.
    current = reinterpret_cast<TOVscatter::RuleSet*>(TOVwin::ComboBox::getData(combo, 0));
    updatePanes();
    // A listener is handed the deletion; without one it happens here. By now the offered list, the
    // combo box and the panes have all been turned away from the object.
    if (HostListener* listener = pluginListener())
        listener->deleteRuleSet(doomed);
    else
        delete doomed;
    current = nullptr;
    refillRuleSetCombo(true);
}

void RuleSetWindow::populateCurrent() {
    if (!current) return;
    takeFocusToCombo();
    TOVscatter::RuleSet* target = current;
    HWND window = getHwnd();
    // No input reaches the editor until populate returns, even when the
    // host dispatches messages inside its callbacks: nothing can delete or
    // rebind the rule set meanwhile.
    EnableWindow(window, FALSE);
    // Disabling a window does not take the focus from its children, so keys would still reach the
    // combo box. With no focus window they go nowhere.
    HWND focus = GetFocus();
    if (focus && IsChild(window, focus)) SetFocus(nullptr);
    target->setProgressCallback(progressCallback(), true);
    target->populate();
    // The callback is registered just for the duration of populate, so the rule set does not go on
    // reporting to an editor that may be gone.
    target->setProgressCallback(progressCallback(), false);
    EnableWindow(window, TRUE);
    SetFocus(combo);
    refreshPanesAfterPopulate();
}

void RuleSetWindow::changeSeed() {
    if (!current) return;
    TOVscatter::RuleSet* target = current;
    // The dialog shows the seed's 32 bits as a signed number.
    ChangeSeedWindow dialog(static_cast<int32_t>(target->getSeed()));
    // The dialog ends with 1 only after it has read a valid number; any other result leaves the
    // seed alone. `current` is compared again because messages are dispatched while the dialog
    // runs. The conversions keep the bits: a seed of 4294967295 shows as -1, and -1 is stored as
    // 4294967295.
    if (dialog.runModal(getHwnd(), nullptr) == 1 && current == target)
        target->setSeed(static_cast<uint32_t>(dialog.seed));
}

// ---------------------------------------------------------------- panes

void RuleSetWindow::enableRuleSetCommands(bool enable) {
    HWND window = getHwnd();
    if (!window) return;
    EnableWindow(GetDlgItem(window, TOV_RULESET_DELETE), enable ? TRUE : FALSE);
    EnableWindow(GetDlgItem(window, TOV_RULESET_POPULATE), enable ? TRUE : FALSE);
    // The buttons and the menu items have the same ids but separate states, so both must be
    // switched.
    if (HMENU menu = GetMenu(window)) {
        const UINT state = MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED);
        EnableMenuItem(menu, TOV_RULESET_POPULATE, state);
        EnableMenuItem(menu, TOV_RULESET_DELETE, state);
    }
    // The placeholder and the pane frame take turns: one is hidden whenever the other is shown.
    ShowWindow(GetDlgItem(window, TOV_PANE_PLACEHOLDER), enable ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(window, TOV_PANE_FRAME), enable ? SW_SHOW : SW_HIDE);
}

void RuleSetWindow::updatePanes() {
    // Callers set `current` first and call this to make the dialog match. Going from one rule set
    // to another keeps the panes and only binds them anew; they are deleted when no rule set is
    // left.
    if (current) {
        enableRuleSetCommands(true);
        buildPanes();
    } else {
        deletePanes();
        enableRuleSetCommands(false);
    }
}

void RuleSetWindow::buildPanes() {
    HWND window = getHwnd();
    if (!window) return;
    if (!container) {
        container = TOV_NEW TOVwin::BlankWindow;
        if (!container) return;
        // Both bars as needed would leave it to the system whether the
        // panes, about twice as tall as the frame, can all be reached: the
        // vertical bar and the wheel are always there.
        container->enableScrolling(false, true);
        container->createChild(window, false, nullptr);
        // A container without a window is of no use to the panes. Clearing the pointer makes the
        // next call try again instead of taking it for a finished one.
        if (!container->getHwnd()) {
            delete container;
            container = nullptr;
            return;
        }
        container->setContentSize(true, initialContentHeight);
        container->layoutBetween(TOV_PANE_FRAME, 0, 1, 0, 1, 0, 1, 0, 1);
        container->show(0);
    }
    HWND inside = container->getHwnd();
    // Places are measured with the container at its top.
    container->scrollTo(true, 0);
    int next = 0;  // the top of the next pane
    bool stacked = false;
    for (int place = 0; place < paneCount; ++place) {
        if (!panes[place]) {
            TOVwin::BaseWindow* made = makePane(place);
            if (!made) continue;
            made->createChild(inside, false, nullptr);
            if (!made->getHwnd()) {
                releasePane(place);
                delete made;
                continue;
            }
            // Stored only after its window exists, so the code below may ask any pane it finds
            // here for its window handle.
            panes[place] = made;
            made->setPosition(0, next, 0, 0, nullptr);
            made->show(0);
        }
        RECT placed;
        TOVwin::BaseWindow::getRectInParent(panes[place]->getHwnd(), &placed);
        // The bottom is measured from the placed window, not computed. A first pane 100 high with
        // a gap of 4 would put the next one at 104, and a pane that could not be made takes no
        // room.
        next = placed.bottom + paneGap;
        stacked = true;
    }
    container->scrollTo(true, 0);
    container->setContentSize(true, stacked ? next : 0);
    // Panes that existed before this call are bound as well; this is how a change of `current`
    // reaches them.
    for (int place = 0; place < paneCount; ++place)
        if (panes[place]) bindPane(place);
}

void RuleSetWindow::deletePanes() {
    // Panes go in reverse order and before the container, whose window is the parent of theirs.
    // Each pointer is cleared, so a second call does nothing, as when the destructor runs after
    // WM_DESTROY.
    for (int place = paneCount - 1; place >= 0; --place) {
        if (!panes[place]) continue;
        releasePane(place);
        delete panes[place];
        panes[place] = nullptr;
    }
    delete container;
    container = nullptr;
}

// Each place is empty until its pane exists. A pane derives from
// TOVwin::BaseWindow with a child dialog of its own; makePane constructs it
// (hidden, without a window) over what it shows, bindPane hands it the
// current rule set, releasePane undoes what makePane told it.
TOVwin::BaseWindow* RuleSetWindow::makePane(int place) {
    switch (place) {
        case proxyPlace: {
            ProxyWindow* made = TOV_NEW ProxyWindow(&proxyList());
            // The proxy pane gets a pointer back to this editor, which releasePane must clear
            // before the pane is deleted.
            if (made) made->setProgressOwner(this);
            return made;
        }
        case attractorPlace:
            return makeGuidePane<AttractorWindow>(attractorList());
        case repulsorPlace:
            return makeGuidePane<RepulsorWindow>(repulsorList());
        case focusPlace:
            return makeGuidePane<FocusWindow>(focusList());
        case transformPlace:
            return TOV_NEW TransformWindow(displayUnits());
        case templatePlace:  // the content templates and their shares
            return TOV_NEW TemplateWindow;
        default:
            return nullptr;
    }
}

template <class Pane>
TOVwin::BaseWindow* RuleSetWindow::makeGuidePane(const GuideList& guides) {
    Pane* made = TOV_NEW Pane;
    // The pane receives the list's address, so the list has to outlive the pane.
    if (made) made->setGuideList(&guides);
    return made;
}

void RuleSetWindow::bindPane(int place) {
    // The casts are unchecked and rely on makePane having put the matching class at each place.
    // Whoever changes the class of a place in one switch must change the others too. The three
    // guide panes can share a case because they are all bound through GuideWindow.
    switch (place) {
        case templatePlace:
            static_cast<TemplateWindow*>(panes[place])->setRuleSet(current);
            break;
        case proxyPlace:
            static_cast<ProxyWindow*>(panes[place])->setRuleSet(current);
            break;
        case attractorPlace:
        case repulsorPlace:
        case focusPlace:
            static_cast<GuideWindow*>(panes[place])->setRuleSet(current);
            break;
        case transformPlace:
            static_cast<TransformWindow*>(panes[place])->setRuleSet(current);
            break;
        default:
            break;
    }
}

void RuleSetWindow::releasePane(int place) {
    if (!panes[place]) return;
    switch (place) {
        case proxyPlace:
            // Cuts the pane's link to the editor before its destructor runs. The other places need
            // no such step.
            static_cast<ProxyWindow*>(panes[place])->setProgressOwner(nullptr);
            break;
        default:
            break;
    }
}

void RuleSetWindow::refreshPanesAfterPopulate() {
    // The proxy pane's populated column shows the new contents.
    if (!panes[proxyPlace]) return;
    // Only the list is filled again; the panes stay bound to the same rule set.
    static_cast<ProxyWindow*>(panes[proxyPlace])->fillList();
}

// ---------------------------------------------------------------- the seed dialog

RuleSetWindow::ChangeSeedWindow::~ChangeSeedWindow() { close(0); }

void RuleSetWindow::ChangeSeedWindow::getTemplateId(int* resourceId, void**, int*) { *resourceId = TOV_SEED_DIALOG; }

INT_PTR RuleSetWindow::ChangeSeedWindow::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            Interpreter texts("SCT Seed");
            relabel(*this, texts, seedItemKeys, sizeof seedItemKeys / sizeof seedItemKeys[0]);
            // TRUE writes the value as signed, so a negative seed appears with its minus sign.
            SetDlgItemInt(window, TOV_SEED_EDIT, static_cast<UINT>(seed), TRUE);
            return TRUE;
        }
        case WM_COMMAND: {
            // Other commands, such as the one the Escape key sends, are reported as unhandled here
            // and do not change the seed.
            if (LOWORD(wParam) != TOV_SEED_OK) return FALSE;
            HWND edit = GetDlgItem(window, TOV_SEED_EDIT);
            const int length = GetWindowTextLengthW(edit);
            TLabel typed;
            uint32_t value = 0;
            bool read = false;
            // When the buffer cannot be had, `read` stays false, and the dialog remains open just
            // as for text that is no number.
            if (typed.reserve(length + 1, TLabel::wideEncoding, false)) {
                char16_t* buffer = typed.wideBuffer();
                const int got = GetWindowTextW(edit, reinterpret_cast<LPWSTR>(buffer), length + 1);
                read = SeedText::parse(buffer, std::max(0, std::min(got, length)), &value);
            }
            // WM_NEXTDLGCTL moves the focus through the dialog manager, which also keeps the
            // default button right; SetFocus alone would not.
            if (!read) {
                // Nothing is lost: the text stays, selected, for the user to mend.
                SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
                SendMessageW(edit, EM_SETSEL, 0, -1);
                return TRUE;
            }
            // Stored before the dialog ends, because changeSeed reads this member once runModal
            // has returned 1.
            seed = static_cast<int32_t>(value);
            EndDialog(window, 1);
            return TRUE;
        }
        case WM_DESTROY:
            return TRUE;
        default:
            return FALSE;
    }
}
