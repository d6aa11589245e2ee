// The device notifications a session receives, kept until `events` prints them.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_holders.h"
#include "platform/platform.h"

namespace vsmix {

// Registered for the session's length with a device enumerator of its own.
// It lives as long as the session, so its references only count.
class EventLog final : public IMMNotificationClient {
 public:
  // Registers; false, with nothing held, when the service does not take it.
  bool Start();
  // Unregisters and lets go of the enumerator; nothing when not started.
  void Stop();
  // The notifications since the last call, one line each.
  std::vector<std::string> Take();
  // Keeps one notification's line.
  void Keep(std::string line);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override;
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

 private:
  std::atomic<ULONG> references_{1};
  // The platform tells from a thread of its own; mingw-w64's win32 threads
  // have no std::mutex, and the lock is held for a push or a swap alone.
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::vector<std::string> lines_;
  std::optional<ComApartment> com_;
  ComPtr<IMMDeviceEnumerator> enumerator_;
};

}  // namespace vsmix
