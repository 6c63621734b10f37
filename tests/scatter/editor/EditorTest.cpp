// The rule-set editor as a host uses it: the product DLL loaded by path, its
// plug-in object over an API with message tables, rule sets, proxies and
// guides made by type code with recording host objects and the listener,
// and the editor of code 20007 run modally over a host window, driven inside
// its modal loop as a user drives it: clicks on its buttons, commands from
// its menu, characters typed into the combo box's edit, selections as the
// combo box reports them, and keys in the seed dialog. Every test hands
// counting hooks that poison what they release to the DLL, and finds all
// that the DLL allocated given back, and nothing written after its release.
#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ControlInputWin.h"
#include "CountingHooks.h"
#include "EditorHostWin.h"
#include "EditorResources.h"
#include "RecordingRuleSet.h"
#include "ScreenshotWin.h"
#include "StubObjects.h"
#include "TLabel.h"

namespace {

using namespace testhost;
using Strings = std::vector<std::string>;

// One loaded DLL serves all the suites below: the first SetUpTestSuite to run fills the pointer
// and the later ones find it set. What changes from test to test is only which allocation
// functions the DLL holds.
PluginDll* dll = nullptr;

// What the user sees of the editor: the combo box's entries and selection,
// and whether a rule set is shown (frame, panes' container, Delete and
// Populate enabled as buttons and in the menu) or the placeholder is.
struct View {
    Strings combo;
    // Empty in two situations: when nothing is listed, and when typing has cleared the box's
    // selection while a rule set is still shown. It is therefore kept apart from ruleSetShown.
    std::string selected;
    bool ruleSetShown;
};

// Where the focus is, once the dialog is the active window: a program that
// takes the foreground meanwhile (another test program on the display)
// takes the focus with it, and the dialog gives it back when it is
// activated again.
void expectFocusOn(HWND dialog, HWND control) {
    // GetActiveWindow and GetFocus answer for the calling thread only, so this must run inside a
    // step, on the editor's own thread. Called from the test's thread it would never find the
    // dialog active and would check nothing.
    if (GetActiveWindow() != dialog) {
        std::fprintf(stderr, "the focus is not checked: the dialog lost the activation\n");
        return;
    }
    EXPECT_TRUE(focusIsOn(control)) << "the focus is on the control";
}

// A test builds its objects in a fixed order: makeScene, then rule sets and makeEditor, then
// openEditor, because each uses what came before it. The helpers assert with ASSERT macros, which
// return from the helper alone, so a caller that goes on to use the result has to look at
// HasFatalFailure first.
class EditorFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!dll) dll = new PluginDll(TOV_SCATTER_DLL);
    }

    void SetUp() override {
        ASSERT_TRUE(dll->loaded()) << dll->failure;
        hooks.setPoisoning(true);
        // The hooks go in before the test makes its first object, so that each block taken from
        // here on is counted and must come back through the same pair of functions.
        dll->setMemoryAllocation(CountingHooks::allocate, CountingHooks::release);
    }

    void TearDown() override {
        // Teardown runs against the order of building: the run drives the editor, and the editor
        // refers to rule sets and proxies that belong to the scene. Only after all three have gone
        // can the live count be expected to be 0. A test that has already deleted its editor sets
        // the pointer to null, which makes the delete here do nothing.
        run.reset();
        delete editor;
        editor = nullptr;
        scene.reset();
        EXPECT_EQ(hooks.live(), 0) << "everything the DLL allocated went back";
        EXPECT_EQ(hooks.foreignReleases, 0) << "nothing was released twice or unknown";
        hooks.releaseHeld();
        EXPECT_EQ(hooks.poisonViolations, 0) << "nothing wrote into a released block";
        // The DLL stays loaded after the test while `hooks` is destroyed with the fixture, so the
        // counting functions are withdrawn before that.
        dll->setMemoryAllocation(nullptr, nullptr);
    }

    void makeScene(bool withListener = true) { scene = std::make_unique<EditorScene>(*dll, withListener); }

    // Makes a rule set without offering it to the editor, and remembers it by name for the cases.
    // The check is an EXPECT because ASSERT macros cannot be used in a function that returns a
    // value; a failure gives the caller null and leaves the map without an entry.
    TOVscatter::RuleSet* ruleSet(const std::string& name) {
        TOVscatter::RuleSet* made = scene->makeRuleSet(name);
        EXPECT_NE(made, nullptr) << "the DLL made no rule set for code 20005";
        if (made) ruleSets[name] = made;
        return made;
    }

    // The editor belongs to the test from here on: TearDown, or the test itself, deletes it.
    void makeEditor() {
        editor = scene->makeEditor();
        ASSERT_NE(editor, nullptr) << "no editor for code 20007";
    }

    void openEditor() {
        run = std::make_unique<EditorRun>(editor);
        ASSERT_TRUE(run->opened()) << "the editor did not show";
    }

    // Runs the step inside the editor's modal loop.
    void step(std::function<void()> body) { ASSERT_TRUE(run->step(std::move(body))); }

    HWND item(int id) const { return run->item(id); }
    HWND combo() const { return item(TOV_RULESET_COMBO); }
    // The scrolling container of the panes: the editor's one child dialog.
    HWND container() const { return FindWindowExW(run->editor(), nullptr, L"#32770", nullptr); }

    // Issues the menu's command, as the menu does.
    void menu(int command) { SendMessageW(run->editor(), WM_COMMAND, MAKEWPARAM(command, 0), 0); }

    // Opens the seed dialog from the menu; the steps after this run inside
    // its modal loop. Its window, or null.
    HWND openSeedDialog() {
        // Posted and not stepped: the menu command does not return before the seed dialog has
        // closed, so a step would wait here while nobody is left to close it.
        run->post([this] { menu(TOV_MENU_SEED); });
        return run->waitForDialogOwnedBy(run->editor());
    }
    // Waits until the seed dialog has gone and the menu command returned.
    void waitSeedDialogGone(HWND seedDialog) {
        // The handle is captured by value and polled until the window no longer exists. Going on
        // earlier would let the next step run while the dialog is still closing, before the seed
        // is sure to be stored.
        EXPECT_TRUE(run->waitUntil([seedDialog] { return !IsWindow(seedDialog); }));
    }

    // The single flag ruleSetShown drives opposite expectations. For View{{}, "", false}, as after
    // deleting the last rule set, the frame is hidden, the placeholder visible, container() null,
    // both buttons disabled and both menu items grayed; with true each of these is reversed. New
    // and Change Seed are expected to be enabled either way.
    void expectView(const View& expected) {
        step([&] {
            HWND editorWindow = run->editor();
            EXPECT_EQ(comboTexts(combo()), expected.combo);
            EXPECT_EQ(comboSelection(combo()), expected.selected);
            // Each entry stands for its rule set: named, through the rule
            // set's interface, by its host object.
            const Strings texts = comboTexts(combo());
            for (size_t i = 0; i < texts.size(); ++i) {
                // The box is sorted, so an entry's index says nothing about the order in which
                // rule sets were offered. The entry's item data, which holds the rule set's
                // pointer, is the only link from a shown name to its object.
                auto* listed = reinterpret_cast<TOVscatter::RuleSet*>(comboData(combo(), static_cast<int>(i)));
                ASSERT_NE(listed, nullptr);
                RuleSetHostObject* host = listed->getHostObject();
                // A rule set without a host object has no name to ask for and is listed under the
                // fixed text "RuleSet".
                EXPECT_EQ(host ? toText(host->getName()) : std::string("RuleSet"), texts[i]);
            }
            const bool shown = expected.ruleSetShown;
            EXPECT_EQ(IsWindowVisible(item(TOV_PANE_FRAME)) != 0, shown) << "the frame";
            EXPECT_EQ(IsWindowVisible(item(TOV_PANE_PLACEHOLDER)) != 0, !shown) << "the placeholder";
            EXPECT_EQ(container() != nullptr, shown) << "the panes' container";
            EXPECT_EQ(IsWindowEnabled(item(TOV_RULESET_DELETE)) != 0, shown) << "the Delete button";
            EXPECT_EQ(IsWindowEnabled(item(TOV_RULESET_POPULATE)) != 0, shown) << "the Populate button";
            EXPECT_EQ(menuItemGrayed(editorWindow, TOV_RULESET_DELETE), !shown) << "the Delete menu item";
            EXPECT_EQ(menuItemGrayed(editorWindow, TOV_RULESET_POPULATE), !shown) << "the Populate menu item";
            EXPECT_FALSE(menuItemGrayed(editorWindow, TOV_MENU_SEED)) << "Change Seed stays enabled";
            EXPECT_TRUE(IsWindowEnabled(item(TOV_RULESET_NEW)));
        });
    }

    CountingHooks hooks{false};
    std::unique_ptr<EditorScene> scene;
    // A raw pointer, because the tests also check deletion through the base interface and decide
    // themselves when the editor goes.
    TOVscatter::RuleSetDialog* editor = nullptr;
    std::unique_ptr<EditorRun> run;
    // Pointers for lookup, not ownership. An entry stays after its rule set has been deleted; from
    // then on it may serve only as an address to compare, as in scene->owns, and must not be
    // followed.
    std::map<std::string, TOVscatter::RuleSet*> ruleSets;
    // The length of the call log just before the editor opens. Entries below it come from offering
    // objects, entries from it on from the run, and the cases check the two parts separately.
    size_t logStart = 0;
    // What a case's steps made that must live until the editor has gone.
    std::vector<std::shared_ptr<void>> keep;
};

// ---------------------------------------------------------------- the cases

struct EditorCase {
    // The default initializers let a case name only what differs from them. Designated
    // initializers have to follow the order of declaration, so moving a member here means
    // reordering the cases that use it.
    const char* name = "";
    Strings offered{};  // rule sets made by type code and offered, by their host objects' names
    bool listener = true;
    bool attachHosts = true;  // whether the listener gives what it is handed a host object
    // After offering, before the editor opens.
    std::function<void(EditorFixture&)> before{};
    // The user's actions, with the editor open.
    std::function<void(EditorFixture&)> act{};
    // What shows afterwards; none when the run has ended (with 2).
    std::optional<View> view{};
    // The calls on the host objects and the listener from the opening on,
    // queries left out.
    Strings events{};
    // Runs last, on the test's thread, after the events have been compared, so what it asks of the
    // objects cannot disturb that comparison.
    std::function<void(EditorFixture&)> check{};
};

// The cases are plain data holding functions, which are no members of the fixture and so cannot
// reach its protected parts. They receive an EditorFixture because EditorCase is declared before
// this class; `as` turns that into this class, whose using declarations make the needed members
// public.
class EditorCaseTest : public EditorFixture, public ::testing::WithParamInterface<EditorCase> {
public:
    // Fixture access for the cases' functions.
    using EditorFixture::combo;
    using EditorFixture::container;
    using EditorFixture::editor;
    using EditorFixture::item;
    using EditorFixture::keep;
    using EditorFixture::logStart;
    using EditorFixture::menu;
    using EditorFixture::openSeedDialog;
    using EditorFixture::ruleSets;
    using EditorFixture::run;
    using EditorFixture::scene;
    using EditorFixture::step;
    using EditorFixture::waitSeedDialogGone;
};

// The cast is unchecked. It holds because the cases' functions are called only from the
// EditorCaseTest body, with its own object; passing a fixture of another suite would be undefined
// behaviour.
EditorCaseTest& as(EditorFixture& f) { return static_cast<EditorCaseTest&>(f); }

// Types into the combo box's edit with the caret at `caret`, as the user
// types there after placing it.
void typeIntoCombo(EditorCaseTest& t, int caret, const std::u16string& text) {
    // The caret is placed after the focus, so that whatever taking the focus does to the edit's
    // selection is overridden. Equal start and end select nothing, so the text is inserted and
    // replaces nothing: "d" at caret 1 of "ca" gives "cda".
    t.step([&] {
        HWND edit = input::comboEdit(t.combo());
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        SendMessageW(t.combo(), CB_SETEDITSEL, 0, MAKELPARAM(caret, caret));
        input::type(edit, text);
    });
}

// The edit selection of the combo box, as (start, end).
std::pair<int, int> comboEditSelection(EditorCaseTest& t) {
    // The step fills these two locals by reference and has finished before they are read below.
    DWORD start = 0, end = 0;
    t.step([&] {
        SendMessageW(t.combo(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    });
    return {static_cast<int>(start), static_cast<int>(end)};
}

// Puts the focus on the Populate button, away from the combo box.
void focusElsewhere(EditorCaseTest& t) {
    // Populate is enabled only while a rule set is shown, so the callers offer one before they use
    // this.
    t.step([&] { SetFocus(t.item(TOV_RULESET_POPULATE)); });
}

void expectFocusOnCombo(EditorCaseTest& t) {
    t.step([&] { expectFocusOn(t.run->editor(), t.combo()); });
}

// The command as the user gives it, by button or from the menu, with the
// focus away from the combo box; the focus ends on the combo box.
void commandFromElsewhere(EditorCaseTest& t, int command, bool byMenu) {
    focusElsewhere(t);
    t.step([&] {
        // The buttons and the menu items for New, Delete, Populate and Exit share their
        // identifiers, so one number finds the control and also serves as the menu command. Change
        // Name has no button and is given with byMenu true.
        if (byMenu)
            t.menu(command);
        else
            input::click(t.item(command));
    });
    expectFocusOnCombo(t);
}

// A key pressed as the user presses it: posted to the focused window, so
// that the dialog's own loop sees it.
void pressKey(EditorCaseTest& t, UINT key, bool alt = false) {
    // The focus is looked up when the posted function runs on the editor's thread, not when the
    // test calls this, so the key goes to the dialog that is then in front. Nothing waits for the
    // key to take effect; the caller does that.
    t.run->post([key, alt] {
        HWND target = GetFocus();
        // In a key message's LPARAM the low 16 bits are the repeat count, here 1, and bit 29 says
        // that Alt is held. With Alt the value is 0x20000001, and the message must be
        // WM_SYSKEYDOWN for Alt+F4 to be recognised.
        const LPARAM flags = alt ? (1 | (1 << 29)) : 1;
        PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, flags);
    });
}

void clearAndTypeSeed(EditorCaseTest& t, HWND seedDialog, const std::u16string& text) {
    t.step([&] {
        HWND edit = GetDlgItem(seedDialog, TOV_SEED_EDIT);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        // The selection 0 to -1 covers the whole text, and the backspace deletes it before the new
        // characters arrive. With an empty `text` this just empties the box, which is how the case
        // that stores 0 uses it.
        input::type(edit, u"\b" + text);
    });
}

// Types the seed over the box's text and enters it with the Enter key; the
// dialog then goes.
void enterSeed(EditorCaseTest& t, HWND seedDialog, const std::u16string& text) {
    // Only for text the dialog accepts: for refused text it stays open, and the wait at the end
    // would fail. The Enter key is merely posted, so that wait is what makes the new seed readable
    // afterwards.
    clearAndTypeSeed(t, seedDialog, text);
    pressKey(t, VK_RETURN);
    t.waitSeedDialogGone(seedDialog);
}

// Opens the seed dialog and runs the steps with it.
void withSeedDialog(EditorCaseTest& t, const std::function<void(HWND)>& steps) {
    // The steps have to close the dialog themselves and wait until it has gone. Until then the
    // editor's menu command has not returned, and later steps would run inside the seed dialog's
    // loop.
    HWND seed = t.openSeedDialog();
    ASSERT_NE(seed, nullptr) << "the seed dialog did not show";
    steps(seed);
}

std::string seedText(EditorCaseTest& t, HWND seedDialog) {
    std::string text;
    t.step([&] { text = windowText(GetDlgItem(seedDialog, TOV_SEED_EDIT)); });
    return text;
}

// Every text of the editor, its menu and the seed dialog that the message
// tables may replace.
struct Texts {
    std::string caption, name, newButton, deleteButton, populate, exit;
    Strings menu;  // the first popup, its five items, the second popup, its two items
    std::string seedCaption, seedInfo, seedOk;
};

// The texts as the window functions return them, with "&" still marking the access key. The nine
// menu texts stand in the order in which expectTexts collects them; the two lists must be changed
// together.
const Texts resourceTexts = {
    "TOV Mass Populate - Rule Set Editor",
    "Rule Set &Name",
    "New Rule Set",
    "Delete Selected Rule Set",
    "&Populate",
    "E&xit",
    {"&Rule Set", "&New", "&Change Name", "&Delete Selected", "&Populate", "&Exit", "&Settings", "&Generate Preview",
     "Change &Seed"},
    "Rule Set Seed",
    "&Seed",
    "&OK",
};

// Checks the editor first, then opens the seed dialog to read its texts and closes it with OK.
// Since the box is not edited, the seed stays as it is and no seedChanged call is logged, so the
// cases that use this can expect an empty event list.
void expectTexts(EditorCaseTest& t, const Texts& expected) {
    t.step([&] {
        HWND w = t.run->editor();
        EXPECT_EQ(windowText(w), expected.caption);
        EXPECT_EQ(windowText(t.item(TOV_RULESET_NAME_LABEL)), expected.name);
        EXPECT_EQ(windowText(t.item(TOV_RULESET_NEW)), expected.newButton);
        EXPECT_EQ(windowText(t.item(TOV_RULESET_DELETE)), expected.deleteButton);
        EXPECT_EQ(windowText(t.item(TOV_RULESET_POPULATE)), expected.populate);
        EXPECT_EQ(windowText(t.item(TOV_RULESET_EXIT)), expected.exit);
        // The two popups carry no command identifier and are addressed by their position in the
        // menu bar, 0 and 1; the items below them are addressed by command.
        const Strings menu = {menuText(w, 0, true),
                              menuText(w, TOV_RULESET_NEW, false),
                              menuText(w, TOV_MENU_CHANGE_NAME, false),
                              menuText(w, TOV_RULESET_DELETE, false),
                              menuText(w, TOV_RULESET_POPULATE, false),
                              menuText(w, TOV_RULESET_EXIT, false),
                              menuText(w, 1, true),
                              menuText(w, TOV_MENU_PREVIEW, false),
                              menuText(w, TOV_MENU_SEED, false)};
        EXPECT_EQ(menu, expected.menu);
    });
    HWND seed = t.openSeedDialog();
    ASSERT_NE(seed, nullptr);
    t.step([&] {
        EXPECT_EQ(windowText(seed), expected.seedCaption);
        EXPECT_EQ(windowText(GetDlgItem(seed, TOV_SEED_LABEL)), expected.seedInfo);
        EXPECT_EQ(windowText(GetDlgItem(seed, TOV_SEED_OK)), expected.seedOk);
        input::click(GetDlgItem(seed, TOV_SEED_OK));
    });
    t.waitSeedDialogGone(seed);
}

// The tables of a host in another language; a "%" in an entry shows as it is.
void translatedTables(EditorScene& scene) {
    // The entries with "%s" and "%d%%" must come out character for character, as translatedTexts
    // lists them. Were a text used as a format, "%%" would shrink to "%" and "%s" would read an
    // argument that nobody passed.
    scene.messages.tables["SCT RuleSet"] = {
        {"Title", u"\u00C9diteur 100% r\u00E8gles"},
        {"Name", u"&Nom"},
        {"New", u"Nouveau"},
        {"Delete", u"Supprimer %s"},
        {"Populate", u"&Peupler"},
        {"Exit", u"&Quitter"},
        {"Menu-Rule Set", u"&Jeu"},
        {"Menu-Rule Set-New", u"&Nouveau"},
        {"Menu-Rule Set-Change Name", u"&Renommer"},
        {"Menu-Rule Set-Delete", u"&Supprimer"},
        {"Menu-Rule Set-Populate", u"&Peupler %d%%"},
        {"Menu-Rule Set-Exit", u"&Quitter"},
        {"Menu-Settings", u"R\u00E9&glages"},
        {"Menu-Settings-Preview", u"&Aper\u00E7u"},
        {"Menu-Settings-Seed", u"&Graine\u2026"},
    };
    scene.messages.tables["SCT Seed"] = {{"Title", u"Graine"}, {"Info", u"&Graine"}, {"OK", u"D'accord"}};
}

// The same texts in UTF-8, since windowText and menuText are compared as byte strings: U+00C9
// becomes the bytes C3 89. The first literal is split after \x89 because a hex escape takes in all
// hex digits that follow, and the "d" of "diteur" is one.
const Texts translatedTexts = {
    "\xc3\x89"
    "diteur 100% r\xc3\xa8gles",
    "&Nom",
    "Nouveau",
    "Supprimer %s",
    "&Peupler",
    "&Quitter",
    {"&Jeu", "&Nouveau", "&Renommer", "&Supprimer", "&Peupler %d%%", "&Quitter", "R\xc3\xa9&glages", "&Aper\xc3\xa7u",
     "&Graine\xe2\x80\xa6"},
    "Graine",
    "&Graine",
    "D'accord",
};

// A host's own attractor, and its scene object: not the plug-in's kind.
struct ForeignAttractor {
    // The attractor points at the host object beside it, so a copy would still refer to the
    // original's host. The case that needs one creates it in place with make_shared and passes on
    // only its address.
    explicit ForeignAttractor(CallLog* log) : host(log, "foreign") { attractor.host = &host; }
    RecordingGuideHost host;
    StubAttractor attractor;
};

// What a case leaves out is still checked. Without .events the list is empty, which demands that
// no call other than a query was logged after the opening. Without .view the run must have ended
// with 2, so a case whose editor stays open has to give one.
const EditorCase editorCases[] = {
    {.name = "three rule sets named b, a and c: a is selected in the sorted box and its panes are built",
     .offered = {"b", "a", "c"},
     .view = View{{"a", "b", "c"}, "a", true},
     .check =
         [](EditorFixture& f) {
             auto& t = as(f);
             t.step([&] {
                 // The container fills the frame less a pixel on each side, with
                 // a vertical bar for panes taller than the frame.
                 RECT frame, inside;
                 GetWindowRect(t.item(TOV_PANE_FRAME), &frame);
                 GetWindowRect(t.container(), &inside);
                 // Both rectangles are in screen coordinates and can be compared directly: a frame
                 // from (10, 20) to (210, 320) needs a container from (11, 21) to (209, 319).
                 EXPECT_EQ(inside.left, frame.left + 1);
                 EXPECT_EQ(inside.top, frame.top + 1);
                 EXPECT_EQ(inside.right, frame.right - 1);
                 EXPECT_EQ(inside.bottom, frame.bottom - 1);
                 EXPECT_NE(GetWindowLongPtrW(t.container(), GWL_STYLE) & WS_VSCROLL, 0);
                 // The stacked panes reach beyond the frame, and the content ends
                 // 4 pixels below the lowest pane (the range's last position is the
                 // content's last pixel).
                 int bottom = 0;
                 // Every child is measured and the lowest edge kept, so the check does not depend
                 // on the order in which the windows are enumerated.
                 for (HWND pane = GetWindow(t.container(), GW_CHILD); pane; pane = GetWindow(pane, GW_HWNDNEXT)) {
                     RECT placed;
                     GetWindowRect(pane, &placed);
                     // Turns the rectangle, passed as its two corner points, from screen
                     // coordinates into the container's own, in which the scroll range is counted
                     // as well.
                     MapWindowPoints(HWND_DESKTOP, t.container(), reinterpret_cast<POINT*>(&placed), 2);
                     bottom = std::max(bottom, static_cast<int>(placed.bottom));
                 }
                 SCROLLINFO range{};
                 // GetScrollInfo refuses a structure whose cbSize is not set.
                 range.cbSize = sizeof range;
                 range.fMask = SIF_RANGE | SIF_PAGE;
                 GetScrollInfo(t.container(), SB_VERT, &range);
                 // The range runs from 0 to nMax inclusive, so the content is nMax + 1 pixels
                 // high. The bar has something to scroll only if that exceeds the page, the part
                 // visible at once.
                 EXPECT_GT(range.nMax + 1, static_cast<int>(range.nPage));
                 // With the lowest pane ending at 600 the content is 604 pixels high, its
                 // positions run from 0 to 603, and nMax is 603.
                 EXPECT_EQ(range.nMax, bottom + 4 - 1);
             });
         }},
    {.name = "no rule set and a listener: one is made, handed to the listener and named by the host object it attached",
     .view = View{{"made 1"}, "made 1", true},
     .events = {"listener.ruleSetCreated(made 1)", "made 1.attach(made 1)"},
     .check = [](EditorFixture& f) { EXPECT_EQ(as(f).scene->created.size(), 1u); }},
    {.name = "no rule set and a listener that attaches no host object: the rule set is shown as RuleSet",
     .attachHosts = false,
     .view = View{{"RuleSet"}, "RuleSet", true},
     .events = {"listener.ruleSetCreated(made 1)"}},
    {.name = "no rule set and no listener: the placeholder shows, Delete and Populate are disabled",
     .listener = false,
     .view = View{{}, "", false}},
    {.name = "objects whose host object is missing or not valid are not listed",
     .offered = {"a"},
     .before =
         [](EditorFixture& f) {
             // Three offers to be turned down: a host object that says it is not valid, no host
             // object at all, and a null pointer. The first two are prepared before they are
             // offered, because validity is asked at the offer.
             auto& t = as(f);
             TOVscatter::RuleSet* gone = t.scene->makeRuleSet("gone");
             TOVscatter::RuleSet* bare = t.scene->makeRuleSet("bare");
             ASSERT_TRUE(gone && bare);
             t.scene->hostOf(gone)->valid = false;
             bare->setHostObject(nullptr);
             t.editor->addRuleSet(gone);
             t.editor->addRuleSet(bare);
             t.editor->addRuleSet(nullptr);
         },
     .view = View{{"a"}, "a", true}},
    {.name = "a rule set offered twice is listed once, and one Delete leaves none",
     .offered = {"a"},
     .before = [](EditorFixture& f) { as(f).editor->addRuleSet(as(f).ruleSets["a"]); },
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             t.step([&] {
                 // The first offer comes from .offered, the second from .before. One entry here,
                 // and an empty box after a single Delete, show that the second offer left no
                 // hidden duplicate behind.
                 EXPECT_EQ(comboTexts(t.combo()), Strings{"a"});
                 input::click(t.item(TOV_RULESET_DELETE));
             });
         },
     .view = View{{}, "", false},
     .events = {"listener.deleteRuleSet(a)"}},
    {.name = "typing in the combo box renames the rule set at every keystroke and keeps the caret",
     .offered = {"b", "a"},
     .act =
         [](EditorFixture& f) {
             // The box starts as {"a", "b"} with "a" selected. Typing "c" at 0 makes "ca", which
             // now sorts after "b", so the entry moves in the list while the caret must stay at 1.
             // Typing "d" there makes "cda" and leaves the caret at 2. Each keystroke gives one
             // setName call.
             auto& t = as(f);
             typeIntoCombo(t, 0, u"c");
             EXPECT_EQ(comboEditSelection(t), std::make_pair(1, 1));
             typeIntoCombo(t, 1, u"d");
             EXPECT_EQ(comboEditSelection(t), std::make_pair(2, 2));
         },
     .view = View{{"b", "cda"}, "cda", true},
     .events = {"a.setName(ca)", "a.setName(cda)"},
     .check =
         [](EditorFixture& f) {
             RecordingRuleSetHost* host = as(f).scene->hostOf(as(f).ruleSets["a"]);
             ASSERT_NE(host, nullptr);
             EXPECT_EQ(host->name, "cda");
         }},
    {.name = "renaming a rule set without a host object changes nothing but the typed text",
     .attachHosts = false,
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             // Caret 7 is the end of "RuleSet", so the edit reads "RuleSetx". With no host object
             // to take a name, the listed entry keeps its text and no setName call appears in the
             // events.
             typeIntoCombo(t, 7, u"x");
             t.step([&] { EXPECT_EQ(windowText(t.combo()), "RuleSetx"); });
         },
     // Typing clears the box's selection; the rule set stays the current one.
     .view = View{{"RuleSet"}, "", true},
     .events = {"listener.ruleSetCreated(made 1)"}},
    {.name = "picking another rule set in the combo box shows it",
     .offered = {"a", "b"},
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             t.step([&] { input::selectComboItem(t.combo(), 1); });
         },
     .view = View{{"a", "b"}, "b", true}},
    {.name = "Delete by button, of the last rule set: panes and container go, the placeholder shows, the listener "
             "disposes of it",
     .offered = {"a"},
     .act = [](EditorFixture& f) { commandFromElsewhere(as(f), TOV_RULESET_DELETE, false); },
     .view = View{{}, "", false},
     .events = {"listener.deleteRuleSet(a)"},
     .check = [](EditorFixture& f) { EXPECT_FALSE(as(f).scene->owns(as(f).ruleSets["a"])) << "the host deleted it"; }},
    {.name = "Delete from the menu, of one of two: the other is shown",
     .offered = {"a", "b"},
     .act = [](EditorFixture& f) { commandFromElsewhere(as(f), TOV_RULESET_DELETE, true); },
     .view = View{{"b"}, "b", true},
     .events = {"listener.deleteRuleSet(a)"}},
    {.name = "Delete without a listener: the editor deletes the rule set itself",
     .offered = {"a"},
     .listener = false,
     .act =
         [](EditorFixture& f) {
             // The step has finished the deletion before the scene is told to forget the rule set.
             // Without that the scene would still count as its owner a rule set that no longer
             // exists.
             auto& t = as(f);
             t.step([&] { input::click(t.item(TOV_RULESET_DELETE)); });
             // Gone: the hooks find its blocks released once, and nothing written after.
             t.scene->forget(t.ruleSets["a"]);
         },
     .view = View{{}, "", false}},
    {.name = "New by button: made, handed to the listener, shown and selected",
     .offered = {"b"},
     .act = [](EditorFixture& f) { commandFromElsewhere(as(f), TOV_RULESET_NEW, false); },
     .view = View{{"b", "made 1"}, "made 1", true},
     .events = {"listener.ruleSetCreated(made 1)", "made 1.attach(made 1)"}},
    {.name = "New from the menu, with the focus elsewhere",
     .offered = {"z"},
     .act = [](EditorFixture& f) { commandFromElsewhere(as(f), TOV_RULESET_NEW, true); },
     .view = View{{"made 1", "z"}, "made 1", true},
     .events = {"listener.ruleSetCreated(made 1)", "made 1.attach(made 1)"}},
    {.name = "New without a listener: the new rule set belongs to nobody and is shown as RuleSet",
     .listener = false,
     .act =
         [](EditorFixture& f) {
             // With no listener nobody takes over the new rule set. The scene adopts it through
             // entry 0, the only one in a box that was empty; otherwise its blocks would still be
             // live when TearDown counts them.
             auto& t = as(f);
             t.step([&] {
                 input::click(t.item(TOV_RULESET_NEW));
                 // The host finds it as the plug-in object lists it; here through the entry.
                 t.scene->adopt(reinterpret_cast<TOVscatter::RuleSet*>(comboData(t.combo(), 0)));
             });
         },
     .view = View{{"RuleSet"}, "RuleSet", true}},
    {.name = "without a rule set, Delete, Populate and Change Seed from the menu do nothing",
     .listener = false,
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             bool returned = false;
             // Posted, because a seed dialog would keep TOV_MENU_SEED from returning and a step
             // would wait on it. If one opened, the step that follows would run inside that
             // dialog's loop and find `returned` still false. The commands are sent straight to
             // the window, so the graying of the menu items does not hold them back: the editor's
             // handling of them has to cope with having no rule set.
             t.run->post([&] {
                 t.menu(TOV_RULESET_DELETE);
                 t.menu(TOV_RULESET_POPULATE);
                 t.menu(TOV_MENU_SEED);
                 returned = true;
             });
             t.step([&] {
                 EXPECT_TRUE(returned) << "no seed dialog ran";
                 EXPECT_EQ(findOwnedDialog(GetCurrentThreadId(), t.run->editor()), nullptr);
             });
         },
     .view = View{{}, "", false}},
    {.name = "Generate Preview does nothing",
     .offered = {"a"},
     .act = [](EditorFixture& f) { as(f).step([&] { as(f).menu(TOV_MENU_PREVIEW); }); },
     .view = View{{"a"}, "a", true}},
    {.name = "Change Name puts the focus into the combo box",
     .offered = {"a"},
     .act = [](EditorFixture& f) { commandFromElsewhere(as(f), TOV_MENU_CHANGE_NAME, true); },
     .view = View{{"a"}, "a", true}},
    {.name = "Exit by button ends the run with 2",
     .offered = {"a"},
     .act = [](EditorFixture& f) { as(f).step([&] { input::click(as(f).item(TOV_RULESET_EXIT)); }); },
     .view = std::nullopt},
    {.name = "Exit from the menu ends the run with 2",
     .offered = {"a"},
     .act = [](EditorFixture& f) { as(f).step([&] { as(f).menu(TOV_RULESET_EXIT); }); },
     .view = std::nullopt},
    {.name = "Escape ends the run with 2",
     .offered = {"a"},
     .act = [](EditorFixture& f) { pressKey(as(f), VK_ESCAPE); },
     .view = std::nullopt},
    {.name = "the close box ends the run with 2",
     .offered = {"a"},
     .act =
         [](EditorFixture& f) {
             HWND editorWindow = as(f).run->editor();
             // Closing is posted as a system command to the editor, so its own modal loop picks it
             // up as it does for the close box. The handle is taken beforehand, while the run is
             // known to be open.
             as(f).run->post([editorWindow] { PostMessageW(editorWindow, WM_SYSCOMMAND, SC_CLOSE, 0); });
         },
     .view = std::nullopt},
    {.name = "a second doModal builds the panes again",
     .offered = {"a"},
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             // The first run must have ended completely before start() shows the same editor
             // object again. The view is then checked on the second run, while the empty event
             // list covers both, as logStart was taken before the first.
             t.step([&] { input::click(t.item(TOV_RULESET_EXIT)); });
             ASSERT_TRUE(t.run->waitEnded());
             EXPECT_EQ(t.run->result(), 2);
             ASSERT_TRUE(t.run->start()) << "the second run showed no editor";
         },
     .view = View{{"a"}, "a", true}},
    {.name = "doModal while the editor shows gives 0",
     .offered = {"a"},
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             // The nested call has to come back at once with 0. The three results told apart in
             // these tests are 0 for an editor already showing, 2 for a run the user ended, and -1
             // for a parent that is no window.
             t.step([&] { EXPECT_EQ(t.editor->doModal(t.run->host()), 0); });
         },
     .view = View{{"a"}, "a", true}},
    {.name = "the seed 3000000000 is typed and entered, and shown as the dialog shows large seeds",
     .offered = {"a"},
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             withSeedDialog(t, [&](HWND seed) {
                 EXPECT_EQ(seedText(t, seed), "0");
                 enterSeed(t, seed, u"3000000000");
             });
             EXPECT_EQ(t.ruleSets["a"]->getSeed(), 3000000000u);
             withSeedDialog(t, [&](HWND seed) {
                 // The dialog shows the 32 bits as a signed number: 3000000000 is above
                 // 2147483647, so 4294967296 is taken off and -1294967296 remains. Pressing OK on
                 // that text must read back as the same seed, so no second seedChanged call
                 // follows.
                 EXPECT_EQ(seedText(t, seed), "-1294967296");
                 t.step([&] { input::click(GetDlgItem(seed, TOV_SEED_OK)); });
                 t.waitSeedDialogGone(seed);
             });
             EXPECT_EQ(t.ruleSets["a"]->getSeed(), 3000000000u) << "unchanged, and reported once";
         },
     .view = View{{"a"}, "a", true},
     .events = {"a.seedChanged(0, 3000000000)"}},
    {.name = "in the seed dialog Escape and Alt+F4 do nothing, and OK with an empty box stores 0",
     .offered = {"a"},
     .before = [](EditorFixture& f) { as(f).ruleSets["a"]->setSeed(77); },
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             withSeedDialog(t, [&](HWND seed) {
                 t.step([&] { SetFocus(GetDlgItem(seed, TOV_SEED_EDIT)); });
                 pressKey(t, VK_ESCAPE);
                 pressKey(t, VK_F4, true);
                 t.step([&] {
                     EXPECT_TRUE(IsWindowVisible(seed)) << "the seed dialog stays";
                     // 77 was set in .before, ahead of logStart, so the call it caused is not
                     // among the expected events. The only one expected is the change from 77 to 0
                     // when the emptied box is entered.
                     EXPECT_EQ(windowText(GetDlgItem(seed, TOV_SEED_EDIT)), "77");
                 });
                 clearAndTypeSeed(t, seed, u"");
                 t.step([&] { input::click(GetDlgItem(seed, TOV_SEED_OK)); });
                 t.waitSeedDialogGone(seed);
             });
             EXPECT_EQ(t.ruleSets["a"]->getSeed(), 0u);
         },
     .view = View{{"a"}, "a", true},
     .events = {"a.seedChanged(77, 0)"}},
    {.name = "the largest seed shows as -1 and stays when OK is pressed without editing",
     .offered = {"a"},
     .before = [](EditorFixture& f) { as(f).ruleSets["a"]->setSeed(0xFFFFFFFFu); },
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             withSeedDialog(t, [&](HWND seed) {
                 // 0xFFFFFFFF is 4294967295, and less 4294967296 that is -1. Enter must turn "-1"
                 // back into the same seed, which the case shows by expecting no event.
                 EXPECT_EQ(seedText(t, seed), "-1");
                 t.step([&] { SetFocus(GetDlgItem(seed, TOV_SEED_EDIT)); });
                 pressKey(t, VK_RETURN);
                 t.waitSeedDialogGone(seed);
             });
             EXPECT_EQ(t.ruleSets["a"]->getSeed(), 0xFFFFFFFFu);
         },
     .view = View{{"a"}, "a", true}},
    {.name = "text that is no seed keeps the seed dialog open with the text selected",
     .offered = {"a"},
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             withSeedDialog(t, [&](HWND seed) {
                 // A letter among the digits, 2 to the power of 32, which is one more than the
                 // largest seed, and a doubled sign. Each text is set as a whole, so it arrives in
                 // the box without passing through it character by character.
                 for (const wchar_t* pasted : {L"12a", L"4294967296", L"--3"}) {
                     t.step([&] {
                         HWND edit = GetDlgItem(seed, TOV_SEED_EDIT);
                         SetWindowTextW(edit, pasted);
                         input::click(GetDlgItem(seed, TOV_SEED_OK));
                         EXPECT_TRUE(IsWindowVisible(seed)) << "still open";
                         // Both start values differ from the expected selection, so a message that
                         // filled in neither would not pass unnoticed.
                         DWORD start = 9, end = 0;
                         SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                      reinterpret_cast<LPARAM>(&end));
                         EXPECT_EQ(start, 0u);
                         EXPECT_EQ(end, static_cast<DWORD>(wcslen(pasted))) << "the whole text is selected";
                         expectFocusOn(seed, edit);
                     });
                 }
                 // A valid seed is needed at the end to close the dialog. The single event from 0
                 // to 5 shows that none of the refused texts was stored on the way.
                 enterSeed(t, seed, u"5");
             });
             EXPECT_EQ(t.ruleSets["a"]->getSeed(), 5u);
         },
     .view = View{{"a"}, "a", true},
     .events = {"a.seedChanged(0, 5)"}},
    {.name = "the message tables relabel the editor, its menu and the seed dialog, every text as it is",
     .offered = {"a"},
     .before = [](EditorFixture& f) { translatedTables(*as(f).scene); },
     .act = [](EditorFixture& f) { expectTexts(as(f), translatedTexts); },
     .view = View{{"a"}, "a", true}},
    {.name = "empty or missing table entries keep the resources' own texts",
     .offered = {"a"},
     .before =
         [](EditorFixture& f) {
             auto& tables = as(f).scene->messages.tables;
             // A window caption, a button and a popup get an empty entry here, while the other
             // keys are missing altogether. Both must lead to the resource texts, so one expected
             // list serves for the two.
             tables["SCT RuleSet"] = {{"Title", u""}, {"New", u""}, {"Menu-Settings", u""}};
             tables["SCT Seed"] = {{"OK", u""}};
         },
     .act = [](EditorFixture& f) { expectTexts(as(f), resourceTexts); },
     .view = View{{"a"}, "a", true}},
    {.name = "a foreign attractor is left out, the plug-in's own is listed once",
     .offered = {"a"},
     .before =
         [](EditorFixture& f) {
             auto& t = as(f);
             auto foreign = std::make_shared<ForeignAttractor>(&t.scene->log);
             // The editor has been handed the address of this attractor, so it must outlive the
             // editor. `keep` is emptied only with the fixture, after TearDown has deleted the
             // editor.
             t.keep.push_back(foreign);
             TOVscatter::Attractor* own = t.scene->makeAttractor("own");
             ASSERT_NE(own, nullptr);
             t.editor->addAttractor(&foreign->attractor);
             t.editor->addAttractor(own);
             t.editor->addAttractor(own);
             t.editor->addAttractor(nullptr);
         },
     .view = View{{"a"}, "a", true},
     .check =
         [](EditorFixture& f) {
             // entries returns the whole log with its queries, which events leaves out. Cutting it
             // at logStart is needed because the panes ask isValid again when they fill their
             // rows, which would raise the count above 1.
             const Strings all = as(f).scene->entries(0);
             // What the offers asked, before the panes filled their rows.
             const Strings offered(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(as(f).logStart));
             EXPECT_EQ(std::count(offered.begin(), offered.end(), "own.isValid()"), 1) << "asked once, listed once";
             // "foreign." is 8 characters long. This count runs over the whole log, so it also
             // rules out that the panes asked the foreign object later.
             EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                     [](const std::string& e) { return e.compare(0, 8, "foreign.") == 0; }),
                       0)
                 << "the foreign attractor's scene object is never asked";
         }},
    {.name = "Populate with 5 proxies: inside the placements the bar shows 0, 0, 2, 3, 4, at the end 5, then 0",
     .offered = {"a"},
     .before =
         [](EditorFixture& f) {
             auto& t = as(f);
             auto seen = std::make_shared<Strings>();
             auto content = std::make_shared<RecordingTemplate>(7);
             // The check function finds this list as keep[0], so it has to be stored before
             // anything else.
             t.keep.push_back(seen);
             t.keep.push_back(content);
             t.scene->name(content.get(), "content");
             TOVscatter::RuleSet* a = t.ruleSets["a"];
             ASSERT_TRUE(a->addTemplate(content.get(), 1.0));
             // What the bar shows, read as the host is told each thing.
             auto read = [&t, seen](const std::string& entry) {
                 const std::string operation = entry.substr(0, entry.find('('));
                 for (const char* told : {".setContent", ".clearContent", ".populateEnd"}) {
                     // The length is tested first because the subtraction below is unsigned: for
                     // an operation shorter than the ending it would wrap to a huge position, and
                     // compare would throw.
                     if (operation.size() < strlen(told) ||
                         operation.compare(operation.size() - strlen(told), std::string::npos, told) != 0)
                         continue;
                     HWND bar = t.item(TOV_PROGRESS_BAR);
                     seen->push_back(operation + " " + std::to_string(SendMessageW(bar, PBM_GETPOS, 0, 0)) + "/" +
                                     std::to_string(SendMessageW(bar, PBM_GETRANGE, FALSE, 0)) +
                                     (IsWindowEnabled(t.run->editor()) ? " enabled" : ""));
                 }
             };
             for (int i = 1; i <= 5; ++i) {
                 TOVscatter::Proxy* proxy = t.scene->makeProxy("p" + std::to_string(i));
                 ASSERT_NE(proxy, nullptr);
                 // The proxy goes to the rule set, which places content on it, and separately to
                 // the editor, which lists it. Neither call implies the other.
                 a->addProxy(proxy);
                 t.editor->addProxy(proxy);
                 t.scene->hostOf(proxy)->afterCall = read;
             }
             t.scene->hostOf(a)->afterCall = read;
         },
     .act =
         [](EditorFixture& f) {
             auto& t = as(f);
             t.step([&] { input::click(t.item(TOV_RULESET_POPULATE)); });
             // A second step, so that the bar is read after the Populate click has been handled
             // completely.
             t.step([&] { EXPECT_EQ(SendMessageW(t.item(TOV_PROGRESS_BAR), PBM_GETPOS, 0, 0), 0) << "0 at the end"; });
         },
     .view = View{{"a"}, "a", true},
     .events = {"a.populateBegin()", "a.depopulateBegin()", "listener.depopulateBegin(5, true)",
                "p1.clearContent(true)", "p2.clearContent(true)", "p3.clearContent(true)", "p4.clearContent(true)",
                "p5.clearContent(true)", "listener.depopulateEnd()", "a.depopulateEnd()", "p1.setContent(content, 1)",
                "p2.setContent(content, 1)", "p3.setContent(content, 1)", "p4.setContent(content, 1)",
                "p5.setContent(content, 1)", "a.populateEnd()"},
     .check =
         [](EditorFixture& f) {
             auto& t = as(f);
             // The bar lags behind the placements, because each reading is taken before the report
             // about that placement. p1 sees 0 from the begin report; index 0 then leaves 0, which
             // p2 sees; index 1 shows 2, seen by p3; index 2 shows 3 and index 3 shows 4, seen by
             // p4 and p5. Index 4 shows 5, which populateEnd finds.
             const auto* seen = static_cast<const Strings*>(t.keep[0].get());
             // Depopulating reports every step before the proxies are cleared.
             EXPECT_EQ(*seen,
                       (Strings{"p1.clearContent 5/5", "p2.clearContent 5/5", "p3.clearContent 5/5",
                                "p4.clearContent 5/5", "p5.clearContent 5/5", "p1.setContent 0/5", "p2.setContent 0/5",
                                "p3.setContent 2/5", "p4.setContent 3/5", "p5.setContent 4/5", "a.populateEnd 5/5"}))
                 << "and the editor took no input meanwhile";
         }},
    {.name = "everything the plug-in object lists is offered, rule sets first, and only with a valid host object",
     .before =
         [](EditorFixture& f) {
             auto& t = as(f);
             EditorScene& scene = *t.scene;
             ASSERT_TRUE(scene.makeRuleSet("q") && scene.makeRuleSet("p"));
             TOVscatter::RuleSet* invalid = scene.makeRuleSet("invalid");
             ASSERT_TRUE(invalid && scene.makeProxy("x"));
             TOVscatter::Proxy* hidden = scene.makeProxy("y");
             ASSERT_NE(hidden, nullptr);
             ASSERT_TRUE(scene.makeAttractor("at") && scene.makeFocus("fo") && scene.makeRepulsor("re"));
             // Set before the first offer, which asks each object about its validity.
             scene.hostOf(invalid)->valid = false;
             scene.hostOf(hidden)->valid = false;
             t.editor->addAllFromPlugin();
             t.editor->addAllFromPlugin();
         },
     .view = View{{"p", "q"}, "p", true},
     .check =
         [](EditorFixture& f) {
             // What the offers asked, before the panes filled their rows.
             Strings offered = as(f).scene->entries(0);
             // Later entries come from the run, in which the panes ask isValid again; only the two
             // offers are of interest here.
             offered.resize(as(f).logStart);
             Strings asked;
             for (const std::string& e : offered)
                 if (e.size() > 10 && e.compare(e.size() - 10, 10, ".isValid()") == 0) asked.push_back(e);
             // The first offer asks all eight objects. Six of them are then listed, so the second
             // offer asks only the two that were turned down, "invalid" and "y", which makes ten
             // questions.
             EXPECT_EQ(asked,
                       (Strings{"q.isValid()", "p.isValid()", "invalid.isValid()", "x.isValid()", "y.isValid()",
                                "at.isValid()", "fo.isValid()", "re.isValid()", "invalid.isValid()", "y.isValid()"}))
                 << "the second offer asks only about what is not listed";
         }},
};

TEST_P(EditorCaseTest, AsTheUserSeesIt) {
    const EditorCase& c = GetParam();
    SCOPED_TRACE(c.name);
    makeScene(c.listener);
    // Has to be set before the editor opens, since with no rule set offered the editor makes one
    // at the opening and hands it to the listener.
    scene->attachHosts = c.attachHosts;
    makeEditor();
    for (const std::string& name : c.offered) editor->addRuleSet(ruleSet(name));
    if (c.before) c.before(*this);
    // An assertion that fails inside a case's function leaves only that function. Without this
    // test, here and after the later stages, the body would go on with objects that may not exist.
    if (HasFatalFailure()) return;
    logStart = scene->log.calls.size();
    openEditor();
    if (HasFatalFailure()) return;
    if (c.act) c.act(*this);
    if (HasFatalFailure()) return;
    if (c.view) {
        expectView(*c.view);
    } else {
        ASSERT_TRUE(run->waitEnded());
        EXPECT_EQ(run->result(), 2);
    }
    // Compared after the view. The names that expectView asks for are queries and do not show up
    // in the events.
    EXPECT_EQ(scene->events(logStart), c.events);
    if (c.check) c.check(*this);
}

// A googletest parameter name may hold only letters, digits and underscores, so the case's
// sentence cannot be used; it appears in the trace of a failure instead. The number is the
// position in editorCases, so inserting a case renames those after it.
std::string caseName(const ::testing::TestParamInfo<EditorCase>& info) { return "case" + std::to_string(info.index); }

INSTANTIATE_TEST_SUITE_P(Editor, EditorCaseTest, ::testing::ValuesIn(editorCases), caseName);

// ---------------------------------------------------------------- populate

// A rule set whose populate sends scripted progress reports to the callback
// it was given and reads, after each, what the editor shows: reports that
// the plug-in's own populate never sends (a total of 0, an index out of
// range, another phase) reach the editor too.
class ScriptedRuleSet : public RuleSetDefaults, public Recorder {
public:
    ScriptedRuleSet(CallLog* log, RuleSetHostObject* hostObject) : Recorder(log, "scripted"), host(hostObject) {}

    // The arguments of one progress call. In the scripts phase 0 begins and sets the range, 1
    // reports a step and 2 ends; the other values must leave the bar alone.
    struct Report {
        int32_t phase, total, index;
    };
    // What the editor showed after a report.
    struct Seen {
        int range, position;
        bool editorEnabled, focusInEditor;
    };
    std::vector<Report> reports;
    std::vector<Seen> seen;
    // Has to be set after the editor has opened and before populate runs, as the progress bar is
    // looked up through it.
    HWND editorWindow = nullptr;
    // The last callback that was attached. It stays set after the callback has been taken away, so
    // the test can compare it once populate is over.
    ProgressCallback* given = nullptr;

    RuleSetHostObject* getHostObject() const override { return host; }
    void setProgressCallback(ProgressCallback* callback, bool enable) override {
        record("setProgressCallback", enable);
        if (enable) given = callback;
        // This says something only when the callback is taken away: on attaching, `given` has just
        // been set to the same pointer.
        EXPECT_EQ(callback, given) << "the same callback is taken away";
        attached = enable ? callback : nullptr;
    }
    void populate() override {
        record("populate");
        ASSERT_NE(attached, nullptr) << "the callback is attached while populate runs";
        const TLabel label("Populating");
        HWND bar = GetDlgItem(editorWindow, TOV_PROGRESS_BAR);
        for (const Report& r : reports) {
            attached->progress(r.phase, r.total, r.index, label);
            // Read right after each report, still inside populate. No focus at all counts as
            // outside the editor, and IsChild also covers controls nested deeper, such as those in
            // the panes.
            HWND focus = GetFocus();
            seen.push_back({static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0)),
                            static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)), IsWindowEnabled(editorWindow) != 0,
                            focus && (focus == editorWindow || IsChild(editorWindow, focus))});
        }
    }

private:
    RuleSetHostObject* host;
    ProgressCallback* attached = nullptr;
};

class PopulateTest : public EditorFixture {};

TEST_F(PopulateTest, TheProgressBarFollowsTheReportsWhileTheEditorTakesNoInput) {
    using Report = ScriptedRuleSet::Report;
    struct Case {
        const char* name;
        bool byMenu;
        std::vector<Report> reports;
        std::vector<std::pair<int, int>> shown;  // range end and position after each report
    };
    // As the pairs show, index 0 of a phase 1 report leaves the bar at 0 and index i above it
    // shows i + 1, held between 0 and the range's end: with total 3, index 7 shows 3 and index -2
    // shows 0. Hence five steps read 0, 2, 3, 4, 5.
    const Case cases[] = {
        {"five steps show 0, 2, 3, 4, 5 and 0 at the end",
         false,
         {{0, 5, 0}, {1, 5, 0}, {1, 5, 1}, {1, 5, 2}, {1, 5, 3}, {1, 5, 4}, {2, 5, 0}},
         {{5, 0}, {5, 0}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 0}}},
        {"a begin with total 0 sets the range 0 to 1",
         true,
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {{1, 0}, {1, 0}, {1, 0}}},
        {"an index beyond the total shows the total, a negative one 0",
         false,
         {{0, 3, 0}, {1, 3, 7}, {1, 3, -2}, {1, 3, 3}},
         {{3, 0}, {3, 3}, {3, 0}, {3, 3}}},
        {"another phase changes nothing",
         true,
         {{0, 4, 0}, {1, 4, 2}, {7, 4, 0}, {-1, 4, 1}},
         {{4, 0}, {4, 3}, {4, 3}, {4, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScene();
        RecordingRuleSetHost host(&scene->log, "s");
        host.name = "s";
        // The rule set and its host object live on the stack and write to the scene's log through
        // a pointer. The editor, which refers to the rule set, is therefore deleted at the end of
        // each pass, before the two go out of scope.
        ScriptedRuleSet scripted(&scene->log, &host);
        scripted.reports = c.reports;
        makeEditor();
        editor->addRuleSet(&scripted);
        openEditor();
        scripted.editorWindow = run->editor();
        // Taken after the opening, so calls made while the panes are built are not compared.
        const size_t from = scene->log.calls.size();
        step([&] {
            // The focus starts on a control that populating disables along with the editor, so
            // finding it on the combo box afterwards shows that the editor put it there.
            SetFocus(item(TOV_RULESET_DELETE));
            if (c.byMenu)
                menu(TOV_RULESET_POPULATE);
            else
                input::click(item(TOV_RULESET_POPULATE));
        });
        EXPECT_EQ(scene->events(from), (Strings{"scripted.setProgressCallback(true)", "scripted.populate()",
                                                "scripted.setProgressCallback(false)"}));
        // An ASSERT, because the loop below indexes both lists by the same number.
        ASSERT_EQ(scripted.seen.size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(scripted.seen[i].range, c.shown[i].first);
            EXPECT_EQ(scripted.seen[i].position, c.shown[i].second);
            EXPECT_FALSE(scripted.seen[i].editorEnabled) << "the editor takes no input while populate runs";
            EXPECT_FALSE(scripted.seen[i].focusInEditor) << "no key reaches its controls either";
        }
        // Its own part, not the host's dialog part.
        EXPECT_NE(static_cast<void*>(scripted.given), static_cast<void*>(editor));
        step([&] {
            EXPECT_TRUE(IsWindowEnabled(run->editor()));
            expectFocusOn(run->editor(), combo());
        });
        // The same order as in TearDown, repeated here because each case needs a fresh scene and
        // TearDown sees only what the last one left.
        run.reset();
        delete editor;
        editor = nullptr;
        scene.reset();
    }
}

// ---------------------------------------------------------------- life

class EditorLifeTest : public EditorFixture {};

// Deleting the editor through either of the host's views frees all it made,
// with or without a run in which it built its panes' container.
TEST_F(EditorLifeTest, DeletingThroughEitherInterfaceFreesEverything) {
    struct Case {
        const char* name;
        bool throughBase;
        bool afterRun;
    };
    const Case cases[] = {
        {"through RuleSetDialog, before a run", false, false},
        {"through BaseObject, before a run", true, false},
        {"through RuleSetDialog, after a run", false, true},
        {"through BaseObject, after a run", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScene();
        TOVscatter::RuleSet* a = ruleSet("a");
        ruleSet("b");
        for (int i = 0; i < 50; ++i) ASSERT_NE(scene->makeProxy("proxy " + std::to_string(i)), nullptr);
        ASSERT_TRUE(scene->makeAttractor("at") && scene->makeRepulsor("re") && scene->makeFocus("fo"));
        // The baseline is taken after the host's objects exist and before the editor does, so the
        // difference is the editor's alone.
        const int64_t before = hooks.live();
        makeEditor();
        EXPECT_GT(hooks.live(), before);
        editor->addAllFromPlugin();
        // Gives the editor a unit with its text as well, so that whatever it keeps of them is part
        // of what has to be given back.
        EXPECT_EQ(editor->setUnit(1, 100.0, StringRef("cm")), 0);
        if (c.afterRun) {
            openEditor();
            step([&] { EXPECT_NE(container(), nullptr); });
            step([&] { input::click(item(TOV_RULESET_EXIT)); });
            ASSERT_TRUE(run->waitEnded());
            EXPECT_EQ(run->result(), 2);
            run.reset();
        }
        // Deleting through the base relies on a virtual destructor: the pointer may differ from
        // the editor's own address, and the whole object must still go back through the DLL's
        // release function.
        if (c.throughBase)
            delete static_cast<TOVapi::BaseObject*>(editor);
        else
            delete editor;
        editor = nullptr;
        EXPECT_EQ(hooks.live(), before) << "the editor gave back all it took";
        EXPECT_TRUE(scene->owns(a)) << "the objects offered stay the host's";
        scene.reset();
    }
}

TEST_F(EditorLifeTest, NoEditorWithoutMemoryForIt) {
    makeScene();
    const int64_t before = hooks.live();
    // The very next allocation is refused. create must answer with null and keep nothing it may
    // have taken, which the unchanged live count shows.
    hooks.failNext(1);
    EXPECT_EQ(scene->plugin->create(20007), nullptr);
    EXPECT_EQ(hooks.live(), before);
}

TEST_F(EditorLifeTest, DisplayUnitsOneToThreeAreTaken) {
    makeScene();
    makeEditor();
    const struct {
        int32_t index;
        int32_t answer;
    } cases[] = {{-1, -1}, {0, -1}, {1, 0}, {2, 0}, {3, 0}, {4, -1}};
    // 0 and 4 lie just outside the accepted range of 1 to 3 and are answered with -1, as is a
    // negative index; 0 means that the unit was taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(editor->setUnit(c.index, 2.5, StringRef(u"m\u00B2")), c.answer);
    }
}

TEST_F(EditorLifeTest, AParentThatIsNoWindowMakesNoEditor) {
    makeScene();
    makeEditor();
    WindowThread ui;
    // 99 is none of the results doModal gives in these tests, so the check cannot pass unless the
    // call on the window thread has returned and stored its answer.
    intptr_t result = 99;
    ASSERT_TRUE(ui.run([&] { result = editor->doModal(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0123))); }));
    EXPECT_EQ(result, -1);
}

// ---------------------------------------------------------------- pictures

// Pictures of the editor for a person to look at, in the build tree's
// test directory (screens/).
TEST_F(EditorFixture, Pictures) {
    if (!canTakeScreenshots()) GTEST_SKIP() << "the build found no import program";
    struct Picture {
        const char* name;
        bool listener;
        bool tables;
        bool seedDialog;
    };
    const Picture pictures[] = {
        {"editor-rule-set", true, false, false},
        {"editor-placeholder", false, false, false},
        {"seed-dialog", true, false, true},
        {"editor-relabelled", true, true, false},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        makeScene(p.listener);
        if (p.tables) translatedTables(*scene);
        makeEditor();
        // Without a listener no rule set is offered and none is made, which is what brings up the
        // placeholder for the second picture.
        if (p.listener) {
            for (const char* name : {"Forest edge", "Meadow", "Hedges along the lane"})
                editor->addRuleSet(ruleSet(name));
        }
        openEditor();
        HWND shown = run->editor();
        if (p.seedDialog) {
            // A large seed, in the signed form the dialog shows it.
            ruleSets["Forest edge"]->setSeed(3000000000u);
            // Posted for the same reason as in openSeedDialog; `shown` then becomes the seed
            // dialog, so the picture is of that window and not of the editor behind it.
            run->post([this] { menu(TOV_MENU_SEED); });
            shown = run->waitForDialogOwnedBy(run->editor());
            ASSERT_NE(shown, nullptr);
        }
        std::string error, path;
        step([&] { path = saveScreenshot(shown, p.name, &error); });
        EXPECT_FALSE(path.empty()) << error;
        if (p.seedDialog) {
            HWND seed = shown;
            // The dialog has to be closed before the run is reset, since the editor's own loop
            // does not continue until it has gone.
            step([&] { input::click(GetDlgItem(seed, TOV_SEED_OK)); });
            waitSeedDialogGone(seed);
        }
        run.reset();
        delete editor;
        editor = nullptr;
        scene.reset();
    }
}

}  // namespace
