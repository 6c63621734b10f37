// The editor's panes as a user meets them, through the DLL: a session of
// the editor opened over a host window (counting hooks that poison what they
// release handed to the DLL), the panes found in its container, readings of
// their lists and editors, and the user's input to them: real clicks on a
// list's cells and header where the list itself reports them, in-place
// label edits typed and ended with a key, and spies and hooks on the panes'
// windows for what the system sends them.
#pragma once

#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "EditorHostWin.h"

namespace testhost {

using Strings = std::vector<std::string>;

// The product DLL's path; each test program that opens the editor through
// a PaneSession defines it.
const char* pluginDllPath();

// A test of the editor: the scene, the editor of code 20007 and its modal
// run. Every test hands the DLL counting hooks that poison what they
// release, and finds at its end all that the DLL allocated given back and
// nothing written after its release. Its members are public, for the
// functions of a table's cases.
class PaneSession : public ::testing::Test {
public:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    void makeScene(bool withListener = true);
    void makeEditor();
    // A rule set made by type code with a host object of the name, offered
    // to the editor.
    TOVscatter::RuleSet* ruleSet(const std::string& name);
    void openEditor();
    // Ends the run, deletes the editor and the scene: the next case starts anew.
    void endSession();

    // Runs the step on the editor's thread, inside its modal loop.
    void step(std::function<void()> body);
    // A key pressed as the user presses it: posted to the focused window,
    // so that the dialog's own loop sees it.
    void pressKey(UINT key);
    // The menu's command, as the menu sends it (the focus stays).
    void menu(int command);

    HWND item(int id) const { return run->item(id); }
    HWND combo() const;
    HWND container() const;
    // The host's calls since the editor opened, queries left out.
    Strings events() const { return scene->events(logStart); }

    CountingHooks hooks{false};
    std::unique_ptr<EditorScene> scene;
    TOVscatter::RuleSetDialog* editor = nullptr;
    std::unique_ptr<EditorRun> run;
    size_t logStart = 0;
};

// ---- the panes (readings on the editor's thread)

// The panes of the editor's container, each found by its own items: the
// proxy pane by its list of proxies, the guide panes by theirs (attractors,
// repulsors, foci from the top), the transform pane by its list of kinds.
struct EditorPanes {
    HWND proxy = nullptr;
    HWND attractor = nullptr;
    HWND repulsor = nullptr;
    HWND focus = nullptr;
    HWND transform = nullptr;
    // Every pane, top to bottom.
    std::vector<HWND> stacked;
};
EditorPanes findPanes(HWND container);
// A window's rectangle in its parent's client area.
RECT rectInParent(HWND window);
// The child dialogs of a window, top to bottom.
std::vector<HWND> childDialogs(HWND parent);

// The texts of a column, row by row.
Strings listColumn(HWND list, int column);
// The picture of a row's cell (the image of the sub-item), -1 without one.
int listPicture(HWND list, int row, int column);
std::vector<int> listPictures(HWND list, int column);
std::vector<int> selectedRows(HWND list);
std::string headerText(HWND list, int column);
LPARAM listData(HWND list, int row);

// The transform pane's stack of editors and the editors in it, top to
// bottom (the stack's content order).
HWND editorStack(HWND transformPane);
std::vector<HWND> transformEditors(HWND transformPane);

// ---- what reaches a pane

// The list notifications that a window receives, while the spy lives (it
// subclasses the window and puts its procedure back when it goes).
class NotifySpy {
public:
    struct Seen {
        UINT code;
        int item;
        int subItem;
    };
    explicit NotifySpy(HWND window);
    ~NotifySpy();
    NotifySpy(const NotifySpy&) = delete;
    NotifySpy& operator=(const NotifySpy&) = delete;

    std::vector<Seen> seen;

private:
    static LRESULT CALLBACK spyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window;
    WNDPROC replaced;
};

// Runs the action when the window receives WM_DESTROY, before its own
// procedure does: what a window is sent while it is destroyed. The system
// may swallow a fault inside a window procedure (wine does, in the calls it
// makes to one): the hook says whether the action ran to its end.
class DestroyHook {
public:
    DestroyHook(HWND window, std::function<void(HWND)> action);
    ~DestroyHook();
    DestroyHook(const DestroyHook&) = delete;
    DestroyHook& operator=(const DestroyHook&) = delete;
    bool ran() const { return completed; }

private:
    static LRESULT CALLBACK hookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window;
    WNDPROC replaced;
    std::function<void(HWND)> action;
    bool started = false;
    bool completed = false;
};

// ---- the user's input

// How a click reached the pane.
enum class ClickPath {
    byTheList,    // the list reported the click on that cell itself
    synthesised,  // the list reported another cell, or none: its notification was sent for it
};
// A mouse click at the middle of a cell (LVM_GETSUBITEMRECT; the label part
// for sub-item 0), with a real button press and release on the list.
// Where the list does not report the activation of that very cell, the
// activation is sent as the list sends it (NMITEMACTIVATE).
ClickPath clickListCell(HWND list, int row, int subItem);
// A click on a column's header; the list's LVN_COLUMNCLICK is sent for it
// where the header does not report it.
ClickPath clickListHeader(HWND list, int column);
// In-place editing of a row's label: LVM_EDITLABELW, the text typed into
// the list's edit box over its whole text, then Enter (or Escape).
void editListLabel(HWND list, int row, const std::u16string& text, bool cancel = false);
// An up-down control's step as the control reports it: UDN_DELTAPOS to its
// parent with the delta; the parent's answer.
LRESULT spin(HWND upDown, int delta);
// The control's parent told, as the control tells it, that it lost the focus.
void sendKillFocus(HWND edit);

}  // namespace testhost
