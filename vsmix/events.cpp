#include "events.h"

#include <cstring>
#include <utility>

#include "machine_changes.h"
#include "wide_text.h"

namespace vsmix {

namespace {

// Runs `describe` and keeps its line; no exception leaves a notification.
template <class Describe>
HRESULT TellInto(EventLog& log, Describe describe) {
  try {
    log.Keep(describe());
  } catch (...) {
  }
  return S_OK;
}

std::string IdText(LPCWSTR id) { return id == nullptr ? std::string("none") : WideToUtf8(id); }

}  // namespace

bool EventLog::Start() {
  com_.emplace();
  if (CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                       __uuidof(IMMDeviceEnumerator), enumerator_.put_void()) == S_OK &&
      enumerator_->RegisterEndpointNotificationCallback(this) == S_OK)
    return true;
  enumerator_.reset();
  com_.reset();
  return false;
}

void EventLog::Stop() {
  if (!enumerator_) return;
  enumerator_->UnregisterEndpointNotificationCallback(this);
  enumerator_.reset();
  com_.reset();
}

std::vector<std::string> EventLog::Take() {
  std::vector<std::string> taken;
  while (busy_.test_and_set(std::memory_order_acquire)) {
  }
  taken.swap(lines_);
  busy_.clear(std::memory_order_release);
  return taken;
}

void EventLog::Keep(std::string line) {
  while (busy_.test_and_set(std::memory_order_acquire)) {
  }
  try {
    lines_.push_back(std::move(line));
  } catch (...) {  // a line lost to memory, never an exception through the platform
  }
  busy_.clear(std::memory_order_release);
}

HRESULT EventLog::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (std::memcmp(&iid, &__uuidof(IUnknown), sizeof(IID)) == 0 ||
      std::memcmp(&iid, &__uuidof(IMMNotificationClient), sizeof(IID)) == 0) {
    *object = static_cast<IMMNotificationClient*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT EventLog::OnDeviceStateChanged(LPCWSTR id, DWORD state) {
  return TellInto(*this, [&] { return "state " + IdText(id) + ": " + StateName(state); });
}

HRESULT EventLog::OnDeviceAdded(LPCWSTR id) {
  return TellInto(*this, [&] { return "added " + IdText(id); });
}

HRESULT EventLog::OnDeviceRemoved(LPCWSTR id) {
  return TellInto(*this, [&] { return "removed " + IdText(id); });
}

HRESULT EventLog::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) {
  const char* const roles[] = {"console", "multimedia", "communications"};
  return TellInto(*this, [&] {
    return std::string("default ") + (flow == eCapture ? "record " : "playback ") +
           (role >= eConsole && role <= eCommunications ? roles[role] : "?") + ": " + IdText(id);
  });
}

HRESULT EventLog::OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY) {
  return TellInto(*this, [&] { return "property " + IdText(id); });
}

}  // namespace vsmix
