// The control helpers on a real dialog under wine: a modal dialog on a
// thread of its own, driven by scripted steps inside its modal loop, with a
// list view, combo boxes and, in a scrolling container, a pane of edit
// boxes. The run leaves a picture of the dialog in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BaseWindow.h"
#include "CallLog.h"
#include "ComboBox.h"
#include "ControlInputWin.h"
#include "CountingHooks.h"
#include "EditBox.h"
#include "ListView.h"
#include "ScratchDir.h"
#include "ScreenshotWin.h"
#include "TemplateBuilder.h"
#include "TestDialogWin.h"
#include "WindowThreadWin.h"

namespace {

using namespace testhost;
using namespace TOVwin;
using Strings = std::vector<std::string>;

// The expected notifications spell some of these numbers out, such as killfocus(1042) or
// selchange(1005), so changing an id means changing those strings too.
enum : int {
    listId = 1004,
    sortedListId = 1003,
    sortedComboId = 1005,
    editComboId = 1007,
    applyId = 1016,
    frameId = 1013,
    firstEditId = 1042,
    secondEditId = 1044,
    thirdEditId = 1046,
};

// Reads the label in whichever encoding it carries, so one comparison in UTF-8 serves narrow and
// wide texts.
std::string utf8Of(const TLabel& label) {
    return toText(StringRef(label.data(), static_cast<uint8_t>(label.encoding())));
}
// Takes over the label a helper returned. The temporary TLabel lives until the inner call has
// copied its text into the string.
std::string utf8Of(TLabelPtrRet&& label) { return utf8Of(TLabel(std::move(label))); }

// Builds a dialog template in memory, in the layout Windows reads: header, menu, class, title,
// font, then the items.
std::vector<uint8_t> mainTemplate() {
    TemplateBuilder t;
    // The 7 is the number of items and must match the plainItem calls below; Windows reads exactly
    // that many.
    t.plainHeader(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_CONTROLPARENT, 7, 20, 20, 320,
                  220);
    // No menu, the default dialog class, then the title. Point size and font name follow only
    // because DS_SETFONT is set.
    t.u16(0).u16(0).text(u"Control helpers").u16(8).text(u"MS Shell Dlg");
    const uint32_t child = WS_CHILD | WS_VISIBLE;
    // Each item ends with its window class, its text and the size of its creation data. A zero
    // word stands for an empty text or no data.
    t.plainItem(child | LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 7, 180, 80, listId)
        .text(u"SysListView32")
        .u16(0)
        .u16(0);
    // LVS_SORTASCENDING makes the control choose the place of a new row, whatever index the caller
    // asks for.
    t.plainItem(child | LVS_REPORT | LVS_SORTASCENDING | WS_BORDER, 7, 92, 180, 48, sortedListId)
        .text(u"SysListView32")
        .u16(0)
        .u16(0);
    // A sorted list without an edit field. The height of 80 includes the dropped-down list.
    t.plainItem(child | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 195, 7, 110, 80, sortedComboId)
        .ordinal(0x85)
        .u16(0)
        .u16(0);
    // Not sorted, so the indexes in the delete and replace cases follow the order of adding.
    // CBS_DROPDOWN gives it the edit field that the typing test needs.
    t.plainItem(child | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 195, 26, 110, 80, editComboId)
        .ordinal(0x85)
        .u16(0)
        .u16(0);
    t.plainItem(child | BS_PUSHBUTTON | WS_TABSTOP, 195, 46, 50, 14, applyId).ordinal(0x80).text(u"&Apply").u16(0);
    // This frame marks the place of the scrolling container, which is laid out by its id when the
    // dialog opens.
    t.plainItem(child | SS_BLACKFRAME, 7, 145, 306, 68, frameId).ordinal(0x82).u16(0).u16(0);
    t.plainItem(child | SS_LEFT, 195, 66, 110, 40, 3198).ordinal(0x82).text(u"100% literal \u263A").u16(0);
    return t.bytes;
}

// WS_CHILD and DS_CONTROL let this dialog live inside the container, and WS_EX_CONTROLPARENT lets
// Tab navigation enter it.
std::vector<uint8_t> paneTemplate() {
    TemplateBuilder t;
    // Three labels and three edit boxes make the 6 items. The three zero words after it are the
    // menu, the class and an empty title.
    t.plainHeader(DS_SETFONT | DS_CONTROL | WS_CHILD, WS_EX_CONTROLPARENT, 6, 0, 0, 290, 120);
    t.u16(0).u16(0).u16(0).u16(8).text(u"MS Shell Dlg");
    const uint32_t edit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    const int ids[] = {firstEditId, secondEditId, thirdEditId};
    const char16_t* labels[] = {u"Minimum", u"Maximum", u"Step"};
    // Each turn adds a label and its box, 30 units below the last pair: the boxes stand at 5, 35
    // and 65, the labels 2 units lower.
    for (int i = 0; i < 3; ++i) {
        t.plainItem(WS_CHILD | WS_VISIBLE, 5, static_cast<int16_t>(7 + 30 * i), 40, 8, static_cast<uint16_t>(3100 + i))
            .ordinal(0x82)
            .text(labels[i])
            .u16(0);
        t.plainItem(edit, 50, static_cast<int16_t>(5 + 30 * i), 60, 12, static_cast<uint16_t>(ids[i]))
            .ordinal(0x81)
            .u16(0)
            .u16(0);
    }
    return t.bytes;
}

// The dialog under test, run modally on its own thread.
class ControlsDialog {
public:
    // Sets both handlers before the dialog is started, as WM_INITDIALOG arrives during its
    // creation. Then it waits for the pane's window; if that does not appear, running stays false
    // and SetUp stops the test.
    ControlsDialog() : main(mainTemplate()), pane(paneTemplate()) {
        main.seen.reserve(1 << 14);
        pane.seen.reserve(1 << 14);
        // Runs on the dialog's thread. It builds the container and the pane, and turns the
        // notifications worth checking into short strings.
        main.handler = [this](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
            if (message == WM_INITDIALOG) {
                container.enableScrolling(false, true);
                // The order matters from here on: the pane needs the container's window as its
                // parent, and the content height needs the pane's height.
                container.createChild(w, false, nullptr);
                container.layoutBetween(frameId, 0, 1, 0, 1, 0, 1, 0, 1);
                container.show(0);
                pane.createChild(container.getHwnd(), true, nullptr);
                container.setContentSize(true, pane.getHeight() + 40);
                return TRUE;
            }
            // Code 0 is left out. A button click has that code, so clicking Apply adds no entry.
            if (message == WM_COMMAND && HIWORD(wParam) != 0) notifications.push_back(describe(wParam));
            if (message == WM_NOTIFY) {
                auto* header = reinterpret_cast<NMHDR*>(lParam);
                if (header->code == LVN_ITEMCHANGED) {
                    auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
                    // The two states differ in the selected bit only when the selection changed,
                    // so a row that merely gains or loses the focus is not recorded.
                    if ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)
                        notifications.push_back("itemchanged(" + std::to_string(change->iItem) +
                                                ((change->uNewState & LVIS_SELECTED) ? ", selected)" : ", cleared)"));
                } else if (header->code == LVN_ITEMACTIVATE) {
                    auto* a = reinterpret_cast<NMITEMACTIVATE*>(lParam);
                    notifications.push_back("activate(" + std::to_string(a->iItem) + ", " +
                                            std::to_string(a->iSubItem) + ")");
                } else if (header->code == LVN_COLUMNCLICK) {
                    notifications.push_back("column(" +
                                            std::to_string(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem) + ")");
                } else if (header->code == LVN_KEYDOWN) {
                    notifications.push_back("key(" + std::to_string(reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey) +
                                            ")");
                } else if (header->code == LVN_ENDLABELEDITW) {
                    // A null text is how the control reports a cancelled edit; it has to be told
                    // apart from an empty text.
                    auto* edit = reinterpret_cast<NMLVDISPINFOW*>(lParam);
                    notifications.push_back(std::string("endedit(") +
                                            (edit->item.pszText
                                                 ? utf8(reinterpret_cast<const char16_t*>(edit->item.pszText))
                                                 : std::string("cancelled")) +
                                            ")");
                }
            }
            // Esc and the close button both arrive as IDCANCEL, and a modal dialog stays open
            // until something calls EndDialog.
            if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(w, IDCANCEL);
            return 0;
        };
        // The edit boxes notify the pane, their parent, and not the main dialog. Only focus
        // changes are kept, so typing adds no entries to the lists compared below.
        pane.handler = [this](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
            if (message == WM_INITDIALOG) return TRUE;
            if (message == WM_COMMAND && (HIWORD(wParam) == EN_KILLFOCUS || HIWORD(wParam) == EN_SETFOCUS))
                notifications.push_back(describe(wParam));
            return 0;
        };
        // Posted, not run: runModal returns only when the dialog closes, and waiting for that here
        // would block the test for good.
        ui.post([this] { result = main.runModal(nullptr, nullptr); });
        running = ui.waitUntil([this] { return pane.getHwnd() != nullptr; });
    }
    // Closes the dialog on its own thread and waits until runModal has stored its result. Without
    // the wait the members would be destroyed while the modal loop still uses them.
    ~ControlsDialog() {
        if (running) {
            ui.run([this] { main.close(IDOK); });
            ui.waitUntil([this] { return result != -99; });
        }
    }

    // The low word of wParam is the control's id, the high word the code. Edit and combo box codes
    // don't overlap, so one switch serves both.
    static std::string describe(WPARAM wParam) {
        const char* code = "?";
        switch (HIWORD(wParam)) {
            case EN_KILLFOCUS:
                code = "killfocus";
                break;
            case EN_SETFOCUS:
                code = "setfocus";
                break;
            case CBN_SELCHANGE:
                code = "selchange";
                break;
            case CBN_SELENDOK:
                code = "selendok";
                break;
            case CBN_EDITCHANGE:
                code = "editchange";
                break;
            case EN_CHANGE:
                code = "change";
                break;
            default:
                // Any other code keeps its number, so an unexpected notification shows up in a
                // failed comparison instead of vanishing.
                return "command(" + std::to_string(LOWORD(wParam)) + ", " + std::to_string(HIWORD(wParam)) + ")";
        }
        return std::string(code) + "(" + std::to_string(LOWORD(wParam)) + ")";
    }

    HWND item(int id) const { return GetDlgItem(main.getHwnd(), id); }
    // The boxes are children of the pane, and GetDlgItem looks only at direct children, so item
    // would not find them. An unknown id gives null.
    HWND edit(int id) const { return GetDlgItem(pane.getHwnd(), id); }
    // Notifications of one kind, in order.
    Strings only(const std::string& prefix) const {
        // Filters by the start of the string: "itemchanged" finds both the selected and the
        // cleared entries.
        Strings out;
        for (const std::string& n : notifications)
            if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
        return out;
    }

    // Declared first and therefore destroyed last, after the windows and the notifications its
    // thread works with.
    WindowThread ui;
    TestDialog main, pane;
    BlankWindow container;
    // Written by the handlers on the dialog's thread. The tests read and clear it inside their
    // steps, on that same thread, so it needs no lock.
    Strings notifications;
    // The value -99 means that runModal has not returned; the destructor waits for it to change.
    INT_PTR result = -99;
    bool running = false;
};

class ControlHelpersTest : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, which would work on
    // windows that don't exist.
    void SetUp() override { ASSERT_TRUE(dialog.running) << "the dialog did not open"; }
    // Runs the step inside the dialog's modal loop.
    void step(std::function<void()> body) { ASSERT_TRUE(dialog.ui.run(std::move(body))); }
    // Each test opens a dialog of its own, so lists and combo boxes start empty and without
    // columns.
    ControlsDialog dialog;
};

// A deleter and a matcher that record what they are given.
struct RecordingDeleter : ListView::ParamDeleter {
    std::vector<LPARAM> released;
    // The params in these tests are plain numbers, so there is nothing to free and the value
    // itself is the record.
    void release(LPARAM param) override { released.push_back(param); }
};
struct ParityMatcher : ListView::ParamMatcher {
    // Shows that a matcher may read the wanted value as it likes: 2 asks for any even param here,
    // not for 2.
    bool matches(LPARAM itemParam, LPARAM wanted) override { return itemParam % 2 == wanted % 2; }
};

TEST_F(ControlHelpersTest, ListViewRowsColumnsAndTexts) {
    step([&] {
        HWND list = dialog.item(listId);
        RECT area;
        // Measured before the first column goes in, as this is the width that a negative column
        // width must turn into.
        GetClientRect(list, &area);
        EXPECT_EQ(ListView::insertColumn(list, "Name", 0, -1, LVCFMT_LEFT), 0);
        EXPECT_EQ(ListView::insertColumn(list, u"Populated", 1, 60, LVCFMT_LEFT), 1);
        EXPECT_EQ(ListView::insertColumn(list, "Share", 2, 40, LVCFMT_RIGHT), 2);
        EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), area.right - area.left)
            << "a negative width fills the list";
        // Index -1 appends. The number after the param tells how many texts follow, one for each
        // column from the first.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ListView::insertItem(list, -1, 100 + i, 3, ("row " + std::to_string(i)).c_str(), "x", "1"), i);
        // Appended at index 3 with every sub-item text.
        EXPECT_EQ(ListView::insertItem(list, -1, 103, 3, u"row 3 \u263A", "yes", "50%"), 3);
        EXPECT_EQ(ListView::getItemCount(list), 4);
        EXPECT_EQ(utf8Of(ListView::getItemText(list, 3, 0)), "row 3 \xe2\x98\xba");
        EXPECT_EQ(utf8Of(ListView::getItemText(list, 3, 1)), "yes");
        EXPECT_EQ(utf8Of(ListView::getItemText(list, 3, 2)), "50%");
        EXPECT_EQ(ListView::getItemParam(list, 3), 103);
        EXPECT_EQ(utf8Of(ListView::getItemText(list, 9, 0)), "") << "a row that does not exist";
        // Inserted before row 1: the rows after it move down.
        EXPECT_EQ(ListView::insertItem(list, 1, 99, 2, "between", "b"), 1);
        EXPECT_EQ(utf8Of(ListView::getItemText(list, 2, 0)), "row 1");
        EXPECT_EQ(utf8Of(ListView::getItemText(list, 1, 1)), "b");
        EXPECT_TRUE(ListView::setItemText(list, 1, 2, "set"));
        EXPECT_EQ(utf8Of(ListView::getItemText(list, 1, 2)), "set");
        EXPECT_TRUE(ListView::setItemParam(list, 1, 77));
        EXPECT_EQ(ListView::getItemParam(list, 1), 77);

        // Texts are read cut to 255 units.
        const std::string longText(300, 'q');
        ListView::setItemText(list, 0, 0, longText.c_str());
        EXPECT_EQ(utf8Of(ListView::getItemText(list, 0, 0)), std::string(255, 'q'));

        // A sorting list places a row itself; its texts follow it there.
        HWND sorted = dialog.item(sortedListId);
        ListView::insertColumn(sorted, "Name", 0, 80, LVCFMT_LEFT);
        ListView::insertColumn(sorted, "Other", 1, 80, LVCFMT_LEFT);
        // The rows end up as a, m, z. The index asked for is only a wish here; the one returned is
        // where the row went.
        EXPECT_EQ(ListView::insertItem(sorted, -1, 1, 2, "m", "m-1"), 0);
        EXPECT_EQ(ListView::insertItem(sorted, 1, 2, 2, "z", "z-1"), 1);
        // Asked for at 2, placed at 0. The second text has to go to the returned index, or "a-1"
        // would land on the row of z, which has moved to 2.
        EXPECT_EQ(ListView::insertItem(sorted, 2, 3, 2, "a", "a-1"), 0) << "placed first by the control";
        EXPECT_EQ(utf8Of(ListView::getItemText(sorted, 0, 1)), "a-1");
        EXPECT_EQ(utf8Of(ListView::getItemText(sorted, 2, 1)), "z-1");
        EXPECT_EQ(utf8Of(ListView::getItemText(sorted, 1, 1)), "m-1");
    });
}

TEST_F(ControlHelpersTest, ListViewSortKeepsEveryRowsParam) {
    step([&] {
        HWND list = dialog.item(listId);
        ListView::insertColumn(list, "Name", 0, 100, LVCFMT_LEFT);
        ListView::insertColumn(list, "Id", 1, 40, LVCFMT_LEFT);
        // The second column gets the param as text, which later shows whether a row and its param
        // were moved together.
        const struct {
            const char* name;
            LPARAM param;
        } rows[] = {{"Item 10", 10}, {"item 3", 3}, {"Item 2", 2}, {"Item", 1}};
        for (const auto& r : rows) ListView::insertItem(list, -1, r.param, 2, r.name, std::to_string(r.param).c_str());
        struct Case {
            const char* name;
            // Null selects the helper's own text comparison.
            ListView::Comparator comparator;
            int column;
            std::vector<LPARAM> order;
        };
        // By plain text "Item 10" comes before "Item 2", as 1 sorts before 2; the numbered
        // comparison turns them round. In both, "item 3" stays last because capitals sort before
        // small letters.
        const Case cases[] = {
            {"text, case-sensitive", nullptr, 0, {1, 10, 2, 3}},
            {"numbered names",
             [](const ListView::SortRecord* a, const ListView::SortRecord* b) {
                 return static_cast<int>(TLabel::compareNumbered(a->text, b->text, false));
             },
             0,
             {1, 2, 10, 3}},
            {"by another column", nullptr, 1, {1, 10, 2, 3}},
            {"by the row's own param, reversed",
             [](const ListView::SortRecord* a, const ListView::SortRecord* b) {
                 // Compares instead of subtracting, as an LPARAM may be wider than the int
                 // returned. The signs are swapped, so the largest param comes first.
                 return a->item.lParam < b->item.lParam ? 1 : a->item.lParam > b->item.lParam ? -1 : 0;
             },
             0,
             {10, 3, 2, 1}},
        };
        // All cases sort the same list, so each one starts from the order the previous case left.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Counts from here only, so what is still live after the sort was allocated by the
            // sort.
            CountingHooks hooks;
            EXPECT_TRUE(ListView::sortByColumn(list, c.comparator, c.column));
            EXPECT_EQ(hooks.live(), 0) << "the sort records went back";
            std::vector<LPARAM> order;
            // Reads the new order from the params and checks each against the text in the second
            // column, which a sort that loses track of its rows would mismatch.
            for (int i = 0; i < ListView::getItemCount(list); ++i) {
                order.push_back(ListView::getItemParam(list, i));
                EXPECT_EQ(utf8Of(ListView::getItemText(list, i, 1)), std::to_string(order.back()))
                    << "each row keeps its own param";
            }
            EXPECT_EQ(order, c.order);
        }
        // Texts longer than 255 units are compared cut: the comparator sees 255.
        ListView::deleteAllItems(list, nullptr);
        // Two texts of 256 units that differ only in the last one, which lies beyond the cut.
        ListView::insertItem(list, -1, 1, 1, (std::string(255, 'b') + "a").c_str());
        ListView::insertItem(list, -1, 2, 1, (std::string(255, 'b') + "z").c_str());
        // Static, because the comparator is a lambda without captures and can reach only variables
        // that need none. It is reset on the next line, since it keeps its value if the test is
        // repeated.
        static size_t longest;
        longest = 0;
        ListView::sortByColumn(
            list,
            [](const ListView::SortRecord* a, const ListView::SortRecord* b) {
                longest = std::max(longest, std::u16string(a->text).size());
                return TLabel::compareWide(a->text, b->text, false, -1);
            },
            0);
        // Exactly 255: the text is neither passed in full nor cut shorter than the limit.
        EXPECT_EQ(longest, 255u);
        ListView::deleteAllItems(list, nullptr);
        EXPECT_TRUE(ListView::sortByColumn(list, nullptr, 0)) << "nothing to sort";
    });
}

TEST_F(ControlHelpersTest, ListViewSelectionAsTheControlReportsIt) {
    step([&] {
        HWND list = dialog.item(listId);
        ListView::insertColumn(list, "Name", 0, 100, LVCFMT_LEFT);
        // Each param is ten times the index, so a helper that mixed up the two would be noticed.
        for (int i = 0; i < 5; ++i) ListView::insertItem(list, -1, 10 * i, 1, std::to_string(i).c_str());
        // Starts at -1 to show that the helper writes 0 itself when nothing is selected, besides
        // returning null.
        int count = -1;
        EXPECT_EQ(ListView::getSelectedParams(list, &count), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(ListView::getFirstSelected(list), -1);
        dialog.notifications.clear();
        input::selectListItem(list, 3, true);
        // Adds row 1 to the selection without clearing row 3, so two rows are selected from here
        // on.
        EXPECT_TRUE(ListView::setItemSelected(list, true, 1));
        EXPECT_EQ(dialog.only("itemchanged"), (Strings{"itemchanged(3, selected)", "itemchanged(1, selected)"}));
        EXPECT_TRUE(ListView::isItemSelected(list, 1));
        EXPECT_FALSE(ListView::isItemSelected(list, 2));
        EXPECT_EQ(ListView::getFirstSelected(list), 1);
        EXPECT_EQ(ListView::getSelectedCount(list), 2);
        // The answer follows the index, 1 then 3, although row 3 was selected first.
        LPARAM* params = ListView::getSelectedParams(list, &count);
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(std::vector<LPARAM>(params, params + count), (std::vector<LPARAM>{10, 30})) << "in index order";
        // The array comes from new[] and belongs to the caller.
        delete[] params;
        int* indices = ListView::getSelectedIndices(list, &count);
        ASSERT_NE(indices, nullptr);
        EXPECT_EQ(std::vector<int>(indices, indices + count), (std::vector<int>{1, 3}));
        delete[] indices;
        ListView::deselectAll(list);
        EXPECT_EQ(ListView::getSelectedCount(list), 0);

        // The notifications the editor's panes act on, as the control sends them.
        dialog.notifications.clear();
        input::activateListItem(list, 2, 1);
        input::clickListColumn(list, 0);
        input::listKeyDown(list, VK_DELETE);
        input::endListLabelEdit(list, 2, u"42");
        input::endListLabelEdit(list, 2, nullptr);
        // Compares the whole list, so an extra notification fails as well as a missing one. Key 46
        // is VK_DELETE.
        EXPECT_EQ(dialog.notifications,
                  (Strings{"activate(2, 1)", "column(0)", "key(46)", "endedit(42)", "endedit(cancelled)"}));
    });
}

TEST_F(ControlHelpersTest, ListViewDeletersAndMatchers) {
    step([&] {
        HWND list = dialog.item(listId);
        ListView::insertColumn(list, "Name", 0, 100, LVCFMT_LEFT);
        // The params are 11, 22, 33 and 44, so none equals its index and every second one is even.
        for (int i = 1; i <= 4; ++i) ListView::insertItem(list, -1, i * 11, 1, std::to_string(i).c_str());
        EXPECT_EQ(ListView::findItemByParam(list, 33, nullptr), 2);
        EXPECT_EQ(ListView::findItemByParam(list, 5, nullptr), -1);
        ParityMatcher parity;
        EXPECT_EQ(ListView::findItemByParam(list, 2, &parity), 1) << "the first even param";
        RecordingDeleter deleter;
        // The deleter receives the param of the deleted row, 11; 22, 33 and 44 remain and move up.
        EXPECT_TRUE(ListView::deleteItem(list, 0, &deleter));
        EXPECT_EQ(deleter.released, std::vector<LPARAM>{11});
        // Hands over the param of a row that stays, here 22, and sets it to 0, so that the same
        // value is not handed over again when the row is deleted later.
        ListView::EnumDelParam clear(list, &deleter);
        clear(0);
        EXPECT_EQ(ListView::getItemParam(list, 0), 0) << "handed over, then cleared";
        int visited = 0;
        // Counts through a pointer, so the result is in visited whatever happens to the object
        // itself.
        struct Count : ListView::Enum {
            int* n;
            explicit Count(int* c) : n(c) {}
            void operator()(int) override { ++*n; }
        } counter(&visited);
        ListView::forEach(list, counter);
        EXPECT_EQ(visited, 3);
        deleter.released.clear();
        ListView::deleteAllItems(list, &deleter);
        // The cleared row is handed over too, with its 0, so a deleter used together with
        // EnumDelParam must accept 0.
        EXPECT_EQ(deleter.released, (std::vector<LPARAM>{0, 33, 44}));
        EXPECT_EQ(ListView::getItemCount(list), 0);
    });
}

TEST_F(ControlHelpersTest, ComboBoxEntriesDataAndSelection) {
    step([&] {
        HWND sorted = dialog.item(sortedComboId);
        // The answer without a selection is 0, the same as for an entry whose data is 0; a caller
        // who needs the difference must ask for the index.
        EXPECT_EQ(ComboBox::getCurData(sorted), 0) << "nothing selected";
        EXPECT_EQ(utf8Of(ComboBox::getSelectedText(sorted)), "");
        // Adding answers with the place the entry got: b at 0, then a at 0, which moves b to 1,
        // then c at 2.
        EXPECT_EQ(ComboBox::addString(sorted, "b", 2), 0);
        EXPECT_EQ(ComboBox::addString(sorted, u"a", 1), 0) << "a sorted box places it in order";
        // The value -1 equals CB_ERR, which the control also answers for an index that doesn't
        // exist. The helper keeps them apart: -1 for this entry, 0 for index 7.
        EXPECT_EQ(ComboBox::addString(sorted, "c", -1), 2);
        EXPECT_EQ(ComboBox::getData(sorted, 2), -1) << "data that looks like an error stays data";
        EXPECT_EQ(ComboBox::getData(sorted, 7), 0);
        EXPECT_EQ(ComboBox::getCurData(sorted), 0);
        // Index -1 clears the selection, and the control answers that with CB_ERR even when it
        // worked, so the helper reports false.
        EXPECT_FALSE(ComboBox::setCurSel(sorted, -1));
        EXPECT_TRUE(ComboBox::selectByData(sorted, 2));
        EXPECT_EQ(ComboBox::getCurSel(sorted), 1);
        EXPECT_EQ(utf8Of(ComboBox::getSelectedText(sorted)), "b");
        EXPECT_FALSE(ComboBox::selectByData(sorted, 99));
        EXPECT_EQ(ComboBox::getCurSel(sorted), 1) << "a failed pick keeps the selection";
        // Finds "c": the case of letters is ignored.
        EXPECT_TRUE(ComboBox::selectByText(sorted, "C"));
        EXPECT_EQ(ComboBox::findString(sorted, "a"), 0);
        EXPECT_EQ(ComboBox::findString(sorted, "ab"), -1);
        EXPECT_EQ(ComboBox::findData(sorted, 1), 0);
        EXPECT_EQ(utf8Of(ComboBox::getText(sorted, 1)), "b");
        EXPECT_EQ(utf8Of(ComboBox::getText(sorted, 5)), "");

        // The user's pick arrives as the list reports it.
        dialog.notifications.clear();
        input::selectComboItem(sorted, 0);
        // The control first confirms the pick and then reports the change, both under the box's
        // id.
        EXPECT_EQ(dialog.notifications, (Strings{"selendok(1005)", "selchange(1005)"}));
        EXPECT_EQ(ComboBox::getCurData(sorted), 1);
        ComboBox::reset(sorted);
        EXPECT_EQ(SendMessageW(sorted, CB_GETCOUNT, 0, 0), 0);
    });
}

TEST_F(ControlHelpersTest, ComboBoxDeleteAndReplace) {
    // Each case starts from a, b, c, d (data 1 to 4) in the unsorted box with
    // the entry at `selected` chosen (-1: none).
    struct Case {
        // Names the case in the trace when one of its checks fails.
        const char* name;
        int selected;
        // Gets the combo box and answers with what the helper returned.
        std::function<int(HWND)> act;
        // Its meaning depends on the helper. Deleting answers 1 if the selected entry went and 0
        // otherwise, also when nothing was found. Replacing answers with the entry's index, or -1.
        int answer;
        Strings texts;
        // An index, so it shifts with the entries: with d selected at 3, deleting a leaves d
        // selected at 2.
        int selectedAfter;
    };
    // In the case that re-adds, a leaves index 0, e goes to the end at 3, and the selection moves
    // there with it.
    const Case cases[] = {
        {"deleting the selected middle entry selects the next",
         1,
         [](HWND c) { return ComboBox::deleteString(c, 1); },
         1,
         {"a", "c", "d"},
         1},
        {"deleting the selected last entry selects the one before",
         3,
         [](HWND c) { return ComboBox::deleteString(c, 3); },
         1,
         {"a", "b", "c"},
         2},
        {"deleting another entry", 3, [](HWND c) { return ComboBox::deleteString(c, 0); }, 0, {"b", "c", "d"}, 2},
        {"deleting by data", 0, [](HWND c) { return ComboBox::deleteByData(c, 1); }, 1, {"b", "c", "d"}, 0},
        {"deleting by missing data",
         0,
         [](HWND c) { return ComboBox::deleteByData(c, 9); },
         0,
         {"a", "b", "c", "d"},
         0},
        {"deleting by text", -1, [](HWND c) { return ComboBox::deleteByText(c, "c"); }, 0, {"a", "b", "d"}, -1},
        {"replacing in place keeps data and selection",
         2,
         [](HWND c) { return ComboBox::replaceString(c, 2, "x", false); },
         2,
         {"a", "b", "x", "d"},
         2},
        {"replacing and re-adding at the end",
         0,
         [](HWND c) { return ComboBox::replaceString(c, 0, "e", true); },
         3,
         {"b", "c", "d", "e"},
         3},
        {"replacing by data",
         -1,
         [](HWND c) { return ComboBox::replaceByData(c, 4, "D", false); },
         3,
         {"a", "b", "c", "D"},
         -1},
        {"replacing by text",
         1,
         [](HWND c) { return ComboBox::replaceByText(c, "B", "bb", false); },
         1,
         {"a", "bb", "c", "d"},
         1},
        {"replacing a missing entry",
         1,
         [](HWND c) { return ComboBox::replaceString(c, 8, "q", false); },
         -1,
         {"a", "b", "c", "d"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One step per case. All of them use the same box, which the reset below empties first, so
        // no case depends on another.
        step([&] {
            HWND combo = dialog.item(editComboId);
            ComboBox::reset(combo);
            const char* texts[] = {"a", "b", "c", "d"};
            for (int i = 0; i < 4; ++i) ComboBox::addString(combo, texts[i], i + 1);
            // For the cases that start with -1 this leaves nothing selected.
            ComboBox::setCurSel(combo, c.selected);
            EXPECT_EQ(c.act(combo), c.answer);
            Strings now;
            const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) now.push_back(utf8Of(ComboBox::getText(combo, i)));
            EXPECT_EQ(now, c.texts);
            EXPECT_EQ(ComboBox::getCurSel(combo), c.selectedAfter);
            // Every entry kept its own data.
            for (int i = 0; i < n; ++i) {
                const std::string t = now[i];
                const LPARAM data = ComboBox::getData(combo, i);
                // Only the original letters can be computed back: c gives 3. A new text such as x
                // would give 24, while the entry it replaced had 3, so new texts are skipped.
                if (t == "a" || t == "b" || t == "c" || t == "d") {
                    EXPECT_EQ(data, t[0] - 'a' + 1) << t;
                }
            }
        });
    }
}

// Typing into the editable combo box reaches its parent as the control
// reports it.
TEST_F(ControlHelpersTest, TypingIntoAComboBox) {
    step([&] {
        HWND combo = dialog.item(editComboId);
        // The edit field is a separate window inside the combo box, and the typing has to go
        // there.
        HWND field = input::comboEdit(combo);
        ASSERT_NE(field, nullptr);
        dialog.notifications.clear();
        input::type(field, u"Ab");
        // One notification for each character, sent under the id of the combo box and not of its
        // field.
        EXPECT_EQ(dialog.only("editchange"), (Strings{"editchange(1007)", "editchange(1007)"}));
        wchar_t buffer[16] = {};
        GetWindowTextW(combo, buffer, 16);
        // The combo box's own window text follows its field.
        EXPECT_EQ(std::wstring(buffer), L"Ab");
    });
}

// The pane's edit boxes take Tab, Shift+Tab and Enter themselves; a missing
// item subclasses nothing and spoils nothing for the next.
TEST_F(ControlHelpersTest, EditBoxesMoveTheFocusAndCommitOnEnter) {
    step([&] {
        EXPECT_FALSE(EditBox::subclass(nullptr));
        // GetDlgItem gives null for an id the pane lacks, so this is the way a missing item
        // reaches the helper in practice.
        EXPECT_FALSE(EditBox::subclass(dialog.edit(4321))) << "an item the dialog lacks";
        HWND first = dialog.edit(firstEditId), second = dialog.edit(secondEditId), third = dialog.edit(thirdEditId);
        ASSERT_TRUE(EditBox::subclass(first));
        // The refusal leaves the first subclassing in force, as the keys below show.
        EXPECT_FALSE(EditBox::subclass(first)) << "once per control";
        ASSERT_TRUE(EditBox::subclass(second));
        // With this answer the dialog leaves Tab and Enter to the box instead of handling them
        // itself.
        EXPECT_EQ(SendMessageW(first, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);

        // Typing reaches each box's own procedure.
        input::type(first, u"12.5");
        // The second box gets a text of another length, so that the two can be told apart, also by
        // the length of their selections below.
        input::type(second, u"7");
        wchar_t buffer[32] = {};
        GetWindowTextW(first, buffer, 32);
        EXPECT_EQ(std::wstring(buffer), L"12.5");
        GetWindowTextW(second, buffer, 32);
        EXPECT_EQ(std::wstring(buffer), L"7");

        // Enter commits as leaving the box does, and leaves the text selected.
        SetFocus(first);
        dialog.notifications.clear();
        input::type(first, u"\r");
        // The focus leaves the box and comes back, so the parent gets the same killfocus as when
        // the user moves on.
        EXPECT_EQ(dialog.notifications, (Strings{"killfocus(1042)", "setfocus(1042)"}));
        DWORD start = 0, end = 0;
        SendMessageW(first, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        // All four characters of "12.5".
        EXPECT_EQ(end, 4u);
        EXPECT_EQ(GetFocus(), first);

        // Tab and Shift+Tab move between the boxes of the nested pane.
        input::type(first, u"\t");
        EXPECT_EQ(GetFocus(), second);
        SendMessageW(second, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(end, 1u) << "the box it enters selects its text";
        // The last argument holds Shift down, which turns the direction round.
        input::type(second, u"\t", true);
        EXPECT_EQ(GetFocus(), first);
        // The key goes to the second box while the first has the focus. The move still ends at the
        // third, so it starts from the box that got the key.
        input::type(second, u"\t");
        EXPECT_EQ(GetFocus(), third);

        // A click takes the focus from the box, which reports it.
        SetFocus(first);
        dialog.notifications.clear();
        // Apply belongs to the main dialog, outside the pane, so the focus has to leave the nested
        // dialog altogether.
        input::click(dialog.main.getHwnd(), applyId);
        EXPECT_EQ(GetFocus(), dialog.item(applyId));
        EXPECT_EQ(dialog.only("killfocus"), Strings{"killfocus(1042)"});
    });
}

// A control whose procedure someone replaced before keeps calling that one;
// the next edit box calls its own.
TEST_F(ControlHelpersTest, EachSubclassedControlKeepsItsOwnProcedure) {
    // These are static because a window procedure is a plain function and cannot capture. The step
    // sets them anew, so a repeated run doesn't start from old values.
    static WNDPROC original = nullptr;
    static HWND owner = nullptr;
    static int calls = 0, foreignCalls = 0;
    step([&] {
        HWND first = dialog.edit(firstEditId), third = dialog.edit(thirdEditId);
        // Set before the procedure goes in, as that compares each window with it.
        owner = first;
        calls = foreignCalls = 0;
        // SetWindowLongPtrW returns the procedure in force until now, which the new one must pass
        // messages on to. The unary plus turns the lambda into a function pointer that the cast
        // accepts.
        original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                // A message for any other window counts as foreign. This would happen if one saved
                // procedure were shared by all subclassed boxes.
                ++(w == owner ? calls : foreignCalls);
                // Goes through CallWindowProcW, since the value returned for a window procedure
                // may be a handle and not an address that can be called directly.
                return CallWindowProcW(original, w, m, wp, lp);
            })));
        // Comes after the replacement, so the procedure this box has to keep calling is the one
        // installed above, while the third box still has its normal one.
        ASSERT_TRUE(EditBox::subclass(first));
        ASSERT_TRUE(EditBox::subclass(third));
        input::type(first, u"a");
        // Not an exact number, because a single typed character may reach the box as several
        // messages.
        EXPECT_GT(calls, 0) << "the replaced procedure still runs";
        input::type(third, u"b");
        EXPECT_EQ(foreignCalls, 0) << "the other box never reaches it";
        wchar_t buffer[8] = {};
        GetWindowTextW(third, buffer, 8);
        // The third box must also work, not only stay away from the other's procedure.
        EXPECT_EQ(std::wstring(buffer), L"b");
    });
}

// The picture of the dialog: container, list view, combo boxes and edits.
TEST_F(ControlHelpersTest, ScreenshotOfTheDialog) {
    // Skipped and not failed, as taking pictures depends on what the build found.
    if (!canTakeScreenshots()) GTEST_SKIP() << "the build found no import program";
    step([&] {
        HWND list = dialog.item(listId);
        ListView::insertColumn(list, "Proxy", 0, 120, LVCFMT_LEFT);
        // The negative width makes this column as wide as the whole list, so together with the
        // first it reaches beyond the visible area.
        ListView::insertColumn(list, "Populated", 1, -1, LVCFMT_LEFT);
        const char16_t* names[] = {u"Proxy 1", u"Proxy 2", u"Proxy 10", u"Tree \u2014 birch"};
        // Rows 1 and 3 say "yes"; the others get an empty text.
        for (int i = 0; i < 4; ++i) ListView::insertItem(list, -1, i, 2, names[i], i % 2 ? "yes" : "");
        ListView::setItemSelected(list, true, 1);
        for (const char* text : {"Rule set B", "Rule set A", "Rule set C"})
            ComboBox::addString(dialog.item(sortedComboId), text, 0);
        // The box sorts its entries, so index 0 is "Rule set A" although B was added first.
        ComboBox::setCurSel(dialog.item(sortedComboId), 0);
        ComboBox::addString(dialog.item(editComboId), "typed name", 0);
        ComboBox::setCurSel(dialog.item(editComboId), 0);
        // The boxes are filled directly, without typing, and are not subclassed in this test.
        SetWindowTextW(dialog.edit(firstEditId), L"2.5cm");
        SetWindowTextW(dialog.edit(secondEditId), L"100%");
        ShowWindow(dialog.main.getHwnd(), SW_SHOWNORMAL);
    });
    std::string error, path;
    RECT area{};
    // Uses the thread directly instead of step, because a failed ASSERT in step would not stop
    // this test. The rectangle and the picture are taken in one run, so both describe the same
    // window size.
    ASSERT_TRUE(dialog.ui.run([&] {
        GetWindowRect(dialog.main.getHwnd(), &area);
        path = saveScreenshot(dialog.main.getHwnd(), "control-helpers", &error);
    }));
    ASSERT_FALSE(path.empty()) << error;
    const std::string png = readWholeFile(path);
    // A PNG file has its width at byte 16 and its height at byte 20, four bytes each, so the
    // checks below read up to byte 23.
    ASSERT_GT(png.size(), 24u);
    // Puts four bytes together with the highest first, as PNG stores them: 00 00 02 58 is 600. The
    // casts to uint8_t matter where char is signed, as a byte from 0x80 up would otherwise spoil
    // the higher bits.
    auto bigEndian = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
               static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
    };
    // The picture must have the size of the window itself, frame and caption included, and not
    // that of the screen.
    EXPECT_EQ(bigEndian(16), static_cast<uint32_t>(area.right - area.left)) << "cut to the window";
    EXPECT_EQ(bigEndian(20), static_cast<uint32_t>(area.bottom - area.top));
}

}  // namespace
