/*
 * Implements the methods of the simulated Core Audio objects against the World's endpoint and
 * adapter model. Most methods follow one pattern. Begin records the call and its arguments,
 * out-pointers are checked and cleared, and FailsEarly lets an injected result replace the real
 * one. Then the arguments are checked, and Finish records and returns the HRESULT. New objects
 * come from World::Create and reach out-parameters through MakeInto. Unimplemented methods still
 * pass through Begin and Finish, so they appear in the record with E_NOTIMPL or a fixed error.
 */
#include "objects.h"

#ifdef _WIN32
#include <audioclient.h>  // AUDCLNT_E_DEVICE_INVALIDATED
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

// Records a plain value: a flow, a class context or an access mode.
CallRecord WithValue(std::int32_t value) {
  CallRecord args;
  args.value = value;
  return args;
}

// Records an index argument, such as a channel, device, part or jack number.
CallRecord WithIndex(UINT index) {
  CallRecord args;
  args.index = index;
  return args;
}

// Records a write: the optional channel, level and value, and whether the event context was null,
// not the context GUID itself.
CallRecord WithWrite(std::optional<UINT> channel, std::optional<float> level,
                     std::optional<std::int32_t> value, LPCGUID context) {
  CallRecord args;
  args.index = channel;
  args.level = level;
  args.value = value;
  args.nullContext = context == nullptr;
  return args;
}

// Stores a new object into a COM out-parameter.
template <class Interface, class Object, class... Args>
void MakeInto(Interface** out, Args&&... args) {
  *out = World::Get().Create<Object>(std::forward<Args>(args)...);
}

}  // namespace

// Allocates size + 1 WCHARs through the World's CoTaskMem allocator and copies the UTF-16 text
// plus a terminating zero. An empty string gives a one-character buffer holding only the
// terminator. The caller frees the result with CoTaskMemFree, as COM string out-parameters
// require.
WCHAR* CoTaskMemCopy(const std::u16string& text) {
  auto* copy =
      static_cast<WCHAR*>(World::Get().AllocateCoTaskMem((text.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  copy[text.size()] = 0;
  return copy;
}

// Each call makes a new enumerator object in the World.
DeviceEnumerator* MakeDeviceEnumerator() { return World::Get().Create<DeviceEnumerator>(); }

HRESULT CreateDeviceEnumerator(REFIID riid, void** object) {
  World& world = World::Get();
  if (!world.CardError().empty()) {
    // An empty machine would look like a machine without sound hardware.
    if (world.FirstReportOfCardError())
      edge::TellUser("simulated Core Audio service: " + world.CardError());
    // The card error is checked before the IID, so a failed load answers CardNotLoaded even for an
    // IID the enumerator does not support.
    return CardNotLoaded;
  }
  // Both accepted IIDs receive the same pointer, cast to IMMDeviceEnumerator, which also serves as
  // its IUnknown.
  if (riid != __uuidof(IMMDeviceEnumerator) && riid != __uuidof(IUnknown)) return E_NOINTERFACE;
  *object = static_cast<IMMDeviceEnumerator*>(MakeDeviceEnumerator());
  return S_OK;
}

// --- IMMDeviceEnumerator ---

HRESULT DeviceEnumerator::EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                             IMMDeviceCollection** ppDevices) {
  // The flow is recorded before any check, so even a call with a null out-pointer leaves a record.
  const World::Call call = Begin("EnumAudioEndpoints", WithValue(dataFlow));
  if (ppDevices == nullptr) return Finish(call, E_POINTER);
  *ppDevices = nullptr;
  // The out-pointer is checked and cleared before FailsEarly, so a null pointer wins over an
  // injection, and an injected failure returns with the pointer null.
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Refuses flows outside eRender..eAll and any state bit beyond DEVICE_STATEMASK_ALL. A zero mask
  // passes this check but matches no endpoint, which gives an empty collection.
  if (dataFlow < eRender || dataFlow > eAll || (dwStateMask & ~DEVICE_STATEMASK_ALL) != 0)
    return Finish(call, E_INVALIDARG);
  std::vector<Endpoint*> listed;
  // Lists endpoints in World order, and eAll accepts both directions; e.g. the mask
  // DEVICE_STATE_ACTIVE skips an unplugged endpoint.
  for (const auto& endpoint : World::Get().Endpoints())
    if ((dataFlow == eAll || endpoint->flow == dataFlow) && (endpoint->state & dwStateMask) != 0)
      listed.push_back(endpoint.get());
  // The collection keeps the endpoint pointers, not Device objects; Item makes a new Device on
  // each call.
  MakeInto<IMMDeviceCollection, DeviceCollection>(ppDevices, std::move(listed));
  return Finish(call, S_OK);
}

HRESULT DeviceEnumerator::GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role,
                                                  IMMDevice** ppEndpoint) {
  const World::Call call = Begin("GetDefaultAudioEndpoint", WithValue(dataFlow));
  if (ppEndpoint == nullptr) return Finish(call, E_POINTER);
  *ppEndpoint = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // eAll is refused here, although EnumAudioEndpoints accepts it.
  if (dataFlow != eRender && dataFlow != eCapture) return Finish(call, E_INVALIDARG);
  if (role < eConsole || role > eCommunications) return Finish(call, E_INVALIDARG);
  // A missing default key, a key that names no endpoint, and a default that is not active all give
  // E_NOTFOUND.
  const std::string* key = World::Get().DefaultKey(dataFlow, role);
  Endpoint* endpoint = key != nullptr ? World::Get().FindEndpoint(*key) : nullptr;
  if (endpoint == nullptr || endpoint->state != DEVICE_STATE_ACTIVE)
    return Finish(call, E_NOTFOUND);
  MakeInto<IMMDevice, Device>(ppEndpoint, *endpoint);
  return Finish(call, S_OK);
}

HRESULT DeviceEnumerator::GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) {
  CallRecord args;
  // The id is recorded only when given; the record is made before the null checks.
  if (pwstrId != nullptr) args.text = FromWide(pwstrId);
  const World::Call call = Begin("GetDevice", args);
  if (ppDevice == nullptr || pwstrId == nullptr) return Finish(call, E_POINTER);
  *ppDevice = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Matches the id exactly, whatever the endpoint's state, unlike GetDefaultAudioEndpoint, which
  // needs an active endpoint.
  for (const auto& endpoint : World::Get().Endpoints())
    if (endpoint->id == FromWide(pwstrId)) {
      MakeInto<IMMDevice, Device>(ppDevice, *endpoint);
      return Finish(call, S_OK);
    }
  return Finish(call, E_NOTFOUND);
}

HRESULT DeviceEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient*) {
  // Registration is not supported, but the call is still recorded.
  return Finish(Begin("RegisterEndpointNotificationCallback"), E_NOTIMPL);
}

HRESULT DeviceEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient*) {
  return Finish(Begin("UnregisterEndpointNotificationCallback"), E_NOTIMPL);
}

// --- IMMDeviceCollection ---

HRESULT DeviceCollection::GetCount(UINT* pcDevices) {
  const World::Call call = Begin("GetCount");
  if (pcDevices == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pcDevices = static_cast<UINT>(endpoints_.size());
  return Finish(call, S_OK);
}

HRESULT DeviceCollection::Item(UINT nDevice, IMMDevice** ppDevice) {
  const World::Call call = Begin("Item", WithIndex(nDevice));
  if (ppDevice == nullptr) return Finish(call, E_POINTER);
  *ppDevice = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Indices start at 0; e.g. a count of 3 accepts 0, 1 and 2 and refuses 3.
  if (nDevice >= endpoints_.size()) return Finish(call, E_INVALIDARG);
  MakeInto<IMMDevice, Device>(ppDevice, *endpoints_[nDevice]);
  return Finish(call, S_OK);
}

// --- IMMDevice ---

HRESULT Device::Activate(REFIID iid, DWORD dwClsCtx, PROPVARIANT*, void** ppInterface) {
  // The class context and IID are recorded; the activation parameters are ignored.
  CallRecord args = WithValue(static_cast<std::int32_t>(dwClsCtx));
  args.iid = iid;
  const World::Call call = Begin("Activate", args);
  if (ppInterface == nullptr) return Finish(call, E_POINTER);
  *ppInterface = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Any state but active fails activation, and this is checked before the IID.
  if (endpoint_.state != DEVICE_STATE_ACTIVE) return Finish(call, AUDCLNT_E_DEVICE_INVALIDATED);
  // Each activation makes a new EndpointVolume over the same endpoint, which shares that
  // endpoint's volume model.
  if (iid == __uuidof(IAudioEndpointVolume)) {
    MakeInto<IAudioEndpointVolume, EndpointVolume>(
        reinterpret_cast<IAudioEndpointVolume**>(ppInterface), endpoint_);
    return Finish(call, S_OK);
  }
  // Topology is offered only when the endpoint's offersTopology is set; otherwise IDeviceTopology
  // falls through to E_NOINTERFACE.
  if (iid == __uuidof(IDeviceTopology) && endpoint_.offersTopology) {
    MakeInto<IDeviceTopology, DeviceTopology>(reinterpret_cast<IDeviceTopology**>(ppInterface),
                                              endpoint_);
    return Finish(call, S_OK);
  }
  return Finish(call, E_NOINTERFACE);
}

HRESULT Device::OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) {
  const World::Call call = Begin("OpenPropertyStore", WithValue(static_cast<int>(stgmAccess)));
  if (ppProperties == nullptr) return Finish(call, E_POINTER);
  *ppProperties = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Access modes above 2 are refused. Modes 0 to 2 open the same store, whose SetValue and Commit
  // always refuse.
  if (stgmAccess > 2) return Finish(call, E_INVALIDARG);
  MakeInto<IPropertyStore, PropertyStore>(ppProperties, endpoint_);
  return Finish(call, S_OK);
}

HRESULT Device::GetId(LPWSTR* ppstrId) {
  const World::Call call = Begin("GetId");
  if (ppstrId == nullptr) return Finish(call, E_POINTER);
  *ppstrId = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // A new CoTaskMem copy on every call; the pointer is stored only after the allocation succeeds.
  WCHAR* id = CoTaskMemCopy(endpoint_.id);
  if (id == nullptr) return Finish(call, E_OUTOFMEMORY);
  *ppstrId = id;
  return Finish(call, S_OK);
}

HRESULT Device::GetState(DWORD* pdwState) {
  const World::Call call = Begin("GetState");
  if (pdwState == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pdwState = endpoint_.state;
  return Finish(call, S_OK);
}

// --- IPropertyStore ---

namespace {

// The keys the store holds, in the order GetAt gives them: the friendly name
// always, then those the endpoint was given.
std::vector<PROPERTYKEY> StoredKeys(const Endpoint& endpoint) {
  const EndpointProperties& properties = endpoint.properties;
  // The friendly name is always listed, so the count is at least 1; e.g. an endpoint given only a
  // description and a form factor has 3 keys.
  std::vector<PROPERTYKEY> keys = {PKEY_Device_FriendlyName};
  if (properties.description) keys.push_back(PKEY_Device_DeviceDesc);
  if (properties.interfaceName) keys.push_back(PKEY_DeviceInterface_FriendlyName);
  if (properties.formFactor) keys.push_back(PKEY_AudioEndpoint_FormFactor);
  if (properties.guid) keys.push_back(PKEY_AudioEndpoint_GUID);
  return keys;
}

}  // namespace

HRESULT PropertyStore::GetCount(DWORD* cProps) {
  const World::Call call = Begin("GetCount");
  if (cProps == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *cProps = static_cast<DWORD>(StoredKeys(endpoint_).size());
  return Finish(call, S_OK);
}

HRESULT PropertyStore::GetAt(DWORD iProp, PROPERTYKEY* pkey) {
  const World::Call call = Begin("GetAt", WithIndex(iProp));
  if (pkey == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  const std::vector<PROPERTYKEY> keys = StoredKeys(endpoint_);
  // The index is checked against the same ordering that StoredKeys gives GetCount.
  if (iProp >= keys.size()) return Finish(call, E_INVALIDARG);
  *pkey = keys[iProp];
  return Finish(call, S_OK);
}

HRESULT PropertyStore::GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) {
  const World::Call call = Begin("GetValue");
  if (pv == nullptr) return Finish(call, E_POINTER);
  // The variant is cleared before the injection check, so any failure returns it as VT_EMPTY.
  PropVariantInit(pv);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  const EndpointProperties& properties = endpoint_.properties;
  // The three text properties share one path: text points at the optional that matches the key.
  const std::optional<std::u16string>* text = nullptr;
  if (key == PKEY_Device_DeviceDesc) text = &properties.description;
  if (key == PKEY_DeviceInterface_FriendlyName) text = &properties.interfaceName;
  if (key == PKEY_AudioEndpoint_GUID) text = &properties.guid;
  // A known text key whose text is absent falls through the later checks and ends as an empty
  // value with S_OK.
  if (text != nullptr && text->has_value()) {
    pv->pwszVal = CoTaskMemCopy(**text);
    if (pv->pwszVal == nullptr) return Finish(call, E_OUTOFMEMORY);
    pv->vt = VT_LPWSTR;
    return Finish(call, S_OK);
  }
  if (key == PKEY_AudioEndpoint_FormFactor && properties.formFactor) {
    pv->ulVal = *properties.formFactor;
    pv->vt = VT_UI4;
    return Finish(call, S_OK);
  }
  // An unknown key, or a known one that was not given, answers S_OK with VT_EMPTY, not an error.
  if (!(key == PKEY_Device_FriendlyName)) return Finish(call, S_OK);  // an empty value
  const NameValue& name = endpoint_.nameValue;
  const std::int64_t number = name.number;
  // The friendly name's type comes from the endpoint's name value, and integers are narrowed by
  // plain casts; e.g. number 300 read as VT_UI1 gives 44.
  switch (name.type) {
    case VT_LPWSTR:
      // With nullText, pwszVal stays null while vt still says VT_LPWSTR.
      if (!name.nullText) {
        pv->pwszVal = CoTaskMemCopy(endpoint_.friendlyName);
        if (pv->pwszVal == nullptr) return Finish(call, E_OUTOFMEMORY);
      }
      break;
    case VT_BSTR:
      if (!name.nullText) {
        pv->bstrVal = edge::AllocateBstr(endpoint_.friendlyName);
        if (pv->bstrVal == nullptr) return Finish(call, E_OUTOFMEMORY);
      }
      break;
    case VT_I1:
      pv->cVal = static_cast<char>(number);
      break;
    case VT_UI1:
      pv->bVal = static_cast<BYTE>(number);
      break;
    case VT_I2:
      pv->iVal = static_cast<std::int16_t>(number);
      break;
    case VT_UI2:
      pv->uiVal = static_cast<std::uint16_t>(number);
      break;
    case VT_I4:
      pv->lVal = static_cast<LONG>(number);
      break;
    case VT_UI4:
      pv->ulVal = static_cast<ULONG>(number);
      break;
    case VT_I8:
      pv->hVal.QuadPart = number;
      break;
    case VT_UI8:
      pv->uhVal.QuadPart = static_cast<std::uint64_t>(number);
      break;
    case VT_INT:
      pv->intVal = static_cast<int>(number);
      break;
    case VT_UINT:
      pv->uintVal = static_cast<UINT>(number);
      break;
    // VT_R8 gives the stored number converted to double.
    case VT_R8:
      pv->dblVal = static_cast<double>(number);
      break;
    default:
      break;  // VT_EMPTY, or an empty value of another type
  }
  // vt is set last, after any allocation, so a failed allocation returns the variant still empty.
  pv->vt = name.type;
  return Finish(call, S_OK);
}

HRESULT PropertyStore::SetValue(REFPROPERTYKEY, REFPROPVARIANT) {
  // Every write is refused with the same access-denied code, whatever access mode the store was
  // opened with.
  constexpr auto kAccessDenied = static_cast<HRESULT>(0x80030005u);  // opened for reading
  return Finish(Begin("SetValue"), kAccessDenied);
}

HRESULT PropertyStore::Commit() {
  constexpr auto kAccessDenied = static_cast<HRESULT>(0x80030005u);
  return Finish(Begin("Commit"), kAccessDenied);
}

// --- IAudioEndpointVolume ---

HRESULT EndpointVolume::RegisterControlChangeNotify(IAudioEndpointVolumeCallback*) {
  // Change notifications are not supported, so volume changes are seen only by reading the model
  // again.
  return Finish(Begin("RegisterControlChangeNotify"), E_NOTIMPL);
}

HRESULT EndpointVolume::UnregisterControlChangeNotify(IAudioEndpointVolumeCallback*) {
  return Finish(Begin("UnregisterControlChangeNotify"), E_NOTIMPL);
}

HRESULT EndpointVolume::GetChannelCount(UINT* pnChannelCount) {
  const World::Call call = Begin("GetChannelCount");
  if (pnChannelCount == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pnChannelCount = model_.channelCount;
  return Finish(call, S_OK);
}

// Moves the master and every channel to one level, which keeps the master equal to the loudest
// channel.
void EndpointVolume::SetAllChannels(float level) {
  model_.masterDb = level;
  std::fill(model_.channelDb.begin(), model_.channelDb.end(), level);
}

HRESULT EndpointVolume::SetMasterVolumeLevel(float fLevelDB, LPCGUID pguidEventContext) {
  const World::Call call =
      Begin("SetMasterVolumeLevel", WithWrite({}, fLevelDB, {}, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // An out-of-range level, NaN included, leaves the model unchanged.
  if (!InRange(fLevelDB)) return Finish(call, E_INVALIDARG);
  SetAllChannels(fLevelDB);
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::SetMasterVolumeLevelScalar(float fLevel, LPCGUID pguidEventContext) {
  // The scalar (0 to 1) forms are recorded but not implemented; only the decibel forms change the
  // model.
  return Finish(Begin("SetMasterVolumeLevelScalar", WithWrite({}, fLevel, {}, pguidEventContext)),
                E_NOTIMPL);
}

HRESULT EndpointVolume::GetMasterVolumeLevel(float* pfLevelDB) {
  const World::Call call = Begin("GetMasterVolumeLevel");
  if (pfLevelDB == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pfLevelDB = model_.masterDb;
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::GetMasterVolumeLevelScalar(float*) {
  return Finish(Begin("GetMasterVolumeLevelScalar"), E_NOTIMPL);
}

HRESULT EndpointVolume::SetChannelVolumeLevel(UINT nChannel, float fLevelDB,
                                              LPCGUID pguidEventContext) {
  const World::Call call =
      Begin("SetChannelVolumeLevel", WithWrite(nChannel, fLevelDB, {}, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // The channel is checked against channelCount before channelDb is indexed.
  if (nChannel >= model_.channelCount || !InRange(fLevelDB)) return Finish(call, E_INVALIDARG);
  model_.channelDb[nChannel] = fLevelDB;
  // The master follows the loudest channel; e.g. channels [-10, -20] with channel 0 set to -30
  // become [-30, -20], and the master becomes -20.
  model_.masterDb = *std::max_element(model_.channelDb.begin(), model_.channelDb.end());
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::SetChannelVolumeLevelScalar(UINT nChannel, float fLevel,
                                                    LPCGUID pguidEventContext) {
  return Finish(
      Begin("SetChannelVolumeLevelScalar", WithWrite(nChannel, fLevel, {}, pguidEventContext)),
      E_NOTIMPL);
}

HRESULT EndpointVolume::GetChannelVolumeLevel(UINT nChannel, float* pfLevelDB) {
  const World::Call call = Begin("GetChannelVolumeLevel", WithIndex(nChannel));
  if (pfLevelDB == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  if (nChannel >= model_.channelCount) return Finish(call, E_INVALIDARG);
  *pfLevelDB = model_.channelDb[nChannel];
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::GetChannelVolumeLevelScalar(UINT nChannel, float*) {
  return Finish(Begin("GetChannelVolumeLevelScalar", WithIndex(nChannel)), E_NOTIMPL);
}

HRESULT EndpointVolume::SetMute(BOOL bMute, LPCGUID pguidEventContext) {
  const World::Call call = Begin("SetMute", WithWrite({}, {}, bMute, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // As documented: S_FALSE when the state does not change.
  if ((bMute != FALSE) == (model_.mute != FALSE)) return Finish(call, S_FALSE);
  // Stores the caller's BOOL as given, so any non-zero value reads back unchanged.
  model_.mute = bMute;
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::GetMute(BOOL* pbMute) {
  const World::Call call = Begin("GetMute");
  if (pbMute == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pbMute = model_.mute;
  return Finish(call, S_OK);
}

UINT EndpointVolume::CurrentStep() const {
  // Rounds to the nearest step; e.g. min -65.25, step 0.75 and master -0.4 give 64.85 / 0.75 =
  // 86.47, so step 86.
  return static_cast<UINT>(std::lround((model_.masterDb - model_.minDb) / model_.stepDb));
}

// The step count includes both ends; e.g. -65.25 to 0 at 0.75 gives 87 + 1 = 88 steps.
HRESULT EndpointVolume::GetVolumeStepInfo(UINT* pnStep, UINT* pnStepCount) {
  const World::Call call = Begin("GetVolumeStepInfo");
  if (pnStep == nullptr || pnStepCount == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pnStep = CurrentStep();
  *pnStepCount = static_cast<UINT>(std::lround((model_.maxDb - model_.minDb) / model_.stepDb)) + 1;
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::VolumeStepUp(LPCGUID pguidEventContext) {
  const World::Call call = Begin("VolumeStepUp", WithWrite({}, {}, {}, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Goes one whole step above the rounded current step, capped at maxDb; e.g. step 86 goes to
  // -65.25 + 87 * 0.75 = 0. A master between steps snaps onto the grid.
  SetAllChannels(std::min(model_.maxDb, model_.minDb + (CurrentStep() + 1) * model_.stepDb));
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::VolumeStepDown(LPCGUID pguidEventContext) {
  const World::Call call = Begin("VolumeStepDown", WithWrite({}, {}, {}, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  const UINT step = CurrentStep();
  // At step 0 it stays at minDb, so it never goes below the range. Every channel is set, even ones
  // that differed.
  SetAllChannels(model_.minDb + (step == 0 ? 0 : step - 1) * model_.stepDb);
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::QueryHardwareSupport(DWORD* pdwHardwareSupportMask) {
  const World::Call call = Begin("QueryHardwareSupport");
  if (pdwHardwareSupportMask == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pdwHardwareSupportMask = 0;  // everything is done in software
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::GetVolumeRange(float* pflVolumeMindB, float* pflVolumeMaxdB,
                                       float* pflVolumeIncrementdB) {
  const World::Call call = Begin("GetVolumeRange");
  if (pflVolumeMindB == nullptr || pflVolumeMaxdB == nullptr || pflVolumeIncrementdB == nullptr)
    return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pflVolumeMindB = model_.minDb;
  *pflVolumeMaxdB = model_.maxDb;
  *pflVolumeIncrementdB = model_.stepDb;
  return Finish(call, S_OK);
}

// --- IDeviceTopology of an endpoint ---

HRESULT DeviceTopology::GetConnectorCount(UINT* pCount) {
  // An endpoint's topology always reports one connector: the endpoint's own.
  const World::Call call = Begin("GetConnectorCount");
  if (pCount == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pCount = 1;
  return Finish(call, S_OK);
}

HRESULT DeviceTopology::GetConnector(UINT nIndex, IConnector** ppConnector) {
  const World::Call call = Begin("GetConnector", WithIndex(nIndex));
  if (ppConnector == nullptr) return Finish(call, E_POINTER);
  *ppConnector = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Only index 0 exists.
  if (nIndex != 0) return Finish(call, E_INVALIDARG);
  MakeInto<IConnector, EndpointConnector>(ppConnector, endpoint_);
  return Finish(call, S_OK);
}

// An endpoint's topology has no subunits.
HRESULT DeviceTopology::GetSubunitCount(UINT* pCount) {
  const World::Call call = Begin("GetSubunitCount");
  if (pCount == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pCount = 0;
  return Finish(call, S_OK);
}

// With no subunits or parts here, every lookup answers E_INVALIDARG; it is recorded without an
// injection check.
HRESULT DeviceTopology::GetSubunit(UINT nIndex, ISubunit** ppSubunit) {
  const World::Call call = Begin("GetSubunit", WithIndex(nIndex));
  if (ppSubunit != nullptr) *ppSubunit = nullptr;
  return Finish(call, E_INVALIDARG);
}

HRESULT DeviceTopology::GetPartById(UINT nId, IPart** ppPart) {
  const World::Call call = Begin("GetPartById", WithIndex(nId));
  if (ppPart != nullptr) *ppPart = nullptr;
  return Finish(call, E_INVALIDARG);
}

HRESULT DeviceTopology::GetDeviceId(LPWSTR* ppwstrDeviceId) {
  const World::Call call = Begin("GetDeviceId");
  if (ppwstrDeviceId == nullptr) return Finish(call, E_POINTER);
  *ppwstrDeviceId = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  WCHAR* id = CoTaskMemCopy(endpoint_.id);
  if (id == nullptr) return Finish(call, E_OUTOFMEMORY);
  *ppwstrDeviceId = id;
  return Finish(call, S_OK);
}

HRESULT DeviceTopology::GetSignalPath(IPart*, IPart*, BOOL, IPartsList** ppParts) {
  if (ppParts != nullptr) *ppParts = nullptr;
  // The out-pointer is cleared before the call is recorded as not implemented.
  return Finish(Begin("GetSignalPath"), E_NOTIMPL);
}

// --- IConnector of an endpoint ---

HRESULT EndpointConnector::GetType(ConnectorType* pType) {
  // An endpoint's own connector always reports Software_Fixed.
  const World::Call call = Begin("GetType");
  if (pType == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pType = Software_Fixed;
  return Finish(call, S_OK);
}

// An endpoint's own connector always reports flow In.
HRESULT EndpointConnector::GetDataFlow(DataFlow* pFlow) {
  const World::Call call = Begin("GetDataFlow");
  if (pFlow == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pFlow = In;
  return Finish(call, S_OK);
}

HRESULT EndpointConnector::ConnectTo(IConnector*) { return Finish(Begin("ConnectTo"), E_NOTIMPL); }

HRESULT EndpointConnector::Disconnect() { return Finish(Begin("Disconnect"), E_NOTIMPL); }

HRESULT EndpointConnector::IsConnected(BOOL* pbConnected) {
  const World::Call call = Begin("IsConnected");
  if (pbConnected == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pbConnected = endpoint_.connectedTo != nullptr;
  return Finish(call, S_OK);
}

// Without an adapter the platform answers E_NOTFOUND.
HRESULT EndpointConnector::GetConnectedTo(IConnector** ppConTo) {
  const World::Call call = Begin("GetConnectedTo");
  if (ppConTo == nullptr) return Finish(call, E_POINTER);
  *ppConTo = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  if (endpoint_.connectedTo == nullptr) return Finish(call, E_NOTFOUND);
  // Gives the adapter part itself as the IConnector, so a caller can go from the endpoint into the
  // adapter's topology.
  MakeInto<IConnector, PartObject>(ppConTo, *endpoint_.connectedTo);
  return Finish(call, S_OK);
}

HRESULT EndpointConnector::GetConnectorIdConnectedTo(LPWSTR* ppwstrConnectorId) {
  if (ppwstrConnectorId != nullptr) *ppwstrConnectorId = nullptr;
  // Always E_NOTFOUND, even when connectedTo is set.
  return Finish(Begin("GetConnectorIdConnectedTo"), E_NOTFOUND);
}

HRESULT EndpointConnector::GetDeviceIdConnectedTo(LPWSTR* ppwstrDeviceId) {
  if (ppwstrDeviceId != nullptr) *ppwstrDeviceId = nullptr;
  return Finish(Begin("GetDeviceIdConnectedTo"), E_NOTFOUND);
}

// --- IPart and IConnector of an adapter part ---

void* PartObject::FindInterface(REFIID riid) {
  // Refuses IConnector for a part that is not a connector and ISubunit for one that is not a
  // subunit; every other IID goes to ComObject's lookup.
  if (riid == __uuidof(IConnector) && part_.type != PartType::Connector) return nullptr;
  if (riid == __uuidof(ISubunit) && part_.type != PartType::Subunit) return nullptr;
  return ComObject::FindInterface(riid);
}

HRESULT PartObject::GetName(LPWSTR* ppwstrName) {
  const World::Call call = Begin("GetName");
  if (ppwstrName == nullptr) return Finish(call, E_POINTER);
  *ppwstrName = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // A new CoTaskMem copy of the part's name for each call.
  WCHAR* name = CoTaskMemCopy(part_.name);
  if (name == nullptr) return Finish(call, E_OUTOFMEMORY);
  *ppwstrName = name;
  return Finish(call, S_OK);
}

HRESULT PartObject::GetLocalId(UINT* pnId) {
  const World::Call call = Begin("GetLocalId");
  if (pnId == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pnId = part_.localId;
  return Finish(call, S_OK);
}

HRESULT PartObject::GetGlobalId(LPWSTR* ppwstrGlobalId) {
  if (ppwstrGlobalId != nullptr) *ppwstrGlobalId = nullptr;
  // Global IDs are not implemented; the out-pointer is cleared first.
  return Finish(Begin("GetGlobalId"), E_NOTIMPL);
}

HRESULT PartObject::GetPartType(PartType* pPartType) {
  const World::Call call = Begin("GetPartType");
  if (pPartType == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pPartType = part_.type;
  return Finish(call, S_OK);
}

// GUID_NULL for a part whose card gives no subtype.
HRESULT PartObject::GetSubType(GUID* pSubType) {
  const World::Call call = Begin("GetSubType");
  if (pSubType == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pSubType = part_.subType;
  return Finish(call, S_OK);
}

HRESULT PartObject::GetControlInterfaceCount(UINT*) {
  return Finish(Begin("GetControlInterfaceCount"), E_NOTIMPL);
}

HRESULT PartObject::GetControlInterface(UINT nIndex, IControlInterface** ppInterfaceDesc) {
  if (ppInterfaceDesc != nullptr) *ppInterfaceDesc = nullptr;
  return Finish(Begin("GetControlInterface", WithIndex(nIndex)), E_NOTIMPL);
}

// Shared by the incoming and outgoing enumerations. method is the recorded call name, and suffix
// is appended to the part key to key the list object, e.g. "mix.incoming".
HRESULT PartObject::EnumParts(const char* method, const char* suffix,
                              const std::vector<Part*>& parts, IPartsList** ppParts) {
  const World::Call call = Begin(method);
  if (ppParts == nullptr) return Finish(call, E_POINTER);
  *ppParts = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // As documented: a part with no links in this direction answers E_NOTFOUND.
  if (parts.empty()) return Finish(call, E_NOTFOUND);
  // The list holds the part pointers in link order, so GetPart's index follows that order.
  MakeInto<IPartsList, PartsListObject>(ppParts, part_.key + suffix, parts);
  return Finish(call, S_OK);
}

HRESULT PartObject::EnumPartsIncoming(IPartsList** ppParts) {
  return EnumParts("EnumPartsIncoming", ".incoming", part_.incoming, ppParts);
}

HRESULT PartObject::EnumPartsOutgoing(IPartsList** ppParts) {
  return EnumParts("EnumPartsOutgoing", ".outgoing", part_.outgoing, ppParts);
}

// Hands out the topology of the adapter this part belongs to, so part_.adapter must be set.
HRESULT PartObject::VELMORA_PART_TOPOLOGY_METHOD(IDeviceTopology** ppTopology) {
  const World::Call call = Begin("GetTopologyObject");
  if (ppTopology == nullptr) return Finish(call, E_POINTER);
  *ppTopology = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  MakeInto<IDeviceTopology, AdapterTopology>(ppTopology, *part_.adapter);
  return Finish(call, S_OK);
}

// Records the context and IID, then makes the control object the part has for that IID. Each
// control's key is the part key plus a suffix, e.g. a part "mix" gives "mix.volume".
HRESULT PartObject::Activate(DWORD dwClsContext, REFIID refiid, void** ppvObject) {
  CallRecord args = WithValue(static_cast<std::int32_t>(dwClsContext));
  args.iid = refiid;
  const World::Call call = Begin("Activate", args);
  if (ppvObject == nullptr) return Finish(call, E_POINTER);
  *ppvObject = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  World& world = World::Get();
  const std::string& key = part_.key;
  void* made = nullptr;
  // A part answers only for the controls present in its record; e.g. IAudioMute on a part with no
  // mute value leaves made null.
  if (refiid == __uuidof(IAudioVolumeLevel) && part_.volume)
    made = static_cast<IAudioVolumeLevel*>(
        world.Create<LevelControlObject<IAudioVolumeLevel>>(key + ".volume", *part_.volume));
  else if (refiid == __uuidof(IAudioBass) && part_.bass)
    made = static_cast<IAudioBass*>(
        world.Create<LevelControlObject<IAudioBass>>(key + ".bass", *part_.bass));
  else if (refiid == __uuidof(IAudioTreble) && part_.treble)
    made = static_cast<IAudioTreble*>(
        world.Create<LevelControlObject<IAudioTreble>>(key + ".treble", *part_.treble));
  else if (refiid == __uuidof(IAudioMidrange) && part_.midrange)
    made = static_cast<IAudioMidrange*>(
        world.Create<LevelControlObject<IAudioMidrange>>(key + ".midrange", *part_.midrange));
  else if (refiid == __uuidof(IAudioMute) && part_.mute)
    made = static_cast<IAudioMute*>(world.Create<MuteObject>(key + ".mute", *part_.mute));
  else if (refiid == __uuidof(IAudioAutoGainControl) && part_.autoGain)
    made = static_cast<IAudioAutoGainControl*>(
        world.Create<SwitchObject<IAudioAutoGainControl>>(key + ".agc", *part_.autoGain));
  else if (refiid == __uuidof(IAudioLoudness) && part_.loudness)
    made = static_cast<IAudioLoudness*>(
        world.Create<SwitchObject<IAudioLoudness>>(key + ".loudness", *part_.loudness));
  else if (refiid == __uuidof(IAudioInputSelector) && part_.inputSelector)
    made = static_cast<IAudioInputSelector*>(
        world.Create<InputSelectorObject>(key + ".selector", part_));
  else if (refiid == __uuidof(IAudioPeakMeter) && part_.peakMeter)
    made = static_cast<IAudioPeakMeter*>(
        world.Create<PeakMeterObject>(key + ".peakmeter", *part_.peakMeter));
  else if (refiid == __uuidof(IKsJackDescription) && part_.jacks)
    made = static_cast<IKsJackDescription*>(
        world.Create<JackDescriptionObject>(key + ".jacks", *part_.jacks));
  // As documented: a part that is not this kind of control answers E_NOINTERFACE.
  if (made == nullptr) return Finish(call, E_NOINTERFACE);
  *ppvObject = made;
  return Finish(call, S_OK);
}

HRESULT PartObject::RegisterControlChangeCallback(REFGUID, IControlChangeNotify*) {
  return Finish(Begin("RegisterControlChangeCallback"), E_NOTIMPL);
}

HRESULT PartObject::UnregisterControlChangeCallback(IControlChangeNotify*) {
  return Finish(Begin("UnregisterControlChangeCallback"), E_NOTIMPL);
}

HRESULT PartObject::GetType(ConnectorType* pType) {
  const World::Call call = Begin("GetType");
  if (pType == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pType = part_.connectorType;
  return Finish(call, S_OK);
}

HRESULT PartObject::GetDataFlow(DataFlow* pFlow) {
  const World::Call call = Begin("GetDataFlow");
  if (pFlow == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pFlow = part_.outgoing.empty() ? Out : In;  // a signal leaves, or enters, through it
  return Finish(call, S_OK);
}

HRESULT PartObject::ConnectTo(IConnector*) { return Finish(Begin("ConnectTo"), E_NOTIMPL); }

HRESULT PartObject::Disconnect() { return Finish(Begin("Disconnect"), E_NOTIMPL); }

HRESULT PartObject::IsConnected(BOOL* pbConnected) {
  const World::Call call = Begin("IsConnected");
  if (pbConnected == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pbConnected = FALSE;
  return Finish(call, S_OK);
}

HRESULT PartObject::GetConnectedTo(IConnector** ppConTo) {
  if (ppConTo != nullptr) *ppConTo = nullptr;
  return Finish(Begin("GetConnectedTo"), E_NOTFOUND);
}

HRESULT PartObject::GetConnectorIdConnectedTo(LPWSTR* ppwstrConnectorId) {
  if (ppwstrConnectorId != nullptr) *ppwstrConnectorId = nullptr;
  return Finish(Begin("GetConnectorIdConnectedTo"), E_NOTFOUND);
}

HRESULT PartObject::GetDeviceIdConnectedTo(LPWSTR* ppwstrDeviceId) {
  if (ppwstrDeviceId != nullptr) *ppwstrDeviceId = nullptr;
  return Finish(Begin("GetDeviceIdConnectedTo"), E_NOTFOUND);
}

// --- IPartsList ---

HRESULT PartsListObject::GetCount(UINT* pCount) {
  const World::Call call = Begin("GetCount");
  if (pCount == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pCount = static_cast<UINT>(parts_.size());
  return Finish(call, S_OK);
}

HRESULT PartsListObject::GetPart(UINT nIndex, IPart** ppPart) {
  const World::Call call = Begin("GetPart", WithIndex(nIndex));
  if (ppPart == nullptr) return Finish(call, E_POINTER);
  *ppPart = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Indices start at 0; e.g. a list of 2 refuses 2.
  if (nIndex >= parts_.size()) return Finish(call, E_INVALIDARG);
  MakeInto<IPart, PartObject>(ppPart, *parts_[nIndex]);
  return Finish(call, S_OK);
}

// --- IDeviceTopology of an adapter ---

HRESULT AdapterTopology::GetConnectorCount(UINT* pCount) {
  // Counts only the adapter's connectors list.
  const World::Call call = Begin("GetConnectorCount");
  if (pCount == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pCount = static_cast<UINT>(adapter_.connectors.size());
  return Finish(call, S_OK);
}

HRESULT AdapterTopology::GetConnector(UINT nIndex, IConnector** ppConnector) {
  const World::Call call = Begin("GetConnector", WithIndex(nIndex));
  if (ppConnector == nullptr) return Finish(call, E_POINTER);
  *ppConnector = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  if (nIndex >= adapter_.connectors.size()) return Finish(call, E_INVALIDARG);
  MakeInto<IConnector, PartObject>(ppConnector, *adapter_.connectors[nIndex]);
  return Finish(call, S_OK);
}

// Derived as all parts minus connectors.
HRESULT AdapterTopology::GetSubunitCount(UINT* pCount) {
  const World::Call call = Begin("GetSubunitCount");
  if (pCount == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pCount = static_cast<UINT>(adapter_.parts.size() - adapter_.connectors.size());
  return Finish(call, S_OK);
}

// The subunits in the order of the parts, as the connectors are.
HRESULT AdapterTopology::GetSubunit(UINT nIndex, ISubunit** ppSubunit) {
  const World::Call call = Begin("GetSubunit", WithIndex(nIndex));
  if (ppSubunit == nullptr) return Finish(call, E_POINTER);
  *ppSubunit = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Counts only subunit parts; e.g. parts [connector, subunit, connector, subunit] map index 1 to
  // the fourth part.
  UINT index = 0;
  for (const auto& part : adapter_.parts)
    if (part->type == PartType::Subunit && index++ == nIndex) {
      MakeInto<ISubunit, PartObject>(ppSubunit, *part);
      return Finish(call, S_OK);
    }
  return Finish(call, E_INVALIDARG);
}

HRESULT AdapterTopology::GetPartById(UINT nId, IPart** ppPart) {
  const World::Call call = Begin("GetPartById", WithIndex(nId));
  if (ppPart == nullptr) return Finish(call, E_POINTER);
  *ppPart = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // The part comes from adapter_.ById; a null result gives E_INVALIDARG.
  Part* part = adapter_.ById(nId);
  if (part == nullptr) return Finish(call, E_INVALIDARG);
  MakeInto<IPart, PartObject>(ppPart, *part);
  return Finish(call, S_OK);
}

HRESULT AdapterTopology::GetDeviceId(LPWSTR* ppwstrDeviceId) {
  const World::Call call = Begin("GetDeviceId");
  if (ppwstrDeviceId == nullptr) return Finish(call, E_POINTER);
  *ppwstrDeviceId = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // A new CoTaskMem copy of the adapter's device id, not the endpoint's.
  WCHAR* id = CoTaskMemCopy(adapter_.deviceId);
  if (id == nullptr) return Finish(call, E_OUTOFMEMORY);
  *ppwstrDeviceId = id;
  return Finish(call, S_OK);
}

HRESULT AdapterTopology::GetSignalPath(IPart*, IPart*, BOOL, IPartsList** ppParts) {
  if (ppParts != nullptr) *ppParts = nullptr;
  return Finish(Begin("GetSignalPath"), E_NOTIMPL);
}

// --- per-channel decibel controls ---

template <class Interface>
HRESULT LevelControlObject<Interface>::GetChannelCount(UINT* pcChannels) {
  const World::Call call = this->Begin("GetChannelCount");
  if (pcChannels == nullptr) return this->Finish(call, E_POINTER);
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  *pcChannels = static_cast<UINT>(control_.channels.size());
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::GetLevelRange(UINT nChannel, float* pfMinLevelDB,
                                                     float* pfMaxLevelDB, float* pfStepping) {
  const World::Call call = this->Begin("GetLevelRange", WithIndex(nChannel));
  if (pfMinLevelDB == nullptr || pfMaxLevelDB == nullptr || pfStepping == nullptr)
    return this->Finish(call, E_POINTER);
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  // Each channel has its own range, so the index is checked before the channel is read.
  if (nChannel >= control_.channels.size()) return this->Finish(call, E_INVALIDARG);
  const ChannelLevel& channel = control_.channels[nChannel];
  *pfMinLevelDB = channel.minDb;
  *pfMaxLevelDB = channel.maxDb;
  *pfStepping = channel.stepDb;
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::GetLevel(UINT nChannel, float* pfLevelDB) {
  const World::Call call = this->Begin("GetLevel", WithIndex(nChannel));
  if (pfLevelDB == nullptr) return this->Finish(call, E_POINTER);
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  if (nChannel >= control_.channels.size()) return this->Finish(call, E_INVALIDARG);
  *pfLevelDB = control_.channels[nChannel].levelDb;
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::SetLevel(UINT nChannel, float fLevelDB,
                                                LPCGUID pguidEventContext) {
  const World::Call call =
      this->Begin("SetLevel", WithWrite(nChannel, fLevelDB, {}, pguidEventContext));
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  // A level out of range is clamped, not refused; only NaN and a bad channel are refused. NaN
  // needs its own test because clamp would store it unchanged; e.g. range -96 to 0 and level 6
  // store 0.
  if (nChannel >= control_.channels.size() || std::isnan(fLevelDB))
    return this->Finish(call, E_INVALIDARG);
  ChannelLevel& channel = control_.channels[nChannel];
  channel.levelDb = std::clamp(fLevelDB, channel.minDb, channel.maxDb);
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::SetLevelUniform(float fLevelDB, LPCGUID pguidEventContext) {
  // The uniform and all-channel writes are recorded but not implemented; SetLevelAllChannels
  // records the channel count as the index.
  return this->Finish(
      this->Begin("SetLevelUniform", WithWrite({}, fLevelDB, {}, pguidEventContext)), E_NOTIMPL);
}

template <class Interface>
HRESULT LevelControlObject<Interface>::SetLevelAllChannels(float*, ULONG cChannels,
                                                           LPCGUID pguidEventContext) {
  return this->Finish(
      this->Begin("SetLevelAllChannels", WithWrite(cChannels, {}, {}, pguidEventContext)),
      E_NOTIMPL);
}

// Explicit instantiations, because these template methods are defined in this file and not in a
// header.
template class LevelControlObject<IAudioVolumeLevel>;
template class LevelControlObject<IAudioBass>;
template class LevelControlObject<IAudioTreble>;
template class LevelControlObject<IAudioMidrange>;

// --- mute and on/off switches ---

HRESULT MuteObject::SetMute(BOOL bMuted, LPCGUID pguidEventContext) {
  const World::Call call = Begin("SetMute", WithWrite({}, {}, bMuted, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Always answers S_OK, unlike the endpoint volume's SetMute, which answers S_FALSE when nothing
  // changes.
  muted_ = bMuted;
  return Finish(call, S_OK);
}

HRESULT MuteObject::GetMute(BOOL* pbMuted) {
  const World::Call call = Begin("GetMute");
  if (pbMuted == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pbMuted = muted_;
  return Finish(call, S_OK);
}

template <class Interface>
HRESULT SwitchObject<Interface>::GetEnabled(BOOL* pbEnabled) {
  const World::Call call = this->Begin("GetEnabled");
  if (pbEnabled == nullptr) return this->Finish(call, E_POINTER);
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  *pbEnabled = enabled_;
  return this->Finish(call, S_OK);
}

template <class Interface>
HRESULT SwitchObject<Interface>::SetEnabled(BOOL bEnable, LPCGUID pguidEventContext) {
  const World::Call call = this->Begin("SetEnabled", WithWrite({}, {}, bEnable, pguidEventContext));
  if (this->FailsEarly(call)) return this->Finish(call, *call.injected);
  // Stores the BOOL as given, with no check that it changed.
  enabled_ = bEnable;
  return this->Finish(call, S_OK);
}

template class SwitchObject<IAudioAutoGainControl>;
template class SwitchObject<IAudioLoudness>;

// --- input selector and peak meter ---

HRESULT InputSelectorObject::GetSelection(UINT* pnIdSelected) {
  // Reads part_.inputSelector, the value SetSelection writes.
  const World::Call call = Begin("GetSelection");
  if (pnIdSelected == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pnIdSelected = *part_.inputSelector;
  return Finish(call, S_OK);
}

HRESULT InputSelectorObject::SetSelection(UINT nIdSelect, LPCGUID pguidEventContext) {
  const World::Call call = Begin(
      "SetSelection", WithWrite({}, {}, static_cast<std::int32_t>(nIdSelect), pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Only the local ID of one of the part's incoming parts may be selected; e.g. inputs with IDs 4
  // and 7 refuse 5.
  if (std::none_of(part_.incoming.begin(), part_.incoming.end(),
                   [&](const Part* input) { return input->localId == nIdSelect; }))
    return Finish(call, E_INVALIDARG);
  part_.inputSelector = nIdSelect;
  return Finish(call, S_OK);
}

HRESULT PeakMeterObject::GetChannelCount(UINT* pcChannels) {
  const World::Call call = Begin("GetChannelCount");
  if (pcChannels == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pcChannels = channels_;
  return Finish(call, S_OK);
}

HRESULT PeakMeterObject::GetLevel(UINT nChannel, float* pfLevel) {
  const World::Call call = Begin("GetLevel", WithIndex(nChannel));
  if (pfLevel == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Every valid channel reads a peak of 0.
  if (nChannel >= channels_) return Finish(call, E_INVALIDARG);
  *pfLevel = 0.0f;
  return Finish(call, S_OK);
}

// --- IKsJackDescription ---

HRESULT JackDescriptionObject::GetJackCount(UINT* pcJacks) {
  const World::Call call = Begin("GetJackCount");
  if (pcJacks == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pcJacks = static_cast<UINT>(jacks_.size());
  return Finish(call, S_OK);
}

HRESULT JackDescriptionObject::GetJackDescription(UINT nJack, KSJACK_DESCRIPTION* pDescription) {
  const World::Call call = Begin("GetJackDescription", WithIndex(nJack));
  if (pDescription == nullptr) return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Copies out the stored jack description by value.
  if (nJack >= jacks_.size()) return Finish(call, E_INVALIDARG);
  *pDescription = jacks_[nJack];
  return Finish(call, S_OK);
}

}  // namespace sim
