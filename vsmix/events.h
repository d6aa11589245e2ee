// The notifications of device changes and endpoint volumes that vsmix
// receives, kept until `events` prints them or `watch` shows them.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/com_holders.h"
#include "platform/platform.h"

namespace vsmix {

// One notification, as a line and as JSON.
struct Event {
  std::string text;
  nlohmann::json json;
};

class EndpointVolumeWatch;

// Registered with a device enumerator of its own, and with the endpoint
// volume of each endpoint watched. It lives as long as its registrations, so
// its references only count.
class EventLog final : public IMMNotificationClient {
 public:
  EventLog();
  ~EventLog();
  // Registers for device changes, and for the volume and mute of every active
  // endpoint whose ID contains one of `only` (every one when `only` is
  // empty); device changes of other endpoints are not kept. False, with
  // nothing held, when the service does not take the device registration.
  // With `defaults`, the console default endpoints of both flows are watched
  // beside `only`.
  bool Start(const std::vector<std::string>& only = {}, bool defaults = false);
  // Unregisters everything and lets go; nothing when not started.
  void Stop();
  // The notifications since the last call.
  std::vector<Event> Take();
  // Keeps one notification, when it concerns an endpoint watched.
  void Keep(const std::string& id, Event event);
  // The endpoints whose volume is watched: their IDs (UTF-8).
  std::vector<std::string> VolumesWatched() const;
  // Watches the volume of each endpoint watched that became active since the
  // last time, a device added or back. Called between notifications, never
  // from one: the platform's callbacks must not call it back.
  void Refresh();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override;
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

 private:
  void WatchVolumes();
  bool Watched(const std::string& id) const;
  std::atomic<ULONG> references_{1};
  std::atomic<bool> endpointActivated_{false};
  // The platform tells from a thread of its own; mingw-w64's win32 threads
  // have no std::mutex, and the lock is held for a push or a swap alone.
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::vector<Event> events_;
  std::vector<std::string> only_;
  std::optional<ComApartment> com_;
  ComPtr<IMMDeviceEnumerator> enumerator_;
  std::vector<std::unique_ptr<EndpointVolumeWatch>> volumes_;
};

}  // namespace vsmix
