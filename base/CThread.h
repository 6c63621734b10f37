// A worker thread as an object: a derived class overrides run, which start
// runs on a thread of the object's own; another thread can ask it to stop and
// wait for its end, and the object can delete itself when its thread ends.
//
// Every flag, the id and the handle are read and written only under the
// object's monitor. Its queue 0 announces the end of a thread, queue 1 the end
// of a start, queue 2 a stop request (on which the default run waits).
//
// Ending a thread from inside run (stop or exitThread on the object's own
// thread) throws an internal exception that threadEntry catches: the library's
// one exception outside the standard library's containers. It unwinds run's
// frames, so that their destructors run and a monitor that run holds through a
// guard is given back, and the thread then ends as its start routine returns.
// A run that catches everything must rethrow it.
//
// The owner stops the thread (stop, or requestStop and join) before it deletes
// the object: the destructor neither stops nor waits. Deleting an object whose
// thread still runs, or while another thread is inside its start, stop or
// join, ends the process through the library's fatal end (in this class's
// destructor, once the derived class's part is gone already). An object that
// deletes itself is touched by nobody once its thread may have ended, except
// by the threads already inside its start, stop or join: the last of them to
// leave deletes it.
#pragma once

#include <cstdint>

#include "Monitor.h"
#include "Platform.h"

namespace TOVbase {

// Whether the operating system's major version is 6 or higher (true natively).
bool isOperatingSystemVersion6OrLater();

class CThread {
public:
    CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The thread's work. The default waits until a stop is requested.
    virtual void run(void* argument);
    virtual ~CThread();
    // Does nothing; nothing calls it.
    virtual void onIdle();
    // Marks a stop as requested when a thread runs; run decides when to end.
    virtual void requestStop();
    // Waits until no other start is in progress, ends a thread that still
    // runs, and starts a new one running run(argument). Nothing on the object's
    // own thread. The process ends through the fatal end when the thread
    // cannot be made.
    virtual void start(void* argument);
    // Ends the thread: from another thread by requestStop and join, returning
    // once it has ended; on the object's own thread at once, without
    // returning. Nothing when no thread runs.
    virtual void stop();
    // Waits for the end of the thread that runs when it is called; at once
    // when none runs and on the object's own thread.
    virtual void join();

    void setDeleteOnExit(bool on);
    bool isStopRequested();
    bool isRunning();
    // Whether the calling thread is the object's own.
    bool isCurrentThread();
    // The operating system's id of the running thread, 0 when none runs.
    uint32_t getThreadId();
    // The handle of the last thread started, until it is closed: by a stop
    // from another thread, by the next start or by the destructor.
    Platform::ThreadHandle* getHandle();

    // The operating system's thread calls, replaceable so that a test can
    // count handles and fail a creation. setThreadCalls installs calls (the
    // operating system's for a null member) and returns those it replaced.
    // Not to be replaced while an object has a thread.
    struct ThreadCalls {
        Platform::ThreadHandle* (*start)(Platform::ThreadRoutine routine, void* argument, uint32_t* threadId) = nullptr;
        void (*close)(Platform::ThreadHandle* thread) = nullptr;
    };
    static ThreadCalls setThreadCalls(ThreadCalls calls);

protected:
    // Creates the thread and marks it as running; used by start.
    void launch(void* argument);
    // Ends the calling thread, which must be the object's own (the process
    // ends otherwise): unwinds run and does not return.
    [[noreturn]] void exitThread();

private:
    // The routine that the new thread begins with; record is the start record.
    static void threadEntry(void* record);
    // The end of the thread, after run: clears the flags and the id, wakes
    // the joiners, and deletes the object or leaves that to the last caller.
    void finish();
    // Counts the caller in start, stop or join (under the lock).
    void arrive() { ++callers; }
    // Counts it out and gives the lock's entry back; deletes the object when
    // it was the last caller of a self-deleting object whose thread ended.
    void leave();
    bool isOwnThread() const;
    // The field's value, read under the lock.
    template <typename T>
    T guarded(const T& field);

    // Made without queues; each is added by its first waiter.
    Monitor lock;
    bool starting = false;
    bool running = false;
    bool stopRequested = false;
    bool deleteOnExit = false;
    uint32_t threadId = 0;
    Platform::ThreadHandle* handle = nullptr;
    // Threads other than the object's own inside start, stop or join.
    int32_t callers = 0;
    // The thread of a self-deleting object ended while callers were inside.
    bool deletePending = false;
    // Threads ended so far: a join waits for the end of the thread it found,
    // not for those that later starts launch.
    uint64_t ended = 0;
};

}  // namespace TOVbase
