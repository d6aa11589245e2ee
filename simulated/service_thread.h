// The service's lock and its own thread, on Linux and on Windows alike: the
// MinGW toolchain's standard library offers neither std::mutex nor std::thread.
#pragma once

#include <cstdint>

namespace sim {

// A recursive lock with one condition to wait on.
class ServiceLock {
 public:
  ServiceLock();
  ~ServiceLock();
  ServiceLock(const ServiceLock&) = delete;
  ServiceLock& operator=(const ServiceLock&) = delete;

  void Lock();
  void Unlock();
  // Held once by the caller: lets go, waits for WakeAll or `milliseconds`
  // (UINT32_MAX: no end), and takes the lock again.
  void Wait(std::uint32_t milliseconds);
  void WakeAll();

 private:
  struct State;
  State* state_;
};

// Holds a ServiceLock from its construction to its end; moves with its owner.
class LockHolder {
 public:
  LockHolder() = default;
  explicit LockHolder(ServiceLock& lock) : lock_(&lock) { lock.Lock(); }
  LockHolder(LockHolder&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
  LockHolder& operator=(LockHolder&& other) noexcept {
    if (this != &other) {
      Release();
      lock_ = other.lock_;
      other.lock_ = nullptr;
    }
    return *this;
  }
  ~LockHolder() { Release(); }
  void Release() {
    if (lock_ != nullptr) lock_->Unlock();
    lock_ = nullptr;
  }

 private:
  ServiceLock* lock_ = nullptr;
};

// One thread running `body(context)` until it returns.
class ServiceThread {
 public:
  ServiceThread() = default;
  ~ServiceThread();
  ServiceThread(const ServiceThread&) = delete;
  ServiceThread& operator=(const ServiceThread&) = delete;

  bool Start(void (*body)(void*), void* context);
  bool Running() const { return handle_ != nullptr; }
  // Waits for the body to return.
  void Join();
  // Whether the caller is this thread.
  bool IsCurrent() const;
  // Forgets the thread without waiting: at the end of a Windows process its
  // threads are gone before the service's statics are destroyed.
  void Abandon();

 private:
  void* handle_ = nullptr;
  std::uint64_t id_ = 0;
};

}  // namespace sim
