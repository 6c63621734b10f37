// The guide panes (attractors, repulsors, foci) in the editor opened through
// the DLL: what each lists and how it is labelled, membership toggled by
// clicks on the picture or the name, and strengths edited in place with
// typed text and Enter. Every case runs for each of the three kinds and
// reads the list, the rule set through its interface and the host objects'
// calls.
#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ControlInputWin.h"
#include "EditorPanesWin.h"
#include "PaneResources.h"

namespace {

using namespace testhost;

// One kind of guide as the host makes, offers and looks it up.
struct Kind {
    const char* name;   // of the kind, in the guides' names and the host's calls
    const char* title;  // the pane's default title
    const char* nameHeader;
    // The lambdas in kinds capture nothing, so they convert to these plain function pointers. They
    // hide the three guide classes behind Guide*, which lets one test body serve every kind.
    TOVscatter::Guide* (*make)(EditorScene&, const std::string&);
    // Offers the guide to the editor, which is what puts it in the pane's list; it does not make
    // it a member of a rule set.
    void (*offer)(TOVscatter::RuleSetDialog*, TOVscatter::Guide*);
    // Makes the guide a member of the rule set directly, without a click. Offering and adding are
    // separate, so a case can list guides that are no members.
    void (*add)(TOVscatter::RuleSet*, TOVscatter::Guide*);
    bool (*has)(TOVscatter::RuleSet*, TOVscatter::Guide*);
    // A pointer to member that picks this kind's pane out of the EditorPanes just looked up, so no
    // window handle is kept from one session to the next.
    HWND EditorPanes::*pane;
};

// Each static_cast down from Guide* holds only because the same entry's make produced the guide.
// Handing an entry a guide made by another entry would be undefined behaviour, so tests must take
// make, offer, add and has from one Kind.
const Kind kinds[] = {
    {"attractor", "Attractor Selection", "Attractor Name",
     [](EditorScene& s, const std::string& n) -> TOVscatter::Guide* { return s.makeAttractor(n); },
     [](TOVscatter::RuleSetDialog* e, TOVscatter::Guide* g) {
         e->addAttractor(static_cast<TOVscatter::Attractor*>(g));
     },
     [](TOVscatter::RuleSet* r, TOVscatter::Guide* g) { r->addAttractor(static_cast<TOVscatter::Attractor*>(g)); },
     [](TOVscatter::RuleSet* r, TOVscatter::Guide* g) {
         return r->hasAttractor(static_cast<TOVscatter::Attractor*>(g));
     },
     &EditorPanes::attractor},
    {"repulsor", "Repulsor Selection", "Repulsor Name",
     [](EditorScene& s, const std::string& n) -> TOVscatter::Guide* { return s.makeRepulsor(n); },
     [](TOVscatter::RuleSetDialog* e, TOVscatter::Guide* g) { e->addRepulsor(static_cast<TOVscatter::Repulsor*>(g)); },
     [](TOVscatter::RuleSet* r, TOVscatter::Guide* g) { r->addRepulsor(static_cast<TOVscatter::Repulsor*>(g)); },
     [](TOVscatter::RuleSet* r, TOVscatter::Guide* g) { return r->hasRepulsor(static_cast<TOVscatter::Repulsor*>(g)); },
     &EditorPanes::repulsor},
    {"focus", "Focus Selection", "Focus Name",
     [](EditorScene& s, const std::string& n) -> TOVscatter::Guide* { return s.makeFocus(n); },
     [](TOVscatter::RuleSetDialog* e, TOVscatter::Guide* g) { e->addFocus(static_cast<TOVscatter::Focus*>(g)); },
     [](TOVscatter::RuleSet* r, TOVscatter::Guide* g) { r->addFocus(static_cast<TOVscatter::Focus*>(g)); },
     [](TOVscatter::RuleSet* r, TOVscatter::Guide* g) { return r->hasFocus(static_cast<TOVscatter::Focus*>(g)); },
     &EditorPanes::focus},
};

// googletest finds this by argument-dependent lookup and prints the kind's name with a parameter,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// These are column indexes, not places on the screen: the picture has index 2 but is shown
// leftmost. Cell texts, clicks and headers all go by index.
constexpr int strengthColumn = 0, nameColumn = 1, pictureColumn = 2;
constexpr int out = TOV_MEMBERSHIP_OUT, in = TOV_MEMBERSHIP_IN;

// Every TEST_P here runs once for each Kind. A test that loops over cases builds a whole session
// per case and closes it with endSession before the next one, so no membership, strength or event
// carries over.
class GuidePaneTest : public PaneSession, public ::testing::WithParamInterface<Kind> {
protected:
    const Kind& kind() const { return GetParam(); }
    std::string named(const char* suffix) const { return std::string(kind().name) + " " + suffix; }

    // The rule set "a" and three guides "<kind> 10", "<kind> 2", "<kind> 1"
    // offered in that order, with the strengths given (10 unless said), the
    // first `members` of them in the rule set; then the editor opens.
    void open(int members = 0, std::vector<double> strengths = {}) {
        makeScene();
        makeEditor();
        a = ruleSet("a");
        // Neither the order of offering nor plain text order ("1", "10", "2") gives the expected
        // rows "1", "2", "10", so a list that does not sort by number shows up. It also means that
        // open(1) makes "10" the member, which is the last row, index 2.
        const char* suffixes[] = {"10", "2", "1"};
        for (int i = 0; i < 3; ++i) {
            TOVscatter::Guide* guide = kind().make(*scene, named(suffixes[i]));
            // On failure this returns from open alone, which is why open returns void; the guide
            // is not used and the editor is not opened.
            ASSERT_NE(guide, nullptr);
            guides[suffixes[i]] = guide;
            if (i < static_cast<int>(strengths.size())) guide->setStrength(strengths[i]);
            if (i < members) kind().add(a, guide);
            kind().offer(editor, guide);
        }
        openEditor();
    }

    // Searched for again on each call, since every session has its own windows. The tests call it
    // from inside step.
    HWND pane() const { return findPanes(container()).*(kind().pane); }
    HWND list() const { return GetDlgItem(pane(), TOV_GUIDE_LIST); }

    // The rows as shown: names, strengths and pictures, top to bottom.
    struct Rows {
        Strings names, strengths;
        std::vector<int> pictures;
    };
    // The lambda fills seen by reference. Besides reading the rows it checks the selection, so
    // each test that reads the list also verifies that no row is left selected.
    Rows rows() {
        Rows seen;
        step([&] {
            seen.names = listColumn(list(), nameColumn);
            seen.strengths = listColumn(list(), strengthColumn);
            seen.pictures = listPictures(list(), pictureColumn);
            EXPECT_TRUE(selectedRows(list()).empty()) << "no row stays selected";
        });
        return seen;
    }
    // Asks the rule set, not the list, and answers in row order, so the result lines up with the
    // pictures of rows(). The map's operator[] would insert a null guide for an unknown suffix;
    // open has filled in all three.
    std::vector<bool> membership() {
        std::vector<bool> held;
        for (const char* suffix : {"1", "2", "10"}) held.push_back(kind().has(a, guides[suffix]));
        return held;
    }
    // A host call of the rule set for the guide: a.<kind>Added(<kind> 1).
    std::string call(const char* operation, const char* suffix) const {
        return std::string("a.") + kind().name + operation + "(" + named(suffix) + ")";
    }

    TOVscatter::RuleSet* a = nullptr;
    // Keyed by the suffix alone, such as "10". Each new session overwrites the entries, so they
    // point at guides of the current scene.
    std::map<std::string, TOVscatter::Guide*> guides;
};

TEST_P(GuidePaneTest, ListsItsGuidesInNumberedOrderUnderItsOwnTitle) {
    struct Case {
        const char* name;
        // Maps a lookup key to the host's text. The built-in title and name header serve as their
        // own keys, while the strength header is looked up as "List-Strength".
        std::map<std::string, std::u16string> tables;  // "SCT Guide"
        std::string title, strengthHeader, nameHeader;
    };
    // The "100% " and "%s" in the host's texts would come out changed if a text were ever used as
    // a format string. The last case has empty entries for the title and the strength but none at
    // all for the name header, so an empty and an absent entry are both covered.
    const Case cases[] = {
        {"the built-in texts", {}, kind().title, "Strength", kind().nameHeader},
        {"the host's tables, each text as it is",
         {{kind().title, u"Guides 100% \u00E0 vous"}, {"List-Strength", u"Force %s"}, {kind().nameHeader, u"Nom"}},
         "Guides 100% \xc3\xa0 vous",
         "Force %s",
         "Nom"},
        {"empty entries keep the built-in texts",
         {{kind().title, u""}, {"List-Strength", u""}},
         kind().title,
         "Strength",
         kind().nameHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScene();
        // Filled in before the editor is made and opened, so that the texts are there when the
        // panes ask for them.
        scene->messages.tables["SCT Guide"] = c.tables;
        makeEditor();
        a = ruleSet("a");
        // The strengths are shown with three significant digits: 12.3456 as 12.3, 0.000123456 as
        // 0.000123, and 100 without decimals.
        const struct {
            const char* name;
            double strength;
            bool member, valid;
        } offered[] = {{"10", 12.3456, false, true},
                       {"2", 100, true, true},
                       {"gone", 5, true, false},
                       {"1", 0.000123456, false, true}};
        for (const auto& o : offered) {
            TOVscatter::Guide* guide = kind().make(*scene, named(o.name));
            ASSERT_NE(guide, nullptr);
            guide->setStrength(o.strength);
            if (o.member) kind().add(a, guide);
            kind().offer(editor, guide);
            // Set last, so "gone" turns invalid after it was added and offered. Although it is a
            // member, it must get no row.
            scene->hostOf(guide)->valid = o.valid;
            guides[o.name] = guide;
        }
        openEditor();
        step([&] {
            HWND shown = pane();
            ASSERT_NE(shown, nullptr);
            char16_t title[128] = {};
            GetDlgItemTextW(shown, TOV_GUIDE_GROUP, reinterpret_cast<LPWSTR>(title), 128);
            EXPECT_EQ(utf8(title), c.title) << "never the dialog's own Guide Selection";
            EXPECT_EQ(headerText(list(), strengthColumn), c.strengthHeader);
            EXPECT_EQ(headerText(list(), nameColumn), c.nameHeader);
            EXPECT_EQ(headerText(list(), pictureColumn), "");
            int order[3] = {};
            // The array holds column indexes from left to right, so {2, 1, 0} means picture, name,
            // strength.
            SendMessageW(list(), LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
            EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{pictureColumn, nameColumn, strengthColumn}))
                << "the picture first, the strength last";
            const DWORD styles = static_cast<DWORD>(SendMessageW(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
            for (DWORD style : {LVS_EX_FULLROWSELECT, LVS_EX_ONECLICKACTIVATE, LVS_EX_GRIDLINES, LVS_EX_SUBITEMIMAGES})
                EXPECT_EQ(styles & style, style) << "each extended style stays set: " << style;
            // A row carries its guide's pointer as item data, which ties it to the guide whatever
            // the sorting did: row 0 belongs to "1", the guide offered last.
            EXPECT_EQ(listData(list(), 0), reinterpret_cast<LPARAM>(guides["1"]));
        });
        const Rows seen = rows();
        EXPECT_EQ(seen.names, (Strings{named("1"), named("2"), named("10")}));
        EXPECT_EQ(seen.strengths, (Strings{"0.000123", "100", "12.3"}));
        EXPECT_EQ(seen.pictures, (std::vector<int>{out, in, out}));
        EXPECT_EQ(events(), Strings{}) << "showing tells the host nothing";
        endSession();
    }
}

TEST_P(GuidePaneTest, ClicksOnThePictureOrTheNameToggleMembership) {
    struct Click {
        int row;
        int subItem;
    };
    struct Case {
        const char* name;
        int members;  // of "10", "2", "1", from the first
        std::vector<Click> clicks;
        std::vector<int> pictures;  // rows "1", "2", "10"
        std::vector<bool> held;     // "1", "2", "10"
        std::vector<std::pair<const char*, const char*>> calls;
        bool editOpen = false;
    };
    // With one member, "10" starts as in on row 2. In the case of three clicks, the name on row 2
    // takes "10" out, the picture on row 0 adds "1" and the name on row 1 adds "2", which leaves
    // {in, in, out}.
    const Case cases[] = {
        {"the picture of a row that is no member adds its guide",
         0,
         {{0, pictureColumn}},
         {in, out, out},
         {true, false, false},
         {{"Added", "1"}}},
        {"the name of a member's row takes it out",
         2,
         {{1, nameColumn}},
         {out, out, in},
         {false, false, true},
         {{"Removed", "2"}}},
        {"clicking the picture again takes the guide out again",
         0,
         {{2, pictureColumn}, {2, pictureColumn}},
         {out, out, out},
         {false, false, false},
         {{"Added", "10"}, {"Removed", "10"}}},
        {"name and picture of different rows, one after the other",
         1,
         {{2, nameColumn}, {0, pictureColumn}, {1, nameColumn}},
         {in, in, out},
         {true, true, false},
         {{"Removed", "10"}, {"Added", "1"}, {"Added", "2"}}},
        {"the strength opens its edit box and leaves membership alone",
         1,
         {{0, strengthColumn}},
         {out, out, in},
         {false, false, true},
         {},
         true},
    };
    // Summed over all cases and only recorded at the end; no expectation depends on which path a
    // click took.
    int clicks = 0, byTheList = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.members);
        std::vector<ClickPath> paths;
        // Each click gets a step of its own, so a second click on the same cell acts on the
        // membership the first one left.
        for (const Click& click : c.clicks)
            step([&] { paths.push_back(clickListCell(list(), click.row, click.subItem)); });
        const Rows seen = rows();
        EXPECT_EQ(seen.pictures, c.pictures);
        EXPECT_EQ(membership(), c.held);
        Strings expected;
        for (const auto& [operation, suffix] : c.calls) expected.push_back(call(operation, suffix));
        // The whole list of calls is compared, so an additional call or a different order fails as
        // well.
        EXPECT_EQ(events(), expected);
        step([&] {
            // The control answers null when no label is being edited, so this tells whether the
            // click opened the edit box.
            HWND edit = reinterpret_cast<HWND>(SendMessageW(list(), LVM_GETEDITCONTROL, 0, 0));
            EXPECT_EQ(edit != nullptr, c.editOpen);
            // Escape drops the edit, so no edit is pending when the session ends. It comes after
            // the events were read.
            if (edit) SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
        });
        for (ClickPath path : paths) {
            ++clicks;
            if (path == ClickPath::byTheList) ++byTheList;
        }
        endSession();
    }
    // Which clicks wine's list reported itself, for the record.
    RecordProperty("clicks reported by the list", std::to_string(byTheList) + " of " + std::to_string(clicks));
}

TEST_P(GuidePaneTest, StrengthsAreEditedInPlaceWithinZeroToHundred) {
    struct Case {
        const char* name;
        std::u16string typed;
        bool cancel;
        // The text is rounded and the stored value is not: 0.12345 shows as 0.123 but is stored as
        // 0.12345, and 33.3333 shows as 33.3.
        std::string shown;
        double stored;
        bool told;              // whether the guide's host object hears of a stored strength
        bool reported = false;  // the list's notification sent for the edit, not typed
    };
    const Case cases[] = {
        {"250 is cut to 100", u"250", false, "100", 100, true},
        {"0.12345 shows three digits", u"0.12345", false, "0.123", 0.12345, true},
        {"a negative strength is cut to 0", u"-7", false, "0", 0, true},
        {"text without a number stores 0", u"abc", false, "0", 0, true},
        {"nan stores what abc stores", u"nan", false, "0", 0, true},
        {"an infinity is cut to 100", u"inf", false, "100", 100, true},
        {"a leading number is read, the rest left", u"42 percent", false, "42", 42, true},
        {"a cancelled edit changes nothing", u"42", true, "10", 10, false},
        {"an empty text changes nothing", u"", false, "10", 10, false},
        {"leaving the shown text as it is changes nothing", u"10", false, "10", 10, false},
        // Wine's list sends no end for an edit that changed nothing; Windows does.
        {"the end of an edit that changed nothing, as Windows reports it, changes nothing", u"10", false, "10", 10,
         false, true},
        {"the end of an edit as the list reports it", u"33.3333", false, "33.3", 33.3333, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edited row 0 is guide "1", which is no member and has the default strength 10; the
        // member is "10" on the last row.
        open(1);
        step([&] {
            if (c.reported)
                input::endListLabelEdit(list(), 0, c.typed.c_str());
            else
                editListLabel(list(), 0, c.typed, c.cancel);
        });
        const Rows seen = rows();
        EXPECT_EQ(seen.strengths, (Strings{c.shown, "10", "10"}));
        // An exact comparison of doubles, so storing the rounded text shown in the list would fail
        // here.
        EXPECT_EQ(guides["1"]->getStrength(), c.stored);
        // The call carries the old and the new strength. Typing 250 for an attractor gives
        // "attractor 1.strengthChanged(10, 100)", with the value after the cut.
        const Strings told = {named("1") + ".strengthChanged(10, " + toText(c.stored) + ")"};
        EXPECT_EQ(events(), c.told ? told : Strings{});
        EXPECT_EQ(membership(), (std::vector<bool>{false, false, true})) << "membership stays";
        endSession();
    }
}

TEST_P(GuidePaneTest, RowsNeverStaySelected) {
    open(1);
    step([&] {
        for (int row : {0, 2, 1}) input::selectListItem(list(), row, true);
        EXPECT_TRUE(selectedRows(list()).empty());
        // The whole list at once, as the control reports it for every row.
        LVITEMW all{};
        all.stateMask = LVIS_SELECTED;
        all.state = LVIS_SELECTED;
        SendMessageW(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
    });
    // Called only for its check that nothing is selected, in a later step than the one that
    // selected the whole list.
    rows();
    EXPECT_EQ(events(), Strings{}) << "selecting a row is no membership change";
}

// Becomes the last part of each test's name. googletest wants these unique and made of letters,
// digits and underscores, which a new kind's name must keep to.
std::string kindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Guides, GuidePaneTest, ::testing::ValuesIn(kinds), kindName);

}  // namespace
