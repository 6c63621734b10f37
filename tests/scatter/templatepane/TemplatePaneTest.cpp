// The template pane inside the rule-set editor, through the product DLL, as
// a user drives it under wine and Xvfb: percentages typed into the list's
// in-place editor and confirmed with Enter, rows removed with the Delete key
// and the button, Distribute Evenly, content picked in the host's content
// browser (confirmed, cancelled, duplicates), content of the host's own
// types, the layout of the right-hand column, and a rebinding while a
// percentage is being typed. Each case reads the list as the user sees it,
// the rule set's shares and the calls the host received; every test hands
// poisoning counting hooks to the DLL and finds everything given back.
#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ControlInputWin.h"
#include "CountingHooks.h"
#include "EditorHostWin.h"
#include "EditorResources.h"
#include "ListView.h"
#include "RecordingContentBrowser.h"
#include "RecordingMetadata.h"
#include "ScreenshotWin.h"
#include "StubObjects.h"
#include "TemplateWindowResources.h"

namespace {

using namespace testhost;
using Strings = std::vector<std::string>;

// Shared by every test of this program: SetUpTestSuite loads it on the first call and nothing here
// unloads it, so per-test state such as the memory hooks has to be put back by TearDown.
PluginDll* dll = nullptr;

// A template of the rule set: H... another provider's (type "HOST"), T...
// the plug-in's, made by the DLL.
struct Content {
    // The first letter decides who makes the template: makeContent tests only for 'H' and has the
    // DLL make everything else. The name is also the key into byName and ids.
    std::string name;
    std::string category;
    std::string content;
    // A fraction of 1, not a percentage: 0.125 shows as 12.5 in the list. Picks leave it out, so
    // it stays 0.
    double share = 0.0;
};

// Moves the returned label into a local first, because the StringRef only points at its characters
// and the local has to live until toText has read them.
std::string textOf(TLabelPtrRet&& label) {
    TLabel text(std::move(label));
    return toText(StringRef(text.data(), static_cast<uint8_t>(text.encoding())));
}

// Recognises the pane by two of its controls, as GetDlgItem looks at direct children only. The
// editor itself and other nested windows therefore don't match, while EnumChildWindows still
// reaches panes at any depth.
BOOL CALLBACK findPane(HWND window, LPARAM found) {
    if (GetDlgItem(window, TOV_TEMPLATE_DISTRIBUTE) && GetDlgItem(window, TOV_TEMPLATE_GROUP)) {
        *reinterpret_cast<HWND*>(found) = window;
        // Ends the enumeration at the first match. If no window matches, the caller's handle stays
        // null, which open() checks.
        return FALSE;
    }
    return TRUE;
}

// The window's rectangle in client coordinates of its parent, the system that MapDialogRect
// results are in. The 2 maps both corners, since a RECT is laid out as two POINTs.
RECT inParent(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class PaneTest : public ::testing::Test {
protected:
    // Runs once per test suite, and each parameterised class below is a suite of its own, so the
    // null check is what keeps the DLL from being loaded again.
    static void SetUpTestSuite() {
        if (!dll) dll = new PluginDll(TOV_SCATTER_DLL);
    }

    // The hooks go in before the scene exists, so that what the DLL allocates for the scene is
    // counted too. Otherwise the balance in TearDown would miss blocks or see unknown ones.
    void SetUp() override {
        ASSERT_TRUE(dll->loaded()) << dll->failure;
        hooks.setPoisoning(true);
        dll->setMemoryAllocation(CountingHooks::allocate, CountingHooks::release);
        scene = std::make_unique<EditorScene>(*dll);
        browser = std::make_unique<RecordingContentBrowser>(&scene->log);
        // The DLL asks the host for objects by code and gets them from the browser recorder. The
        // lambda reads the member at call time, so browser has to be set whenever a test clicks
        // Select.
        scene->api.objectMaker = [this](int32_t code) { return browser->make(code); };
    }

    // Takes things apart from the user inwards: the run that shows the editor, the editor, the
    // scene, then the host's templates, to which the rule sets were given plain pointers. The
    // counters are read only after all of that, and the hooks are taken out last because releases
    // have to reach the allocator that made the blocks.
    void TearDown() override {
        run.reset();
        delete editor;
        editor = nullptr;
        scene.reset();
        hostTemplates.clear();
        browser.reset();
        EXPECT_EQ(RecordingContentBrowser::liveObjects, 0) << "every host object the pane was given is deleted";
        EXPECT_EQ(hooks.live(), 0) << "everything the DLL allocated went back";
        EXPECT_EQ(hooks.foreignReleases, 0) << "nothing was released twice or unknown";
        hooks.releaseHeld();
        EXPECT_EQ(hooks.poisonViolations, 0) << "nothing wrote into a released block";
        dll->setMemoryAllocation(nullptr, nullptr);
    }

    // Made, named and kept, not added anywhere.
    TOVscatter::Template* makeContent(const Content& c) {
        // Static, so numbering goes on across tests and no two templates get the same id. It
        // starts at 100, well below the 900 from which Picks numbers fresh items.
        static uint32_t nextId = 100;
        // Stored before either branch advances the counter, so the name maps to the very id the
        // template gets. Picks looks it up to offer the same item again.
        ids[c.name] = nextId;
        if (c.name[0] == 'H') {
            auto made = std::make_unique<RecordingTemplate>(nextId++, &scene->log, c.name);
            made->category = c.category;
            made->content = c.content;
            scene->name(static_cast<TOVscatter::Template*>(made.get()), c.name);
            byName[c.name] = made.get();
            // The fixture owns the host's templates. Rule sets and byName get plain pointers, and
            // the object stays valid after a rule set has dropped it.
            hostTemplates.push_back(std::move(made));
            return hostTemplates.back().get();
        }
        // The fixture keeps no ownership of a template made by the DLL, only the pointer in
        // byName. The caller has to hand it on, as ruleSet() does with addTemplate, or the block
        // count in TearDown won't reach 0.
        TOVapi::BaseObject* made = scene->plugin->create(20006);
        auto* plugin = dynamic_cast<TOVscatter::TemplateTovId*>(made);
        // Reached both when nothing was made and when the object is of another type. Deleting a
        // null pointer does nothing, so one path serves both.
        if (!plugin) {
            delete made;
            ADD_FAILURE() << "the DLL made no content template for code 20006";
            return nullptr;
        }
        // Builds the id with the browser recorder's own helper, so that a pick given the same
        // number counts as the same item. The "=T1" cases rest on this.
        plugin->setId(RecordingId(RecordingContentBrowser::idBytes(nextId++)));
        plugin->setCategoryName(StringRef(c.category.c_str()));
        plugin->setContentName(StringRef(c.content.c_str()));
        scene->name(static_cast<TOVscatter::Template*>(plugin), c.name);
        byName[c.name] = plugin;
        return plugin;
    }

    // A rule set of the scene holding the templates with their shares.
    TOVscatter::RuleSet* ruleSet(const std::string& name, const std::vector<Content>& contents) {
        TOVscatter::RuleSet* made = scene->makeRuleSet(name);
        EXPECT_NE(made, nullptr);
        if (!made) return nullptr;
        // Gives the host object the same allocator as the DLL, so that arrays passing between the
        // two are counted in one place.
        scene->hostOf(made)->arrayAllocate = CountingHooks::allocate;
        for (const Content& c : contents) {
            TOVscatter::Template* t = makeContent(c);
            if (t) {
                EXPECT_TRUE(made->addTemplate(t, c.share)) << c.name;
            }
        }
        // The order here is the order in the editor: the rebinding test picks its second rule set
        // as entry 1 of the box.
        ruleSets.push_back(made);
        return made;
    }

    // Needs the rule sets ready and leaves the pane found and the log marked. The mark comes last,
    // so calls caused by building and opening don't show up in what a test compares.
    void open() {
        editor = scene->makeEditor();
        ASSERT_NE(editor, nullptr);
        for (TOVscatter::RuleSet* r : ruleSets) editor->addRuleSet(r);
        run = std::make_unique<EditorRun>(editor);
        ASSERT_TRUE(run->opened());
        step([this] { EnumChildWindows(run->editor(), findPane, reinterpret_cast<LPARAM>(&pane)); });
        ASSERT_NE(pane, nullptr) << "the editor shows no template pane";
        mark();
    }

    // Runs window work through the editor's run. Callers capture locals by reference and read them
    // right afterwards, so this depends on run->step returning only once the body has finished. A
    // failed assertion leaves just this function, not the test that called it.
    void step(std::function<void()> body) { ASSERT_TRUE(run->step(std::move(body))); }
    HWND list() const { return GetDlgItem(pane, TOV_TEMPLATE_LIST); }
    HWND item(int id) const { return GetDlgItem(pane, id); }

    // The list as shown: "name | percent" per row, indents included.
    Strings rows() {
        Strings out;
        step([&] {
            const int n = TOVwin::ListView::getItemCount(list());
            for (int i = 0; i < n; ++i)
                out.push_back(textOf(TOVwin::ListView::getItemText(list(), i, 1)) + " | " +
                              textOf(TOVwin::ListView::getItemText(list(), i, 0)));
        });
        return out;
    }

    // The template rows the list shows (those indented).
    int32_t templateRows() {
        int32_t n = 0;
        for (const std::string& r : rows()) n += r.rfind("   ", 0) == 0;
        return n;
    }

    // Compares the whole text before the first " | ", so a template needs its indent: "   oak",
    // not "oak". The first match wins. It runs a step of its own, so callers get their index
    // before they start one.
    int rowIndex(const std::string& shownName) {
        Strings shown = rows();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].substr(0, shown[i].find(" | ")) == shownName) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << shownName;
        return -1;
    }

    // The calls the host received since the mark, its questions left out.
    void mark() {
        logStart = scene->log.calls.size();
        apiStart = scene->api.calls().size();
    }
    Strings calls() {
        // Names come first, because the events are turned into text by the next line and a
        // template picked a moment ago would otherwise have no name to show.
        nameTemplatesOf(ruleSets);
        return scene->events(logStart);
    }
    // The calls of the rule set's host object, the templates, the browser
    // and the instance's attachment and end, addresses the scene does not
    // know shown as "?".
    Strings hostCalls() {
        Strings out;
        for (const std::string& e : calls()) {
            bool wanted = e.rfind("rs.", 0) == 0 || e.rfind("H", 0) == 0 || e.rfind("browser.", 0) == 0 ||
                          e.rfind("stray.", 0) == 0 || e.rfind("instance.attachClient", 0) == 0 ||
                          e.rfind("instance.deleted", 0) == 0;
            if (!wanted) continue;
            std::string plain;
            // Copies the event but replaces each '@' and the hex digits after it by one '?':
            // "instance.attachClient(@1a2b)" becomes "instance.attachClient(?)". The digits end at
            // the following comma or bracket. A null, which has no '@', stays readable as "null".
            for (size_t i = 0; i < e.size();) {
                if (e[i] != '@') {
                    plain += e[i++];
                    continue;
                }
                plain += '?';
                for (++i; i < e.size() && std::isxdigit(static_cast<unsigned char>(e[i])); ++i) {
                }
            }
            out.push_back(plain);
        }
        return out;
    }
    // Copies the host API calls from the mark onwards; the log itself stays untouched.
    Strings apiCalls() const {
        const Strings& all = scene->api.calls();
        return Strings(all.begin() + static_cast<long>(apiStart), all.end());
    }
    // Templates that picks made get the name they show.
    void nameTemplatesOf(const std::vector<TOVscatter::RuleSet*>& sets) {
        for (TOVscatter::RuleSet* r : sets) {
            int32_t n = 0;
            TOVscatter::Template** held = r->getTemplates(&n);
            for (int32_t i = 0; i < n; ++i)
                if (dynamic_cast<TOVscatter::TemplateTovId*>(held[i])) {
                    StringRef content = held[i]->contentName();
                    bool known = false;
                    for (auto& [name, t] : byName) known = known || t == held[i];
                    if (!known) scene->name(held[i], toText(content));
                }
            // The array belongs to the caller and goes back through the hook; left out, it would
            // count as a live block in TearDown and in the nothingKept cases. The templates in it
            // remain the rule set's.
            CountingHooks::release(held, "NO_FILE", 0);
        }
    }

    // The name has to be one that makeContent has seen: operator[] would enter a null pointer for
    // an unknown one. Templates that came from picks aren't in byName.
    double shareOf(TOVscatter::RuleSet* r, const std::string& name) { return r->getTemplatePercent(byName[name]); }

    // Opens the percentage editor of the row as the user's double click
    // does, types the text and ends with the key.
    void typeShare(const std::string& shownName, const std::u16string& text, UINT endKey = VK_RETURN) {
        int index = rowIndex(shownName);
        step([&] {
            input::activateListItem(list(), index, 0);
            HWND edit = reinterpret_cast<HWND>(SendMessageW(list(), LVM_GETEDITCONTROL, 0, 0));
            ASSERT_NE(edit, nullptr) << "no in-place editor opened";
            // Selects the old percentage so that typing replaces it. Without this, "5" would be
            // added to the text already there.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            input::type(edit, text);
            input::pressKey(edit, endKey);
            EXPECT_EQ(SendMessageW(list(), LVM_GETEDITCONTROL, 0, 0), 0) << "the editor stayed open";
        });
    }

    // Replaces the selection rather than adding to it; an empty list leaves nothing selected. All
    // indices are looked up before the step begins, because rowIndex runs steps itself.
    void select(const std::vector<std::string>& shownNames) {
        std::vector<int> indices;
        for (const std::string& n : shownNames) indices.push_back(rowIndex(n));
        step([&] {
            TOVwin::ListView::deselectAll(list());
            for (int i : indices) input::selectListItem(list(), i, true);
        });
    }

    // Does nothing where screenshots can't be taken, so a missing picture never fails a test
    // there. Where they can, an empty result is a failure.
    void picture(const std::string& name) {
        if (!canTakeScreenshots()) return;
        std::string error;
        step([&] { EXPECT_FALSE(saveScreenshot(run->editor(), name, &error).empty()) << error; });
    }

    CountingHooks hooks{false};
    std::unique_ptr<EditorScene> scene;
    std::unique_ptr<RecordingContentBrowser> browser;
    // Owners of the H templates. Their number also tells a test that no template has been taken
    // over.
    std::vector<std::unique_ptr<RecordingTemplate>> hostTemplates;
    std::vector<TOVscatter::RuleSet*> ruleSets;
    // Plain pointers for lookup, with no ownership. An entry isn't removed when its template
    // leaves the rule set.
    std::map<std::string, TOVscatter::Template*> byName;
    // Item numbers by name, filled by makeContent and, for fresh picks, by the Picks test.
    std::map<std::string, uint32_t> ids;
    // Created by open() and deleted in TearDown, after the run that uses it has ended. It stays
    // null if a test stops before open().
    TOVscatter::RuleSetDialog* editor = nullptr;
    std::unique_ptr<EditorRun> run;
    HWND pane = nullptr;
    size_t logStart = 0, apiStart = 0;
};

// Writes the event as the scene logs it, turning the doubles into text with toText. Events are
// compared as strings, so expected values should be computed as the DLL computes them.
std::string changed(const char* name, double from, double to) {
    return std::string("rs.templatePercentChanged(") + name + ", " + toText(from) + ", " + toText(to) + ")";
}

// ---- typed percentages

struct Typed {
    const char* title;
    std::u16string text;
    UINT endKey;
    Strings rows;
    double share;  // of oak afterwards
    Strings calls;
};

// googletest prints a parameter through this function, so a failing case shows its title instead
// of the raw bytes of the struct.
void PrintTo(const Typed& t, std::ostream* out) { *out << t.title; }

// A category shows the sum of its rows, 10 + 70 = 80, and <Empty> the rest up to 100. It has to
// stand above typedCases, which copies it during static initialisation, when variables of one file
// are set up in order.
const Strings typedBefore = {"HOST-Trees | 80", "   oak |    10", "   pine |    70", "<Empty> | 20"};

// With oak at 0.1 and pine at 0.7, <Empty> holds 0.2, so typing 150 gets oak no further than 0.3.
// The expected value keeps the sum in this order because rounding depends on it and the call is
// compared as text.
const std::vector<Typed> typedCases = {
    {"150 is cut to what <Empty> holds",
     u"150",
     VK_RETURN,
     {"HOST-Trees | 100", "   oak |    30", "   pine |    70", "<Empty> | 0"},
     0.3,
     {changed("H1", 0.1, 0.1 + ((1.0 - 0.1) - 0.7))}},
    {"a plain percentage",
     u"5",
     VK_RETURN,
     {"HOST-Trees | 75", "   oak |    5", "   pine |    70", "<Empty> | 25"},
     0.05,
     {changed("H1", 0.1, 0.05)}},
    {"nan reads as 0",
     u"nan",
     VK_RETURN,
     {"HOST-Trees | 70", "   oak |    0", "   pine |    70", "<Empty> | 30"},
     0.0,
     {changed("H1", 0.1, 0)}},
    {"text that is no number reads as 0",
     u"abc",
     VK_RETURN,
     {"HOST-Trees | 70", "   oak |    0", "   pine |    70", "<Empty> | 30"},
     0.0,
     {changed("H1", 0.1, 0)}},
    {"a negative percentage is 0",
     u"-20",
     VK_RETURN,
     {"HOST-Trees | 70", "   oak |    0", "   pine |    70", "<Empty> | 30"},
     0.0,
     {changed("H1", 0.1, 0)}},
    {"Escape changes nothing", u"40", VK_ESCAPE, typedBefore, 0.1, {}},
};

class TypedShares : public PaneTest, public ::testing::WithParamInterface<Typed> {};

// The rows are asserted before typing, as each expected result assumes that start. calls() is used
// instead of the filtered hostCalls(), so the Escape case also shows that no other event was
// logged.
TEST_P(TypedShares, ReachTheRowAndTheRuleSet) {
    const Typed& c = GetParam();
    TOVscatter::RuleSet* rs = ruleSet("rs", {{"H1", "Trees", "oak", 0.1}, {"H2", "Trees", "pine", 0.7}});
    open();
    ASSERT_EQ(rows(), typedBefore);
    typeShare("   oak", c.text, c.endKey);
    EXPECT_EQ(rows(), c.rows);
    // A tolerance, because a share that was cut results from subtractions and need not equal the
    // literal 0.3 to the last bit.
    EXPECT_NEAR(shareOf(rs, "H1"), c.share, 1e-12);
    EXPECT_EQ(calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Pane, TypedShares, ::testing::ValuesIn(typedCases));

}  // namespace

namespace {

// ---- what the list shows, and the texts of the message tables

TEST_F(PaneTest, SharesShowAsPercentagesUnderTheirCategories) {
    ruleSet("rs", {{"H1", "Trees", "ash", 0.125},
                   {"H2", "Trees", "birch", 1.0 / 3.0},
                   {"T1", "Rocks", "granite", 0.0},
                   {"H3", "", "moss", 0.2}});
    open();
    EXPECT_EQ(rows(), (Strings{"HOST | 20", "   moss |    20", "HOST-Trees | 45.8", "   ash |    12.5",
                               "   birch |    33.3", "TOV-Rocks | 0", "   granite |    0", "<Empty> | 34.2"}));
    picture("template-pane");
}

// The texts contain percent signs and %s on purpose: they have to reach the window as they stand,
// never as a format string. "Distribute Evenly" has no entry in the table and "Remove" an empty
// one, and both keep the text of the resource.
TEST_F(PaneTest, TextsFromTheMessageTablesShowAsTheyAre) {
    // Filled before open(), so the texts are there when the pane sets up its controls and columns.
    scene->messages.tables["SCT Template"] = {
        {"List-Name", u"Inhalt"}, {"Select", u"100% %s"}, {"Empty", u"(leer)"}, {"Remove", u""}};
    ruleSet("rs", {{"H1", "Trees %d", "oak %s 5%", 0.3}});
    open();
    step([&] {
        wchar_t title[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = 64;
        SendMessageW(list(), LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(utf8(reinterpret_cast<const char16_t*>(title)), "Inhalt");
        SendMessageW(list(), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(utf8(reinterpret_cast<const char16_t*>(title)), "%");
        EXPECT_EQ(windowText(item(TOV_TEMPLATE_SELECT)), "100% %s");
        EXPECT_EQ(windowText(item(TOV_TEMPLATE_REMOVE)), "Remove Selected") << "an empty entry keeps the resource's";
        EXPECT_EQ(windowText(item(TOV_TEMPLATE_DISTRIBUTE)), "Distribute Evenly");
        // The display order from left to right: column 1, the name, comes before column 0, the
        // percentage.
        int order[2] = {};
        SendMessageW(list(), LVM_GETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(order));
        EXPECT_EQ(order[0], 1);
        EXPECT_EQ(order[1], 0);
        const DWORD styles = static_cast<DWORD>(SendMessageW(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
        // All three bits have to be present together. The mask leaves other extended styles out of
        // the comparison.
        const DWORD wanted = LVS_EX_FULLROWSELECT | LVS_EX_TWOCLICKACTIVATE | LVS_EX_GRIDLINES;
        EXPECT_EQ(styles & wanted, wanted) << "each style set on its own keeps the others";
    });
    EXPECT_EQ(rows(), (Strings{"HOST-Trees %d | 30", "   oak %s 5% |    30", "(leer) | 70"}));
}

// ---- removing rows

struct Removal {
    const char* title;
    // Shown names, indents included. Empty means that select() just clears the selection.
    Strings selected;
    bool key;  // the Delete key, else the button
    Strings rows;
    Strings calls;
};

void PrintTo(const Removal& r, std::ostream* out) { *out << r.title; }

// The start of every removal: 30 + 20 = 50 for Trees, 10 for Rocks, 40 left over. Cases that
// expect no change name this same constant, which the test uses to recognise them.
const Strings removalBefore = {"HOST-Rocks | 10", "   granite |    10", "HOST-Trees | 50",
                               "   oak |    30",  "   pine |    20",    "<Empty> | 40"};

// A removed share goes back to <Empty>: without oak's 30 it rises from 40 to 70. Selecting a
// category means all its rows, and a row also selected by itself is still reported once. A
// category disappears with its last row, and <Empty> can't be removed.
const std::vector<Removal> removals = {
    {"the Delete key on a template row",
     {"   oak"},
     true,
     {"HOST-Rocks | 10", "   granite |    10", "HOST-Trees | 20", "   pine |    20", "<Empty> | 70"},
     {"rs.templateRemoved(H1, 0.29999999999999999)", "H1.removeOwner(rs)"}},
    {"the button on a category with one of its rows",
     {"HOST-Trees", "   pine"},
     false,
     {"HOST-Rocks | 10", "   granite |    10", "<Empty> | 90"},
     {"rs.templateRemoved(H1, 0.29999999999999999)", "H1.removeOwner(rs)",
      "rs.templateRemoved(H2, 0.20000000000000001)", "H2.removeOwner(rs)"}},
    {"the only row of a category, with <Empty>",
     {"   granite", "<Empty>"},
     true,
     {"HOST-Trees | 50", "   oak |    30", "   pine |    20", "<Empty> | 50"},
     {"rs.templateRemoved(H3, 0.10000000000000001)", "H3.removeOwner(rs)"}},
    {"the Delete key with <Empty> alone", {"<Empty>"}, true, removalBefore, {}},
    {"the button with nothing selected", {}, false, removalBefore, {}},
};

class Removals : public PaneTest, public ::testing::WithParamInterface<Removal> {};

// Each template's removal has to reach the list, the rule set's count and the host, which hears
// templateRemoved before the template loses its owner.
TEST_P(Removals, TakeTheRowsOutOfTheRuleSet) {
    const Removal& c = GetParam();
    TOVscatter::RuleSet* rs =
        ruleSet("rs", {{"H1", "Trees", "oak", 0.3}, {"H2", "Trees", "pine", 0.2}, {"H3", "Rocks", "granite", 0.1}});
    open();
    ASSERT_EQ(rows(), removalBefore);
    select(c.selected);
    step([&] {
        if (c.key)
            input::pressKey(list(), VK_DELETE);
        else
            input::click(pane, TOV_TEMPLATE_REMOVE);
    });
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(hostCalls(), c.calls);
    EXPECT_EQ(rs->getTemplateCount(), templateRows());
    // Only for cases that change nothing: the selection has to survive as well, 1 row for <Empty>
    // alone and 0 for none.
    if (c.rows == removalBefore) {
        int selected = 0;
        step([&] { selected = TOVwin::ListView::getSelectedCount(list()); });
        EXPECT_EQ(selected, static_cast<int>(c.selected.size())) << "the list stays as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Pane, Removals, ::testing::ValuesIn(removals));

// ---- sharing out

TEST_F(PaneTest, DistributeEvenlyGivesEveryTemplateAndEmptyTheSameShare) {
    ruleSet("rs", {{"H1", "Trees", "oak", 0.5}, {"H2", "Trees", "pine", 0.0}, {"T1", "Rocks", "granite", 0.1}});
    open();
    step([&] { input::click(pane, TOV_TEMPLATE_DISTRIBUTE); });
    EXPECT_EQ(rows(), (Strings{"HOST-Trees | 50", "   oak |    25", "   pine |    25", "TOV-Rocks | 25",
                               "   granite |    25", "<Empty> | 25"}));
    EXPECT_EQ(hostCalls(), (Strings{changed("H1", 0.5, 0), changed("T1", 0.1, 0), changed("H1", 0, 0.25),
                                    changed("H2", 0, 0.25), changed("T1", 0, 0.25)}));
    picture("template-pane-distributed");
}

// ---- content of the plug-in's own type, picked in the host's browser

struct Picking {
    const char* title;
    std::vector<Content> held;
    // Picks by the name of a template made for the case ("=T1": the same
    // item as that template), reported in order.
    std::vector<Content> picks;
    // What the browser reports when it closes: 1 for confirmed, 0 for cancelled.
    int32_t result;
    // Makes the host hand out an object of the wrong type in place of the instance or the browser.
    bool strayInstance, strayBrowser;
    Strings rows;
    Strings calls;
    Strings api;
    // Whether the DLL holds exactly what it held before the click.
    bool nothingKept;
};

void PrintTo(const Picking& p, std::ostream* out) { *out << p.title; }

// The host calls of one complete browser run, in order: the instance is attached before the
// browser gets it, and it is deleted after the browser. Defined above pickings, which copies it
// during static initialisation.
const Strings browserRun = {"instance.attachClient(?)", "browser.setInstance(?)", "browser.runModal(?, 131073)",
                            "browser.deleted()", "instance.deleted()"};

Strings with(Strings head, const Strings& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Picks into an empty rule set are shared out evenly, 1 / 4 = 0.25 for three and <Empty>, in the
// list's order and not the order picked. If the rule set already holds something, shares stay and
// new content enters at 0. With no instance the browser still runs, with null, and the rows stay
// as they were although the result is 1.
const std::vector<Picking> pickings = {
    {"three picks confirmed into an empty rule set",
     {},
     {{"P1", "Trees", "birch"}, {"P2", "Trees", "cedar"}, {"P3", "Rocks", "slate"}},
     1,
     false,
     false,
     {"TOV-Rocks | 25", "   slate |    25", "TOV-Trees | 50", "   birch |    25", "   cedar |    25", "<Empty> | 25"},
     with(browserRun, {"rs.templateAdded(birch, 0)", "rs.templateAdded(cedar, 0)", "rs.templateAdded(slate, 0)",
                       changed("slate", 0, 0.25), changed("birch", 0, 0.25), changed("cedar", 0, 0.25)}),
     {"api.createObject(13)", "api.createObject(16)"},
     false},
    {"picks cancelled in the browser",
     {{"H1", "Trees", "oak", 0.3}},
     {{"P1", "Trees", "birch"}, {"P2", "Trees", "cedar"}},
     0,
     false,
     false,
     {"HOST-Trees | 30", "   oak |    30", "<Empty> | 70"},
     browserRun,
     {"api.createObject(13)", "api.createObject(16)"},
     true},
    {"the same item twice, and one the rule set holds",
     {{"T1", "Trees", "birch", 0.2}},
     {{"=T1", "Trees", "birch"}, {"P2", "Trees", "cedar"}, {"=T1", "Trees", "birch"}, {"=P2", "Trees", "cedar"}},
     1,
     false,
     false,
     {"TOV-Trees | 20", "   birch |    20", "   cedar |    0", "<Empty> | 80"},
     with(browserRun, {"rs.templateAdded(cedar, 0)"}),
     {"api.createObject(13)", "api.createObject(16)"},
     false},
    {"only items the rule set holds",
     {{"T1", "Trees", "birch", 0.2}},
     {{"=T1", "Trees", "birch"}, {"=T1", "Trees", "birch"}},
     1,
     false,
     false,
     {"TOV-Trees | 20", "   birch |    20", "<Empty> | 80"},
     browserRun,
     {"api.createObject(13)", "api.createObject(16)"},
     true},
    {"a host object that is no browser",
     {{"H1", "Trees", "oak", 0.3}},
     {{"P1", "Trees", "birch"}},
     1,
     false,
     true,
     {"HOST-Trees | 30", "   oak |    30", "<Empty> | 70"},
     {"instance.attachClient(?)", "stray.deleted()", "instance.deleted()"},
     {"api.createObject(13)", "api.createObject(16)"},
     true},
    {"a host object that is no instance",
     {{"H1", "Trees", "oak", 0.3}},
     {{"P1", "Trees", "birch"}},
     1,
     true,
     false,
     {"HOST-Trees | 30", "   oak |    30", "<Empty> | 70"},
     {"stray.deleted()", "browser.setInstance(null)", "browser.runModal(?, 131073)", "browser.deleted()"},
     {"api.createObject(13)", "api.createObject(16)"},
     true},
};

class Picks : public PaneTest, public ::testing::WithParamInterface<Picking> {};

// Gives the browser its picks, clicks Select once and compares the list, the host's calls, the
// objects asked for and the count of live blocks.
TEST_P(Picks, BecomeTemplatesOfTheRuleSetOrAreDeleted) {
    const Picking& c = GetParam();
    TOVscatter::RuleSet* rs = ruleSet("rs", c.held);
    uint32_t fresh = 900;
    for (const Content& pick : c.picks) {
        RecordingContentBrowser::Item item;
        // "=P2" takes the number that an earlier pick in the same case received, so the pick it
        // refers to has to come before it.
        const bool same = pick.name[0] == '=';
        const std::string named = same ? pick.name.substr(1) : pick.name;
        if (!same) ids[named] = fresh++;
        item.id = ids[named];
        item.category = pick.category;
        item.content = pick.content;
        browser->picks.push_back(item);
    }
    browser->result = c.result;
    browser->strayInstance = c.strayInstance;
    browser->strayBrowser = c.strayBrowser;
    open();
    // The Select button follows the type box, and only this type leads to the content browser.
    step([&] { EXPECT_EQ(comboSelection(item(TOV_TEMPLATE_TYPE_COMBO)), "TOV"); });
    // Taken after opening and right before the click, so the comparison below sees just what the
    // click left behind.
    const int64_t before = hooks.live();
    step([&] { input::click(pane, TOV_TEMPLATE_SELECT); });
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(hostCalls(), c.calls);
    EXPECT_EQ(apiCalls(), c.api);
    EXPECT_EQ(rs->getTemplateCount(), templateRows()) << "the rule set holds what the list shows";
    // Checked here and not only in TearDown: the browser's objects have to be gone once the click
    // has been handled, not when the editor closes.
    EXPECT_EQ(RecordingContentBrowser::liveObjects, 0);
    if (c.nothingKept) {
        EXPECT_EQ(hooks.live(), before) << "every refused or cancelled pick was deleted";
    }
}

INSTANTIATE_TEST_SUITE_P(Pane, Picks, ::testing::ValuesIn(pickings));

// ---- the host's further content types, and where the buttons go

struct Types {
    const char* title;
    Strings offered;
    Strings listed;
};

void PrintTo(const Types& t, std::ostream* out) { *out << t.title; }

class ContentTypes : public PaneTest, public ::testing::WithParamInterface<Types> {};

// The label and the box appear only if there is a choice, that is, more than the plug-in's own
// type. The box is sorted, so "Z", "A" offered gives A, TOV, Z.
TEST_P(ContentTypes, AreListedWithTheButtonsSixPixelsApart) {
    const Types& c = GetParam();
    TOVscatter::RuleSet* rs = ruleSet("rs", {{"H1", "Trees", "oak", 0.3}});
    scene->hostOf(rs)->typeNames = c.offered;
    open();
    const bool choice = c.listed.size() > 1;
    step([&] {
        HWND combo = item(TOV_TEMPLATE_TYPE_COMBO);
        HWND label = item(TOV_TEMPLATE_TYPE_LABEL);
        EXPECT_EQ(comboTexts(combo), c.listed);
        EXPECT_EQ(comboSelection(combo), "TOV");
        EXPECT_EQ(IsWindowVisible(label) != 0, choice);
        EXPECT_EQ(IsWindowVisible(combo) != 0, choice);
        // The label's place in dialog units, as the template gives it.
        RECT labelUnits = {255, 11, 255 + 73, 11 + 8};
        MapDialogRect(pane, &labelUnits);
        // The dialog places an item by its x and its size, each mapped.
        RECT buttonPlace = {254, 37, 0, 0};
        MapDialogRect(pane, &buttonPlace);
        // Mapped from zero instead of subtracting mapped edges, because rounding can differ by a
        // pixel. At 7 pixels to 4 units, 254 maps to 444.5 and 328 to 574, while the width of 74
        // maps to 129.5.
        RECT buttonSize = {0, 0, 74, 14};
        MapDialogRect(pane, &buttonSize);
        EXPECT_EQ(inParent(label).top, labelUnits.top);
        RECT select = inParent(item(TOV_TEMPLATE_SELECT));
        RECT distribute = inParent(item(TOV_TEMPLATE_DISTRIBUTE));
        RECT remove = inParent(item(TOV_TEMPLATE_REMOVE));
        // With a choice the buttons start 6 pixels below the box. Without one, the label's top
        // minus 6 plus the 6 added below puts Select exactly where the hidden label stands.
        const int reference = choice ? inParent(combo).bottom : labelUnits.top - 6;
        EXPECT_EQ(select.top, reference + 6);
        EXPECT_EQ(distribute.top, select.bottom + 6);
        EXPECT_EQ(remove.top, distribute.bottom + 6);
        for (const RECT& button : {select, distribute, remove}) {
            EXPECT_EQ(button.left, buttonPlace.left) << "x stays";
            EXPECT_EQ(button.right - button.left, buttonSize.right) << "the size stays";
            EXPECT_EQ(button.bottom - button.top, buttonSize.bottom);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Pane, ContentTypes,
                         ::testing::Values(Types{"no further type", {}, {"TOV"}},
                                           Types{"types A and Z", {"Z", "A"}, {"A", "TOV", "Z"}}));

// The host object supplies finished templates for its own types. The oak already in the rule set
// is skipped without a call, and the other two enter at 0, each reported as added before it gets
// its owner.
TEST_F(PaneTest, ContentOfAHostTypeComesReadyMadeFromTheHostObject) {
    TOVscatter::RuleSet* rs = ruleSet("rs", {{"H1", "Trees", "oak", 0.4}});
    // Made but not added, so the rule set first meets these two through the click.
    TOVscatter::Template* pine = makeContent({"H2", "Trees", "pine", 0});
    TOVscatter::Template* moss = makeContent({"H3", "", "moss", 0});
    RecordingRuleSetHost* host = scene->hostOf(rs);
    host->typeNames = {"A", "Z"};
    host->picks["A"] = {pine, byName["H1"], moss};
    open();
    step([&] {
        HWND combo = item(TOV_TEMPLATE_TYPE_COMBO);
        // Entry 0 is A, as the box lists A, TOV, Z; the next line confirms it before the click
        // relies on it.
        input::selectComboItem(combo, 0);
        EXPECT_EQ(comboSelection(combo), "A");
        input::click(pane, TOV_TEMPLATE_SELECT);
    });
    EXPECT_EQ(rows(), (Strings{"HOST | 0", "   moss |    0", "HOST-Trees | 40", "   oak |    40", "   pine |    0",
                               "<Empty> | 60"}));
    EXPECT_EQ(hostCalls(), (Strings{"rs.templatesOfType(A)", "rs.templateAdded(H2, 0)", "H2.addOwner(rs)",
                                    "rs.templateAdded(H3, 0)", "H3.addOwner(rs)"}));
    EXPECT_EQ(hostTemplates.size(), 3u) << "the host's templates stay the host's";
    EXPECT_EQ(rs->getTemplateCount(), templateRows());
    EXPECT_TRUE(apiCalls().empty()) << "no browser for another type";
}

// ---- a rebinding while a percentage is being typed

TEST_F(PaneTest, ARebindingWhileAPercentageIsTypedReachesNoRow) {
    TOVscatter::RuleSet* first = ruleSet("first", {{"H1", "Trees", "oak", 0.3}});
    TOVscatter::RuleSet* second = ruleSet("second", {{"H2", "Rocks", "granite", 0.2}});
    open();
    ASSERT_EQ(rows(), (Strings{"HOST-Trees | 30", "   oak |    30", "<Empty> | 70"}));
    // Looked up before the step, as rowIndex runs a step itself.
    const int oak = rowIndex("   oak");
    step([&] {
        input::activateListItem(list(), oak, 0);
        HWND edit = reinterpret_cast<HWND>(SendMessageW(list(), LVM_GETEDITCONTROL, 0, 0));
        ASSERT_NE(edit, nullptr);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        input::type(edit, u"90");
        // The editor's rule-set box picks the second, as the user's choice
        // in its list reports it; the typed text was never confirmed.
        HWND sets = run->item(TOV_RULESET_COMBO);
        input::selectComboItem(sets, 1);
        EXPECT_EQ(SendMessageW(list(), LVM_GETEDITCONTROL, 0, 0), 0) << "the edit ended with the binding";
    });
    EXPECT_EQ(rows(), (Strings{"HOST-Rocks | 20", "   granite |    20", "<Empty> | 80"}));
    // Compared exactly, without tolerance: the shares must be the very values given at the start,
    // not recomputed ones.
    EXPECT_EQ(first->getTemplatePercent(byName["H1"]), 0.3);
    EXPECT_EQ(second->getTemplatePercent(byName["H2"]), 0.2);
    // The rebinding may cause other calls, so only a change of percentage is ruled out here.
    for (const std::string& c : calls()) EXPECT_EQ(c.find("templatePercentChanged"), std::string::npos) << c;
}

}  // namespace
