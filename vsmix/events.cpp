/*
 * Collects device-change notifications from the platform's device enumerator, and volume-and-mute
 * notifications from the endpoint volume of each watched endpoint. Each notification becomes an
 * Event holding a line of text and a JSON object. EventLog is the enumerator's callback, and each
 * EndpointVolumeWatch is the callback for one endpoint volume, holding a reference back to the
 * log. Both feed Keep, which filters by endpoint ID and pushes under a spin flag, while Take swaps
 * the queue out on the reader's thread. Start must come before Refresh; Stop unregisters the
 * volume watches, then the enumerator callback, and only then releases the enumerator and the
 * apartment.
 */
#include "events.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "machine_changes.h"
#include "wide_text.h"

namespace vsmix {

namespace {

// A null ID becomes the text "none", so every event line has an ID to show.
std::string IdText(LPCWSTR id) { return id == nullptr ? std::string("none") : WideToUtf8(id); }

// Compares two IIDs byte for byte over the whole GUID.
bool SameIid(REFIID a, REFIID b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// Three decimals, so a scalar of 0.5 prints as "0.500".
std::string Scalar(float value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  return text;
}

}  // namespace

// One endpoint volume's callback: the platform tells a callback nothing of
// the endpoint, so each endpoint watched has its own.
class EndpointVolumeWatch final : public IAudioEndpointVolumeCallback {
 public:
  // The ID is the endpoint's, in UTF-8; it labels each event and is what Keep filters on.
  EndpointVolumeWatch(EventLog& log, std::string id) : log_(log), id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  // The endpoint volume this watch is registered with; Stop unregisters through it before the
  // watch is destroyed.
  ComPtr<IAudioEndpointVolume> volume;

  // Answers for IUnknown and for the callback interface with the same pointer and adds a
  // reference; any other IID clears the out pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (SameIid(iid, __uuidof(IUnknown)) || SameIid(iid, __uuidof(IAudioEndpointVolumeCallback))) {
      *object = static_cast<IAudioEndpointVolumeCallback*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count is only kept: the watch belongs to the log's volumes_ and is destroyed by Stop, not
  // by a last Release.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override {
    if (data == nullptr) return E_POINTER;
    try {
      Event event;
      nlohmann::json channels = nlohmann::json::array();
      std::string channelText;
      // Example: two channels at 0.5 and 0.25, a master of 0.75 and no mute give "scalar 0.750
      // (channels 0.500 0.250), mute off" and a JSON channels array of [0.5, 0.25].
      for (UINT channel = 0; channel < data->nChannels; ++channel) {
        channels.push_back(data->afChannelVolumes[channel]);
        channelText += (channel == 0 ? "" : " ") + Scalar(data->afChannelVolumes[channel]);
      }
      event.text = "volume " + id_ + ": scalar " + Scalar(data->fMasterVolume) + " (channels " +
                   channelText + "), mute " + (data->bMuted != FALSE ? "on" : "off");
      event.json = {{"event", "volume"},
                    {"id", id_},
                    {"scalar", data->fMasterVolume},
                    {"channels", channels},
                    {"mute", data->bMuted != FALSE}};
      // The event is kept under the endpoint's ID, so Keep's filter applies to it as it does to
      // device events.
      log_.Keep(id_, std::move(event));
    } catch (...) {  // a notification lost to memory, never an exception through the platform
    }
    // S_OK even when the event was lost, so the platform never sees a failure from this callback.
    return S_OK;
  }

 private:
  EventLog& log_;
  std::string id_;
  std::atomic<ULONG> references_{1};
};

EventLog::EventLog() = default;
EventLog::~EventLog() { Stop(); }

bool EventLog::Start(const std::vector<std::string>& only, bool defaults) {
  only_ = only;
  // The apartment is entered before any COM call and held in com_ until Stop.
  com_.emplace();
  // Any answer but S_OK counts as failure; the enumerator and apartment are then dropped, so a
  // later Stop finds nothing to undo.
  if (CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                       __uuidof(IMMDeviceEnumerator), enumerator_.put_void()) != S_OK ||
      enumerator_->RegisterEndpointNotificationCallback(this) != S_OK) {
    enumerator_.reset();
    com_.reset();
    return false;
  }
  // With defaults, each flow's console default ID is added to only_ so Watched matches it; a flow
  // with no default, or whose ID can't be read, adds nothing.
  for (const EDataFlow flow : {eRender, eCapture}) {
    ComPtr<IMMDevice> endpoint;
    CoTaskMemText id;
    if (defaults &&
        SUCCEEDED(enumerator_->GetDefaultAudioEndpoint(flow, eConsole, endpoint.put())) &&
        SUCCEEDED(endpoint->GetId(id.put())) && id.get() != nullptr)
      only_.push_back(WideToUtf8(id.get()));
  }
  // Volumes are watched only once only_ is complete, since WatchVolumes filters through Watched.
  WatchVolumes();
  return true;
}

// Each active endpoint watched that offers an endpoint volume taking a callback.
void EventLog::WatchVolumes() {
  ComPtr<IMMDeviceCollection> endpoints;
  UINT count = 0;
  // If the endpoints can't be listed, the watches stay as they were; a later Refresh tries again.
  if (FAILED(enumerator_->EnumAudioEndpoints(eAll, DEVICE_STATE_ACTIVE, endpoints.put())) ||
      FAILED(endpoints->GetCount(&count)))
    return;
  for (UINT index = 0; index < count; ++index) {
    ComPtr<IMMDevice> endpoint;
    CoTaskMemText id;
    if (FAILED(endpoints->Item(index, endpoint.put())) || FAILED(endpoint->GetId(id.put())) ||
        id.get() == nullptr)
      continue;
    // The watch is built first to get the UTF-8 ID; when any check below fails, continue destroys
    // it through the unique_ptr.
    auto watch = std::make_unique<EndpointVolumeWatch>(*this, WideToUtf8(id.get()));
    // An endpoint already watched is skipped, so rescans after activations register each endpoint
    // at most once.
    const bool known = std::any_of(volumes_.begin(), volumes_.end(),
                                   [&](const auto& each) { return each->id() == watch->id(); });
    // The volume is activated only for a new, watched endpoint, and the watch is kept only if
    // registration answers exactly S_OK.
    if (known || !Watched(watch->id()) ||
        FAILED(endpoint->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr,
                                  watch->volume.put_void())) ||
        watch->volume->RegisterControlChangeNotify(watch.get()) != S_OK)
      continue;
    volumes_.push_back(std::move(watch));
  }
}

void EventLog::Stop() {
  // Unregistering each callback first stops the platform calling a watch before clear destroys it.
  for (const auto& watch : volumes_) watch->volume->UnregisterControlChangeNotify(watch.get());
  volumes_.clear();
  // Not started, or Start failed: no enumerator registration exists.
  if (!enumerator_) return;
  enumerator_->UnregisterEndpointNotificationCallback(this);
  enumerator_.reset();
  // The apartment goes last, after the COM objects it served.
  com_.reset();
}

void EventLog::Refresh() {
  // exchange clears the flag as it reads it, so several activations between two calls cause one
  // rescan, and one arriving during a rescan is seen next time.
  if (enumerator_ && endpointActivated_.exchange(false)) WatchVolumes();
}

std::vector<std::string> EventLog::VolumesWatched() const {
  std::vector<std::string> ids;
  for (const auto& watch : volumes_) ids.push_back(watch->id());
  return ids;
}

bool EventLog::Watched(const std::string& id) const {
  // An empty list watches every endpoint; otherwise a substring match, so "abc" matches "x-abc-1"
  // but not "x-ab-1".
  if (only_.empty()) return true;
  for (const std::string& text : only_)
    if (id.find(text) != std::string::npos) return true;
  return false;
}

std::vector<Event> EventLog::Take() {
  std::vector<Event> taken;
  // Spins until the flag is free; acquire pairs with Keep's release so pushed events are visible.
  // The swap leaves events_ empty and hands back everything kept since the last Take.
  while (busy_.test_and_set(std::memory_order_acquire)) {
  }
  taken.swap(events_);
  busy_.clear(std::memory_order_release);
  return taken;
}

void EventLog::Keep(const std::string& id, Event event) {
  // An empty id bypasses the filter; OnDefaultDeviceChanged passes "" so a moved default is always
  // kept.
  if (!id.empty() && !Watched(id)) return;
  while (busy_.test_and_set(std::memory_order_acquire)) {
  }
  // push_back may throw on allocation; catching it here means the flag is still cleared, so later
  // Take and Keep calls can get past their spin.
  try {
    events_.push_back(std::move(event));
  } catch (...) {  // a notification lost to memory, never an exception through the platform
  }
  busy_.clear(std::memory_order_release);
}

HRESULT EventLog::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Same answers as the volume watch's QueryInterface, for the enumerator callback interface.
  if (SameIid(iid, __uuidof(IUnknown)) || SameIid(iid, __uuidof(IMMNotificationClient))) {
    *object = static_cast<IMMNotificationClient*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

namespace {

// Builds the event and keeps it; no exception leaves a notification.
template <class Describe>
HRESULT TellInto(EventLog& log, const std::string& id, Describe describe) {
  // describe() runs inside the try, so an exception while building the strings or the JSON is
  // swallowed too.
  try {
    log.Keep(id, describe());
  } catch (...) {
  }
  return S_OK;
}

}  // namespace

HRESULT EventLog::OnDeviceStateChanged(LPCWSTR id, DWORD state) {
  // Set before any filtering, so any endpoint turning active makes Refresh rescan; WatchVolumes
  // decides which endpoints are watched.
  if (state == DEVICE_STATE_ACTIVE) endpointActivated_ = true;
  const std::string text = IdText(id);
  return TellInto(*this, text, [&] {
    return Event{"state " + text + ": " + StateName(state),
                 {{"event", "state"}, {"id", text}, {"state", StateName(state)}}};
  });
}

HRESULT EventLog::OnDeviceAdded(LPCWSTR id) {
  const std::string text = IdText(id);
  return TellInto(*this, text, [&] {
    return Event{"added " + text, {{"event", "added"}, {"id", text}}};
  });
}

HRESULT EventLog::OnDeviceRemoved(LPCWSTR id) {
  const std::string text = IdText(id);
  return TellInto(*this, text, [&] {
    return Event{"removed " + text, {{"event", "removed"}, {"id", text}}};
  });
}

HRESULT EventLog::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) {
  // Indexed by ERole, whose eConsole, eMultimedia and eCommunications are 0, 1 and 2; a role
  // outside that range shows as its number, e.g. "7".
  const char* const roles[] = {"console", "multimedia", "communications"};
  // A default that moves concerns the flow: it is kept whatever is watched.
  return TellInto(*this, "", [&] {
    // Every flow but eCapture reads as playback. A null ID shows as "none" in the text and as JSON
    // null.
    const std::string flowName = flow == eCapture ? "record" : "playback";
    const std::string roleName =
        role >= eConsole && role <= eCommunications ? roles[role] : std::to_string(role);
    return Event{"default " + flowName + " " + roleName + ": " + IdText(id),
                 {{"event", "default"},
                  {"flow", flowName},
                  {"role", roleName},
                  {"id", id == nullptr ? nlohmann::json(nullptr) : nlohmann::json(IdText(id))}}};
  });
}

// Only the endpoint is recorded; the property key is not.
HRESULT EventLog::OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY) {
  const std::string text = IdText(id);
  return TellInto(*this, text, [&] {
    return Event{"property " + text, {{"event", "property"}, {"id", text}}};
  });
}

}  // namespace vsmix
