/*
 * Drives the editor through its panes: a fixture sets up a scene, an editor and a run, finders
 * locate the stacked child dialogs, and readers and input functions work on their controls. A test
 * makes the scene first, then the editor, then opens it; endSession takes them down in the reverse
 * order. The DLL is shared between tests, while the memory hooks are installed and checked for
 * each one. Clicks are tried with mouse messages while a NotifySpy watches the list's parent, and
 * the notification is synthesised when the list does not raise it.
 */
#include "EditorPanesWin.h"

#include <algorithm>

#include "ControlInputWin.h"
#include "EditorResources.h"
#include "PaneResources.h"

namespace testhost {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

namespace {

PluginDll* sharedDll = nullptr;

// One property name for each kind of owner, so a spy and a destroy hook can sit on the same window
// without overwriting each other's pointer.
const wchar_t spyProperty[] = L"testhost.NotifySpy";
const wchar_t hookProperty[] = L"testhost.DestroyHook";

std::string utf8Of(const wchar_t* text) { return utf8(reinterpret_cast<const char16_t*>(text)); }

bool isDialog(HWND window) {
    wchar_t kind[16] = {};
    GetClassNameW(window, kind, 16);
    return wcscmp(kind, L"#32770") == 0;
}

}  // namespace

// ---------------------------------------------------------------- the session

void PaneSession::SetUpTestSuite() {
    // Runs once for each suite built on this fixture; the check lets them share one loaded DLL.
    if (!sharedDll) sharedDll = new PluginDll(pluginDllPath());
}

void PaneSession::SetUp() {
    ASSERT_TRUE(sharedDll->loaded()) << sharedDll->failure;
    // Poisoning is switched on before the DLL gets the hooks, so it covers the first block too.
    hooks.setPoisoning(true);
    sharedDll->setMemoryAllocation(CountingHooks::allocate, CountingHooks::release);
}

void PaneSession::TearDown() {
    // The session goes first, so that what is still live afterwards was really left behind. The
    // held blocks are released before the violations are read, and the hooks are taken out last,
    // so blocks go back through the pair they came from.
    endSession();
    EXPECT_EQ(hooks.live(), 0) << "everything the DLL allocated went back";
    EXPECT_EQ(hooks.foreignReleases, 0) << "nothing was released twice or unknown";
    hooks.releaseHeld();
    EXPECT_EQ(hooks.poisonViolations, 0) << "nothing wrote into a released block";
    sharedDll->setMemoryAllocation(nullptr, nullptr);
}

void PaneSession::makeScene(bool withListener) { scene = std::make_unique<EditorScene>(*sharedDll, withListener); }

void PaneSession::makeEditor() {
    editor = scene->makeEditor();
    ASSERT_NE(editor, nullptr) << "no editor for code 20007";
}

TOVscatter::RuleSet* PaneSession::ruleSet(const std::string& name) {
    TOVscatter::RuleSet* made = scene->makeRuleSet(name);
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_NE(made, nullptr) << "the DLL made no rule set for code 20005";
    // With no editor yet, the rule set belongs to the scene alone, and the test has to add it to
    // the editor itself.
    if (made && editor) editor->addRuleSet(made);
    return made;
}

void PaneSession::openEditor() {
    // Taken before the run starts, so what the editor logs while opening counts as part of this
    // session.
    logStart = scene->log.calls.size();
    run = std::make_unique<EditorRun>(editor);
    ASSERT_TRUE(run->opened()) << "the editor did not show";
}

void PaneSession::endSession() {
    // The run ends first because it still uses the editor, and the editor goes before the scene,
    // which deletes the plug-in object. With the pointers cleared, TearDown can call this again
    // after a test has done so.
    run.reset();
    delete editor;
    editor = nullptr;
    scene.reset();
}

// A failed ASSERT leaves only this function; the calling test carries on.
void PaneSession::step(std::function<void()> body) { ASSERT_TRUE(run->step(std::move(body))); }

void PaneSession::pressKey(UINT key) {
    // Posted so that the key passes through the modal loop, where dialog keys are handled; a sent
    // message would go straight to the control. GetFocus is asked inside the step because the
    // focus belongs to the editor's thread.
    run->post([key] { PostMessageW(GetFocus(), WM_KEYDOWN, key, 1); });
}

void PaneSession::menu(int command) {
    // A zero high word and a null lParam mark the command as coming from a menu and not from a
    // control.
    step([&] { SendMessageW(run->editor(), WM_COMMAND, MAKEWPARAM(command, 0), 0); });
}

HWND PaneSession::combo() const { return item(TOV_RULESET_COMBO); }

HWND PaneSession::container() const { return FindWindowExW(run->editor(), nullptr, L"#32770", nullptr); }

// ---------------------------------------------------------------- the panes

RECT rectInParent(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // Converts both corners from screen to parent coordinates. A window at (110, 220) in a parent
    // whose client area starts at (100, 200) gets left 10 and top 20.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::vector<HWND> childDialogs(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (isDialog(child)) found.push_back(child);
    // Siblings are walked in z-order, which need not follow the layout, so they are sorted by
    // their top edge. Callers rely on this order from top to bottom.
    std::sort(found.begin(), found.end(), [](HWND a, HWND b) { return rectInParent(a).top < rectInParent(b).top; });
    return found;
}

namespace {
bool hasListView(HWND pane, int item) {
    HWND found = GetDlgItem(pane, item);
    wchar_t name[32] = {};
    return found && GetClassNameW(found, name, 32) && lstrcmpiW(name, L"SysListView32") == 0;
}
}  // namespace

EditorPanes findPanes(HWND container) {
    EditorPanes panes;
    if (!container) return panes;
    panes.stacked = childDialogs(container);
    std::vector<HWND> guides;
    // Item ids repeat across the panes' dialogs (the template pane's buttons
    // carry the proxy and transform lists' ids), so a pane is known by a
    // list view under its list's id.
    for (HWND pane : panes.stacked) {
        if (hasListView(pane, TOV_PROXY_LIST)) panes.proxy = pane;
        if (hasListView(pane, TOV_GUIDE_LIST)) guides.push_back(pane);
        if (hasListView(pane, TOV_TRANSFORM_KINDS)) panes.transform = pane;
    }
    // The guide panes share one list id and differ only in position: the topmost is the
    // attractor's, then the repulsor's, then the focus's. With two found, focus keeps its initial
    // value.
    if (guides.size() > 0) panes.attractor = guides[0];
    if (guides.size() > 1) panes.repulsor = guides[1];
    if (guides.size() > 2) panes.focus = guides[2];
    return panes;
}

Strings listColumn(HWND list, int column) {
    Strings texts;
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        wchar_t buffer[256] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 256;
        // This message takes the row in wParam; the item carries only the column and the buffer.
        // Text beyond 255 characters is cut off.
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        texts.push_back(utf8Of(buffer));
    }
    return texts;
}

int listPicture(HWND list, int row, int column) {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = column;
    // Here the row is read from iItem, and wParam stays 0. A failed read gives -1.
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.iImage : -1;
}

std::vector<int> listPictures(HWND list, int column) {
    std::vector<int> pictures;
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) pictures.push_back(listPicture(list, row, column));
    return pictures;
}

std::vector<int> selectedRows(HWND list) {
    std::vector<int> rows;
    // Each search starts after the row given, so -1 begins at the top. With rows 1 and 3 selected,
    // it goes from -1 to 1, to 3, and ends at -1.
    for (int at = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         at >= 0; at = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED)))
        rows.push_back(at);
    return rows;
}

std::string headerText(HWND list, int column) {
    wchar_t buffer[256] = {};
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 256;
    if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item)))
        return "(none)";
    return utf8Of(buffer);
}

LPARAM listData(HWND list, int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : 0;
}

HWND editorStack(HWND transformPane) {
    // The pane's topmost child dialog is taken as the stack; the editors are that dialog's own
    // child dialogs, one level further down.
    const std::vector<HWND> stacks = childDialogs(transformPane);
    return stacks.empty() ? nullptr : stacks.front();
}

std::vector<HWND> transformEditors(HWND transformPane) {
    HWND stack = editorStack(transformPane);
    return stack ? childDialogs(stack) : std::vector<HWND>();
}

// ---------------------------------------------------------------- spies and hooks

namespace {

// A procedure of the test's put in front of a window's own, with its owner
// kept under the property; it leaves the window as the window goes, or
// when its owner does.
WNDPROC installProcedure(HWND window, const wchar_t* property, void* owner, WNDPROC procedure) {
    // The owner is stored before the procedure is swapped, so the new procedure finds it from its
    // first message on.
    SetPropW(window, property, owner);
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

void removeProcedure(HWND window, const wchar_t* property, WNDPROC replaced) {
    // The window may have gone before its owner. Putting back the replaced procedure undoes later
    // installations too, so two on one window have to be removed in reverse order.
    if (!IsWindow(window)) return;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced));
    RemovePropW(window, property);
}

LRESULT passOn(HWND window, const wchar_t* property, WNDPROC next, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCDESTROY is the last message a window gets, so the property and the procedure come off
    // now. The message still reaches the next procedure, which was passed by value.
    if (message == WM_NCDESTROY) removeProcedure(window, property, next);
    return CallWindowProcW(next, window, message, wParam, lParam);
}

}  // namespace

NotifySpy::NotifySpy(HWND spied) : window(spied) { replaced = installProcedure(window, spyProperty, this, spyProc); }

NotifySpy::~NotifySpy() { removeProcedure(window, spyProperty, replaced); }

LRESULT CALLBACK NotifySpy::spyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* spy = static_cast<NotifySpy*>(GetPropW(window, spyProperty));
    if (!spy) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The -1 values stay for notifications that are not about a list item. lParam points to a
        // different structure for each code, so the code is checked before each cast.
        Seen seen{header->code, -1, -1};
        if (header->code == LVN_ITEMACTIVATE) {
            const auto* activated = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            seen.item = activated->iItem;
            seen.subItem = activated->iSubItem;
        } else if (header->code == LVN_COLUMNCLICK || header->code == LVN_ITEMCHANGED) {
            const auto* changed = reinterpret_cast<const NMLISTVIEW*>(lParam);
            seen.item = changed->iItem;
            seen.subItem = changed->iSubItem;
        }
        // Recorded before the pane handles it, so notifications raised during the handling come
        // after it in the list.
        spy->seen.push_back(seen);
    }
    return passOn(window, spyProperty, spy->replaced, message, wParam, lParam);
}

DestroyHook::DestroyHook(HWND hooked, std::function<void(HWND)> run) : window(hooked), action(std::move(run)) {
    replaced = installProcedure(window, hookProperty, this, hookProc);
}

DestroyHook::~DestroyHook() { removeProcedure(window, hookProperty, replaced); }

LRESULT CALLBACK DestroyHook::hookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* hook = static_cast<DestroyHook*>(GetPropW(window, hookProperty));
    if (!hook) return DefWindowProcW(window, message, wParam, lParam);
    // The action runs before the window's own handling, while its child windows still exist. The
    // started flag keeps it to one run; completed stays false if the action does not return
    // normally.
    if (message == WM_DESTROY && !hook->started) {
        hook->started = true;
        hook->action(window);
        hook->completed = true;
    }
    return passOn(window, hookProperty, hook->replaced, message, wParam, lParam);
}

// ---------------------------------------------------------------- input

namespace {

void pressAndRelease(HWND target, POINT at) {
    SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

POINT middle(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

}  // namespace

ClickPath clickListCell(HWND list, int row, int subItem) {
    RECT cell{};
    // The message reads the column from top and the wanted part from left. For column 0 the bounds
    // cover the whole row: with two columns 100 wide, their middle would be 100, which lies in
    // column 1, so the label is asked for instead.
    cell.top = subItem;
    cell.left = subItem == 0 ? LVIR_LABEL : LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
    const POINT at = middle(cell);
    // Where the list places the point in another cell, a real click would
    // act there: the activation is sent for the cell instead.
    LVHITTESTINFO hit{};
    hit.pt = at;
    SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.iItem == row && hit.iSubItem == subItem) {
        // The list sends its notifications to its parent, so the spy sits there, and only for the
        // length of the click.
        NotifySpy spy(GetParent(list));
        pressAndRelease(list, at);
        for (const NotifySpy::Seen& seen : spy.seen)
            if (seen.code == LVN_ITEMACTIVATE) return ClickPath::byTheList;
    }
    input::activateListItem(list, row, subItem);
    return ClickPath::synthesised;
}

ClickPath clickListHeader(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT rect{};
    // The rectangle is in the header's own coordinates, so the click goes to the header, not the
    // list. A missing column fails here and is synthesised below.
    if (header && SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&rect))) {
        NotifySpy spy(GetParent(list));
        pressAndRelease(header, middle(rect));
        for (const NotifySpy::Seen& seen : spy.seen)
            if (seen.code == LVN_COLUMNCLICK && seen.subItem == column) return ClickPath::byTheList;
    }
    input::clickListColumn(list, column);
    return ClickPath::synthesised;
}

void editListLabel(HWND list, int row, const std::u16string& text, bool cancel) {
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, static_cast<WPARAM>(row), 0));
    ASSERT_NE(edit, nullptr) << "the list opened no edit box";
    // With everything selected, the first character typed replaces the old text. An empty text
    // types nothing, so a backspace has to clear the selection.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty()) SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    // One message for each UTF-16 unit, so a character outside the basic plane arrives as two.
    for (char16_t unit : text) SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(unit), 1);
    SendMessageW(edit, WM_KEYDOWN, cancel ? VK_ESCAPE : VK_RETURN, 1);
}

LRESULT spin(HWND upDown, int delta) {
    NMUPDOWN step{};
    step.hdr.hwndFrom = upDown;
    step.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(upDown));
    step.hdr.code = UDN_DELTAPOS;
    // The notification carries the current position and the step, as the control reports them
    // before it moves. The control's position is not changed here; the caller gets the parent's
    // answer.
    step.iPos = static_cast<int>(SendMessageW(upDown, UDM_GETPOS32, 0, 0));
    step.iDelta = delta;
    return SendMessageW(GetParent(upDown), WM_NOTIFY, step.hdr.idFrom, reinterpret_cast<LPARAM>(&step));
}

void sendKillFocus(HWND edit) {
    // Only the notification is sent; the focus itself stays where it is.
    SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(edit));
}

}  // namespace testhost
