// The transform pane in the editor opened through the DLL: transforms added
// from the kind list, values typed and left by a focus move or by Enter,
// spinners stepped through their notification and through the arrow keys,
// translations in the host's unit, editors deleted and moved up, and a type
// the pane does not know. Each case reads the editors as shown, the rule
// set's transforms through its interface and the host object's calls.
#include <windows.h>
// (after windows.h)
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ControlInputWin.h"
#include "EditorPanesWin.h"
#include "PaneResources.h"

namespace {

using namespace testhost;

struct Transform {
    int32_t type;
    // Minimum, maximum and step in this order. For type 1 the first is the chance and the editor
    // shows no other, but all three are stored and compared.
    double values[3];
};

// An editor as the user sees it: its title and its fields' texts.
struct EditorView {
    std::string title;
    Strings fields;
    // Compares the shown texts, not numbers, so "100" and "100cm" differ, as do "0" and an empty
    // field.
    bool operator==(const EditorView& other) const { return title == other.title && fields == other.fields; }
};
// GoogleTest finds this function through the argument's namespace and prints a readable view on
// failure. It has to stay in the same namespace as EditorView.
void PrintTo(const EditorView& view, std::ostream* out) {
    *out << view.title << " [";
    for (const std::string& field : view.fields) *out << " \"" << field << "\"";
    *out << " ]";
}

std::string textOf(HWND window) {
    // The buffer starts out zeroed, so a window without text gives an empty string. Longer texts
    // are cut at 255 characters.
    char16_t text[256] = {};
    GetWindowTextW(window, reinterpret_cast<LPWSTR>(text), 256);
    return utf8(text);
}

constexpr int chanceField = TOV_EDITOR_CHANCE, lowField = TOV_EDITOR_MIN, highField = TOV_EDITOR_MAX,
              stepField = TOV_EDITOR_STEP;

class TransformPaneTest : public PaneSession {
public:
    struct Unit {
        // Stored value times factor gives the shown value: with 100, a stored 2.5 reads 250.
        double factor;
        const char* name;
    };

    // Index -1 appends, so the transforms keep the order of the vector. They and the unit are set
    // before the editor opens, so its first display already has them.
    void open(const std::vector<Transform>& transforms, std::optional<Unit> unit = std::nullopt) {
        makeScene();
        makeEditor();
        a = ruleSet("a");
        for (const Transform& t : transforms) a->insertTransform(-1, t.type, t.values[0], t.values[1], t.values[2]);
        if (unit) {
            EXPECT_EQ(editor->setUnit(1, unit->factor, StringRef(unit->name)), 0);
        }
        openEditor();
    }

    HWND pane() const { return findPanes(container()).transform; }
    HWND kinds() const { return GetDlgItem(pane(), TOV_TRANSFORM_KINDS); }
    HWND stack() const { return editorStack(pane()); }
    // The editors are searched for on each call, because Delete and Move Up replace the windows.
    // An index past the end gives null, and field() then gives null as well.
    HWND editorAt(size_t i) const {
        const std::vector<HWND> editors = transformEditors(pane());
        return i < editors.size() ? editors[i] : nullptr;
    }
    HWND field(size_t editorIndex, int id) const { return GetDlgItem(editorAt(editorIndex), id); }

    std::vector<EditorView> views() {
        std::vector<EditorView> seen;
        step([&] {
            for (HWND editor : transformEditors(pane())) {
                EditorView view{textOf(GetDlgItem(editor, TOV_TRANSFORM_GROUP)), {}};
                // The ids an editor lacks are skipped, so a chance editor yields one text and a
                // range editor three, in the order minimum, maximum, step.
                for (int id : {chanceField, lowField, highField, stepField})
                    if (HWND box = GetDlgItem(editor, id)) view.fields.push_back(textOf(box));
                seen.push_back(view);
            }
        });
        return seen;
    }
    // Reads the values at full precision from the rule set, while views() reads the rounded texts.
    // Comparing both shows when the display and the store drift apart.
    std::vector<Transform> stored() const {
        std::vector<Transform> all;
        for (int32_t i = 0; i < a->getTransformCount(); ++i) {
            Transform t{};
            a->getTransform(i, &t.type, &t.values[0], &t.values[1], &t.values[2]);
            all.push_back(t);
        }
        return all;
    }
    int scrollPos() {
        // Stays -1 if the step does not run, a value no expected scroll position has.
        int position = -1;
        step([&] { position = GetScrollPos(stack(), SB_VERT); });
        return position;
    }

    // Types into a field: the focus there, the text over the whole old one
    // (the box selects it on the focus), then Enter or a move of the focus
    // to the kind list.
    enum Leave { byEnter, byFocus, stayInside };
    void typeInto(size_t editorIndex, int id, const std::u16string& text, Leave leave) {
        step([&] {
            HWND box = field(editorIndex, id);
            // A failed ASSERT leaves only this lambda. The test goes on, and its later checks then
            // fail too.
            ASSERT_NE(box, nullptr);
            input::type(box, text);
            if (leave == byEnter) {
                // Enter goes to whatever holds the focus after the typing, as a real key would.
                // With stayInside neither branch runs, and the typed text remains unapplied in the
                // box.
                input::type(GetFocus(), u"\r");
            } else if (leave == byFocus) {
                SetFocus(kinds());
            }
        });
    }
    void spinField(size_t editorIndex, int id, int delta) {
        // Each spinner's id follows its edit box's.
        step([&] { spin(field(editorIndex, id + 1), delta); });
    }
    // An arrow key on the focused field, as the keyboard gives it.
    void arrow(size_t editorIndex, int id, UINT key) {
        step([&] {
            HWND box = field(editorIndex, id);
            SetFocus(box);
            input::pressKey(box, key);
        });
    }
    void click(size_t editorIndex, int id) {
        step([&] { input::click(editorAt(editorIndex), id); });
    }

    TOVscatter::RuleSet* a = nullptr;
};

// The tolerance is for values that went through a unit: 302 divided by 100 need not give exactly
// the double written as 3.02. A different count stops the comparison before an index could run
// past the end.
void expectStored(const std::vector<Transform>& seen, const std::vector<Transform>& expected) {
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].type, expected[i].type);
        for (int v = 0; v < 3; ++v) EXPECT_NEAR(seen[i].values[v], expected[i].values[v], 1e-9) << "value " << v + 1;
    }
}

TEST_F(TransformPaneTest, EditsAsTheUserMakesThem) {
    struct Case {
        const char* name;
        std::vector<Transform> before;
        std::optional<Unit> unit;
        std::function<void(TransformPaneTest&)> act;
        std::vector<Transform> after;
        std::vector<EditorView> shown;
        // Each change event lists the index, then type and three values before, then the same four
        // after.
        std::optional<Strings> events;  // none: not compared (values with long digits)
    };
    const Case cases[] = {
        {"Percent added: 100, 100, 0, in a chance editor reading 100",
         {},
         std::nullopt,
         [](TransformPaneTest& t) {
             t.step([&] {
                 // The first entry of the kind list gives type 1 and the second, in the next case,
                 // type 2: the type is the list index plus one for these two.
                 input::selectListItem(t.kinds(), 0, true);
                 input::click(t.pane(), TOV_TRANSFORM_ADD);
             });
         },
         {{1, {100, 100, 0}}},
         {{"Percent", {"100"}}},
         Strings{"a.transformInserted(0, 1, 100, 100, 0)"}},
        {"Scale added after a Percent: 1, 1, 0",
         {{1, {50, 100, 0}}},
         std::nullopt,
         [](TransformPaneTest& t) {
             t.step([&] {
                 input::selectListItem(t.kinds(), 1, true);
                 input::click(t.pane(), TOV_TRANSFORM_ADD);
             });
         },
         {{1, {50, 100, 0}}, {2, {1, 1, 0}}},
         {{"Percent", {"50"}}, {"Scale", {"1", "1", "0"}}},
         Strings{"a.transformInserted(1, 2, 1, 1, 0)"}},
        {"Add Transform with no kind selected does nothing",
         {},
         std::nullopt,
         [](TransformPaneTest& t) { t.step([&] { input::click(t.pane(), TOV_TRANSFORM_ADD); }); },
         {},
         {},
         Strings{}},
        {"150 typed into a chance and left by a focus move stores and shows 100",
         {{1, {50, 100, 0}}},
         std::nullopt,
         [](TransformPaneTest& t) { t.typeInto(0, chanceField, u"150", byFocus); },
         {{1, {100, 100, 0}}},
         {{"Percent", {"100"}}},
         Strings{"a.transformChanged(0, 1, 50, 100, 0, 1, 100, 100, 0)"}},
        {"the same left by Enter",
         {{1, {50, 100, 0}}},
         std::nullopt,
         [](TransformPaneTest& t) { t.typeInto(0, chanceField, u"150", byEnter); },
         {{1, {100, 100, 0}}},
         {{"Percent", {"100"}}},
         Strings{"a.transformChanged(0, 1, 50, 100, 0, 1, 100, 100, 0)"}},
        {"-500 into a rotation's minimum stores -360, -5 into its step stores 0",
         {{3, {0, 0, 10}}},
         std::nullopt,
         [](TransformPaneTest& t) {
             // The first edit is applied by Enter and the second by the focus move, which gives
             // two events. The second starts from the -360 of the first, so it shows that the
             // limited value was stored and not the typed one.
             t.typeInto(0, lowField, u"-500", byEnter);
             t.typeInto(0, stepField, u"-5", byFocus);
         },
         {{3, {-360, 0, 0}}},
         {{"Z Rotation", {"-360", "0", "0"}}},
         Strings{"a.transformChanged(0, 3, 0, 0, 10, 3, -360, 0, 10)",
                 "a.transformChanged(0, 3, -360, 0, 10, 3, -360, 0, 0)"}},
        {"in cm (factor 100) 2.5 shows 250cm; 300 stores 3; a spinner step shows 301cm, an arrow key 302cm",
         {{4, {2.5, 0, 1}}},
         Unit{100, "cm"},
         [](TransformPaneTest& t) {
             // The unit applies to the step as well as to the bounds: 2.5, 0 and 1 read 250cm, 0cm
             // and 100cm.
             EXPECT_EQ(t.views(), (std::vector<EditorView>{{"X Translation", {"250cm", "0cm", "100cm"}}}));
             t.step([&] {
                 int lower = 0, upper = 0;
                 // The control writes both limits through the pointers. The stored bound of 100000
                 // times the factor 100 gives the 10000000 expected here.
                 SendMessageW(t.field(0, TOV_EDITOR_MIN_SPIN), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                              reinterpret_cast<LPARAM>(&upper));
                 EXPECT_EQ(lower, -10000000) << "the bounds in cm";
                 EXPECT_EQ(upper, 10000000);
             });
             t.typeInto(0, lowField, u"300", byEnter);
             expectStored(t.stored(), {{4, {3, 0, 1}}});
             // A spinner step is one in the shown unit, not in the stored one: 300cm becomes
             // 301cm, which is stored as 3.01. The arrow key below makes it 302cm and 3.02.
             t.spinField(0, lowField, 1);
             expectStored(t.stored(), {{4, {3.01, 0, 1}}});
             t.arrow(0, lowField, VK_UP);
         },
         {{4, {3.02, 0, 1}}},
         {{"X Translation", {"302cm", "0cm", "100cm"}}},
         std::nullopt},
        {"a spinner step on a Scale minimum of 1 gives 2, beyond a bound the bound stays",
         {{2, {1, 1, 0}}, {1, {100, 100, 0}}},
         std::nullopt,
         [](TransformPaneTest& t) {
             // Only the first of these steps changes a value, from 1 to 2. The step 0 cannot go to
             // -1 nor the chance 100 to 101, yet both still reach the host as a change with equal
             // values before and after.
             t.spinField(0, lowField, 1);
             t.spinField(0, stepField, -1);
             t.spinField(1, chanceField, 1);
         },
         {{2, {2, 1, 0}}, {1, {100, 100, 0}}},
         {{"Scale", {"2", "1", "0"}}, {"Percent", {"100"}}},
         Strings{"a.transformChanged(0, 2, 1, 1, 0, 2, 2, 1, 0)", "a.transformChanged(0, 2, 2, 1, 0, 2, 2, 1, 0)",
                 "a.transformChanged(1, 1, 100, 100, 0, 1, 100, 100, 0)"}},
        {"the arrow keys step the focused field's spinner",
         {{2, {1, 4, 0}}},
         std::nullopt,
         [](TransformPaneTest& t) {
             // The maximum goes from 4 to 3 to 2, then the minimum from 1 to 2. Each key press
             // stores at once and gives an event of its own, without waiting for the focus to
             // leave.
             t.arrow(0, highField, VK_DOWN);
             t.arrow(0, highField, VK_DOWN);
             t.arrow(0, lowField, VK_UP);
         },
         {{2, {2, 2, 0}}},
         {{"Scale", {"2", "2", "0"}}},
         Strings{"a.transformChanged(0, 2, 1, 4, 0, 2, 1, 3, 0)", "a.transformChanged(0, 2, 1, 3, 0, 2, 1, 2, 0)",
                 "a.transformChanged(0, 2, 1, 2, 0, 2, 2, 2, 0)"}},
        {"a spinner step after typing steps from the typed value",
         {{2, {1, 1, 0}}},
         std::nullopt,
         [](TransformPaneTest& t) {
             // The focus stays in the box, so 7 is not stored by itself. The spinner takes it from
             // the text and stores 8, hence a single event from 1 to 8.
             t.typeInto(0, highField, u"7", stayInside);
             t.spinField(0, highField, 1);
         },
         {{2, {1, 8, 0}}},
         {{"Scale", {"1", "8", "0"}}},
         Strings{"a.transformChanged(0, 2, 1, 1, 0, 2, 1, 8, 0)"}},
        {"a type the pane does not know shows Transform with empty fields; an edit there stores 0",
         {{9, {5, 6, 7}}},
         std::nullopt,
         [](TransformPaneTest& t) {
             EXPECT_EQ(t.views(), (std::vector<EditorView>{{"Transform", {"", "", ""}}}));
             // Only the edited value is overwritten. The other two stay 6 and 7 in the store
             // although their fields are empty, so an edit must not write back fields it did not
             // touch.
             t.typeInto(0, lowField, u"42", byEnter);
         },
         {{9, {0, 6, 7}}},
         {{"Transform", {"0", "", ""}}},
         Strings{"a.transformChanged(0, 9, 5, 6, 7, 9, 0, 6, 7)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.before, c.unit);
        c.act(*this);
        expectStored(stored(), c.after);
        EXPECT_EQ(views(), c.shown);
        // The lists are compared as exact text, so a case whose values may print with long digits
        // leaves them out and relies on the stored values.
        if (c.events) {
            EXPECT_EQ(events(), *c.events);
        }
        endSession();
    }
}

// Three transforms and more fill more than the stack shows. Delete and Move
// Up rebuild every editor, the one whose button was pressed included.
TEST_F(TransformPaneTest, DeleteAndMoveUpRebuildTheStack) {
    // The four transforms used here have different types, so the list of types alone shows which
    // was deleted and how the rest are ordered.
    const std::vector<Transform> three = {{1, {50, 100, 0}}, {2, {1, 2, 0}}, {4, {0, 1, 0}}};
    std::vector<Transform> four = three;
    four.push_back({3, {0, 90, 5}});
    struct Case {
        const char* name;
        std::vector<Transform> before;
        size_t editor;
        int button;
        // Divided by 10, this gives the number of line-down messages sent: 20 means two and 60
        // means six. The position that results is read back from the stack and not taken from
        // here.
        int scrollBefore;
        std::vector<int32_t> typesAfter;
        Strings events;
        // The scroll position after, from the one before and an editor's height.
        std::function<int(int before, int height)> scrollAfter;
    };
    const Case cases[] = {
        {"deleting the middle of three leaves two editors, for indices 0 and 1, at the same scroll position",
         three,
         1,
         TOV_EDITOR_DELETE,
         0,
         {1, 4},
         {"a.transformRemoved(1, 2, 1, 2, 0)"},
         [](int before, int) { return before; }},
        {"deleting the second of four, scrolled, leaves three at the same scroll position",
         four,
         1,
         TOV_EDITOR_DELETE,
         20,
         {1, 4, 3},
         {"a.transformRemoved(1, 2, 1, 2, 0)"},
         [](int before, int) { return before; }},
        {"Move Up of the first changes nothing and scrolls to the top",
         four,
         0,
         TOV_EDITOR_MOVE_UP,
         20,
         {1, 2, 4, 3},
         {},
         [](int, int) { return 0; }},
        {"Move Up of the third swaps it with the second and keeps it under the pointer",
         four,
         2,
         TOV_EDITOR_MOVE_UP,
         60,
         {1, 4, 2, 3},
         {"a.transformsSwapped(2, 1)"},
         [](int before, int height) { return before - height > 0 ? before - height : 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.before);
        int height = 0, before = 0, page = 0, range = 0;
        step([&] {
            RECT box{};
            GetWindowRect(editorAt(0), &box);
            height = box.bottom - box.top;
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_ALL;
            GetScrollInfo(stack(), SB_VERT, &info);
            page = static_cast<int>(info.nPage);
            // nMax is the last position of a range that starts at 0, so the full height is one
            // more.
            range = info.nMax + 1;
            for (int i = 0; i < c.scrollBefore / 10; ++i) SendMessageW(stack(), WM_VSCROLL, SB_LINEDOWN, 0);
        });
        before = scrollPos();
        ASSERT_EQ(range, static_cast<int>(c.before.size()) * height) << "the editors stack without gaps";
        // A precondition of the cases: if everything fitted on the page, the position would be 0
        // before and after, and keeping it would prove nothing.
        ASSERT_GT(range - page, 0) << "the stack scrolls";
        click(c.editor, c.button);
        std::vector<int32_t> types;
        for (const Transform& t : stored()) types.push_back(t.type);
        EXPECT_EQ(types, c.typesAfter);
        EXPECT_EQ(events(), c.events);
        const std::vector<EditorView> shown = views();
        ASSERT_EQ(shown.size(), c.typesAfter.size()) << "one editor per transform";
        int expected = c.scrollAfter(before, height);
        // The furthest the stack can scroll with the editors that are left. If an editor were 100
        // high and the page 250, three would allow 3 * 100 - 250 = 50, so an expected 20 stands
        // and 80 would become 50. When they all fit, the position is 0.
        const int largest = static_cast<int>(c.typesAfter.size()) * height - page;
        if (expected > largest) expected = largest > 0 ? largest : 0;
        EXPECT_EQ(scrollPos(), expected);
        // Each editor now edits the transform at its own place.
        const size_t last = shown.size() - 1;
        // Type 1 has no minimum field, so its chance is used. 0.5 is inside the bounds of the
        // types that end up last and has an exact binary form, so the check below can demand
        // equality.
        typeInto(last, c.typesAfter[last] != 1 ? lowField : chanceField, u"0.5", byEnter);
        const std::vector<Transform> after = stored();
        EXPECT_EQ(after[last].values[0], 0.5) << "the last editor writes the last transform";
        endSession();
    }
}

TEST_F(TransformPaneTest, TextsThatAreNoNumberStoreZeroAndInfinitiesTheBound) {
    struct Kind {
        int32_t type;
        Transform start;
        // The fields in the order of their values: position v here goes with values[v], lower[v]
        // and upper[v]. A chance editor has one, so its other bounds are not read.
        std::vector<int> fields;
        double lower[3], upper[3];
    };
    // The starting values are neither 0 nor a bound, so a field that ignored the typed text would
    // be noticed.
    const Kind kinds[] = {
        {1, {1, {50, 60, 70}}, {chanceField}, {0}, {100}},
        {2, {2, {5, 6, 7}}, {lowField, highField, stepField}, {0, 0, 0}, {10000, 10000, 10000}},
        {3, {3, {5, 6, 7}}, {lowField, highField, stepField}, {-360, -360, 0}, {360, 360, 360}},
        {6, {6, {5, 6, 7}}, {lowField, highField, stepField}, {-100000, -100000, -100000}, {100000, 100000, 100000}},
    };
    const struct {
        const char16_t* text;
        // Gives the expected value for a kind and a value index, since infinities depend on the
        // bounds of the field. For type 3, "-infinity" stores -360 as the minimum but 0 as the
        // step.
        std::function<double(const Kind&, int)> stores;
    } texts[] = {
        {u"abc", [](const Kind&, int) { return 0.0; }},
        {u"nan", [](const Kind&, int) { return 0.0; }},
        {u"-nan(ind)", [](const Kind&, int) { return 0.0; }},
        {u"inf", [](const Kind& k, int v) { return k.upper[v]; }},
        {u"-infinity", [](const Kind& k, int v) { return k.lower[v]; }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.type);
        // One equal transform for each text: text i is typed into editor i alone, so no result
        // depends on what an earlier text left in the field.
        const std::vector<Transform> copies(sizeof texts / sizeof texts[0], kind.start);
        open(copies);
        for (size_t i = 0; i < copies.size(); ++i)
            for (int id : kind.fields) typeInto(i, id, texts[i].text, byEnter);
        const std::vector<Transform> after = stored();
        for (size_t i = 0; i < copies.size(); ++i) {
            SCOPED_TRACE(utf8(texts[i].text));
            for (size_t v = 0; v < kind.fields.size(); ++v) {
                // Stated on its own so that a NaN in the store is named as such in the failure.
                EXPECT_FALSE(std::isnan(after[i].values[v]));
                EXPECT_EQ(after[i].values[v], texts[i].stores(kind, static_cast<int>(v))) << "value " << v + 1;
            }
        }
        endSession();
    }
}

// Tab moves through every field, the buttons and the lists, and leaves
// every stored value as it was, to the bit: fields show values rounded to
// six digits, and passing through one writes nothing back.
TEST_F(TransformPaneTest, TabbingThroughEveryFieldChangesNothing) {
    // Six digits cannot hold these values: 100.0 / 3.0 reads 33.3333 and 12.3456789 reads 12.3457.
    // Writing a shown text back would therefore change the store. The factor 2.54 set below adds a
    // conversion for the translations.
    const std::vector<Transform> awkward = {{1, {100.0 / 3.0, 0.1, 0.2}},
                                            {2, {12.3456789, 1.0 / 7.0, 1e-9}},
                                            {3, {-123.456789, 359.99999, 0.30000000000000004}},
                                            {5, {2.5e-7, -99999.99999, 0.7}},
                                            {7, {1.25, -2.5, 3.75}}};
    open(awkward, Unit{2.54, "in"});
    // Taken from the rule set after the editor has opened, so the comparison covers the tabbing
    // alone.
    const std::vector<Transform> before = stored();
    step([&] {
        // Each editor's own edit boxes take Tab and Enter themselves.
        for (HWND editor : transformEditors(pane()))
            for (int id : {chanceField, lowField, highField, stepField})
                if (HWND box = GetDlgItem(editor, id)) {
                    // With this answer the dialog's own keyboard handling passes Tab and Enter on
                    // to the box, which can then apply its text and move the focus itself.
                    EXPECT_EQ(SendMessageW(box, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS) << id;
                }
        SetFocus(field(0, chanceField));
    });
    // Every field of every editor takes the focus once, then the focus leaves
    // the stack.
    size_t fieldsVisited = 0;
    // The limit of 60 is well above the 13 fields and their buttons. It ends the loop if the focus
    // keeps circling inside the stack, and the count below then fails.
    for (int i = 0; i < 60; ++i) {
        bool inStack = false;
        step([&] {
            // GetFocus answers for the calling thread only, so it has to run inside step to see
            // the editor's focus.
            HWND focus = GetFocus();
            inStack = focus && IsChild(stack(), focus);
            wchar_t kind[16] = {};
            GetClassNameW(focus, kind, 16);
            // Buttons also take the focus in the stack. Comparing the class name counts the edit
            // boxes alone.
            if (inStack && _wcsicmp(kind, L"Edit") == 0) ++fieldsVisited;
        });
        if (!inStack && i > 0) break;
        HWND from = nullptr;
        step([&] { from = GetFocus(); });
        pressKey(VK_TAB);
        // Waiting for the move keeps the next round from counting the same field twice, and a
        // field that traps Tab fails here.
        ASSERT_TRUE(run->waitUntil([&] { return GetFocus() != from; })) << "Tab moved the focus";
    }
    EXPECT_EQ(fieldsVisited, 1u + 3u * 4u) << "one chance and four ranges";
    const std::vector<Transform> after = stored();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].type, before[i].type);
        // Comparing bytes is stricter than comparing doubles: it also tells 0 from -0 and allows
        // no rounding.
        EXPECT_EQ(std::memcmp(after[i].values, before[i].values, sizeof after[i].values), 0) << "bit-identical";
    }
    EXPECT_EQ(events(), Strings{}) << "the host hears nothing";
}

}  // namespace
