// The proxy pane in the editor opened through the DLL: rows selected and
// deselected, the filter typed character by character and applied when the
// focus leaves, what each proxy holds, Select All, Use Scene Selection,
// Depopulate under the progress bar, and sorting by a header. Each case
// reads the selected rows, the rule set's proxies through its interface and
// the host objects' calls.
#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ControlInputWin.h"
#include "EditorPanesWin.h"
#include "EditorResources.h"
#include "PaneResources.h"
#include "RecordingRuleSet.h"
#include "TLabel.h"

namespace {

using namespace testhost;

// Both numbers serve as the column index for listColumn, headerText and clickListHeader, so they
// must follow the order of the list's columns.
constexpr int nameColumn = 0, populatedColumn = 1;

// The scene of every case: rule set "a", proxies offered in this order, a
// proxy gone stale after it was offered (no row), and one the rule set holds
// that was never offered (a member without a row).
struct Offered {
    const char* name;
    const char* content;  // null: holds nothing
    // A member joins rule set "a" before the editor opens, so its row starts out selected. Proxy 2
    // is the one such row, and the cases that change the selection start from it.
    bool member;
    // Copied to the host object's selected flag. Use Scene Selection takes it from there; it has
    // no influence on which rows are selected when the editor opens.
    bool selectedInScene;
};
// The order here is neither alphabetical nor numbered, so a list that merely kept the order of
// offering would fail against sortedNames. Names differ in case and in digit count to tell the
// sorting rules apart.
const Offered offered[] = {
    {"Proxy 10", nullptr, false, true}, {"Proxy 2", "", true, false},     {"Proxy 1", "Oak", false, false},
    {"pro b", nullptr, false, true},    {"Pro c", nullptr, false, false}, {"pro a", nullptr, false, false},
};
// The rows in numbered, case-sensitive order.
const Strings sortedNames = {"Pro c", "Proxy 1", "Proxy 2", "Proxy 10", "pro a", "pro b"};

class ProxyPaneTest : public PaneSession {
public:
    // Builds a new scene and editor for one case. The optional callback runs after the proxies
    // exist but before the editor opens, so what it changes is already there when the pane first
    // reads its texts, rows and selection. A failed ASSERT leaves only this function, not the test
    // that called it.
    void open(std::function<void()> before = nullptr) {
        makeScene();
        makeEditor();
        a = ruleSet("a");
        for (const Offered& o : offered) {
            TOVscatter::Proxy* proxy = scene->makeProxy(o.name);
            ASSERT_NE(proxy, nullptr);
            RecordingProxyHost* host = scene->hostOf(proxy);
            // Null and non-null content decide the flag, and the name is set separately, so a
            // populated proxy can still lack a content name to show. That is a third state of the
            // populated column, beside a name and "--".
            host->populated = o.content != nullptr;
            host->contentName = o.content ? o.content : "";
            host->selected = o.selectedInScene;
            if (o.member) a->addProxy(proxy);
            editor->addProxy(proxy);
            proxies[o.name] = proxy;
        }
        TOVscatter::Proxy* stale = scene->makeProxy("stale");
        TOVscatter::Proxy* unlisted = scene->makeProxy("unlisted");
        ASSERT_TRUE(stale && unlisted);
        editor->addProxy(stale);
        // The flag falls after addProxy on purpose: the editor accepted a valid proxy and has to
        // notice by itself, when it fills the list or handles Select All, that the host object is
        // gone.
        scene->hostOf(stale)->valid = false;
        // Being selected in the scene puts this proxy into the result of Use Scene Selection
        // although it has no row. Without the flag that case would expect it to be removed and not
        // added again.
        scene->hostOf(unlisted)->selected = true;
        a->addProxy(unlisted);
        proxies["stale"] = stale;
        proxies["unlisted"] = unlisted;
        if (before) before();
        openEditor();
    }

    // The window is looked up on each call and not kept, because each open() creates another
    // editor and a stored handle would belong to a closed one.
    HWND pane() const { return findPanes(container()).proxy; }
    HWND list() const { return GetDlgItem(pane(), TOV_PROXY_LIST); }
    HWND filter() const { return GetDlgItem(pane(), TOV_PROXY_FILTER); }
    // Gives the row's index as the list is sorted at this moment. An unknown name gives the number
    // of rows, one past the last index. Callers run it inside step, as selectedNames does with its
    // own list calls.
    int row(const std::string& name) {
        const Strings names = listColumn(list(), nameColumn);
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }

    // The names of the selected rows, and of the rule set's proxies (sorted).
    Strings selectedNames() {
        Strings names;
        // Names and selected indices are read in the same step, so an index cannot point to
        // another row because the list was sorted or refilled in between.
        step([&] {
            const Strings all = listColumn(list(), nameColumn);
            for (int at : selectedRows(list())) names.push_back(all[static_cast<size_t>(at)]);
        });
        return names;
    }
    Strings members() {
        Strings names;
        // Asks the rule set about each proxy that open() recorded, so the rowless "unlisted" and
        // "stale" are covered too. A proxy from anywhere else would go unnoticed.
        for (const auto& [name, proxy] : proxies)
            if (a->hasProxy(proxy)) names.push_back(name);
        // Plain character order, unlike the list's numbered order: "Proxy 10" comes before "Proxy
        // 2" here. The expected members in the cases are written that way.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Set by open() and valid until the session ends. The same holds for the pointers in the map
    // below, whose entries the next open() overwrites under the same names.
    TOVscatter::RuleSet* a = nullptr;
    std::map<std::string, TOVscatter::Proxy*> proxies;
};

// Builds the line the call log holds when the host object of rule set "a" hears of an added proxy,
// and the next function does so for a removed one. The text must match the log's format exactly.
std::string added(const char* name) { return std::string("a.proxyAdded(") + name + ")"; }
std::string removed(const char* name) { return std::string("a.proxyRemoved(") + name + ")"; }

// Takes its argument by value, so the caller's list keeps its order.
Strings sorted(Strings texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST_F(ProxyPaneTest, SelectionsFilterAndButtonsAsTheUserMakesThem) {
    struct Case {
        const char* name;
        std::function<void(ProxyPaneTest&)> act;
        Strings selected;  // the rows' names
        Strings members;   // sorted
        Strings events;
        bool anyOrder = false;  // the events compared as sets
    };
    // Each case starts from the scene of open(): the row of Proxy 2 is selected, and the rule set
    // holds Proxy 2 and "unlisted". The expected events are the difference from that state. Where
    // the order counts, they come in row order, for example Proxy 1, Proxy 2, Proxy 10.
    const Case cases[] = {
        {"three rows selected add three proxies, one deselected takes its proxy out",
         [](ProxyPaneTest& t) {
             t.step([&] {
                 // Each selection adds to what is selected already. Starting from Proxy 2, the
                 // three names make four rows, and taking Proxy 1 out again leaves Proxy 2, Proxy
                 // 10 and pro a.
                 for (const char* name : {"Proxy 1", "Proxy 10", "pro a"})
                     input::selectListItem(t.list(), t.row(name), true);
                 input::selectListItem(t.list(), t.row("Proxy 1"), false);
             });
         },
         {"Proxy 2", "Proxy 10", "pro a"},
         {"Proxy 10", "Proxy 2", "pro a", "unlisted"},
         {added("Proxy 1"), added("Proxy 10"), added("pro a"), removed("Proxy 1")}},
        {"typing pro selects pro a and pro b, not Pro c, and the rule set follows only when the focus leaves",
         [](ProxyPaneTest& t) {
             // The match is case-sensitive, so "pro" leaves out Pro c and the Proxy rows. Proxy 2
             // loses its selection at once in the list, but its removal from the rule set has to
             // wait for the focus move below.
             t.step([&] { input::type(t.filter(), u"pro"); });
             EXPECT_EQ(t.selectedNames(), (Strings{"pro a", "pro b"}));
             EXPECT_EQ(t.events(), Strings{}) << "nothing while typing";
             t.step([&] { SetFocus(t.list()); });
         },
         {"pro a", "pro b"},
         {"pro a", "pro b", "unlisted"},
         {removed("Proxy 2"), added("pro a"), added("pro b")}},
        {"tabbing through the filter box changes nothing, and the member without a row stays",
         [](ProxyPaneTest& t) {
             // Entering and leaving the box without typing must not count as applying a filter. If
             // it did, the untouched filter would select every named row, as the emptied one does
             // in the next case.
             t.step([&] { SetFocus(t.filter()); });
             t.pressKey(VK_TAB);
             // The wait proves that the focus really left the box. Otherwise the unchanged rule
             // set could just mean that the leave never took place.
             EXPECT_TRUE(t.run->waitUntil([&] { return GetFocus() != t.filter(); })) << "the focus moved on";
         },
         {"Proxy 2"},
         {"Proxy 2", "unlisted"},
         {}},
        {"an emptied filter selects every named row",
         [](ProxyPaneTest& t) {
             // One character typed and erased leaves the box empty but edited, which is what sets
             // this case apart from tabbing through an untouched box.
             t.step([&] { input::type(t.filter(), u"Z\b"); });
             t.step([&] { SetFocus(t.list()); });
         },
         sortedNames,
         {"Pro c", "Proxy 1", "Proxy 10", "Proxy 2", "pro a", "pro b", "unlisted"},
         {added("Pro c"), added("Proxy 1"), added("Proxy 10"), added("pro a"), added("pro b")}},
        {"a change of every row at once (row -1) applies each row's selection",
         [](ProxyPaneTest& t) {
             t.step([&] {
                 // The filter selects Proxy 1 and Proxy 10 in the list while the focus stays in
                 // the box, so the rule set still holds the old members when the message below
                 // arrives.
                 input::type(t.filter(), u"Proxy 1");
                 NMLISTVIEW all{};
                 all.hdr.hwndFrom = t.list();
                 all.hdr.idFrom = TOV_PROXY_LIST;
                 all.hdr.code = LVN_ITEMCHANGED;
                 all.iItem = -1;
                 all.uChanged = LVIF_STATE;
                 // The message claims that the selection was lost, yet the rows for Proxy 1 and
                 // Proxy 10 are selected. The expected result holds only if the pane reads the
                 // state of each row and ignores these two fields when the row is -1.
                 all.uNewState = 0;
                 all.uOldState = LVIS_SELECTED;
                 SendMessageW(t.pane(), WM_NOTIFY, TOV_PROXY_LIST, reinterpret_cast<LPARAM>(&all));
             });
         },
         {"Proxy 1", "Proxy 10"},
         {"Proxy 1", "Proxy 10", "unlisted"},
         {added("Proxy 1"), removed("Proxy 2"), added("Proxy 10")}},
        {"Select All takes every live proxy with a valid host object",
         [](ProxyPaneTest& t) { t.step([&] { input::click(t.pane(), TOV_PROXY_SELECT_ALL); }); },
         sortedNames,
         {"Pro c", "Proxy 1", "Proxy 10", "Proxy 2", "pro a", "pro b", "unlisted"},
         {removed("Proxy 2"), removed("unlisted"), added("Proxy 10"), added("Proxy 2"), added("Proxy 1"),
          added("pro b"), added("Pro c"), added("pro a"), added("unlisted")},
         true},
        {"Use Scene Selection takes the proxies selected in the scene",
         [](ProxyPaneTest& t) { t.step([&] { input::click(t.pane(), TOV_PROXY_SCENE_SELECTION); }); },
         {"Proxy 10", "pro b"},
         {"Proxy 10", "pro b", "unlisted"},
         {removed("Proxy 2"), removed("unlisted"), added("Proxy 10"), added("pro b"), added("unlisted")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene is rebuilt for each case and closed at the end of the loop, so no case sees
        // the selection or the log of the one before.
        open();
        c.act(*this);
        EXPECT_EQ(selectedNames(), c.selected);
        EXPECT_EQ(members(), c.members);
        // The two buttons empty the rule set and fill it again, so even Proxy 2 is removed and
        // then added by Select All. Sorting both sides drops the order but keeps duplicates, so an
        // event reported twice still fails.
        if (c.anyOrder)
            EXPECT_EQ(sorted(events()), sorted(c.events));
        else
            EXPECT_EQ(events(), c.events);
        endSession();
    }
}

TEST_F(ProxyPaneTest, RowsShowNamesAndContentAndSortByEitherHeader) {
    struct Case {
        const char* name;
        std::map<std::string, std::u16string> tables;  // "SCT Proxy"
        Strings texts;                                 // title, two headers, the three buttons
        std::string empty;
        Strings byPopulated;  // the populated column sorted by itself
    };
    // The populated column sorts by its shown text, so the word for an empty proxy decides its
    // place: "(vide)" comes before "--", while "<Empty>" comes after it and before "Oak". The
    // percent signs in the second case would be lost or garbled if a text were used as a format
    // string.
    const Case cases[] = {
        {"the built-in texts",
         {},
         {"Proxy Selection", "Proxy Name", "Populated", "Use Scene Selection", "Select All", "Depopulate"},
         "<Empty>",
         {"--", "--", "--", "--", "<Empty>", "Oak"}},
        {"the host's tables, each text as it is",
         {{"Title", u"Proxies 100%"},
          {"List-Name", u"Nom %s"},
          {"List-Populated", u"Rempli"},
          {"Scene Selection", u"Sc\u00E8ne"},
          {"Select All", u"Tout"},
          {"Depopulate", u"Vider"},
          {"Empty", u"(vide)"}},
         {"Proxies 100%", "Nom %s", "Rempli", "Sc\xc3\xa8ne", "Tout", "Vider"},
         "(vide)",
         {"(vide)", "--", "--", "--", "--", "Oak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables have to be in place before the editor opens, hence the callback. It reads
        // scene when it runs, after open() has made the new one.
        open([&] { scene->messages.tables["SCT Proxy"] = c.tables; });
        step([&] {
            char16_t text[128] = {};
            GetDlgItemTextW(pane(), TOV_PROXY_GROUP, reinterpret_cast<LPWSTR>(text), 128);
            Strings shown = {utf8(text)};
            shown.push_back(headerText(list(), nameColumn));
            shown.push_back(headerText(list(), populatedColumn));
            // The order of the ids has to match the last three entries of the expected texts.
            for (int id : {TOV_PROXY_SCENE_SELECTION, TOV_PROXY_SELECT_ALL, TOV_PROXY_DEPOPULATE}) {
                GetDlgItemTextW(pane(), id, reinterpret_cast<LPWSTR>(text), 128);
                shown.push_back(utf8(text));
            }
            EXPECT_EQ(shown, c.texts);
            EXPECT_EQ(listColumn(list(), nameColumn), sortedNames) << "Proxy 2 before Proxy 10, Pro before pro";
            // Read in the name order checked just above: Proxy 1 holds Oak, Proxy 2 is populated
            // without a name to show, and the other four hold nothing.
            EXPECT_EQ(listColumn(list(), populatedColumn), (Strings{"--", "Oak", c.empty, "--", "--", "--"}));
            const DWORD styles = static_cast<DWORD>(SendMessageW(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
            for (DWORD style : {LVS_EX_FULLROWSELECT, LVS_EX_HEADERDRAGDROP, LVS_EX_GRIDLINES})
                EXPECT_EQ(styles & style, style) << "each extended style stays set: " << style;
        });
        EXPECT_EQ(selectedNames(), Strings{"Proxy 2"}) << "the rule set's proxies are the selected rows";
        // Both start with the weaker answer, so the report names the list only when both clicks
        // were really reported by it.
        ClickPath byPopulated = ClickPath::synthesised, byName = ClickPath::synthesised;
        // The click and the check of its result are separate steps, so the check begins only after
        // the step with the click has finished.
        step([&] { byPopulated = clickListHeader(list(), populatedColumn); });
        step([&] {
            // Rows that read alike keep no promised order among themselves.
            EXPECT_EQ(listColumn(list(), populatedColumn), c.byPopulated);
        });
        EXPECT_EQ(selectedNames(), Strings{"Proxy 2"}) << "a row keeps its selection as it moves";
        step([&] { byName = clickListHeader(list(), nameColumn); });
        step([&] { EXPECT_EQ(listColumn(list(), nameColumn), sortedNames); });
        EXPECT_EQ(events(), Strings{}) << "sorting tells the host nothing";
        // This goes into the test report and cannot fail the test. Both cases write the same key,
        // so the value of the last one remains.
        RecordProperty("header click", byPopulated == ClickPath::byTheList && byName == ClickPath::byTheList
                                           ? "reported by the list"
                                           : "synthesised");
        endSession();
    }
}

// Depopulate through the plug-in's own rule set: the members' content goes,
// every row reads "--", the bar has shown the steps and is back at 0, and
// the editor took no input meanwhile.
TEST_F(ProxyPaneTest, DepopulateClearsTheMembersUnderTheProgressBar) {
    // The members are now Proxy 2, "unlisted" and Proxy 1, in the order they were added, and
    // depopulate clears them in that order. Proxy 1 comes last on purpose, to find the bar at its
    // full range.
    open([&] {
        a->addProxy(proxies["Proxy 1"]);
        scene->hostOf(proxies["unlisted"])->populated = true;
    });
    // One snapshot of the bar and the editor window, taken while depopulate is still inside a call
    // to a host object. Afterwards the bar is back at 0 and the window enabled, so nothing of this
    // could be seen.
    struct Seen {
        std::string entry;
        int range, position;
        bool editorEnabled;
    };
    std::vector<Seen> seen;
    HWND editorWindow = run->editor();
    HWND bar = item(TOV_PROGRESS_BAR);
    auto watch = [&](const std::string& entry) {
        // What depopulate tells, not what the refill asks afterwards.
        if (entry.find("clearContent") == std::string::npos && entry.find("depopulate") == std::string::npos) return;
        // With FALSE, PBM_GETRANGE returns the upper limit of the range, which is the number of
        // steps.
        seen.push_back({entry, static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0)),
                        static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)), IsWindowEnabled(editorWindow) != 0});
    };
    scene->hostOf(proxies["Proxy 1"])->afterCall = watch;
    scene->hostOf(a)->afterCall = watch;
    step([&] { input::click(pane(), TOV_PROXY_DEPOPULATE); });
    // The hooks refer to the local seen, bar and editorWindow. Taking them off here keeps later
    // host calls, such as those of closing the session, from writing to variables that no longer
    // exist.
    scene->hostOf(proxies["Proxy 1"])->afterCall = nullptr;
    scene->hostOf(a)->afterCall = nullptr;
    EXPECT_EQ(events(), (Strings{"a.depopulateBegin()", "listener.depopulateBegin(3, true)",
                                 "Proxy 2.clearContent(true)", "unlisted.clearContent(true)",
                                 "Proxy 1.clearContent(true)", "listener.depopulateEnd()", "a.depopulateEnd()"}));
    step([&] {
        EXPECT_EQ(listColumn(list(), populatedColumn), (Strings{"--", "--", "--", "--", "--", "--"}));
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0) << "the bar falls back at the end";
        EXPECT_TRUE(IsWindowEnabled(editorWindow));
    });
    EXPECT_EQ(selectedNames(), (Strings{"Proxy 1", "Proxy 2"})) << "the rule set is left as it was";
    // Without a snapshot the loop below would check nothing and still pass.
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.entry);
        EXPECT_FALSE(s.editorEnabled) << "no input reaches the editor while depopulate runs";
        if (s.entry == "Proxy 1.clearContent(true)") {
            EXPECT_EQ(s.range, 3);
            EXPECT_EQ(s.position, 3) << "every step was shown before the content goes";
        }
    }
}

// A rule set that reports scripted progress from its depopulate, to see the
// bar after each single report and the order of the pane's calls; its
// populate runs what the test gives it.
class ScriptedDepopulate : public RuleSetDefaults, public Recorder {
public:
    // The host object is only pointed to and must outlive this one. The log is the scene's, so
    // these calls line up with those of the host objects.
    ScriptedDepopulate(CallLog* log, RuleSetHostObject* hostObject) : Recorder(log, "scripted"), host(hostObject) {}
    RuleSetHostObject* getHostObject() const override { return host; }
    void populate() override {
        record("populate");
        if (onPopulate) onPopulate();
    }
    std::function<void()> onPopulate;
    void setProgressCallback(ProgressCallback* callback, bool enable) override {
        record("setProgressCallback", enable);
        // given keeps the pointer after the callback is detached, so the test can still compare
        // it. attached follows the current state and is null again by then.
        if (enable) given = callback;
        attached = enable ? callback : nullptr;
    }
    void depopulate(bool flag) override {
        record("depopulate", flag);
        ASSERT_NE(attached, nullptr) << "the editor's callback is attached while depopulate runs";
        const TLabel label("Depopulating");
        const int total = 4;
        attached->progress(0, total, 0, label);
        // SendMessage returns only once the bar has answered, so each entry is the position that
        // the report just before it left behind.
        shown.push_back(SendMessageW(bar, PBM_GETPOS, 0, 0));
        // One report with 0 comes before the loop, one with 1 per step inside it, and one with 2
        // after it. That makes six reports and six entries in shown.
        for (int i = 0; i < total; ++i) {
            attached->progress(1, total, i, label);
            shown.push_back(SendMessageW(bar, PBM_GETPOS, 0, 0));
        }
        attached->progress(2, total, 0, label);
        shown.push_back(SendMessageW(bar, PBM_GETPOS, 0, 0));
    }
    // The test sets this after the editor has opened, since the bar does not exist earlier, and
    // before depopulate runs.
    HWND bar = nullptr;
    ProgressCallback* given = nullptr;
    std::vector<LRESULT> shown;

private:
    RuleSetHostObject* host;
    ProgressCallback* attached = nullptr;
};

TEST_F(ProxyPaneTest, DepopulateShowsEachStepOnTheEditorsBar) {
    makeScene();
    RecordingRuleSetHost host(&scene->log, "s");
    host.name = "s";
    ScriptedDepopulate scripted(&scene->log, &host);
    makeEditor();
    // The editor now refers to two objects on this function's stack, which is why the session is
    // ended before they go out of scope.
    editor->addRuleSet(&scripted);
    openEditor();
    scripted.bar = item(TOV_PROGRESS_BAR);
    step([&] { input::click(pane(), TOV_PROXY_DEPOPULATE); });
    EXPECT_EQ(events(), (Strings{"scripted.setProgressCallback(true)", "scripted.depopulate(true)",
                                 "scripted.setProgressCallback(false)"}));
    // The six entries are the opening report, four steps and the closing report. Step i shows i +
    // 1, except that step 0 still shows 0, and the closing report brings the bar back to 0.
    EXPECT_EQ(scripted.shown, (std::vector<LRESULT>{0, 0, 2, 3, 4, 0})) << "the first step shows 0, the last 4";
    EXPECT_NE(static_cast<void*>(scripted.given), static_cast<void*>(editor)) << "the editor's own callback part";
    EXPECT_NE(scripted.given, nullptr);
    endSession();
}

TEST_F(ProxyPaneTest, APopulateFromTheEditorShowsTheNewContents) {
    makeScene();
    RecordingRuleSetHost host(&scene->log, "s");
    ScriptedDepopulate scripted(&scene->log, &host);
    makeEditor();
    editor->addRuleSet(&scripted);
    TOVscatter::Proxy* elm = scene->makeProxy("Elm 1");
    editor->addProxy(elm);
    // Runs inside the editor's own populate call, so the content changes while the pane still
    // shows the old text. Only a refill of the list after populate returns can show the new name.
    scripted.onPopulate = [&] {
        scene->hostOf(elm)->populated = true;
        scene->hostOf(elm)->contentName = "Elm tall";
    };
    openEditor();
    step([&] { EXPECT_EQ(listColumn(list(), populatedColumn), Strings{"--"}); });
    step([&] { input::click(item(TOV_RULESET_POPULATE)); });
    step([&] { EXPECT_EQ(listColumn(list(), populatedColumn), Strings{"Elm tall"}); });
    // Closes the editor while scripted, its host object and the onPopulate callback are still
    // alive.
    endSession();
}

}  // namespace
