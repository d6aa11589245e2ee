/*
 * Gives the simulated service a recursive lock with one condition to wait on and a thread of its
 * own. On Windows these are built on Win32 critical sections, condition variables and
 * CreateThread, and elsewhere on the standard library. A caller holds the lock through Lock or
 * LockHolder and waits on it with Wait, and another thread wakes it with WakeAll. A ServiceThread
 * is started with a function and a context, then either joined (its destructor joins too) or
 * abandoned.
 */
#include "service_thread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace sim {

#ifdef _WIN32

struct ServiceLock::State {
  CRITICAL_SECTION section;
  CONDITION_VARIABLE condition;
};

ServiceLock::ServiceLock() : state_(new State) {
  InitializeCriticalSection(&state_->section);
  InitializeConditionVariable(&state_->condition);
}

ServiceLock::~ServiceLock() {
  DeleteCriticalSection(&state_->section);
  delete state_;
}

void ServiceLock::Lock() { EnterCriticalSection(&state_->section); }
void ServiceLock::Unlock() { LeaveCriticalSection(&state_->section); }

void ServiceLock::Wait(std::uint32_t milliseconds) {
  // UINT32_MAX is mapped to INFINITE. The section is let go during the wait and entered again
  // before the call returns.
  SleepConditionVariableCS(&state_->condition, &state_->section,
                           milliseconds == UINT32_MAX ? INFINITE : milliseconds);
}

void ServiceLock::WakeAll() { WakeAllConditionVariable(&state_->condition); }

namespace {
struct ThreadStart {
  void (*body)(void*);
  void* context;
};
DWORD WINAPI RunBody(void* start) {
  // The start block is copied and freed before the body runs, so it is freed even if the body
  // never returns.
  const ThreadStart copy = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  copy.body(copy.context);
  return 0;
}
}  // namespace

bool ServiceThread::Start(void (*body)(void*), void* context) {
  auto* start = new ThreadStart{body, context};
  DWORD id = 0;
  handle_ = CreateThread(nullptr, 0, RunBody, start, 0, &id);
  if (handle_ == nullptr) {
    // The thread never ran, so RunBody cannot free the block; it is freed here instead.
    delete start;
    return false;
  }
  id_ = id;
  return true;
}

void ServiceThread::Join() {
  if (handle_ == nullptr) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
}

// The handle test keeps a joined or abandoned thread from matching a stale id_.
bool ServiceThread::IsCurrent() const { return handle_ != nullptr && GetCurrentThreadId() == id_; }

void ServiceThread::Abandon() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
}

#else

struct ServiceLock::State {
  std::recursive_mutex mutex;
  std::condition_variable_any condition;
};

ServiceLock::ServiceLock() : state_(new State) {}
ServiceLock::~ServiceLock() { delete state_; }
void ServiceLock::Lock() { state_->mutex.lock(); }
void ServiceLock::Unlock() { state_->mutex.unlock(); }

void ServiceLock::Wait(std::uint32_t milliseconds) {
  // adopt_lock takes over the caller's hold so the condition can unlock and relock the mutex;
  // release at the end keeps the unique_lock from unlocking it on return.
  std::unique_lock<std::recursive_mutex> held(state_->mutex, std::adopt_lock);
  if (milliseconds == UINT32_MAX)
    state_->condition.wait(held);
  else
    state_->condition.wait_for(held, std::chrono::milliseconds(milliseconds));
  held.release();  // still held by the caller
}

void ServiceLock::WakeAll() { state_->condition.notify_all(); }

bool ServiceThread::Start(void (*body)(void*), void* context) {
  try {
    auto* thread = new std::thread(body, context);
    handle_ = thread;
    // id_ is kept as a hash, but IsCurrent on this platform compares the std::thread id directly.
    id_ = std::hash<std::thread::id>()(thread->get_id());
    return true;
  } catch (...) {
    return false;
  }
}

void ServiceThread::Join() {
  auto* thread = static_cast<std::thread*>(handle_);
  if (thread == nullptr) return;
  thread->join();
  delete thread;
  handle_ = nullptr;
}

bool ServiceThread::IsCurrent() const {
  return handle_ != nullptr &&
         static_cast<std::thread*>(handle_)->get_id() == std::this_thread::get_id();
}

void ServiceThread::Abandon() {
  auto* thread = static_cast<std::thread*>(handle_);
  if (thread == nullptr) return;
  // Detaching first lets the std::thread be deleted while it still runs; deleting a joinable
  // std::thread calls std::terminate.
  thread->detach();
  delete thread;
  handle_ = nullptr;
}

#endif

// Join returns at once when the thread was never started, already joined or abandoned.
ServiceThread::~ServiceThread() { Join(); }

}  // namespace sim
