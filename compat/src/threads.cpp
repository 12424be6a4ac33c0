// KERNEL32 threads and critical sections: std::thread behind a waitable handle, std::recursive_mutex
// behind a critical section.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <windows.h>

#include "compat/handles.h"

namespace {

// Shared by the running thread and its handle, each holding a shared_ptr, so it lasts until both
// are gone. The mutex guards done and code.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    DWORD code = STILL_ACTIVE;
};

class ThreadHandle : public compat::Waitable {
public:
    explicit ThreadHandle(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}
    DWORD Wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        // INFINITE needs its own branch: taken as a number, 0xFFFFFFFF milliseconds would time out
        // after about 49.7 days.
        if (milliseconds == INFINITE) {
            state_->ended.wait(lock, [&] { return state_->done; });
            return WAIT_OBJECT_0;
        }
        // The predicate is tested before sleeping, so a thread that has already ended is seen at
        // once and a wait of 0 is a plain poll.
        bool done = state_->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return state_->done; });
        return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    DWORD Code()
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->code;
    }

private:
    std::shared_ptr<ThreadState> state_;
};

// Ids start at 1 because 0 in t_thread_id means that the thread has none yet.
std::atomic<DWORD> g_next_thread_id{1};
thread_local DWORD t_thread_id = 0;

} // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs) cs->Impl = new std::recursive_mutex;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    // Recursive: a thread may enter again while inside and must leave as many times. Without a
    // mutex, as after the delete, entering and leaving do nothing.
    if (cs && cs->Impl) static_cast<std::recursive_mutex *>(cs->Impl)->lock();
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs && cs->Impl) static_cast<std::recursive_mutex *>(cs->Impl)->unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    if (!cs) return;
    delete static_cast<std::recursive_mutex *>(cs->Impl);
    cs->Impl = nullptr;
}

DWORD WINAPI GetCurrentThreadId(void)
{
    // A thread that CreateThread did not start gets its id here, on its first call.
    if (t_thread_id == 0) t_thread_id = g_next_thread_id++;
    return t_thread_id;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD flags, LPDWORD thread_id)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & 0x4) { // CREATE_SUSPENDED
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    DWORD id = g_next_thread_id++;
    try {
        // The state is captured by value, so the detached thread can still report its end after
        // the handle is gone.
        std::thread([state, start, parameter, id] {
            t_thread_id = id;
            DWORD code = start(parameter);
            // The routine has run without the lock; code and done change together under it, so a
            // waiter that sees done also finds the final code.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->code = code;
            state->done = true;
            state->ended.notify_all();
        }).detach();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (thread_id) *thread_id = id;
    return compat::RegisterObject(new ThreadHandle(state));
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD code)
{
    auto *t = dynamic_cast<ThreadHandle *>(compat::LookupObject(thread));
    if (!t || !code) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *code = t->Code();
    return TRUE;
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL wait_all, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<compat::Waitable *> objects;
    // Every handle is checked before the first wait, so a bad one fails the call at once.
    for (DWORD i = 0; i < count; i++) {
        auto *w = dynamic_cast<compat::Waitable *>(compat::LookupObject(handles[i]));
        if (!w) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(w);
    }
    auto start = std::chrono::steady_clock::now();
    // One time budget for the whole call: of 1000 ms with 300 spent, the next wait gets 700, and
    // an overrun gives 0 instead of wrapping round.
    auto left = [&]() -> DWORD {
        if (milliseconds == INFINITE) return INFINITE;
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return spent >= (long long)milliseconds ? 0 : DWORD(milliseconds - spent);
    };
    if (wait_all) {
        // Threads and processes stay signalled once they end: waiting for each in turn waits for all.
        for (compat::Waitable *w : objects)
            if (w->Wait(left()) != WAIT_OBJECT_0) return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }
    // Polls in order, so the lowest signalled index wins. The objects are tried before the clock,
    // so a timeout of 0 still looks at each once.
    for (;;) {
        for (DWORD i = 0; i < count; i++)
            if (objects[i]->Wait(0) == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
        DWORD l = left();
        if (l == 0) return WAIT_TIMEOUT;
        Sleep(l == INFINITE || l > 10 ? 10 : l);
    }
}
