// The dialog base under wine: templates from the program's resources and
// from memory, styles, the shell typeface, relays to the host's window,
// scrolling and placing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BaseWindow.h"
#include "CountingHooks.h"
#include "RecordingHostWindowWin.h"
#include "TemplateBuilder.h"
#include "TestDialogWin.h"
#include "TestDialogs.h"
#include "WindowThreadWin.h"

namespace {

using namespace testhost;
using TOVwin::BaseWindow;
using Strings = std::vector<std::string>;

// Gives the tests the rectangle as a value they can compare or index. It starts zeroed, so if the
// call writes nothing the result is an empty rectangle rather than leftover stack contents.
RECT rectInParent(HWND window) {
    RECT r{};
    BaseWindow::getRectInParent(window, &r);
    return r;
}

// RECT has no operator== and gtest cannot print one, so the tests compare rectangles as strings. A
// failure then shows both sets of edges, for example "(10, 20, 110, 70)".
std::string text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Where the dialog manager puts an item of dialog units: its position and
// its size are each converted, as MapDialogRect converts each field.
RECT mapped(HWND dialog, int x, int y, int cx, int cy) {
    // The right and bottom fields carry the width and height here, not edges. Rounding makes the
    // difference: with a horizontal base of 6, x = 1 and cx = 1 each convert to 2, which puts the
    // right edge at 4, while converting the edge 2 in one go would give 3.
    RECT r{x, y, cx, cy};
    MapDialogRect(dialog, &r);
    // Turns the converted sizes back into edges, so the result compares directly with what
    // rectInParent returns.
    return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

// Asks the window itself which font it uses. WM_GETFONT answers null for a window that was given
// none, and this becomes an empty string. The font still belongs to the window, so it is not
// deleted here.
std::wstring faceOf(HWND window) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    if (!font || !GetObjectW(font, sizeof face, &face)) return L"";
    return face.lfFaceName;
}

// The lfHeight that a point size gives on this screen. It is negative because GDI reads a negative
// height as character height and a positive one as cell height. At 96 dots per inch, 8 points are
// 8 * 96 / 72 = 10.67, rounded to 11, so the result is -11.
LONG pointHeight(int points) {
    HDC screen = GetDC(nullptr);
    const LONG height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    // A device context from GetDC has to be released by the same thread, so the height is worked
    // out first and returned afterwards.
    ReleaseDC(nullptr, screen);
    return height;
}

// The font's height as GDI stores it, for comparison with pointHeight. A window without a font
// gives 0, which cannot equal the negative height of a real point size.
LONG fontHeight(HWND window) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    return font && GetObjectW(font, sizeof face, &face) ? face.lfHeight : 0;
}

// No window is created here: adjustStyle and adjustExStyle change the value passed to them, using
// the mode and what was set on the object beforehand.
TEST(BaseWindowTest, StyleRulesFitTheMode) {
    constexpr uint32_t popupCaption = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;  // 0x80C80040
    constexpr uint32_t visibleChild = WS_CHILD | WS_VISIBLE | DS_SETFONT;               // 0x50000040
    struct Case {
        const char* name;
        // The mode numbers used throughout these tests: 1 is a child, 2 modeless, 3 modal, and 4
        // modeless with its owner disabled.
        int mode;
        uint32_t style;
        bool resizable;
        int scrolling;  // 0 no scroll data, 1 vertical, 2 horizontal
        uint32_t expected;
    };
    // A style that already fits its mode stays as it is; otherwise it is rebuilt. For a resizable
    // modeless window, 0x50000040 loses WS_CHILD, keeps WS_VISIBLE and gains WS_POPUP, the
    // caption, system menu, sizing frame, both size boxes and DS_MODALFRAME, giving 0x90CF00C0.
    // Without resizing the 0x00040000 frame bit is not added, giving 0x90CB00C0, but a frame bit
    // already in the template survives, as in 0x9ACF00C0. The modal form adds no minimize or
    // maximize box and keeps one it finds. With scroll data, the scroll-bar bits follow the flags
    // and not the template.
    const Case cases[] = {
        {"child stays", 1, visibleChild, true, 0, visibleChild},
        {"popup made a child", 1, popupCaption, true, 0, 0x40C80040},
        {"both made a child", 1, WS_CHILD | WS_POPUP, true, 0, WS_CHILD},
        {"modeless popup stays", 2, popupCaption, true, 0, popupCaption},
        {"child made modeless, resizable", 2, visibleChild, true, 0, 0x90CF00C0},
        {"child made modeless", 2, visibleChild, false, 0, 0x90CB00C0},
        {"modeless keeps state bits", 2, 0x5A060040, false, 0, 0x9ACF00C0},
        {"owner-disabled as modeless", 4, visibleChild, true, 0, 0x90CF00C0},
        {"modal popup stays", 3, popupCaption, true, 0, popupCaption},
        {"child made modal, resizable", 3, visibleChild, true, 0, 0x90CC00C0},
        {"modal keeps the minimize box", 3, visibleChild | WS_MINIMIZEBOX, false, 0, 0x90CA00C0},
        {"vertical scrolling", 1, WS_CHILD | WS_HSCROLL, true, 1, WS_CHILD | WS_VSCROLL},
        {"horizontal scrolling", 3, popupCaption | WS_VSCROLL, true, 2, popupCaption | WS_HSCROLL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog window;
        window.setResizable(c.resizable);
        // The arguments are horizontal, then vertical. For 0 the call is left out altogether,
        // because an object without scroll data is a different case from one with both directions
        // switched off.
        if (c.scrolling) window.enableScrolling(c.scrolling == 2, c.scrolling == 1);
        EXPECT_EQ(window.hasScrollBar(true), c.scrolling == 1) << "before creation the flags answer";
        uint32_t style = c.style;
        window.adjustStyle(c.mode, &style);
        EXPECT_EQ(style, c.expected) << std::hex << style;
        // An arbitrary bit that has to come back unchanged in the modes listed, so a change to the
        // extended style in any of them shows up.
        uint32_t exStyle = 0x10;
        window.adjustExStyle(c.mode, &exStyle);
        EXPECT_EQ(exStyle, 0x10u);
    }
}

// Resource templates show in the shell typeface at their own point size,
// with their items where their dialog units put them; a memory template is
// used as it is.
TEST(BaseWindowTest, ResourceTemplatesTakeTheShellTypeface) {
    // Positions and sizes are in dialog units, as written in the templates; mapped turns them into
    // pixels once the dialog exists.
    struct Item {
        int id, x, y, cx, cy;
    };
    // Declared outside the block because a case below points to it. The builder is only needed
    // until its bytes have been copied out.
    std::vector<uint8_t> ownFont;
    {
        TemplateBuilder t;
        t.plainHeader(WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 1, 0, 0, 120, 60).u16(0).u16(0).text(u"Memory");
        // DS_SETFONT in the header promises a point size and a typeface after the title. Left out,
        // the item data that follows would be read as the font.
        t.u16(8).text(u"Courier New");
        t.plainItem(WS_CHILD | WS_VISIBLE, 5, 6, 50, 14, 77).ordinal(0x80).text(u"Go").u16(0);
        ownFont = t.bytes;
    }
    // A null bytes pointer means the template comes from the resource; otherwise the resource is 0
    // and the bytes are handed to the dialog.
    struct Case {
        const char* name;
        int resource;
        const std::vector<uint8_t>* bytes;
        int mode;
        const wchar_t* face;
        std::vector<Item> items;
    };
    const Case cases[] = {
        {"plain form, modeless",
         TEST_PLAIN_DIALOG,
         nullptr,
         2,
         L"MS Shell Dlg",
         {{TEST_BUTTON, 10, 10, 50, 14}, {TEST_EDIT, 10, 30, 60, 12}, {TEST_LABEL, 75, 32, 40, 8}}},
        {"plain form made a child", TEST_PLAIN_DIALOG, nullptr, 1, L"MS Shell Dlg", {{TEST_BUTTON, 10, 10, 50, 14}}},
        {"extended form, child",
         TEST_EXTENDED_DIALOG,
         nullptr,
         1,
         L"MS Shell Dlg",
         {{TEST_APPLY, 12, 8, 50, 14}, {TEST_FIELD, 12, 28, 44, 12}, {TEST_LIST, 12, 46, 140, 36}}},
        {"memory template", 0, &ownFont, 2, L"Courier New", {{77, 5, 6, 50, 14}}},
    };
    // One host serves all the cases. The dialog of a case goes at the end of its loop pass, so the
    // host outlives them.
    RecordingHostWindow host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog(c.resource);
        if (c.bytes) dialog.templateBytes = *c.bytes;
        ASSERT_EQ(dialog.create(host.hwnd(), nullptr, c.mode), 0);
        HWND w = dialog.getHwnd();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(faceOf(w), c.face);
        EXPECT_EQ(fontHeight(w), pointHeight(c.resource == TEST_EXTENDED_DIALOG ? 8 : 8)) << "the point size stays";
        const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
        // Masking both bits also catches a style that has both or neither. The plain form appears
        // in modes 1 and 2, so the mode has to decide this and not the resource.
        EXPECT_EQ(style & (WS_CHILD | WS_POPUP), c.mode == 1 ? WS_CHILD : WS_POPUP);
        for (const Item& item : c.items) {
            SCOPED_TRACE(item.id);
            HWND control = GetDlgItem(w, item.id);
            ASSERT_NE(control, nullptr);
            // The expected pixels are worked out from the dialog's own base units, which depend on
            // its font and the screen, so no pixel numbers are fixed here.
            EXPECT_EQ(text(rectInParent(control)), text(mapped(w, item.x, item.y, item.cx, item.cy)));
            EXPECT_EQ(faceOf(control), c.face) << "the controls take the dialog's font";
        }
    }
}

// The rule checked is that create answers 0 for a standing modeless window and -1 for any of the
// listed failures, and that a failure leaves the object as if create had not been called: no
// window handle and mode 0.
TEST(BaseWindowTest, CreateAnswersWhatItCouldDo) {
    RecordingHostWindow host;
    std::vector<uint8_t> cut = popupTemplate(50, 50);
    cut.resize(cut.size() - 2);  // the title's terminator is missing
    TemplateBuilder items;
    // The header counts two items while only one follows, so reading the second would run past the
    // end of the bytes.
    items.plainHeader(WS_POPUP, 0, 2, 0, 0, 50, 50).u16(0).u16(0).u16(0);
    items.plainItem(WS_CHILD, 0, 0, 10, 10, 5).ordinal(0x80).u16(0).u16(0);  // one of the two items
    struct Case {
        const char* name;
        int resource;
        std::vector<uint8_t> bytes;
        int mode;
        INT_PTR expected;
    };
    const Case cases[] = {
        {"no template", 0, {}, 2, -1},
        {"missing resource", TEST_MISSING_DIALOG, {}, 2, -1},
        {"memory template cut short", 0, cut, 2, -1},
        {"fewer items than it counts", 0, items.bytes, 2, -1},
        {"unknown mode 0", 0, popupTemplate(50, 50), 0, -1},
        {"unknown mode 5", 0, popupTemplate(50, 50), 5, -1},
        {"modeless", 0, popupTemplate(50, 50), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog(c.resource);
        dialog.templateBytes = c.bytes;
        {
            // The inner block limits the counting to this one create call, so the second create
            // further down does not take part in it.
            CountingHooks hooks;
            EXPECT_EQ(dialog.create(host.hwnd(), nullptr, c.mode), c.expected);
            if (c.expected < 0) {
                EXPECT_EQ(hooks.live(), 0) << "the template went back";
            }
        }
        EXPECT_EQ(dialog.getHwnd() != nullptr, c.expected == 0);
        // A refused mode is not remembered either: after asking for 5 the object still reports 0.
        EXPECT_EQ(dialog.getMode(), c.expected == 0 ? c.mode : 0);
        if (c.expected != 0) continue;
        HWND first = dialog.getHwnd();
        // A second create on a living dialog succeeds without doing anything. The handle
        // comparison shows that the first window was neither replaced nor joined by another.
        EXPECT_EQ(dialog.create(host.hwnd(), nullptr, c.mode), 0) << "a window exists already";
        EXPECT_EQ(dialog.getHwnd(), first);
        EXPECT_EQ(dialog.getOwningThread(), GetCurrentThreadId());
        EXPECT_EQ(dialog.getClient(), host.hwnd()) << "the parent is the client";
    }
}

// Registered host messages travel from a pane through its container to the
// host's window; a modeless window with a client announces itself there.
TEST(BaseWindowTest, HostMessagesAreRelayedToTheHostWindow) {
    // Declared before the host that writes to it, so it is still there when the host is destroyed.
    CallLog log;
    RecordingHostWindow host(&log, "host");
    // The message numbers are fetched while running, so they cannot be constants or switch labels.
    const UINT begin = BaseWindow::beginKeyboardMessage(), end = BaseWindow::endKeyboardMessage();
    const UINT modeless = BaseWindow::registerModelessMessage();
    // Kept outside the block because the closing announcement is compared with this handle after
    // the dialog object is gone.
    HWND outerWindow = nullptr;
    {
        TestDialog outer(popupTemplate(150, 100));
        TestDialog inner(childTemplate(60, 40));
        outer.createModeless(host.hwnd(), true, nullptr);
        outerWindow = outer.getHwnd();
        ASSERT_NE(outerWindow, nullptr);
        inner.createChild(outerWindow, true, nullptr);
        ASSERT_NE(inner.getHwnd(), nullptr);
        EXPECT_EQ(inner.getClient(), outerWindow);
        // Checked after both windows exist, so the single entry also proves that creating the
        // child pane announced nothing.
        EXPECT_EQ(log.calls, Strings{"host.registerModeless(1, " + toText(outerWindow) + ")"});
        log.clear();
        EXPECT_EQ(SendMessageW(outerWindow, WM_QUERYUISTATE, 0, 0) & (UISF_HIDEFOCUS | UISF_HIDEACCEL), 0)
            << "a modeless window shows its focus and keyboard cues";

        // The pane passes the message to its client, the outer dialog, which passes it to its own
        // client, the host. Although two windows relay it, the host must log it once, with both
        // parameters intact: 5 in decimal and 0x66 as "@66".
        SendMessageW(inner.getHwnd(), begin, 5, 0x66);
        SendMessageW(inner.getHwnd(), end, 6, 0x77);
        EXPECT_EQ(log.calls, (Strings{"host.beginKeyboard(5, @66)", "host.endKeyboard(6, @77)"}));
        EXPECT_TRUE(inner.saw(begin) && inner.saw(end)) << "the pane's own procedure sees them too";
        EXPECT_TRUE(outer.saw(begin) && outer.saw(end));
        // Emptied just before the block ends, so that what the destructors cause is all that
        // remains. The pane goes first, then the outer dialog, which signs off with 0 where it
        // announced itself with 1.
        log.clear();
    }
    EXPECT_EQ(log.calls, Strings{"host.registerModeless(0, " + toText(outerWindow) + ")"});
    log.clear();

    // Modes 1 and 4 announce nothing; mode 4 disables its popup owner while
    // it lives.
    {
        // A separate host for the owner-disabled dialog, so that disabling it cannot affect the
        // child window placed in the other one. Both write to the same log, which must stay empty.
        RecordingHostWindow popupHost(&log, "popup", 100, 100, 300, 200, WS_POPUP | WS_CAPTION);
        TestDialog child(childTemplate(40, 40)), ownerDisabled(popupTemplate(60, 40));
        child.createChild(host.hwnd(), true, nullptr);
        ownerDisabled.createPseudoModal(popupHost.hwnd(), true, nullptr);
        ASSERT_NE(ownerDisabled.getHwnd(), nullptr);
        EXPECT_FALSE(IsWindowEnabled(popupHost.hwnd()));
        // Closing has to enable the owner again, otherwise the host's window would stay dead to
        // input after the dialog is gone.
        ownerDisabled.close(0);
        EXPECT_TRUE(IsWindowEnabled(popupHost.hwnd()));
        EXPECT_EQ(ownerDisabled.getHwnd(), nullptr);
    }
    EXPECT_EQ(log.calls, Strings{});

    // A modal window on a thread of its own, over a host of that thread.
    WindowThread ui;
    CallLog modalLog;
    // Empty for now: a window belongs to the thread that creates it, so the host is made on the
    // other thread and not here.
    std::unique_ptr<RecordingHostWindow> modalHost;
    TestDialog modal(popupTemplate(80, 50));
    INT_PTR result = 0;
    ASSERT_TRUE(ui.run([&] { modalHost = std::make_unique<RecordingHostWindow>(&modalLog, "host"); }));
    // runModal comes back only when the dialog has been closed, so it is posted and the test
    // thread goes on to wait for the window handle to appear.
    ui.post([&] { result = modal.runModal(modalHost->hwnd(), nullptr); });
    ASSERT_TRUE(ui.waitUntil([&] { return modal.getHwnd() != nullptr; }));
    // This runs on the dialog's thread while its modal loop is still active. The value given to
    // close is what runModal returns, here 3.
    ASSERT_TRUE(ui.run([&] {
        SendMessageW(modal.getHwnd(), begin, 1, 2);
        modal.close(3);
    }));
    ASSERT_TRUE(ui.waitUntil([&] { return modal.getHwnd() == nullptr; }));
    // DestroyWindow works only on the thread that created the window, so the host is also taken
    // down over there.
    ASSERT_TRUE(ui.run([&] { modalHost.reset(); }));
    EXPECT_EQ(result, 3);
    // The log holds the relayed message and nothing else, so a modal window does not announce
    // itself as a modeless one does.
    EXPECT_EQ(modalLog.calls, Strings{"host.beginKeyboard(1, @2)"});
    (void)modeless;
}

// A vertically scrolling container with one child at its top, stepped
// through the Part's cases in order: the position after each, and the child
// moved by it.
TEST(BaseWindowTest, ScrollingMovesTheChildren) {
    RecordingHostWindow host;
    TestDialog parent(popupTemplate(200, 150));
    parent.createModeless(host.hwnd(), true, nullptr);
    TestDialog container(childTemplate(100, 60, WS_VISIBLE));
    container.enableScrolling(false, true);
    container.seen.reserve(4096);
    container.createChild(parent.getHwnd(), true, nullptr);
    HWND w = container.getHwnd();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(container.hasScrollBar(true));
    EXPECT_FALSE(container.hasScrollBar(false));
    // Placed at the very top, so its top edge is exactly the negative scroll position. It is a
    // child of the container and goes with it.
    HWND marker = CreateWindowExW(0, L"STATIC", L"marker", WS_CHILD | WS_VISIBLE, 0, 0, 40, 10, w, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(marker, nullptr);
    container.setContentSize(true, 500);
    // The template's 60 are dialog units, so the height in pixels depends on the font and the
    // expected positions are written in terms of it. Staying below 400 lets the step that shrinks
    // the content to 400 end above 0.
    const int client = container.getClientHeight();
    ASSERT_GT(client, 40);
    ASSERT_LT(client, 400);
    // The last position at which the content still fills the client area: with a client height of
    // 100 it would be 400.
    const int largest = 500 - client;

    // The way a step acts: a direct call, a wheel message, the window's own scroll bar, a scroll
    // message naming a control, or a new content size.
    enum Kind { scrollTo, wheel, bar, barFromControl, content };
    struct Step {
        const char* name;
        Kind kind;
        int value;
        WORD keys;     // for the wheel
        int expected;  // the position after the step
        INT_PTR result;
    };
    // The steps build on each other, so their order matters. A notch of 120 moves 30 pixels, as
    // much as three line steps of 10, so a delta of 1 is worth a quarter pixel. The fractions are
    // kept: three such deltas leave the position at 100 and the fourth makes it 99. A page is the
    // client height. The thumb message carries 0 as its position and still leaves 99, so that word
    // is not taken as the new position. Positions are held between 0 and the content size less the
    // client height, or at 0 if the content fits.
    const Step steps[] = {
        {"scroll to 100", scrollTo, 100, 0, 100, 0},
        {"one notch up", wheel, 120, 0, 70, 1},
        {"one notch down", wheel, -120, 0, 100, 1},
        {"delta 1", wheel, 1, 0, 100, 1},
        {"delta 1 again", wheel, 1, 0, 100, 1},
        {"delta 1 a third time", wheel, 1, 0, 100, 1},
        {"delta 1 makes a pixel at the fourth", wheel, 1, 0, 99, 1},
        {"Shift held", wheel, 120, MK_SHIFT, 99, 0},
        {"Control held", wheel, 120, MK_CONTROL, 99, 0},
        {"line down", bar, SB_LINEDOWN, 0, 109, 0},
        {"line up", bar, SB_LINEUP, 0, 99, 0},
        {"thumb position", bar, SB_THUMBPOSITION, 0, 99, 0},
        {"end of scroll", bar, SB_ENDSCROLL, 0, 99, 0},
        {"page down", bar, SB_PAGEDOWN, 0, 99 + client, 0},
        {"page up", bar, SB_PAGEUP, 0, 99, 0},
        {"top", bar, SB_TOP, 0, 0, 0},
        {"bottom", bar, SB_BOTTOM, 0, largest, 0},
        {"a scroll-bar control's report", barFromControl, SB_TOP, 0, largest, 0},
        {"far past the end", scrollTo, 100000, 0, largest, 0},
        {"a smaller content pulls the position back", content, 400, 0, 400 - client, 0},
        {"content smaller than the client", content, client / 2, 0, 0, 0},
        {"no room to scroll", scrollTo, 50, 0, 0, 0},
        {"content again", content, 500, 0, 0, 0},
        {"to the middle", scrollTo, 200, 0, 200, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        switch (s.kind) {
            case scrollTo:
                container.scrollTo(true, s.value);
                break;
            case wheel:
                // Called directly to see the procedure's own answer, 1 for a wheel turn it used
                // and 0 for one it left alone, as with Shift or Control held; SendMessage would
                // return what the dialog manager makes of it. The cast through short keeps the
                // sign: -120 travels as 0xFF88 in the high word.
                EXPECT_EQ(BaseWindow::staticDialogProc(
                              w, WM_MOUSEWHEEL, MAKEWPARAM(s.keys, static_cast<WORD>(static_cast<short>(s.value))),
                              MAKELPARAM(10, 10)),
                          s.result);
                break;
            case bar:
                // A zero last parameter says that the message comes from the window's own scroll
                // bar.
                SendMessageW(w, WM_VSCROLL, MAKEWPARAM(s.value, 0), 0);
                break;
            case barFromControl:
                // With a control's handle in the last parameter, the message is about that
                // control. SB_TOP would move the container to 0 if it were mistaken for its own
                // bar, so the position must stay at the bottom.
                SendMessageW(w, WM_VSCROLL, MAKEWPARAM(s.value, 0), reinterpret_cast<LPARAM>(marker));
                break;
            case content:
                container.setContentSize(true, s.value);
                break;
        }
        EXPECT_EQ(container.getScrollPos(true), s.expected);
        EXPECT_EQ(rectInParent(marker).top, -s.expected) << "the child moves with the content";
    }
    EXPECT_FALSE(container.saw(WM_MOUSEWHEEL)) << "the wheel is the base's alone";
    EXPECT_TRUE(container.saw(WM_VSCROLL)) << "scroll-bar messages reach the subclass too";
    // Returns the size last set, not the largest position. The horizontal position has stayed at 0
    // through all the vertical steps.
    EXPECT_EQ(container.getContentSize(true), 500);
    EXPECT_EQ(container.getScrollPos(false), 0);

    // Without the vertical flag the wheel does nothing.
    TestDialog flat(childTemplate(100, 60, WS_VISIBLE));
    // Both directions are off but the call is still made, which gives the window scroll data
    // without a scroll bar.
    flat.enableScrolling(false, false);
    flat.createChild(parent.getHwnd(), true, nullptr);
    flat.setContentSize(true, 500);
    // At position 0 a turn upwards could not move anything anyway, so the turn is repeated from
    // 40, where a wheel that worked would scroll to 10.
    EXPECT_EQ(BaseWindow::staticDialogProc(flat.getHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0), 0);
    flat.scrollTo(true, 40);
    EXPECT_EQ(BaseWindow::staticDialogProc(flat.getHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0), 0);
    EXPECT_EQ(flat.getScrollPos(true), 40) << "scrolling itself works whenever the data exists";
    EXPECT_FALSE(flat.saw(WM_MOUSEWHEEL));
}

// A child's kept coordinates are its parent's client coordinates, not the
// screen's; placing between items of the parent.
TEST(BaseWindowTest, PlacingInTheParent) {
    TemplateBuilder t;
    t.plainHeader(WS_POPUP | WS_VISIBLE, 0, 5, 0, 0, 300, 200).u16(0).u16(0).u16(0);
    // Five labels in dialog units: 1013 is the one to be placed inside, and 1001, 1002, 1003 and
    // 1004 lie above, below, left and right of the gap used for placing between items.
    const struct {
        uint16_t id;
        int16_t x, y, cx, cy;
    } statics[] = {{1013, 10, 10, 100, 60},
                   {1001, 150, 5, 80, 10},
                   {1002, 150, 150, 80, 10},
                   {1003, 120, 20, 20, 100},
                   {1004, 260, 20, 20, 100}};
    for (const auto& s : statics)
        t.plainItem(WS_CHILD | WS_VISIBLE, s.x, s.y, s.cx, s.cy, s.id).ordinal(0x82).u16(0).u16(0);
    RecordingHostWindow host;
    TestDialog parent(t.bytes);
    parent.createModeless(host.hwnd(), true, nullptr);
    HWND p = parent.getHwnd();
    ASSERT_NE(p, nullptr);
    // Moves the parent away from the screen's corner. At the origin, screen and client coordinates
    // could agree, and a mix-up between them would go unnoticed.
    SetWindowPos(p, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    auto item = [&](int id) { return rectInParent(GetDlgItem(p, id)); };

    TestDialog child(childTemplate(40, 30, WS_VISIBLE));
    child.createChild(p, true, nullptr);
    HWND c = child.getHwnd();
    ASSERT_NE(c, nullptr);
    // The value that tells setPosition to leave a coordinate as it is. A size needs no such value,
    // since 0 already means unchanged there.
    const int k = BaseWindow::keep;
    const RECT reference = item(1013);
    RECT area;
    GetClientRect(p, &area);
    const RECT top = item(1001), bottom = item(1002), left = item(1003), right = item(1004);
    // The expected rectangles are worked out when the table is built, before any step runs. That
    // holds because the steps move only the child and not the items they measure from.
    struct Step {
        const char* name;
        std::function<void()> act;
        RECT expected;
        int after;  // the item the child now follows in z-order, 0 to leave it
    };
    // Each step starts from where the last one left the child. From {10, 20, 110, 70}, keeping x
    // and giving y = 30 with no size moves the 100 by 50 window to {10, 30, 110, 80}.
    // layoutBetween takes a reference item, then an item and a gap for top, bottom, left and
    // right. A side with an item starts at that item's facing edge; without one it is measured
    // inwards from the reference item, or from the parent's client area if there is none. An item
    // that cannot be found cancels the whole move, including the sides that could be worked out.
    const Step steps[] = {
        {"explicit", [&] { child.setPosition(10, 20, 100, 50, nullptr); }, {10, 20, 110, 70}, 0},
        {"x kept", [&] { child.setPosition(k, 30, 0, 0, nullptr); }, {10, 30, 110, 80}, 0},
        {"y kept, width given", [&] { child.setPosition(40, k, 60, 0, nullptr); }, {40, 30, 100, 80}, 0},
        {"only the z-order", [&] { child.setPosition(k, k, 0, 0, GetDlgItem(p, 1002)); }, {40, 30, 100, 80}, 1002},
        {"client size", [&] { child.setClientSize(80, 0); }, {40, 30, 120, 80}, 0},
        {"client size of nothing", [&] { child.setClientSize(0, -3); }, {40, 30, 120, 80}, 0},
        {"inside an item",
         [&] { child.layoutBetween(1013, 0, 1, 0, 1, 0, 1, 0, 1); },
         {reference.left + 1, reference.top + 1, reference.right - 1, reference.bottom - 1},
         1013},
        {"between four items",
         [&] { child.layoutBetween(0, 1001, 2, 1002, 3, 1003, 4, 1004, 5); },
         {left.right + 4, top.bottom + 2, right.left - 5, bottom.top - 3},
         1003},
        {"the parent's client area",
         [&] { child.layoutBetween(0, 0, 0, 0, 0, 0, 0, 0, 0); },
         {0, 0, area.right, area.bottom},
         0},
        {"a missing item changes nothing",
         [&] { child.layoutBetween(1013, 0, 1, 9999, 1, 0, 1, 0, 1); },
         {0, 0, area.right, area.bottom},
         0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(text(rectInParent(c)), text(s.expected));
        if (s.after) {
            // The next window in z-order is the one directly behind, so the child must come
            // immediately after the item. Among siblings in a dialog this is also the tab order.
            EXPECT_EQ(GetWindow(GetDlgItem(p, s.after), GW_HWNDNEXT), c);
        }
    }
    // A window without a parent stays where it is.
    RECT before;
    GetWindowRect(p, &before);
    // The gaps of 5 would shift or shrink the window if the call took effect, so an unchanged
    // rectangle shows that it did nothing.
    parent.layoutBetween(0, 0, 5, 0, 5, 0, 5, 0, 5);
    RECT after;
    GetWindowRect(p, &after);
    EXPECT_EQ(text(after), text(before));
    EXPECT_EQ(parent.getWidth(), after.right - after.left);
    EXPECT_EQ(parent.getHeight(), after.bottom - after.top);
}

// Deleting an object destroys its window, a child included (ended only,
// it would linger hidden); a window that deletes its object on destroy does.
TEST(BaseWindowTest, WindowsGoWithTheirObjects) {
    RecordingHostWindow host;
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        auto* dialog = new TestDialog(mode == 1 ? childTemplate(50, 50) : popupTemplate(50, 50));
        ASSERT_EQ(dialog->create(host.hwnd(), nullptr, mode), 0);
        // The handle is copied first, because the object cannot be asked for it after the delete.
        HWND w = dialog->getHwnd();
        delete dialog;
        EXPECT_FALSE(IsWindow(w));
    }
    auto* blank = new TOVwin::BlankWindow;
    blank->createChild(host.hwnd(), true, nullptr);
    HWND blankWindow = blank->getHwnd();
    ASSERT_NE(blankWindow, nullptr);
    EXPECT_EQ(faceOf(blankWindow), L"") << "the container has no font of its own";
    delete blank;
    EXPECT_FALSE(IsWindow(blankWindow));

    // The counter is shared by the whole program and other tests raise it too, so only the
    // difference counts.
    const int destroyed = TestDialog::destroyedCount;
    TestDialog parent(popupTemplate(80, 80));
    parent.createModeless(host.hwnd(), true, nullptr);
    // This object deletes itself when its window is destroyed, so the test must not delete it or
    // touch it after the parent closes. It is allocated with new for the same reason; an object on
    // the stack could not do this.
    auto* owned = new TestDialog(childTemplate(20, 20));
    owned->setDeleteOnDestroy(true);
    EXPECT_TRUE(owned->deletesOnDestroy());
    owned->createChild(parent.getHwnd(), true, nullptr);
    parent.close(0);
    EXPECT_EQ(TestDialog::destroyedCount, destroyed + 1) << "the child's object went with its window";
}

// A window made with CreateWindowEx and this procedure attaches at WM_CREATE
// from its creation parameters; a null parameter attaches nothing.
TEST(BaseWindowTest, AttachesAtCreationFromItsParameters) {
    // A plain window whose user data is free for the object.
    HWND window = CreateWindowExW(0, L"STATIC", L"plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    TestDialog object;
    // Zeroed, so its creation parameter is null for the first call and the object is put in only
    // for the second.
    CREATESTRUCTW creation{};
    EXPECT_EQ(BaseWindow::staticDialogProc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)), 0);
    EXPECT_EQ(object.getHwnd(), nullptr);
    creation.lpCreateParams = &object;
    // The window's class has a procedure of its own, so these messages reach the dialog base only
    // because the test calls it by hand.
    BaseWindow::staticDialogProc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation));
    EXPECT_EQ(object.getHwnd(), window);
    EXPECT_EQ(object.getOwningThread(), GetCurrentThreadId());
    EXPECT_TRUE(object.saw(WM_CREATE));
    EXPECT_EQ(BaseWindow::staticDialogProc(window, WM_INITDIALOG, 0, 0), 0) << "nothing to attach";
    // Its WM_DESTROY detaches both ways, and the window stays the host's.
    BaseWindow::staticDialogProc(window, WM_DESTROY, 0, 0);
    EXPECT_EQ(object.getHwnd(), nullptr);
    // The link is cleared on the window's side as well, so a later message cannot lead to an
    // object that may be gone.
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
    EXPECT_TRUE(IsWindow(window));
    // The window was made by the test and outlives its link to the object, so the test destroys
    // it.
    DestroyWindow(window);
}

TEST(BaseWindowTest, ItemTextsAreFormattedAndShownLiterally) {
    RecordingHostWindow host;
    TestDialog dialog(TEST_PLAIN_DIALOG);
    dialog.createModeless(host.hwnd(), true, nullptr);
    HWND w = dialog.getHwnd();
    ASSERT_NE(w, nullptr);
    // An id of 0 means the dialog itself, the same convention that setItemText uses for the
    // caption.
    auto textOf = [&](int id) {
        wchar_t buffer[128] = {};
        GetWindowTextW(id ? GetDlgItem(w, id) : w, buffer, 128);
        return std::wstring(buffer);
    };
    dialog.setItemText(TEST_LABEL, "%d of %s", 3, "ten");
    EXPECT_EQ(textOf(TEST_LABEL), L"3 of ten");
    // The text has percent signs of its own and a character outside Latin-1. Passed as an argument
    // it must appear unchanged, which fails if the result is formatted a second time or narrowed
    // on the way.
    TLabel entry(u"100% %s \u263A");
    dialog.setItemText(TEST_BUTTON, "%Ts", &entry);
    EXPECT_EQ(textOf(TEST_BUTTON), L"100% %s \u263A") << "a table text passed as an argument shows its %";
    dialog.setItemText(0, u"Caption");
    EXPECT_EQ(textOf(0), L"Caption");
    // An unknown id must be passed over without harm; the empty edit field shows that the text did
    // not land there instead.
    dialog.setItemText(4242, "nothing");  // no such item
    EXPECT_EQ(textOf(TEST_EDIT), L"");
}

}  // namespace
