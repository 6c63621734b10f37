/*
 * Runs tasks on a thread that owns a message-only window, the mailbox. post and run wrap a task in
 * a heap Delivery and post its pointer to the mailbox; mailboxProc runs the task, frees the
 * Delivery and signals whoever waits. Because the mailbox is a window, a modal dialog's own loop
 * dispatches tasks to it too, which plain thread messages would not survive. Waits go through
 * waitDispatching, which keeps answering the waiting thread's messages.
 */
#include "WindowThreadWin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace testhost {

namespace {

const wchar_t mailboxClass[] = L"TOVtestWindowThreadMailbox";
constexpr UINT taskMessage = WM_APP + 0x31;

struct Delivery {
    WindowThread::Task task;
    HANDLE done = nullptr;  // signalled (and closed) after the task, when someone waits
};

void registerMailbox(WNDPROC proc) {
    WNDCLASSW kind{};
    kind.lpfnWndProc = proc;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = mailboxClass;
    RegisterClassW(&kind);  // a second registration fails harmlessly
}

}  // namespace

void dispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool waitDispatching(HANDLE handle, int timeoutMs) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // Past the deadline the unsigned difference would wrap, so it becomes 0: with end 5000,
        // now 3000 leaves 2000 and now 5001 leaves 0. A handle already signalled still counts
        // then.
        const DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
        const DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) return true;
        // With one handle, WAIT_OBJECT_0 + 1 means messages arrived; a timeout or a failed wait
        // ends here.
        if (woke != WAIT_OBJECT_0 + 1) return false;
        dispatchPending();
    }
}

namespace {
[[noreturn]] void hang(const char* what) {
    std::fprintf(stderr, "%s did not end: a hang in the code under test\n", what);
    std::fflush(stderr);
    ExitProcess(2);
}
}  // namespace

BackgroundCall::BackgroundCall(std::function<void()> f) : call(std::move(f)) {
    thread = CreateThread(nullptr, 0, threadMain, this, 0, nullptr);
    if (!thread) ADD_FAILURE() << "the background call did not start";
}

BackgroundCall::~BackgroundCall() {
    if (!thread) return;
    // The thread uses this object's call, so the object must not go before the thread ends.
    if (!waitDispatching(thread, WindowThread::defaultTimeout)) hang("a background call");
    CloseHandle(thread);
}

bool BackgroundCall::ended(int timeoutMs) { return thread && waitDispatching(thread, timeoutMs); }

DWORD WINAPI BackgroundCall::threadMain(void* self) {
    static_cast<BackgroundCall*>(self)->call();
    return 0;
}

WindowThread::WindowThread() {
    registerMailbox(mailboxProc);
    started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread = CreateThread(nullptr, 0, threadMain, this, 0, &threadId);
    // The event is set even when the window could not be made, hence the separate look at mailbox.
    if (!thread || !waitDispatching(started, defaultTimeout) || !mailbox)
        ADD_FAILURE() << "the window thread did not start";
}

WindowThread::~WindowThread() {
    if (thread) {
        // WM_QUIT goes to the thread, not the mailbox, so whichever loop is running there receives
        // it.
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        if (!waitDispatching(thread, defaultTimeout)) hang("a window thread");
        CloseHandle(thread);
    }
    if (started) CloseHandle(started);
}

DWORD WINAPI WindowThread::threadMain(void* raw) {
    auto* self = static_cast<WindowThread*>(raw);
    self->mailbox =
        CreateWindowExW(0, mailboxClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Set only after mailbox is written, so the constructor reads its final value.
    SetEvent(self->started);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Tasks still queued when the loop ends are dropped unrun.
    if (self->mailbox) DestroyWindow(self->mailbox);
    while (PeekMessageW(&message, nullptr, taskMessage, taskMessage, PM_REMOVE)) {
        auto* dropped = reinterpret_cast<Delivery*>(message.lParam);
        // Closed without being set, since the task never ran.
        if (dropped->done) CloseHandle(dropped->done);
        delete dropped;
    }
    return 0;
}

LRESULT CALLBACK WindowThread::mailboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != taskMessage) return DefWindowProcW(window, message, wParam, lParam);
    auto* delivery = reinterpret_cast<Delivery*>(lParam);
    // Read out now, because the delivery is deleted before the event is set.
    HANDLE done = delivery->done;
    if (delivery->task) delivery->task();
    // The waiter wakes only once the task and everything it held are gone,
    // so that a test counting allocations sees none of this host's own.
    delete delivery;
    if (done) {
        SetEvent(done);
        CloseHandle(done);
    }
    return 0;
}

void WindowThread::post(Task task) {
    auto* delivery = new Delivery{std::move(task), nullptr};
    // Only a successful post passes ownership to the window thread; otherwise the delivery is
    // still ours to delete.
    if (!mailbox || !PostMessageW(mailbox, taskMessage, 0, reinterpret_cast<LPARAM>(delivery))) {
        ADD_FAILURE() << "a task could not be handed to the window thread";
        delete delivery;
    }
}

bool WindowThread::run(Task task, int timeoutMs) {
    // The thread signals a handle of its own, which outlives a timed-out wait.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE theirs = nullptr;
    // Both handles name one event, which lives until the last is closed, so each side closes its
    // own in either order.
    DuplicateHandle(GetCurrentProcess(), done, GetCurrentProcess(), &theirs, 0, FALSE, DUPLICATE_SAME_ACCESS);
    auto* delivery = new Delivery{std::move(task), theirs};
    bool ok = mailbox && PostMessageW(mailbox, taskMessage, 0, reinterpret_cast<LPARAM>(delivery));
    if (!ok) {
        delete delivery;
        CloseHandle(theirs);
    } else {
        ok = waitDispatching(done, timeoutMs);
    }
    CloseHandle(done);
    if (!ok) ADD_FAILURE() << "a task on the window thread did not end in time";
    return ok;
}

bool WindowThread::waitUntil(std::function<bool()> check, int timeoutMs) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        bool holds = false;
        if (!run([&] { holds = check(); }, timeoutMs)) return false;
        if (holds) return true;
        // Tested only after a check that failed, so a condition found true late still passes.
        if (GetTickCount64() >= end) {
            ADD_FAILURE() << "a condition on the window thread did not come true in time";
            return false;
        }
        // Leaves the window thread time for its own messages between checks.
        Sleep(5);
    }
}

}  // namespace testhost
