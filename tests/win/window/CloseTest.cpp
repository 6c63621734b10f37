// Closing from any thread and the records that carry messages to a window's
// own thread. Every wait of these tests is bounded: a waiter that is never
// released fails the test instead of hanging the run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BaseWindow.h"
#include "CountingHooks.h"
#include "RecordingHostWindowWin.h"
#include "ScratchDir.h"
#include "TOVbase.h"
#include "TestDialogWin.h"
#include "WindowThreadWin.h"

namespace {

using namespace testhost;
using TOVwin::BaseWindow;
// Milliseconds: requestQueued adds 5 to its count for each Sleep(5) and gives up when the count
// reaches this limit.
constexpr int bound = WindowThread::defaultTimeout;

// On the window's thread: waits (bounded) until a record for the window is
// queued, without taking it.
bool requestQueued(HWND window) {
    // The id serves as both ends of the peek filter, so other posted messages are neither matched
    // nor disturbed.
    const UINT id = BaseWindow::asyncMessage();
    for (int waited = 0; waited < bound; waited += 5) {
        MSG queued;
        // PM_NOREMOVE leaves the record pending, which lets a caller destroy or detach the window
        // while the request is still unread.
        if (PeekMessageW(&queued, window, id, id, PM_NOREMOVE | PM_NOYIELD)) return true;
        Sleep(5);
    }
    return false;
}

// Repeats count: the comparison adds 1 or 0 per entry, so a seen list of A, B, A gives 2 for A.
size_t countOf(const TestDialog& dialog, UINT message) {
    size_t n = 0;
    for (UINT m : dialog.seen) n += m == message;
    return n;
}

TEST(CloseTest, ModalCloseGivesItsResultFromEitherThread) {
    for (bool fromOtherThread : {false, true}) {
        SCOPED_TRACE(fromOtherThread ? "from another thread" : "on the window's thread");
        WindowThread ui;
        TestDialog dialog(popupTemplate(80, 40));
        // A marker that differs from the 7 passed to close, so any change means runModal has
        // returned.
        INT_PTR result = -99;
        // Posted rather than run, because the call stays inside runModal until the dialog closes
        // and the steps below have to go on meanwhile.
        ui.post([&] { result = dialog.runModal(nullptr, nullptr); });
        // There is no window to close until the other thread has made it, so the close must not
        // start before the handle appears.
        ASSERT_TRUE(ui.waitUntil([&] { return dialog.getHwnd() != nullptr; }));
        if (fromOtherThread) {
            BackgroundCall closer([&] { dialog.close(7); });
            EXPECT_TRUE(closer.ended(bound)) << "the caller returns once the dialog has ended";
        } else {
            // This executes on the window's thread while runModal is still active there, so the
            // close happens from inside the modal call.
            ASSERT_TRUE(ui.run([&] { dialog.close(7); }));
        }
        // The end of close does not prove that the lambda has stored its result yet, hence a
        // second wait before reading it.
        ASSERT_TRUE(ui.waitUntil([&] { return result != -99; }));
        EXPECT_EQ(result, 7);
        EXPECT_EQ(dialog.getHwnd(), nullptr) << "detached when runModal returns";
        EXPECT_EQ(dialog.getOwningThread(), 0u);
    }
}

TEST(CloseTest, ChildAndModelessCloseFromAnotherThread) {
    // Mode 1 goes with a child template and mode 2 with a popup one; the same number is handed to
    // create.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        WindowThread ui;
        std::unique_ptr<RecordingHostWindow> host;
        TestDialog dialog(mode == 1 ? childTemplate(60, 40) : popupTemplate(60, 40));
        // Both windows are made on ui's thread, so that thread owns them and the later close has
        // to cross threads.
        ASSERT_TRUE(ui.run([&] {
            host = std::make_unique<RecordingHostWindow>();
            dialog.create(host->hwnd(), nullptr, mode);
        }));
        // Kept in a local because getHwnd gives null after the close, and IsWindow still needs the
        // old handle.
        HWND w = dialog.getHwnd();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(dialog.getOwningThread(), ui.id());
        {
            BackgroundCall closer([&] { dialog.close(0); });
            EXPECT_TRUE(closer.ended(bound));
        }
        // No wait stands before these checks: once close has returned to its caller, the window
        // must already be destroyed and the object detached.
        EXPECT_FALSE(IsWindow(w));
        EXPECT_EQ(dialog.getHwnd(), nullptr);
        EXPECT_TRUE(dialog.saw(WM_DESTROY));
        // Windows lets only the creating thread destroy a window, so the host is released on ui's
        // thread.
        ASSERT_TRUE(ui.run([&] { host.reset(); }));
    }
}

// The closing thread owns the child's parent: the child's thread notifies it
// as the child goes, which the closing thread answers while it waits.
TEST(CloseTest, CloserThatOwnsTheParentIsNotBlocked) {
    // Parent and child live on different threads, which makes destroying the child involve both of
    // them.
    WindowThread hostThread, ui;
    std::unique_ptr<RecordingHostWindow> host;
    ASSERT_TRUE(hostThread.run([&] { host = std::make_unique<RecordingHostWindow>(); }));
    TestDialog child(childTemplate(60, 40, WS_VISIBLE));
    ASSERT_TRUE(ui.run([&] { child.createChild(host->hwnd(), true, nullptr); }));
    HWND w = child.getHwnd();
    ASSERT_NE(w, nullptr);
    // If close waited without answering sent messages, the child's thread would wait for the
    // parent's and the parent's for the child's. The bounded run turns such a deadlock into a
    // failure.
    EXPECT_TRUE(hostThread.run([&] { child.close(0); }));
    EXPECT_FALSE(IsWindow(w));
    ASSERT_TRUE(hostThread.run([&] { host.reset(); }));
}

// A close request that will never run releases its waiter: the post fails,
// the window goes before the request is taken, the window has lost its
// object, or its thread ends without destroying it.
TEST(CloseTest, WaitersAreReleasedWhenTheRequestCannotRun) {
    enum Way { failedPost, purged, detached, threadEnded };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"failed post", failedPost}, {"purged", purged}, {"detached", detached}, {"thread ended", threadEnded}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ui = std::make_unique<WindowThread>();
        TestDialog dialog(popupTemplate(60, 40));
        dialog.seen.reserve(4096);  // no allocation on the window's thread while counting
        HANDLE threadEnd = nullptr;
        if (c.way == threadEnded) {
            // A thread of its own that makes the window and ends once the
            // request is queued, leaving the window to the system.
            struct Start {
                TestDialog* dialog;
                HANDLE made;
            };
            // The thread procedure is a lambda without captures, so everything it needs travels
            // through this struct. The event is manual-reset and starts unsignalled.
            Start start{&dialog, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
            threadEnd = CreateThread(
                nullptr, 0,
                [](void* raw) -> DWORD {
                    auto* s = static_cast<Start*>(raw);
                    s->dialog->createModeless(nullptr, true, nullptr);
                    // Read before the event is set: after the signal the test may leave the block
                    // that holds start, so s must not be used again.
                    HWND w = s->dialog->getHwnd();
                    SetEvent(s->made);
                    // The result is ignored since the thread ends either way; what matters is that
                    // it neither dispatches the request nor ends before it is queued or the bound
                    // has passed.
                    requestQueued(w);
                    // Windows destroys the windows a thread still owns when it ends, and the
                    // queued request is then never dispatched.
                    return 0;
                },
                &start, 0, nullptr);
            ASSERT_TRUE(waitDispatching(start.made, bound));
            CloseHandle(start.made);
        } else {
            ASSERT_TRUE(ui->run([&] { dialog.createModeless(nullptr, true, nullptr); }));
        }
        HWND w = dialog.getHwnd();
        ASSERT_NE(w, nullptr);

        // The replacement is shared by all of BaseWindow, so it is installed only once the window
        // exists and is put back right after the closer has ended.
        if (c.way == failedPost)
            BaseWindow::postFunction = [](HWND, UINT, WPARAM, LPARAM) -> BOOL {
                // The error PostMessageW itself gives when a message queue is full.
                SetLastError(ERROR_NOT_ENOUGH_QUOTA);
                return FALSE;
            };
        // Constructed after the window and before the close, so that live() reflects what the
        // close request allocates and not the setup.
        CountingHooks hooks;
        {
            // The failed post and the ended thread need no further step; the other two ways
            // interfere below while this call is waiting.
            BackgroundCall closer([&] { dialog.close(4); });
            if (c.way == purged) {
                ASSERT_TRUE(ui->run([&] {
                    // The window's thread is busy in this lambda, so the request cannot be
                    // dispatched between being seen here and the window being destroyed.
                    ASSERT_TRUE(requestQueued(w));
                    DestroyWindow(w);
                }));
            }
            if (c.way == detached) {
                ASSERT_TRUE(ui->run([&] {
                    ASSERT_TRUE(requestQueued(w));
                    // Clears the link from window to object while the request is pending; the
                    // detached case below restores it with attach.
                    SetWindowLongPtrW(w, GWLP_USERDATA, 0);
                }));
            }
            EXPECT_TRUE(closer.ended(bound)) << "the waiter was released";
        }
        BaseWindow::postFunction = PostMessageW;
        if (c.way == threadEnded) {
            // The window goes with its thread, so the IsWindow check below has to come after the
            // thread has really ended.
            EXPECT_TRUE(waitDispatching(threadEnd, bound));
            CloseHandle(threadEnd);
        }
        // The request's record and its registration are gone in every case.
        ASSERT_TRUE(ui->run([] {}));
        // The empty task above ran on ui first, so work queued there earlier is over before the
        // count is read.
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);

        switch (c.way) {
            case failedPost:
                EXPECT_TRUE(IsWindow(w)) << "nothing was closed";
                // With the real post function back, the dialog can be closed normally and no
                // window is left for the next case.
                ASSERT_TRUE(ui->run([&] { dialog.close(0); }));
                break;
            case purged:
                EXPECT_FALSE(dialog.saw(BaseWindow::asyncMessage())) << "the request was dropped unread";
                break;
            case detached:
                EXPECT_TRUE(IsWindow(w)) << "no bare WM_DESTROY was sent";
                EXPECT_FALSE(dialog.saw(WM_DESTROY));
                ASSERT_TRUE(ui->run([&] {
                    // Without its object the window could not be closed through the dialog, so the
                    // link is restored before the cleanup.
                    BaseWindow::attach(w, &dialog);
                    dialog.close(0);
                }));
                break;
            case threadEnded:
                EXPECT_FALSE(IsWindow(w));
                break;
        }
        EXPECT_TRUE(ui->run([] {}));
    }
}

// Any process may post the registered message: an lParam that the library
// did not hand out, even the address of a record shaped as a close request,
// is ignored.
TEST(CloseTest, ForeignAsyncMessagesAreIgnored) {
    // This dialog belongs to the test's own thread, so dispatchPending further down is what
    // delivers the posted messages.
    TestDialog dialog(popupTemplate(60, 40));
    dialog.createModeless(nullptr, true, nullptr);
    HWND w = dialog.getHwnd();
    ASSERT_NE(w, nullptr);
    CountingHooks hooks;
    // Allocated while hooks is counting, so that isLive can later tell whether somebody deleted
    // it.
    auto* crafted = new BaseWindow::AsyncMsg(w, WM_DESTROY, 0, 0, 1);
    // A genuine record's address, a wild address, a tiny value, null, and a value whose one set
    // bit lies above the low 32, which a truncated comparison would take for 0.
    const LPARAM bogus[] = {reinterpret_cast<LPARAM>(crafted), static_cast<LPARAM>(0xDEADBEEF), 1, 0,
                            static_cast<LPARAM>(1ull << 40)};
    // PostMessageW is called directly instead of postAsync, so none of these values was handed out
    // by the library.
    for (LPARAM lParam : bogus) PostMessageW(w, BaseWindow::asyncMessage(), 0, lParam);
    dispatchPending();
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(dialog.getHwnd(), w);
    EXPECT_EQ(countOf(dialog, BaseWindow::asyncMessage()), std::size(bogus)) << "the subclass still sees them";
    EXPECT_FALSE(dialog.saw(WM_DESTROY));
    EXPECT_TRUE(hooks.isLive(crafted)) << "nothing deleted a record it was not given";
    EXPECT_EQ(hooks.foreignReleases, 0);
    // The record was ignored, so the test still owns it.
    delete crafted;
}

// A payload of kind 8.
class Counted : public BaseWindow::Payload {
public:
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() override { --alive; }
    // Adding 1000 tells a clone from its source and shows how often it was cloned: 5 becomes 1005,
    // and a second cloning would give 2005.
    Payload* clone() const override { return new Counted(value + 1000); }
    int value;
    static inline int alive = 0;
};

// What the receiving window saw of one record.
struct Arrival {
    // Filled in by the receiver's handler. Contents are copied there because the delivered record
    // is freed afterwards; lParam is kept as a bare number for comparing addresses.
    bool arrived = false;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
    std::vector<uint8_t> record;
    std::u16string text;
    int cloneValue = 0;
};

// Into the string's own room, which allocates nothing while it suffices.
void copyText(std::u16string& into, const void* pointer) {
    auto* t = static_cast<const char16_t*>(pointer);
    // A null pointer becomes visible text, so a lost string shows up as a mismatch instead of a
    // crash.
    into.assign(t ? t : u"(null)");
}

// Copies the bytes out because the buffer holds no real pointer object. The offset plus the
// pointer's size must lie within the record.
void* pointerIn(const std::vector<uint8_t>& record, size_t offset) {
    void* p = nullptr;
    std::memcpy(&p, record.data() + offset, sizeof p);
    return p;
}

// Each kind reaches the other thread as a deep copy that is freed after its
// delivery; texts are copied only where the record flags them.
TEST(CloseTest, RecordsCarryDeepCopiesOfTheirPayloads) {
    // The character U+263A does not fit in one byte, so a copy that narrowed the text would be
    // noticed.
    const char16_t text[] = u"payload \u263A";
    auto record = [&](size_t size, size_t flagOffset, uint32_t flag, size_t textOffset, const void* textPointer) {
        std::vector<uint8_t> bytes(size);
        // A varied pattern reveals lost or shifted bytes: byte 0 is 1, byte 1 is 8, and byte 37 is
        // 260, stored as 4. The flag and the pointer are then written over it.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        std::memcpy(bytes.data() + flagOffset, &flag, sizeof flag);
        std::memcpy(bytes.data() + textOffset, &textPointer, sizeof textPointer);
        return bytes;
    };
    // All bits set is the value common controls take as a request to ask for the text later; it is
    // no address and must not be read.
    const void* callback = reinterpret_cast<const void*>(static_cast<uintptr_t>(-1));
    // Windows keeps the lowest 64 KB unmapped, so trying to copy text from here would fault.
    const void* opaque = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x1234));
    struct Case {
        const char* name;
        uint32_t kind;
        std::vector<uint8_t> bytes;  // the record, for kinds 3 to 7
        size_t textOffset;
        bool textCopied;  // the text pointer is a new copy
    };
    // Flag and pointer offsets differ by kind. The tree-view insert holds its item 16 bytes in, so
    // the flag moves from 0 to 16 and the text pointer from 24 to 40.
    const Case cases[] = {
        {"list-view item with text", 3, record(56, 0, 1, 24, text), 24, true},
        {"list-view item without the text flag", 3, record(56, 0, 2, 24, opaque), 24, false},
        {"tree-view item asking for its text", 6, record(56, 0, 1, 24, callback), 24, false},
        {"list-view column with text", 4, record(40, 0, 4, 16, text), 16, true},
        {"list-view column, flag of another field", 4, record(40, 0, 1, 16, opaque), 16, false},
        {"tree-view insert with text", 5, record(80, 16, 1, 40, text), 40, true},
        {"tab item with text", 7, record(40, 0, 1, 16, text), 16, true},
    };

    WindowThread ui;
    TestDialog receiver(popupTemplate(60, 40)), router(popupTemplate(60, 40));
    Arrival arrival;
    arrival.record.reserve(128);
    arrival.text.reserve(64);
    const UINT carried = WM_APP + 7;
    uint32_t kindNow = 0;
    const Case* caseNow = nullptr;
    receiver.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        // Answering true to WM_INITDIALOG lets the system set the default focus; other messages
        // get 0, meaning not handled.
        if (message != carried) return message == WM_INITDIALOG;
        arrival.arrived = true;
        arrival.wParam = wParam;
        arrival.lParam = static_cast<uint64_t>(lParam);
        if (kindNow == 2) copyText(arrival.text, reinterpret_cast<const void*>(lParam));
        if (kindNow == 8 && lParam) arrival.cloneValue = reinterpret_cast<Counted*>(lParam)->value;
        // caseNow is null for strings, objects and plain values, whose lParam must not be read as
        // a record of known size.
        if (caseNow && lParam) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(lParam);
            arrival.record.assign(bytes, bytes + caseNow->bytes.size());
            // Only a pointer expected to be a copy is followed; the remaining cases carry 0x1234
            // or all bits set.
            if (caseNow->textCopied) copyText(arrival.text, pointerIn(arrival.record, caseNow->textOffset));
        }
        return 0;
    };
    receiver.seen.reserve(4096);
    router.seen.reserve(4096);
    ASSERT_TRUE(ui.run([&] {
        receiver.createModeless(nullptr, true, nullptr);
        router.createModeless(nullptr, true, nullptr);
    }));
    HWND target = receiver.getHwnd();
    ASSERT_NE(target, nullptr);

    // Posts from this thread and waits for the delivery on the window's.
    auto deliver = [&](uint32_t kind, uint64_t lParam, HWND postTo, const Case* record = nullptr) {
        // Cleared, not replaced: its room was made before any hooks counted.
        arrival.arrived = false;
        arrival.wParam = arrival.lParam = 0;
        arrival.record.clear();
        arrival.text.clear();
        arrival.cloneValue = 0;
        // Set before the post, because the handler may run on the other thread as soon as the
        // record is queued.
        caseNow = record;
        kindNow = kind;
        EXPECT_TRUE(BaseWindow::postAsync(target, carried, 11, lParam, kind, postTo));
        return ui.waitUntil([&] { return arrival.arrived; });
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        ASSERT_TRUE(deliver(c.kind, reinterpret_cast<uintptr_t>(c.bytes.data()), nullptr, &c));
        EXPECT_EQ(arrival.wParam, 11u);
        EXPECT_NE(arrival.lParam, reinterpret_cast<uintptr_t>(c.bytes.data())) << "a copy, not the sender's record";
        ASSERT_EQ(arrival.record.size(), c.bytes.size());
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            // Skips just the pointer's own bytes, 24 to 31 for an offset of 24 with 8-byte
            // pointers; they are judged separately below.
            if (i < c.textOffset || i >= c.textOffset + sizeof(void*)) {
                EXPECT_EQ(arrival.record[i], c.bytes[i]) << "byte " << i;
            }
        }
        void* sent = pointerIn(c.bytes, c.textOffset);
        // May point to freed memory by now, so it is only compared and looked up, never followed.
        void* got = pointerIn(arrival.record, c.textOffset);
        if (c.textCopied) {
            EXPECT_NE(got, sent);
            EXPECT_EQ(arrival.text, text);
            EXPECT_FALSE(hooks.isLive(got)) << "the text copy was released";
        } else {
            EXPECT_EQ(got, sent) << "an unflagged pointer is carried as it is";
        }
        EXPECT_FALSE(hooks.isLive(reinterpret_cast<void*>(arrival.lParam))) << "the record copy was released";
        EXPECT_EQ(hooks.foreignReleases, 0);
    }

    {
        SCOPED_TRACE("string");
        CountingHooks hooks;
        ASSERT_TRUE(deliver(2, reinterpret_cast<uintptr_t>(text), nullptr));
        EXPECT_NE(arrival.lParam, reinterpret_cast<uintptr_t>(text));
        EXPECT_EQ(arrival.text, text);
        EXPECT_FALSE(hooks.isLive(reinterpret_cast<void*>(arrival.lParam)));
        ASSERT_TRUE(deliver(2, 0, nullptr));
        EXPECT_EQ(arrival.lParam, 0u) << "a null string stays null";
    }
    {
        SCOPED_TRACE("object");
        Counted original(5);
        // Converted to the base class before becoming an integer, so the number is the address of
        // a Payload, the type whose clone is called.
        ASSERT_TRUE(deliver(8, reinterpret_cast<uintptr_t>(static_cast<BaseWindow::Payload*>(&original)), nullptr));
        EXPECT_EQ(arrival.cloneValue, 1005) << "the receiver sees the clone";
        // Only original is still alive, so the count is back to 1.
        EXPECT_EQ(Counted::alive, 1) << "the clone was deleted after its delivery";
    }
    {
        SCOPED_TRACE("plain value, through another window");
        // The record is queued to router, yet the carried message must arrive at the receiver's
        // handler.
        ASSERT_TRUE(deliver(1, 0x55, router.getHwnd()));
        EXPECT_EQ(arrival.lParam, 0x55u);
        EXPECT_TRUE(router.saw(BaseWindow::asyncMessage()));
    }
    {
        SCOPED_TRACE("on the target's own thread: sent at once, uncopied");
        ASSERT_TRUE(ui.run([&] {
            arrival.arrived = false;
            kindNow = 2;
            caseNow = nullptr;
            EXPECT_TRUE(BaseWindow::postAsync(target, carried, 12, reinterpret_cast<uintptr_t>(text), 2));
        }));
        // Checked without waiting, since postAsync must have delivered before it returned.
        EXPECT_TRUE(arrival.arrived);
        EXPECT_EQ(arrival.lParam, reinterpret_cast<uintptr_t>(text));
    }
    {
        SCOPED_TRACE("a bare WM_DESTROY is never delivered");
        // Earlier deliveries already left this message in seen, so saw would prove nothing; only a
        // growing count shows the new record.
        const size_t before = countOf(receiver, BaseWindow::asyncMessage());
        EXPECT_TRUE(BaseWindow::postAsync(target, WM_DESTROY, 0, 0, 1));
        // Waiting for the record to reach the window keeps the two checks below from passing
        // merely because nothing has arrived yet.
        ASSERT_TRUE(ui.waitUntil([&] { return countOf(receiver, BaseWindow::asyncMessage()) > before; }));
        EXPECT_TRUE(IsWindow(target));
        EXPECT_FALSE(receiver.saw(WM_DESTROY));
    }
    {
        SCOPED_TRACE("memory runs out for the copy");
        CountingHooks hooks;
        hooks.failAfter(1, 1);  // the record itself, then its text
        EXPECT_FALSE(BaseWindow::postAsync(target, carried, 0, reinterpret_cast<uintptr_t>(text), 2));
        // The record was already allocated when its text failed, so giving up has to free it too.
        EXPECT_EQ(hooks.live(), 0);
    }
    ASSERT_TRUE(ui.run([&] {
        receiver.close(0);
        router.close(0);
    }));
}

// An unknown kind is a broken invariant: the process ends with the fatal
// status and the exit log says why.
TEST(CloseDeathTest, UnknownKindEndsTheProcess) {
    // In this style the child process runs the test again from its start, so the lines before
    // EXPECT_EXIT execute in parent and child alike.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = scratchDir("async-kind", !inDeathTestChild());
    const std::string logPath = dir + "/" + TOVbase::exitLogName;
    const struct {
        const char* name;
        std::function<void()> end;
        const char* text;
    } cases[] = {
        {"copying kind 9", [] { BaseWindow::AsyncMsg record(nullptr, WM_USER, 0, 0, 9); }, "lType 9"},
        {"copying kind 0", [] { BaseWindow::AsyncMsg record(nullptr, WM_USER, 0, 0, 0); }, "lType 0"},
        {"freeing kind 12",
         [] {
             // Built with the valid kind 1 so that construction succeeds and only the destructor
             // meets the unknown kind.
             auto* record = new BaseWindow::AsyncMsg(nullptr, WM_USER, 0, 0, 1);
             record->lType = 12;
             delete record;
         },
         "lType 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows from case to case, so its earlier content is remembered and only the added
        // part is searched.
        const std::string before = readWholeFile(logPath);
        // The empty pattern accepts any error output; the exit status is checked here and the
        // message through the log.
        EXPECT_EXIT(
            {
                std::filesystem::current_path(dir);
                c.end();
            },
            testing::ExitedWithCode(TOVbase::fatalExitStatus), "");
        // A child passes over the cases it was not started for, so nothing was added to the log
        // and the checks below would fail there.
        if (inDeathTestChild()) continue;
        const std::string after = readWholeFile(logPath);
        // Fatal on purpose: substr throws if the log has become shorter than before.
        ASSERT_GT(after.size(), before.size());
        const std::string added = after.substr(before.size());
        // The line breaks at the end fix where the number stops, so kind 9 cannot be satisfied by
        // a message about kind 90.
        EXPECT_NE(added.find(std::string("ERROR:  Unhandled BaseWindow::AsyncMsg ") + c.text + "\n\n"),
                  std::string::npos)
            << added;
    }
}

}  // namespace
