// A thread of its own for windows under test: it runs a message loop and the
// tasks handed to it, in order, inside whatever loop it is in. A task that
// opens a modal dialog keeps running while the dialog's modal loop
// dispatches the next tasks, so the steps of a script run inside that loop,
// on the dialog's own thread, as the user's input would.
//
// Every wait is bounded, and while a test's thread waits it answers the
// messages that the window thread sends it (a dialog whose owner belongs to
// the test's thread notifies it), so a fault shows as a failure, never as a
// hang.
#pragma once

#include <windows.h>

#include <functional>

namespace testhost {

// Waits for the handle at most timeoutMs, dispatching this thread's messages
// meanwhile; true when it was signalled.
bool waitDispatching(HANDLE handle, int timeoutMs);
// Dispatches this thread's pending messages without waiting.
void dispatchPending();

// A call on a thread of its own (no message loop), for a caller that may
// block; the test waits for it with a bound.
class BackgroundCall {
public:
    explicit BackgroundCall(std::function<void()> call);
    // Waits for the call; one that never ends is a hang and ends the process.
    ~BackgroundCall();
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;
    // Whether the call ended within the time, dispatching meanwhile.
    bool ended(int timeoutMs);

private:
    static DWORD WINAPI threadMain(void* self);
    std::function<void()> call;
    HANDLE thread = nullptr;
};

class WindowThread {
public:
    using Task = std::function<void()>;
    // Long enough for a loaded machine under wine; only a fault reaches it.
    static constexpr int defaultTimeout = 30000;

    WindowThread();
    // Ends the loop (a modal dialog still open ends with it) and joins. A
    // thread that does not end in time is a hang: the process ends with a
    // message rather than blocking the whole run.
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // Runs the task on the thread and waits for it; false when it did not end
    // in time (it may still run: the caller must not release what it uses).
    bool run(Task task, int timeoutMs = defaultTimeout);
    // Hands the task over and returns at once.
    void post(Task task);
    // Runs the check on the thread, again at each turn of its loop, until it
    // holds; false when it did not in time.
    bool waitUntil(std::function<bool()> check, int timeoutMs = defaultTimeout);

    DWORD id() const { return threadId; }

private:
    static DWORD WINAPI threadMain(void* self);
    static LRESULT CALLBACK mailboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HWND mailbox = nullptr;  // a message-only window of the thread
    HANDLE started = nullptr;
};

}  // namespace testhost
