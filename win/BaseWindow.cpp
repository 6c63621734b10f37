/*
 * Creates and runs Win32 dialogs from templates, each window tied to a C++ object through its user
 * data. create() obtains and adjusts a template; staticDialogProc then attaches the object on
 * WM_INITDIALOG, passes messages to its dialogProc and detaches it on WM_DESTROY. A message for a
 * window of another thread is copied into a record, kept in a process-wide registry and posted as
 * a serial number, which the receiving procedure trades back for the record. Closing from another
 * thread takes the same route and waits on a semaphore. The scrolling and placing helpers work on
 * the attached window's current state.
 */
#include "BaseWindow.h"

#include <cstdarg>
#include <cstring>

#include "DialogTemplate.h"
#include "Memory.h"
#include "TOVbase.h"
#include "WinModule.h"

namespace TOVwin {

// Calls go through these pointers, so another function of the same signature can take the place of
// the Windows one. A zero return from either counts as failure.
BaseWindow::InitControlsFunction BaseWindow::initControlsFunction = InitCommonControlsEx;
BaseWindow::PostFunction BaseWindow::postFunction = PostMessageW;

namespace {

const char sourceName[] = "BaseWindow";

// ---------------------------------------------------------------- registered messages

UINT registered(std::atomic<UINT>& cache, const char* name) {
    // Registering a name twice gives the same id, so a race costs nothing.
    UINT id = cache.load(std::memory_order_relaxed);
    // 0 means not registered yet, and RegisterWindowMessageA also returns 0 on failure, so a
    // failed attempt is repeated at the next call. Relaxed order is enough because the id guards
    // no other data.
    if (id == 0) {
        id = RegisterWindowMessageA(name);
        cache.store(id, std::memory_order_relaxed);
    }
    return id;
}

std::atomic<UINT> asyncId{0}, beginKeyboardId{0}, endKeyboardId{0}, registerModelessId{0};

// ---------------------------------------------------------------- records in flight
//
// A posted record travels as a serial number, never as its address: any
// process may post the registered message, so an lParam that this registry
// did not hand out for that window is ignored. Whoever takes an entry out
// owns its record.

struct Envelope {
    uint64_t id = 0;
    // Where the message was posted, which differs from record->target when postAsync was given a
    // separate postTo.
    HWND postedTo = nullptr;
    bool closeRequest = false;  // a close waiter blocks on the record's semaphore
    // Envelope has no destructor that frees this; whoever deletes the envelope must delete the
    // record too.
    BaseWindow::AsyncMsg* record = nullptr;
    Envelope* next = nullptr;
};

// A linked list whose lock covers nothing but the list work. Records are sent and deleted after
// the lock is released, because an SRW lock is not recursive and a handler may well post again.
class Registry {
public:
    // The new entry's serial number.
    uint64_t add(Envelope* envelope) {
        AcquireSRWLockExclusive(&lock);
        // Numbering starts at 1, so a message with lParam 0 matches no entry.
        envelope->id = ++lastId;
        envelope->next = first;
        first = envelope;
        // Read while still locked: once the lock is free, another thread's takeOrphans may take
        // the envelope and delete it.
        uint64_t id = envelope->id;
        ReleaseSRWLockExclusive(&lock);
        return id;
    }

    // The entry of that number, when it was posted to the window (any window
    // for null); null otherwise.
    Envelope* take(uint64_t id, HWND postedTo) {
        AcquireSRWLockExclusive(&lock);
        Envelope* found = nullptr;
        // The loop walks the links rather than the entries, so unlinking the first entry and a
        // later one is the same assignment.
        for (Envelope** at = &first; *at; at = &(*at)->next) {
            // A right number with the wrong window leaves the entry in place for its real
            // receiver.
            if ((*at)->id == id && (!postedTo || (*at)->postedTo == postedTo)) {
                found = *at;
                *at = found->next;
                break;
            }
        }
        ReleaseSRWLockExclusive(&lock);
        return found;
    }

    // Takes out every entry posted to a window that no longer exists (its
    // thread ended, or it went without our procedure), as a list.
    Envelope* takeOrphans() {
        AcquireSRWLockExclusive(&lock);
        Envelope* orphans = nullptr;
        // There is no step in the loop header: after an unlink the same link already leads to the
        // next entry, and stepping on would skip one.
        for (Envelope** at = &first; *at;) {
            if (!IsWindow((*at)->postedTo)) {
                Envelope* orphan = *at;
                *at = orphan->next;
                // The link field is reused for the result list, which is possible only because the
                // registry's own link was moved past this entry first.
                orphan->next = orphans;
                orphans = orphan;
            } else {
                at = &(*at)->next;
            }
        }
        ReleaseSRWLockExclusive(&lock);
        return orphans;
    }

private:
    SRWLOCK lock = SRWLOCK_INIT;
    Envelope* first = nullptr;
    // Changed only under the lock, hence no atomic.
    uint64_t lastId = 0;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Ends an entry that will never be handled: its waiter wakes, its record goes.
void dropEnvelope(Envelope* envelope) {
    // A close record carries the waiter's semaphore in lParam, so the release must come before the
    // record is deleted. The waiter closes the handle once it wakes, so nothing may use it
    // afterwards.
    if (envelope->closeRequest && envelope->record->lParam)
        ReleaseSemaphore(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(envelope->record->lParam)), 1, nullptr);
    delete envelope->record;
    delete envelope;
}

// Runs before each post, so entries of vanished windows do not pile up and their waiters are
// woken.
void dropOrphans() {
    for (Envelope* e = registry().takeOrphans(); e;) {
        // Read before dropEnvelope deletes the entry that holds it.
        Envelope* next = e->next;
        dropEnvelope(e);
        e = next;
    }
}

// Posts the record as a new entry; on failure the record is deleted and
// nothing stays registered.
bool postRecord(BaseWindow::AsyncMsg* record, HWND postTo, bool closeRequest, uint64_t* id) {
    dropOrphans();
    Envelope* envelope = TOV_NEW Envelope;
    if (!envelope) {
        // The record belongs to this function from the call on, so the failure paths end it and
        // callers must not delete it again.
        delete record;
        return false;
    }
    envelope->postedTo = postTo;
    envelope->closeRequest = closeRequest;
    envelope->record = record;
    // Registered before it is posted, since the receiving thread may handle the message before the
    // post function returns and would then find no entry.
    const uint64_t serial = registry().add(envelope);
    if (id) *id = serial;
    if (!BaseWindow::postFunction(postTo, BaseWindow::asyncMessage(), 0, static_cast<LPARAM>(serial))) {
        // The entry may already be gone if another thread swept it up as an orphan; that thread
        // then deletes it. No semaphore is released here, as the false return tells the caller not
        // to wait.
        if (Envelope* back = registry().take(serial, postTo)) {
            delete back->record;
            delete back;
        }
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- payload copies

// LPSTR_TEXTCALLBACKW: the control asks for the text; nothing to copy.
const uintptr_t textCallback = static_cast<uintptr_t>(-1);

// Blocks from here must go back through releaseBlock, which uses the matching hook.
void* allocateBlock(size_t size) { return allocateHook(size, sourceName, __LINE__); }
void releaseBlock(void* block) {
    if (block) releaseHook(block, sourceName, __LINE__);
}

// A duplicate of a zero-terminated UTF-16 text; *ok false when memory ran out.
char16_t* duplicateText(const char16_t* text, bool* ok) {
    // Null and the callback marker are passed on unchanged. *ok is written only on failure, so the
    // caller must start it as true.
    if (!text || reinterpret_cast<uintptr_t>(text) == textCallback) return const_cast<char16_t*>(text);
    size_t n = 0;
    while (text[n] != 0) ++n;
    // n leaves out the terminator: for "ab" it is 2, and 3 units or 6 bytes are allocated and
    // copied.
    auto* copy = static_cast<char16_t*>(allocateBlock((n + 1) * sizeof(char16_t)));
    if (!copy) {
        *ok = false;
        return nullptr;
    }
    std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
    return copy;
}

// The counterpart of duplicateText: the callback marker was never allocated, so it must not reach
// the release hook.
void releaseText(char16_t* text) {
    if (reinterpret_cast<uintptr_t>(text) != textCallback) releaseBlock(text);
}

// The record kinds of lType 3 to 7: their size, the word whose bit flags a
// text, that bit, and where the text pointer lies.
struct RecordKind {
    size_t size;
    size_t flagOffset;
    uint32_t flagBit;
    size_t textOffset;
};

// For kind 5, say, 80 bytes are copied, the word at offset 16 is tested with bit 1, and the text
// pointer is read at offset 40. The numbers are fixed here and not taken from a struct, so senders
// must pass records of exactly this layout. Other kinds return false and leave the output unset.
bool recordKind(uint32_t lType, RecordKind& kind) {
    switch (lType) {
        case 3:
        case 6:
            kind = {56, 0, 1, 24};
            return true;
        case 4:
            kind = {40, 0, 4, 16};
            return true;
        case 5:
            kind = {80, 16, 1, 40};
            return true;
        case 7:
            kind = {40, 0, 1, 16};
            return true;
        default:
            return false;
    }
}

// This helper and the two below copy bytes instead of casting, so the offsets need no alignment
// and no aliasing rule is broken.
uint32_t wordAt(const uint8_t* record, size_t offset) {
    uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
char16_t* pointerAt(const uint8_t* record, size_t offset) {
    char16_t* value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
void setPointerAt(uint8_t* record, size_t offset, char16_t* value) {
    std::memcpy(record + offset, &value, sizeof value);
}

// Declared noreturn, so the constructor and destructor can go on as if the kind were in range.
[[noreturn]] void unknownKind(uint32_t lType) {
    TOVbase::exit(0, "ERROR:  Unhandled BaseWindow::AsyncMsg lType %u", static_cast<unsigned>(lType));
}

}  // namespace

// Copies what lParam points to, so the sender's memory may go as soon as the post is made. Kind 1
// is a plain value, 2 a text, 3 to 7 a record with an optional text, 8 a Payload that clones
// itself. When memory runs out, complete becomes false and lParam stays 0, which leaves the
// destructor nothing to free.
BaseWindow::AsyncMsg::AsyncMsg(HWND t, UINT m, uint64_t w, uint64_t l, uint32_t kind)
    : target(t), message(m), wParam(w), lParam(0), lType(kind) {
    if (kind < 1 || kind > 8) unknownKind(kind);
    if (kind == 1) {
        lParam = l;
        return;
    }
    // A null pointer travels as null, with nothing to copy.
    if (l == 0) return;
    const void* source = reinterpret_cast<const void*>(static_cast<uintptr_t>(l));
    if (kind == 2) {
        lParam = reinterpret_cast<uintptr_t>(duplicateText(static_cast<const char16_t*>(source), &complete));
        return;
    }
    if (kind == 8) {
        // The cast from void* adjusts nothing, so the sender must have converted a Payload
        // pointer, not a derived one whose Payload base lies elsewhere.
        Payload* copy = static_cast<const Payload*>(source)->clone();
        complete = copy != nullptr;
        lParam = reinterpret_cast<uintptr_t>(copy);
        return;
    }
    RecordKind shape;
    // The result can be ignored: kinds 1, 2 and 8 have returned above and the rest of 1 to 8 are
    // in the table.
    recordKind(kind, shape);
    auto* copy = static_cast<uint8_t*>(allocateBlock(shape.size));
    if (!copy) {
        complete = false;
        return;
    }
    std::memcpy(copy, source, shape.size);
    // The copy still holds the sender's text pointer here. It is followed only when the flag says
    // that it is a text, since otherwise the field may hold anything.
    if (wordAt(copy, shape.flagOffset) & shape.flagBit) {
        char16_t* text = duplicateText(pointerAt(copy, shape.textOffset), &complete);
        if (!complete) {
            // Only the block is released, because the pointer inside it is still the sender's.
            releaseBlock(copy);
            return;
        }
        // Without this the destructor would free the sender's text.
        setPointerAt(copy, shape.textOffset, text);
    }
    lParam = reinterpret_cast<uintptr_t>(copy);
}

BaseWindow::AsyncMsg::~AsyncMsg() {
    if (lType < 1 || lType > 8) unknownKind(lType);
    // A plain value is not owned, even when it is a handle such as the close request's semaphore.
    if (lType == 1 || lParam == 0) return;
    void* payload = reinterpret_cast<void*>(static_cast<uintptr_t>(lParam));
    if (lType == 2) {
        releaseText(static_cast<char16_t*>(payload));
    } else if (lType == 8) {
        delete static_cast<Payload*>(payload);
    } else {
        RecordKind shape;
        recordKind(lType, shape);
        auto* record = static_cast<uint8_t*>(payload);
        // Flag and pointer are read again from the copy, so a receiver that changes either one
        // changes what is freed. The text must go before the block that holds its pointer.
        if (wordAt(record, shape.flagOffset) & shape.flagBit) releaseText(pointerAt(record, shape.textOffset));
        releaseBlock(record);
    }
}

// ---------------------------------------------------------------- life

BaseWindow::BaseWindow() {}

// The derived part is already gone here, so no further message may reach dialogProc. Clearing the
// user data first ensures that, and also keeps the WM_DESTROY that follows from deleting this
// object a second time.
BaseWindow::~BaseWindow() {
    if (HWND w = window.load()) {
        // The window's procedure no longer reaches this object, so the
        // withdrawal from the client is made here.
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        if (mode == modelessMode && client)
            SendMessageW(client, registerModelessMessage(), 0, reinterpret_cast<LPARAM>(w));
        // Drops the queued records, which also wakes threads waiting for this window to close.
        purgeAsyncMessages(w);
        // A child ended with EndDialog would only be hidden and linger.
        if (mode == modalMode)
            EndDialog(w, 0);
        else
            DestroyWindow(w);
        detach();
    }
    // Freed here and not in detach(), so the scroll settings outlive the window and apply again
    // when the same object is created anew.
    delete scrollData;
    scrollData = nullptr;
}

// Runs during WM_INITDIALOG or WM_CREATE, which arrive on the creating thread, so the current
// thread is the window's owner. close() compares against it later.
void BaseWindow::attach(HWND w, BaseWindow* object) {
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    object->window.store(w);
    object->owningThread.store(GetCurrentThreadId());
}

// Once the handle is null, create() accepts the object again.
void BaseWindow::detach() {
    window.store(nullptr);
    client = nullptr;
    owningThread.store(0);
}

// ---------------------------------------------------------------- registered messages

UINT BaseWindow::asyncMessage() { return registered(asyncId, "TOV_WIN_INTERNAL_ASYNC_MSG"); }
UINT BaseWindow::beginKeyboardMessage() { return registered(beginKeyboardId, "TOVapi Begin Keyboard Control"); }
UINT BaseWindow::endKeyboardMessage() { return registered(endKeyboardId, "TOVapi End Keyboard Control"); }
UINT BaseWindow::registerModelessMessage() {
    return registered(registerModelessId, "TOVapi Register Modeless Dialog With Client");
}

// ---------------------------------------------------------------- templates

uint32_t BaseWindow::templateStyle(const void* dialogTemplate, int size) {
    TOVbase::DialogTemplate::Layout layout;
    TOVbase::DialogTemplate::parse(dialogTemplate, size, layout);
    return layout.style;
}

uint32_t BaseWindow::templateExStyle(const void* dialogTemplate, int size) {
    TOVbase::DialogTemplate::Layout layout;
    TOVbase::DialogTemplate::parse(dialogTemplate, size, layout);
    return layout.exStyle;
}

void* BaseWindow::copyTemplateWithFont(const void* dialogTemplate, int size, int* copySize) {
    int32_t n = 0;
    uint8_t* copy = TOVbase::DialogTemplate::copyWithTypeface(dialogTemplate, size, shellTypeface, &n);
    // The reported size is 0 whenever the copy is null, so the two outputs agree.
    if (copySize) *copySize = copy ? n : 0;
    return copy;
}

void* BaseWindow::allocateTemplate(int size) {
    // The same hook and name as the copies, so that one release serves both.
    return size > 0 ? allocateHook(static_cast<uint64_t>(size), "DialogTemplate", __LINE__) : nullptr;
}

void BaseWindow::releaseTemplate(void* dialogTemplate) {
    TOVbase::DialogTemplate::release(static_cast<uint8_t*>(dialogTemplate));
}

// ---------------------------------------------------------------- creation

void BaseWindow::initCommonControls() {
    // Set only after success. Two threads that pass the test together both register the classes,
    // which is harmless because InitCommonControlsEx may be called repeatedly.
    static std::atomic<bool> done{false};
    if (done.load()) return;
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS;
    // A failure is tried again before the next dialog.
    if (initControlsFunction && initControlsFunction(&classes)) done.store(true);
}

// Returns -1 on failure, 0 once a window that is not modal exists, and for a modal dialog the
// value given to EndDialog. The modal case returns only after the dialog has ended.
INT_PTR BaseWindow::create(HWND parent, HWND newClient, int newMode) {
    // An existing window also yields 0, so createChild and its siblings then simply show it.
    if (window.load()) return 0;
    if (newMode < childMode || newMode > ownerDisabledMode) return -1;

    int resourceId = 0;
    void* memory = nullptr;
    int memorySize = 0;
    // Yields a resource id or a block of memory, which create() owns from here and must release on
    // each path. When both are given, the id wins and the memory is dropped.
    getTemplateId(&resourceId, &memory, &memorySize);

    const void* source = memory;
    int sourceSize = memorySize;
    if (resourceId != 0) {
        releaseTemplate(memory);
        memory = nullptr;
        HINSTANCE module = getModule();
        // RT_DIALOG is a number in pointer form, not a text; the cast makes it fit the wide
        // function however the macro expands.
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), reinterpret_cast<LPCWSTR>(RT_DIALOG));
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        // Resource memory is read-only and needs no release, which is why the styles are written
        // into a copy further down.
        source = loaded ? LockResource(loaded) : nullptr;
        sourceSize = found ? static_cast<int>(SizeofResource(module, found)) : 0;
    }
    TOVbase::DialogTemplate::Layout layout;
    if (!source || TOVbase::DialogTemplate::parse(source, sourceSize, layout) != 0) {
        releaseTemplate(memory);
        return -1;
    }

    uint32_t style = layout.style, exStyle = layout.exStyle;
    // Set before the window is made, because staticDialogProc reads the mode while handling
    // WM_INITDIALOG.
    mode = newMode;
    adjustStyle(mode, &style);
    adjustExStyle(mode, &exStyle);

    void* used = memory;
    if (resourceId != 0) {
        int copySize = 0;
        used = copyTemplateWithFont(source, sourceSize, &copySize);
        if (!used) {
            mode = notCreated;
            return -1;
        }
        // The copy's header keeps its layout up to the typeface.
        TOVbase::DialogTemplate::writeField(used, layout.styleOffset, style);
        TOVbase::DialogTemplate::writeField(used, layout.exStyleOffset, exStyle);
    } else if (style != layout.style || exStyle != layout.exStyle) {
        // A template in memory is create()'s own, so it is patched in place and keeps its
        // typeface.
        TOVbase::DialogTemplate::writeField(used, layout.styleOffset, style);
        TOVbase::DialogTemplate::writeField(used, layout.exStyleOffset, exStyle);
    }

    // Also needed before creation: a modeless dialog registers with its client during
    // WM_INITDIALOG.
    client = newClient ? newClient : parent;
    initCommonControls();
    HINSTANCE module = getModule();
    auto* dialog = static_cast<const DLGTEMPLATE*>(used);
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    INT_PTR result = 0;
    HWND disabled = nullptr;
    if (mode == modalMode) {
        result = DialogBoxIndirectParamW(module, dialog, parent, staticDialogProc, self);
    } else {
        if (mode == ownerDisabledMode) {
            // The search starts at the parent itself and climbs to the first popup, so for a
            // parent that is a child window the popup around it is disabled.
            disabled = parent ? getPopupAncestor(parent, true) : nullptr;
            if (disabled) EnableWindow(disabled, FALSE);
        }
        HWND made = CreateDialogIndirectParamW(module, dialog, parent, staticDialogProc, self);
        if (!made) {
            // No window means no later close() to enable the owner again, so it must happen here.
            if (disabled) EnableWindow(disabled, TRUE);
            result = -1;
        } else if (mode != childMode) {
            clearUiCues(made);
        }
    }
    // Windows has finished with the template once the creating call returns, so both the copy and
    // the memory block can go.
    releaseTemplate(used);
    if (result == -1 && !window.load()) {
        // Takes back the mode and client that had to be set before the window existed.
        mode = notCreated;
        client = nullptr;
    }
    return result;
}

INT_PTR BaseWindow::runModal(HWND parent, HWND newClient) { return create(parent, newClient, modalMode); }

void BaseWindow::createChild(HWND parent, bool showIt, HWND newClient) {
    if (create(parent, newClient, childMode) == 0 && showIt) show(0);
}

void BaseWindow::createModeless(HWND parent, bool showIt, HWND newClient) {
    if (create(parent, newClient, modelessMode) == 0 && showIt) show(0);
}

// Unlike runModal this returns at once; the disabled owner is what makes it act like a modal
// dialog, until close() enables it again.
void BaseWindow::createPseudoModal(HWND parent, bool showIt, HWND newClient) {
    if (create(parent, newClient, ownerDisabledMode) == 0 && showIt) show(0);
}

// Rewrites the style only when its WS_CHILD and WS_POPUP bits contradict the mode; a template that
// already fits keeps its own frame.
void BaseWindow::adjustStyle(int forMode, uint32_t* style) {
    uint32_t s = *style;
    const bool child = (s & WS_CHILD) != 0, popup = (s & WS_POPUP) != 0;
    // Used only where the style is rebuilt below, so a popup template that already fits does not
    // gain a sizing frame from setResizable.
    const uint32_t thick = isResizable() ? WS_THICKFRAME : 0;
    switch (forMode) {
        case childMode:
            // The mask clears both the popup and the child bit: 0x80C800C0 becomes 0x00C800C0,
            // then 0x40C800C0 with WS_CHILD.
            if (!child || popup) s = (s & 0x3FFFFFFFu) | WS_CHILD;
            break;
        case modelessMode:
        case ownerDisabledMode:
            // The mask clears the child bit and the bits about to be set, so a bare child style
            // 0x40000000 becomes 0x80CB00C0. The modal case differs in the two bits 0x00030000,
            // which it leaves as the template has them.
            if (!popup || child) s = (s & 0x3F34FF3Fu) | 0x80CB00C0u | thick;
            break;
        case modalMode:
            if (!popup || child) s = (s & 0x3F37FF3Fu) | 0x80C800C0u | thick;
            break;
        default:
            break;
    }
    // With scroll data present its settings override the template's scroll bits, in both
    // directions and whatever the mode.
    if (scrollData) {
        s = scrollData->vertical ? s | WS_VSCROLL : s & ~static_cast<uint32_t>(WS_VSCROLL);
        s = scrollData->horizontal ? s | WS_HSCROLL : s & ~static_cast<uint32_t>(WS_HSCROLL);
    }
    *style = s;
}

void BaseWindow::adjustExStyle(int, uint32_t*) {}

// Read by adjustStyle at the next create(); a window that already exists keeps its frame.
void BaseWindow::setResizable(bool resizable) { flags = resizable ? flags | resizableFlag : flags & ~resizableFlag; }

// staticDialogProc deletes the object at the end of WM_DESTROY, so an object with this flag must
// live on the heap and must not be used after its window goes.
void BaseWindow::setDeleteOnDestroy(bool deleteOnDestroy) {
    flags = deleteOnDestroy ? flags | deleteOnDestroyFlag : flags & ~deleteOnDestroyFlag;
}

// ---------------------------------------------------------------- closing

void BaseWindow::close(INT_PTR result) {
    HWND w = window.load();
    if (!w) return;
    // DestroyWindow works only on the thread that owns the window, so other threads hand the
    // request over.
    if (owningThread.load() != GetCurrentThreadId()) {
        closeFromOtherThread(w, result);
        return;
    }
    // Nothing of this object is touched after the window goes: it may delete
    // itself on WM_DESTROY.
    switch (mode) {
        case childMode:
        case modelessMode:
            DestroyWindow(w);
            break;
        case modalMode:
            // The result becomes the return value of runModal.
            EndDialog(w, result);
            break;
        case ownerDisabledMode:
            // The owner is enabled before the window goes; while it is disabled Windows cannot
            // activate it and would bring some other window to the front. The search skips the
            // window itself, which is a popup too.
            if (HWND owner = getPopupAncestor(w, false)) EnableWindow(owner, TRUE);
            DestroyWindow(w);
            break;
        default:
            break;
    }
}

void BaseWindow::closeFromOtherThread(HWND w, INT_PTR result) {
    // Starts at 0, so the wait lasts until dropEnvelope releases it.
    HANDLE done = CreateSemaphoreW(nullptr, 0, 65535, nullptr);
    if (!done) return;
    // Kind 1 keeps the record from treating the handle in lParam as memory to free. wParam carries
    // the result for close().
    AsyncMsg* record = TOV_NEW AsyncMsg(w, WM_DESTROY, static_cast<uint64_t>(result),
                                        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(done)), 1);
    uint64_t id = 0;
    // When postRecord fails it has already deleted the record, so only the semaphore is left to
    // close.
    if (!record || !postRecord(record, w, true, &id)) {
        CloseHandle(done);
        return;
    }
    // Messages that the window's thread sends to this one are answered while
    // waiting (a child of this thread's window notifies its parent as it goes);
    // the wait ends once the window is gone and nobody holds the request.
    for (;;) {
        // The 50 ms limit makes the loop look again at whether the window still exists, in case it
        // went without anyone releasing the semaphore.
        const DWORD woke = MsgWaitForMultipleObjects(1, &done, FALSE, 50, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_OBJECT_0 + 1) {
            MSG ignored;
            // PeekMessageW delivers pending sent messages as a side effect; the flags leave posted
            // messages in the queue for the thread's own loop.
            PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        if (!IsWindow(w) || woke == WAIT_FAILED) {
            // Getting the entry back proves that nobody else will release the semaphore, so the
            // wait can end. If it is already taken, its holder still needs the handle and the loop
            // must go on; a failed wait returns at once, hence the short sleep below.
            if (Envelope* mine = registry().take(id, nullptr)) {
                delete mine->record;
                delete mine;
                break;
            }
            // The window's thread holds the request and releases it soon.
            if (woke == WAIT_FAILED) Sleep(1);
        }
    }
    CloseHandle(done);
}

// True means sent or queued, not that a queued message was handled. postTo names a window whose
// procedure understands the registered message, which then sends the real one to the target; this
// serves targets such as plain controls.
bool BaseWindow::postAsync(HWND target, UINT message, uint64_t wParam, uint64_t lParam, uint32_t lType, HWND postTo) {
    // On the target's own thread the message is sent directly with the caller's pointers, so
    // nothing is copied and lType is not looked at.
    if (GetWindowThreadProcessId(target, nullptr) == GetCurrentThreadId()) {
        SendMessageW(target, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
        return true;
    }
    AsyncMsg* record = TOV_NEW AsyncMsg(target, message, wParam, lParam, lType);
    if (!record) return false;
    // A record whose payload could not be copied is given up, so the receiver never sees half of
    // one.
    if (!record->isComplete()) {
        delete record;
        return false;
    }
    return postRecord(record, postTo ? postTo : target, false, nullptr);
}

// Must run on the window's thread, because PeekMessageW sees only the calling thread's queue.
void BaseWindow::purgeAsyncMessages(HWND w) {
    const UINT id = asyncMessage();
    MSG queued;
    while (PeekMessageW(&queued, w, id, id, PM_REMOVE | PM_NOYIELD)) {
        // PeekMessageW also returns messages of the window's children, so the entry is looked up
        // by number alone.
        if (Envelope* envelope = registry().take(static_cast<uint64_t>(queued.lParam), nullptr)) dropEnvelope(envelope);
    }
}

void BaseWindow::handleAsync(HWND w, BaseWindow* object, LPARAM lParam) {
    // Taking the entry out first makes this call its only owner, so a purge during the handling
    // below cannot drop it a second time.
    Envelope* envelope = registry().take(static_cast<uint64_t>(lParam), w);
    if (!envelope) return;
    AsyncMsg* record = envelope->record;
    if (envelope->closeRequest) {
        // The object may delete itself in close(), so it is not used after this line.
        if (record->target == w && object) object->close(static_cast<INT_PTR>(record->wParam));
    } else if (record->message != WM_DESTROY) {
        // A bare WM_DESTROY would tear down a window's bookkeeping while it lives.
        SendMessageW(record->target, record->message, static_cast<WPARAM>(record->wParam),
                     static_cast<LPARAM>(record->lParam));
    }
    // SendMessageW returns only after the receiver is done, so the payload can be freed now. For a
    // close request this is what wakes the waiting thread.
    dropEnvelope(envelope);
}

// ---------------------------------------------------------------- the dialog procedure

INT_PTR CALLBACK BaseWindow::staticDialogProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null before WM_INITDIALOG, since dialogs receive messages such as WM_SETFONT earlier, and
    // again once the object is detached.
    auto* object = reinterpret_cast<BaseWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    switch (message) {
        case WM_INITDIALOG:
        case WM_CREATE: {
            // A dialog gets the object directly in lParam, an ordinary window inside its
            // CREATESTRUCTW.
            auto* given =
                message == WM_INITDIALOG
                    ? reinterpret_cast<BaseWindow*>(lParam)
                    : (lParam ? static_cast<BaseWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams)
                              : nullptr);
            if (!given) return 0;
            // Attached before the client or dialogProc hears of the window, so that the object's
            // methods already work on it.
            attach(w, given);
            if (given->mode == modelessMode && given->client)
                SendMessageW(given->client, registerModelessMessage(), 1, reinterpret_cast<LPARAM>(w));
            return given->dialogProc(w, message, wParam, lParam);
        }
        // The order matters: dialogProc runs while the object is still attached, the client is
        // told while it is still known, and deletion comes last. The result is kept in a local
        // because the object may be gone by the return.
        case WM_DESTROY: {
            INT_PTR result = object ? object->dialogProc(w, message, wParam, lParam) : 0;
            if (object) {
                if (object->mode == modelessMode && object->client)
                    SendMessageW(object->client, registerModelessMessage(), 0, reinterpret_cast<LPARAM>(w));
                SetWindowLongPtrW(w, GWLP_USERDATA, 0);
                object->detach();
                purgeAsyncMessages(w);
                if (object->deletesOnDestroy()) delete object;
            } else {
                // Reached when the destructor has already cut the link, or when no object was ever
                // attached.
                purgeAsyncMessages(w);
            }
            return result;
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (!object) return 0;
            // Only the window's own bars: a scroll-bar or up-down control
            // reports here too, with its handle in lParam.
            if (object->scrollData && lParam == 0) object->handleScroll(message == WM_VSCROLL, LOWORD(wParam));
            return object->dialogProc(w, message, wParam, lParam);
        case WM_MOUSEWHEEL:
            // 1 stops further handling; 0 leaves the wheel to the default handling. dialogProc
            // does not see this message.
            return object && object->handleWheel(wParam) ? 1 : 0;
        default:
            break;
    }
    // The registered ids are known only at run time, so they cannot be case labels.
    if (message == asyncMessage()) {
        INT_PTR result = object ? object->dialogProc(w, message, wParam, lParam) : 0;
        handleAsync(w, object, lParam);
        return result;
    }
    if (message == registerModelessMessage() || message == beginKeyboardMessage() || message == endKeyboardMessage()) {
        if (!object) return 0;
        // Passed on to this dialog's client as well, so a notice from a nested dialog climbs
        // through each dialog that has a client.
        if (object->client) SendMessageW(object->client, message, wParam, lParam);
        return object->dialogProc(w, message, wParam, lParam);
    }
    return object ? object->dialogProc(w, message, wParam, lParam) : 0;
}

// ---------------------------------------------------------------- scrolling

void BaseWindow::enableScrolling(bool horizontal, bool vertical) {
    // Made once and kept, even when both bars are later switched off, so the content sizes
    // survive.
    if (!scrollData) scrollData = TOV_NEW ScrollData;
    if (!scrollData) return;
    scrollData->horizontal = horizontal;
    scrollData->vertical = vertical;
    HWND w = window.load();
    // Without a window the settings wait for adjustStyle, which puts them into the template style.
    if (!w) return;
    LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    style = vertical ? style | WS_VSCROLL : style & ~static_cast<LONG_PTR>(WS_VSCROLL);
    style = horizontal ? style | WS_HSCROLL : style & ~static_cast<LONG_PTR>(WS_HSCROLL);
    SetWindowLongPtrW(w, GWL_STYLE, style);
    // Windows caches the frame, so the changed style bits show only after SWP_FRAMECHANGED.
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BaseWindow::setContentSize(bool vertical, int size) {
    if (!scrollData) return;
    (vertical ? scrollData->contentHeight : scrollData->contentWidth) = size;
    // Does nothing without a window; the stored size then takes effect at a later setPosition or
    // setContentSize.
    updateScrollBars();
}

int BaseWindow::getContentSize(bool vertical) const {
    if (!scrollData) return 0;
    return vertical ? scrollData->contentHeight : scrollData->contentWidth;
}

int BaseWindow::getScrollPos(bool vertical) const {
    HWND w = window.load();
    if (!w || !scrollData) return 0;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS | SIF_RANGE;
    if (!GetScrollInfo(w, vertical ? SB_VERT : SB_HORZ, &info)) return 0;
    return info.nPos - info.nMin;
}

bool BaseWindow::hasScrollBar(bool vertical) const {
    // An existing window answers from its real style, otherwise the stored wish counts.
    if (HWND w = window.load()) return (GetWindowLongPtrW(w, GWL_STYLE) & (vertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
    return scrollData && (vertical ? scrollData->vertical : scrollData->horizontal);
}

// Windows limits the position to the range, so it is set, read back, and the content moved by the
// real difference. With content 500 high and a client height of 200 the largest position is 499 -
// 199 = 300; a request for 450 from 250 ends at 300 and moves the content up by 50.
void BaseWindow::scrollTo(bool vertical, int position) {
    HWND w = window.load();
    if (!w || !scrollData) return;
    const int bar = vertical ? SB_VERT : SB_HORZ;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(w, bar, &info);
    const int old = info.nPos;
    info.nPos = position;
    SetScrollInfo(w, bar, &info, TRUE);
    info.fMask = SIF_POS;
    GetScrollInfo(w, bar, &info);
    if (info.nPos == old) return;
    const int change = old - info.nPos;
    ScrollWindowEx(w, vertical ? 0 : change, vertical ? change : 0, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    // Paints at once, so the content keeps up while the thumb is dragged.
    if (IsWindowVisible(w)) RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW);
}

void BaseWindow::updateScrollBars() {
    HWND w = window.load();
    if (!w || !scrollData) return;
    RECT area;
    GetClientRect(w, &area);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(w, SB_VERT, &info);
    // Kept because a new range or page can pull the position back. With content 500 high at
    // position 300, growing the client height from 200 to 260 lowers the limit to 240, and the
    // content must move down by 60.
    const int oldV = info.nPos;
    GetScrollInfo(w, SB_HORZ, &info);
    const int oldH = info.nPos;

    // The range ends at the content's last pixel, so that the largest
    // position shows the content's end at the client area's end.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // 500 pixels give the range 0 to 499; empty content gives 0 instead of -1.
    info.nMax = scrollData->contentHeight > 0 ? scrollData->contentHeight - 1 : 0;
    info.nPage = static_cast<UINT>(area.bottom - area.top);
    SetScrollInfo(w, SB_VERT, &info, TRUE);
    info.nMax = scrollData->contentWidth > 0 ? scrollData->contentWidth - 1 : 0;
    info.nPage = static_cast<UINT>(area.right - area.left);
    SetScrollInfo(w, SB_HORZ, &info, TRUE);

    info.fMask = SIF_POS;
    GetScrollInfo(w, SB_VERT, &info);
    const int newV = info.nPos;
    GetScrollInfo(w, SB_HORZ, &info);
    const int newH = info.nPos;
    if (newV != oldV || newH != oldH)
        ScrollWindowEx(w, oldH - newH, oldV - newV, nullptr, nullptr, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

void BaseWindow::handleScroll(bool vertical, int request) {
    HWND w = window.load();
    if (!w) return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    GetScrollInfo(w, vertical ? SB_VERT : SB_HORZ, &info);
    // Requests not listed below, such as SB_ENDSCROLL, keep this position, and scrollTo then finds
    // nothing to move.
    int position = info.nPos;
    switch (request) {
        case SB_LINEUP:  // also SB_LINELEFT
            position -= 10;
            break;
        case SB_LINEDOWN:  // also SB_LINERIGHT
            position += 10;
            break;
        case SB_PAGEUP:
            position -= static_cast<int>(info.nPage);
            break;
        case SB_PAGEDOWN:
            position += static_cast<int>(info.nPage);
            break;
        case SB_THUMBTRACK:
            // Taken from the scroll info because the message itself carries only 16 bits of the
            // position.
            position = info.nTrackPos;
            break;
        case SB_TOP:
            position = info.nMin;
            break;
        case SB_BOTTOM:
            // Beyond the last reachable position; scrollTo gets it limited to the content's end.
            position = info.nMax;
            break;
        default:
            break;
    }
    scrollTo(vertical, position);
}

bool BaseWindow::handleWheel(WPARAM wParam) {
    if (!scrollData || !scrollData->vertical) return false;
    if (GET_KEYSTATE_WPARAM(wParam) & (MK_SHIFT | MK_CONTROL)) return false;
    // One notch of 120 moves 30 pixels. Fine wheels send less, so the rest is carried over: two
    // steps of 30 give 7 with 2 left, then 32 / 4 = 8, together the same 15 as a single step of
    // 60.
    scrollData->wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
    const int pixels = scrollData->wheelRemainder / 4;
    scrollData->wheelRemainder %= 4;
    // A positive delta means the wheel turned away from the user, which scrolls towards the top,
    // hence the minus.
    scrollTo(true, getScrollPos(true) - pixels);
    return true;
}

// ---------------------------------------------------------------- placing

int BaseWindow::getHeight() {
    HWND w = window.load();
    RECT r;
    return w && GetWindowRect(w, &r) ? r.bottom - r.top : 0;
}

int BaseWindow::getWidth() {
    HWND w = window.load();
    RECT r;
    return w && GetWindowRect(w, &r) ? r.right - r.left : 0;
}

int BaseWindow::getClientWidth() const {
    HWND w = window.load();
    RECT r;
    return w && GetClientRect(w, &r) ? r.right - r.left : 0;
}

int BaseWindow::getClientHeight() const {
    HWND w = window.load();
    RECT r;
    return w && GetClientRect(w, &r) ? r.bottom - r.top : 0;
}

void BaseWindow::hide() {
    if (HWND w = window.load()) ShowWindow(w, SW_HIDE);
}

void BaseWindow::show(int command) {
    // SW_HIDE is 0 as well, so show(0) means SW_SHOW and this method cannot be used to hide.
    if (HWND w = window.load()) ShowWindow(w, command ? command : SW_SHOW);
}

void BaseWindow::setItemText(int id, TLabelArg format, ...) {
    HWND w = window.load();
    if (!w) return;
    // Id 0 stands for the window's own title.
    HWND target = id == 0 ? w : GetDlgItem(w, id);
    if (!target) return;
    va_list args;
    va_start(args, format);
    TLabel text;  // UTF-16
    const int32_t written = text.assignFormatV(format, args);
    va_end(args);
    // When formatting fails the old text stays.
    if (written < 0) return;
    SetWindowTextW(target, reinterpret_cast<LPCWSTR>(text.wstr(true)));
}

// Gives client coordinates of the parent for a child window and screen coordinates for others,
// which is what SetWindowPos expects in each case.
void BaseWindow::getRectInParent(HWND w, RECT* rect) {
    GetWindowRect(w, rect);
    // An owned popup's GetParent is its owner, whose client area it does not
    // live in.
    HWND parent = (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr;
    // Passing exactly two points makes Windows treat them as a rectangle, so left and right stay
    // in order in a mirrored parent.
    if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(rect), 2);
}

// Without includeSelf the search begins one step up, so for an owned popup it reaches the owner
// instead of the popup itself.
HWND BaseWindow::getPopupAncestor(HWND w, bool includeSelf) {
    for (HWND at = includeSelf ? w : GetParent(w); at; at = GetParent(at))
        if (GetWindowLongPtrW(at, GWL_STYLE) & WS_POPUP) return at;
    return nullptr;
}

// Shows focus rectangles and access-key underlines from the start, which Windows may otherwise
// hide until the keyboard is used.
void BaseWindow::clearUiCues(HWND w) {
    SendMessageW(w, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

void BaseWindow::setPosition(int x, int y, int width, int height, HWND insertAfter) {
    HWND w = window.load();
    if (!w) return;
    // SWP_NOREDRAW leaves the repainting to the caller, and SWP_NOSENDCHANGING keeps the window
    // from being asked about the new place.
    UINT flags = SWP_NOSENDCHANGING | SWP_NOACTIVATE | SWP_NOREDRAW;
    RECT now;
    getRectInParent(w, &now);
    // keep works for each coordinate alone: the flag is set only when both are kept, and a single
    // one is filled in from the current place. A width or height of 0 works the same way.
    if (x == keep && y == keep) flags |= SWP_NOMOVE;
    if (x == keep) x = now.left;
    if (y == keep) y = now.top;
    if (width == 0 && height == 0) flags |= SWP_NOSIZE;
    if (width == 0) width = now.right - now.left;
    if (height == 0) height = now.bottom - now.top;
    if (!insertAfter) flags |= SWP_NOZORDER;
    SetWindowPos(w, insertAfter, x, y, width, height, flags);
    // The page size of the bars follows the client area, which may just have changed.
    if (scrollData) updateScrollBars();
}

void BaseWindow::setClientSize(int width, int height) {
    HWND w = window.load();
    if (!w || (width < 1 && height < 1)) return;
    RECT outer, inner;
    GetWindowRect(w, &outer);
    GetClientRect(w, &inner);
    // Adds the present frame: asked for 400 with an outer width of 316 and a client width of 300,
    // the window becomes 416 wide. A size below 1 turns into 0, which setPosition reads as
    // unchanged.
    const int newWidth = width > 0 ? width + (outer.right - outer.left) - (inner.right - inner.left) : 0;
    const int newHeight = height > 0 ? height + (outer.bottom - outer.top) - (inner.bottom - inner.top) : 0;
    setPosition(keep, keep, newWidth, newHeight, nullptr);
}

// Places this child window among its siblings. An id of 0 takes that edge from the reference, and
// refId 0 makes the parent's client area the reference. If a named item is missing, nothing moves.
void BaseWindow::layoutBetween(int refId, int topId, int topGap, int bottomId, int bottomGap, int leftId, int leftGap,
                               int rightId, int rightGap) {
    HWND w = window.load();
    // A popup's GetParent is its owner: it has no parent to lie inside.
    HWND parent = w && (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr;
    if (!parent) return;
    HWND after = nullptr;
    // The item's rectangle in the parent's client area; false when it is missing.
    auto itemRect = [&](int id, RECT* rect) {
        HWND item = GetDlgItem(parent, id);
        if (!item) return false;
        getRectInParent(item, rect);
        // Overwritten by each item found, so the last of the reference, top and left items is the
        // one this window is put behind; with none of them the z-order stays.
        after = item;
        return true;
    };
    RECT reference, top, bottom, left, right;
    if (refId != 0) {
        if (!itemRect(refId, &reference)) return;
    } else {
        GetClientRect(parent, &reference);
    }
    if (topId != 0 && !itemRect(topId, &top)) return;
    if (leftId != 0 && !itemRect(leftId, &left)) return;
    // Only refId, topId and leftId decide the z-order.
    HWND insertAfter = after;
    if (bottomId != 0 && !itemRect(bottomId, &bottom)) return;
    if (rightId != 0 && !itemRect(rightId, &right)) return;
    // With the top item ending at 40 and a gap of 5 the window starts at 45; with a reference
    // bottom of 200 and a gap of 10 it ends at 190, so its height is 145.
    const int topEdge = (topId != 0 ? top.bottom : reference.top) + topGap;
    const int bottomEdge = (bottomId != 0 ? bottom.top : reference.bottom) - bottomGap;
    const int leftEdge = (leftId != 0 ? left.right : reference.left) + leftGap;
    const int rightEdge = (rightId != 0 ? right.left : reference.right) - rightGap;
    setPosition(leftEdge, topEdge, rightEdge - leftEdge, bottomEdge - topEdge, insertAfter);
}

// ---------------------------------------------------------------- the empty container

void BlankWindow::getTemplateId(int*, void** memoryTemplate, int* size) {
    // A DLGTEMPLATE without items or font, then no menu, the default class
    // and no title.
    static const uint8_t bytes[24] = {
        0x00, 0x00, 0x00, 0x40,  // WS_CHILD
        0x00, 0x00, 0x01, 0x00,  // WS_EX_CONTROLPARENT
        0x00, 0x00,              // no items
        0x00, 0x00, 0x00, 0x00,  // at 0, 0
        100,  0x00, 100,  0x00,  // 100 x 100 dialog units
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    // create() releases the block and may write styles into it, so the constant bytes cannot be
    // handed out directly.
    void* block = allocateTemplate(sizeof bytes);
    // The outputs stay as create() set them, null and 0, and it then returns -1.
    if (!block) return;
    std::memcpy(block, bytes, sizeof bytes);
    *memoryTemplate = block;
    *size = sizeof bytes;
}

// 0 leaves the messages to the default dialog handling.
INT_PTR BlankWindow::dialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

}  // namespace TOVwin
