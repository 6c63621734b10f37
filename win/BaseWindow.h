// The base of every window of the editor: a dialog built from a template (a
// dialog resource of the window library's module, or a template in memory),
// created as a child, a modeless, a modal or a modeless dialog with its owner
// disabled. One dialog procedure serves every window: it binds the object to
// its window, keeps optional scrolling state, relays the host's registered
// messages up the chain of clients to the host's window, and lets a window
// be closed safely from a thread other than its own.
//
// Windows measure in pixels, their templates in dialog units. Each window
// belongs to the thread that created it; every operation except close must
// be called on that thread.
#pragma once

#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <atomic>
#include <cstdint>

#include "TLabel.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

namespace TOVwin {

class BaseWindow {
public:
    // Creation modes.
    static constexpr int32_t notCreated = 0;
    static constexpr int32_t childMode = 1;
    static constexpr int32_t modelessMode = 2;
    static constexpr int32_t modalMode = 3;
    static constexpr int32_t ownerDisabledMode = 4;
    // Flag bits.
    static constexpr uint32_t deleteOnDestroyFlag = 1;
    static constexpr uint32_t resizableFlag = 2;
    // setPosition's value for a coordinate that stays as it is.
    static constexpr int32_t keep = 0x7FFFFFFF;
    // The typeface every resource template is shown in.
    static constexpr const char16_t* shellTypeface = u"MS Shell Dlg";

    class ScrollData {
    public:
        virtual ~ScrollData() {}
        bool horizontal = false;  // the window gets WS_HSCROLL
        bool vertical = false;    // the window gets WS_VSCROLL and the mouse wheel
        int32_t contentWidth = 0;
        int32_t contentHeight = 0;
        int32_t wheelRemainder = 0;  // wheel delta not yet turned into pixels
    };

    // A payload of kind 8: the record clones it and deletes its clone.
    class Payload {
    public:
        virtual ~Payload() {}
        virtual Payload* clone() const = 0;
    };

    // One window message carried to a window's own thread. The record owns a
    // deep copy of its payload, made by lType, and frees it by lType:
    //   1 none (lParam is a plain value)
    //   2 a zero-terminated UTF-16 string
    //   3, 6 a 56-byte record; bit 0 of its first word flags a text at byte 24
    //   4 a 40-byte record; the bit of value 4 of its first word flags a text at byte 16
    //   5 an 80-byte record; bit 0 of the word at byte 16 flags a text at byte 40
    //   7 a 40-byte record; bit 0 of its first word flags a text at byte 16
    //   8 a Payload, cloned
    // Any other lType is a broken invariant: the process ends through the
    // library's fatal end, with a record in the exit log.
    class AsyncMsg {
    public:
        AsyncMsg(HWND target, UINT message, uint64_t wParam, uint64_t lParam, uint32_t lType);
        virtual ~AsyncMsg();
        AsyncMsg(const AsyncMsg&) = delete;
        AsyncMsg& operator=(const AsyncMsg&) = delete;

        // False when memory ran out for the copy; lParam is then 0.
        bool isComplete() const { return complete; }

        HWND target;
        uint32_t message;
        uint64_t wParam;
        uint64_t lParam;
        uint32_t lType;

    private:
        bool complete = true;
    };

    BaseWindow();

    // ---- virtual operations, in slot order
    // Clears the window's user data, then destroys a window still attached
    // (a modal one is ended), and deletes the scroll data.
    virtual ~BaseWindow();
    // Height and width of the window rectangle; 0 without a window.
    virtual int getHeight();
    virtual void hide();
    // Places the window between dialog items of its parent (0: the reference's
    // edge), each edge offset by its gap, inserted after the last of refId,
    // topId and leftId that is named. The reference is item refId, or the
    // parent's client area for 0. Nothing without a parent or when a named
    // item is missing.
    virtual void layoutBetween(int refId, int topId, int topGap, int bottomId, int bottomGap, int leftId, int leftGap,
                               int rightId, int rightGap);
    // Sets the scroll position (the system keeps it in range) and moves the
    // children by the change.
    virtual void scrollTo(bool vertical, int position);
    // Formats with the library's format engine and sets the text on item id,
    // or on the window for 0. A text from outside (the message tables) goes in
    // as an argument ("%Ts"), never as the format.
    virtual void setItemText(int id, TLabelArg format, ...);
    // Resizes so that the client area gets the size; 0 (or less) keeps that
    // dimension, and nothing happens when both are below 1.
    virtual void setClientSize(int width, int height);
    // Moves and sizes: keep for x or y keeps that coordinate (in the parent's
    // client coordinates for a child, on the screen otherwise), 0 keeps a
    // dimension; no insertAfter keeps the z-order.
    virtual void setPosition(int x, int y, int width, int height, HWND insertAfter);
    // ShowWindow with the command, SW_SHOW for 0.
    virtual void show(int command);
    virtual int getWidth();
    // Builds the dialog: 0 when a window already exists, -1 without a template,
    // for a template that does not fit its size, for an unknown mode or when
    // the window cannot be made; the dialog's result for mode 3; else 0.
    virtual INT_PTR create(HWND parent, HWND client, int mode);
    // Closes the window from any thread. From a thread other than its own the
    // request goes to the window's thread and the caller waits until it has
    // run, or until the window is gone.
    virtual void close(INT_PTR result);
    // Either a dialog resource id of the module, or a template allocated with
    // allocateTemplate (create releases it) and its size in bytes.
    virtual void getTemplateId(int* resourceId, void** memoryTemplate, int* size) = 0;
    // Fits the template's style to the mode.
    virtual void adjustStyle(int mode, uint32_t* style);
    // Leaves the extended style as it is.
    virtual void adjustExStyle(int mode, uint32_t* exStyle);
    // The subclass's message handler; its result is the dialog procedure's.
    virtual INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // ---- non-virtual operations
    INT_PTR runModal(HWND parent, HWND client);
    void createChild(HWND parent, bool show, HWND client);
    void createModeless(HWND parent, bool show, HWND client);
    void createPseudoModal(HWND parent, bool show, HWND client);

    // Creates the scroll data on first use and sets the scroll-bar styles.
    void enableScrolling(bool horizontal, bool vertical);
    void setContentSize(bool vertical, int size);
    int getContentSize(bool vertical) const;
    int getScrollPos(bool vertical) const;
    bool hasScrollBar(bool vertical) const;

    void setResizable(bool resizable);
    bool isResizable() const { return (flags & resizableFlag) != 0; }
    void setDeleteOnDestroy(bool deleteOnDestroy);
    bool deletesOnDestroy() const { return (flags & deleteOnDestroyFlag) != 0; }

    HWND getHwnd() const { return window.load(); }
    HWND getClient() const { return client; }
    int getMode() const { return mode; }
    uint32_t getOwningThread() const { return owningThread.load(); }
    int getClientWidth() const;
    int getClientHeight() const;

    // ---- static helpers
    static INT_PTR CALLBACK staticDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void attach(HWND window, BaseWindow* object);
    // Delivers the message to the target: sent at once on the target's own
    // thread, otherwise posted as a record (to postTo, or to the target)
    // with a deep copy of its payload. False when the record could not be
    // made or posted; nothing is left behind then.
    static bool postAsync(HWND target, UINT message, uint64_t wParam, uint64_t lParam, uint32_t lType,
                          HWND postTo = nullptr);
    // Drops every queued record of the window; each close request among them
    // releases its waiter. On the window's own thread only.
    static void purgeAsyncMessages(HWND window);
    // Focus rectangles and keyboard cues show.
    static void clearUiCues(HWND window);
    // The window rectangle in its parent's client coordinates, for a child;
    // on the screen otherwise.
    static void getRectInParent(HWND window, RECT* rect);
    // The first window with WS_POPUP walking up through GetParent, from the
    // window itself or from its parent; null when none.
    static HWND getPopupAncestor(HWND window, bool includeSelf);
    // The style and extended style of a template of size bytes; 0 when the
    // template's header does not fit.
    static uint32_t templateStyle(const void* dialogTemplate, int size);
    static uint32_t templateExStyle(const void* dialogTemplate, int size);
    // A copy of the template in "MS Shell Dlg" (unchanged without font data),
    // from allocateTemplate; null when it does not fit its size.
    static void* copyTemplateWithFont(const void* dialogTemplate, int size, int* copySize);
    // Blocks for memory templates, through the allocation hooks.
    static void* allocateTemplate(int size);
    static void releaseTemplate(void* dialogTemplate);

    // The registered messages, each registered on first use.
    static UINT asyncMessage();
    static UINT beginKeyboardMessage();
    static UINT endKeyboardMessage();
    static UINT registerModelessMessage();

    // The common controls the templates name (list view, progress bar,
    // up-down) are initialized once, before the first dialog; replaceable so
    // that a test can see the call.
    using InitControlsFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    static InitControlsFunction initControlsFunction;
    // The post through which records leave; replaceable so that a test can
    // make a post fail.
    using PostFunction = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
    static PostFunction postFunction;

private:
    void detach();
    void handleScroll(bool vertical, int request);
    bool handleWheel(WPARAM wParam);
    void updateScrollBars();
    static void handleAsync(HWND window, BaseWindow* object, LPARAM lParam);
    static void closeFromOtherThread(HWND window, INT_PTR result);
    static void initCommonControls();

    std::atomic<HWND> window{nullptr};
    HWND client = nullptr;
    int32_t mode = notCreated;
    uint32_t flags = resizableFlag;
    std::atomic<uint32_t> owningThread{0};
    ScrollData* scrollData = nullptr;
};

// The empty scrolling container: a child dialog of 100 x 100 dialog units
// without items or font, built in memory.
class BlankWindow : public BaseWindow {
public:
    void getTemplateId(int* resourceId, void** memoryTemplate, int* size) override;
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace TOVwin
