// The endpoint objects of the simulated service: the device enumerator, its
// collections, the endpoints, their property stores and endpoint volumes.
#include "endpoint_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "object_calls.h"
#include "objects.h"

namespace sim {

// Allocates room from the World's task-memory allocator for the text plus a terminating zero, and
// the caller owns the block. "abc" takes four WCHARs, which is eight bytes when WCHAR is two bytes
// wide.
WCHAR* CoTaskMemCopy(const std::u16string& text) {
  auto* copy =
      static_cast<WCHAR*>(World::Get().AllocateCoTaskMem((text.size() + 1) * sizeof(WCHAR)));
  // On allocation failure nothing is copied and null is returned; each caller here turns that into
  // E_OUTOFMEMORY.
  if (copy == nullptr) return nullptr;
  // The copy is byte by byte, so it relies on WCHAR and char16_t having the same size.
  std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  copy[text.size()] = 0;
  return copy;
}

DeviceEnumerator* MakeDeviceEnumerator() { return World::Get().Create<DeviceEnumerator>(); }

HRESULT CreateDeviceEnumerator(REFIID riid, void** object) {
  World& world = World::Get();
  // While the simulated card reports an error, no enumerator is made and CardNotLoaded is
  // returned.
  if (!world.CardError().empty()) {
    // An empty machine would look like a machine without sound hardware.
    if (world.FirstReportOfCardError())
      edge::TellUser("simulated Core Audio service: " + world.CardError());
    return CardNotLoaded;
  }
  // Only IMMDeviceEnumerator or IUnknown may be asked for, and both get the same
  // IMMDeviceEnumerator pointer; any other IID is E_NOINTERFACE.
  if (riid != __uuidof(IMMDeviceEnumerator) && riid != __uuidof(IUnknown)) return E_NOINTERFACE;
  *object = static_cast<IMMDeviceEnumerator*>(MakeDeviceEnumerator());
  return S_OK;
}

// --- IMMDeviceEnumerator ---

HRESULT DeviceEnumerator::EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                             IMMDeviceCollection** ppDevices) {
  const World::Call call = Begin("EnumAudioEndpoints", WithValue(dataFlow));
  if (const HRESULT refused = Refused(call, ppDevices); refused != S_OK)
    return Finish(call, refused);
  // dataFlow must lie between eRender and eAll, and the mask may hold no bits outside
  // DEVICE_STATEMASK_ALL. A mask of zero passes this check but then lists nothing.
  if (dataFlow < eRender || dataFlow > eAll || (dwStateMask & ~DEVICE_STATEMASK_ALL) != 0)
    return Finish(call, E_INVALIDARG);
  std::vector<Endpoint*> listed;
  // An endpoint is listed when its flow matches, or eAll was asked, and at least one of its state
  // bits is in the mask. For eCapture with DEVICE_STATE_ACTIVE, a capture endpoint in any other
  // state is skipped.
  for (const auto& endpoint : World::Get().Endpoints())
    if ((dataFlow == eAll || endpoint->flow == dataFlow) && (endpoint->state & dwStateMask) != 0)
      listed.push_back(endpoint.get());
  // The collection keeps the endpoint pointers found now, in the World's order, so endpoints added
  // later do not appear in it.
  MakeInto<IMMDeviceCollection, DeviceCollection>(ppDevices, std::move(listed));
  return Finish(call, S_OK);
}

HRESULT DeviceEnumerator::GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role,
                                                  IMMDevice** ppEndpoint) {
  const World::Call call = Begin("GetDefaultAudioEndpoint", WithValue(dataFlow));
  if (const HRESULT refused = Refused(call, ppEndpoint); refused != S_OK)
    return Finish(call, refused);
  // eAll is valid for enumeration but not here, because a default exists only for one direction.
  if (dataFlow != eRender && dataFlow != eCapture) return Finish(call, E_INVALIDARG);
  if (role < eConsole || role > eCommunications) return Finish(call, E_INVALIDARG);
  // The default is held as a key. If there is no key for this flow and role, or the key names no
  // endpoint, the result is E_NOTFOUND.
  const std::string* key = World::Get().DefaultKey(dataFlow, role);
  Endpoint* endpoint = key != nullptr ? World::Get().FindEndpoint(*key) : nullptr;
  // A default endpoint that exists but is not active is also E_NOTFOUND, so only an active device
  // is ever returned.
  if (endpoint == nullptr || endpoint->state != DEVICE_STATE_ACTIVE)
    return Finish(call, E_NOTFOUND);
  // Each call makes a new Device object over the same endpoint.
  MakeInto<IMMDevice, Device>(ppEndpoint, *endpoint);
  return Finish(call, S_OK);
}

HRESULT DeviceEnumerator::GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) {
  CallRecord args;
  // The ID is recorded only when given, so the call can be logged before the null check below.
  if (pwstrId != nullptr) args.text = FromWide(pwstrId);
  const World::Call call = Begin("GetDevice", args);
  // Null pointers are checked before the injected failure, and *ppDevice is cleared only when both
  // pointers are present.
  if (ppDevice == nullptr || pwstrId == nullptr) return Finish(call, E_POINTER);
  *ppDevice = nullptr;
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // IDs are compared exactly, case included. The first endpoint with a matching ID is returned
  // whatever its state, unlike GetDefaultAudioEndpoint.
  for (const auto& endpoint : World::Get().Endpoints())
    if (endpoint->id == FromWide(pwstrId)) {
      MakeInto<IMMDevice, Device>(ppDevice, *endpoint);
      return Finish(call, S_OK);
    }
  return Finish(call, E_NOTFOUND);
}

HRESULT DeviceEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) {
  const World::Call call = Begin("RegisterEndpointNotificationCallback");
  if (const HRESULT refused = Refused(call, pClient); refused != S_OK) return Finish(call, refused);
  // The World's registration result is returned unchanged, so a failure there reaches the caller.
  return Finish(call, World::Get().RegisterNotificationClient(pClient));
}

HRESULT DeviceEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) {
  HRESULT result = S_OK;
  {
    // The call sits in its own block, so its record is finished and the Call object destroyed
    // before any wait begins.
    const World::Call call = Begin("UnregisterEndpointNotificationCallback");
    if (const HRESULT refused = Refused(call, pClient); refused != S_OK)
      return Finish(call, refused);
    result = Finish(call, World::Get().UnregisterNotificationClient(pClient));
  }
  // Once it returns, the client is not called again and may go.
  if (SUCCEEDED(result)) World::Get().AwaitDelivery();
  return result;
}

// --- IMMDeviceCollection ---

HRESULT DeviceCollection::GetCount(UINT* pcDevices) {
  const World::Call call = Begin("GetCount");
  if (const HRESULT refused = Refused(call, pcDevices); refused != S_OK)
    return Finish(call, refused);
  *pcDevices = static_cast<UINT>(endpoints_.size());
  return Finish(call, S_OK);
}

HRESULT DeviceCollection::Item(UINT nDevice, IMMDevice** ppDevice) {
  const World::Call call = Begin("Item", WithIndex(nDevice));
  if (const HRESULT refused = Refused(call, ppDevice); refused != S_OK)
    return Finish(call, refused);
  // Valid indexes run from 0 to one less than GetCount's result.
  if (nDevice >= endpoints_.size()) return Finish(call, E_INVALIDARG);
  MakeInto<IMMDevice, Device>(ppDevice, *endpoints_[nDevice]);
  return Finish(call, S_OK);
}

// --- IMMDevice ---

HRESULT Device::Activate(REFIID iid, DWORD dwClsCtx, PROPVARIANT*, void** ppInterface) {
  // The class context is only recorded, and the activation parameters are ignored.
  CallRecord args = WithValue(static_cast<std::int32_t>(dwClsCtx));
  args.iid = iid;
  const World::Call call = Begin("Activate", args);
  if (const HRESULT refused = Refused(call, ppInterface); refused != S_OK)
    return Finish(call, refused);
  // An endpoint that is not active refuses every activation with AUDCLNT_E_DEVICE_INVALIDATED,
  // before the IID is even looked at.
  if (endpoint_.state != DEVICE_STATE_ACTIVE) return Finish(call, AUDCLNT_E_DEVICE_INVALIDATED);
  // Every active endpoint offers the endpoint volume.
  if (iid == __uuidof(IAudioEndpointVolume)) {
    MakeInto<IAudioEndpointVolume, EndpointVolume>(
        reinterpret_cast<IAudioEndpointVolume**>(ppInterface), endpoint_);
    return Finish(call, S_OK);
  }
  // The topology is offered only where the endpoint was set up with offersTopology; otherwise the
  // request falls through to E_NOINTERFACE.
  if (iid == __uuidof(IDeviceTopology) && endpoint_.offersTopology) {
    MakeInto<IDeviceTopology, DeviceTopology>(reinterpret_cast<IDeviceTopology**>(ppInterface),
                                              endpoint_);
    return Finish(call, S_OK);
  }
  return Finish(call, E_NOINTERFACE);
}

HRESULT Device::OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) {
  const World::Call call = Begin("OpenPropertyStore", WithValue(static_cast<int>(stgmAccess)));
  if (const HRESULT refused = Refused(call, ppProperties); refused != S_OK)
    return Finish(call, refused);
  // Modes 0 to 2 are accepted, which are STGM_READ, STGM_WRITE and STGM_READWRITE. The store is
  // the same in each mode and refuses every write.
  if (stgmAccess > 2) return Finish(call, E_INVALIDARG);
  MakeInto<IPropertyStore, PropertyStore>(ppProperties, endpoint_);
  return Finish(call, S_OK);
}

HRESULT Device::GetId(LPWSTR* ppstrId) {
  const World::Call call = Begin("GetId");
  if (const HRESULT refused = Refused(call, ppstrId); refused != S_OK) return Finish(call, refused);
  // The ID goes out as a fresh task-memory copy that the caller must free. On allocation failure,
  // *ppstrId is not assigned here.
  WCHAR* id = CoTaskMemCopy(endpoint_.id);
  if (id == nullptr) return Finish(call, E_OUTOFMEMORY);
  *ppstrId = id;
  return Finish(call, S_OK);
}

HRESULT Device::GetState(DWORD* pdwState) {
  const World::Call call = Begin("GetState");
  if (const HRESULT refused = Refused(call, pdwState); refused != S_OK)
    return Finish(call, refused);
  *pdwState = endpoint_.state;
  return Finish(call, S_OK);
}

// --- IPropertyStore ---

namespace {

// The keys the store holds, in the order GetAt gives them: the friendly name
// always, then those the endpoint was given.
std::vector<PROPERTYKEY> StoredKeys(const Endpoint& endpoint) {
  const EndpointProperties& properties = endpoint.properties;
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
  if (const HRESULT refused = Refused(call, cProps); refused != S_OK) return Finish(call, refused);
  *cProps = static_cast<DWORD>(StoredKeys(endpoint_).size());
  return Finish(call, S_OK);
}

HRESULT PropertyStore::GetAt(DWORD iProp, PROPERTYKEY* pkey) {
  const World::Call call = Begin("GetAt", WithIndex(iProp));
  if (const HRESULT refused = Refused(call, pkey); refused != S_OK) return Finish(call, refused);
  const std::vector<PROPERTYKEY> keys = StoredKeys(endpoint_);
  // With only a description and a GUID, the keys are friendly name, device description and GUID.
  // The count is then 3, GetAt(2) gives the GUID key, and GetAt(3) is E_INVALIDARG.
  if (iProp >= keys.size()) return Finish(call, E_INVALIDARG);
  *pkey = keys[iProp];
  return Finish(call, S_OK);
}

HRESULT PropertyStore::GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) {
  const World::Call call = Begin("GetValue");
  if (pv == nullptr) return Finish(call, E_POINTER);
  // pv is reset before the injected failure is checked. Every later exit, a failed one included,
  // therefore leaves VT_EMPTY unless a value was fully set.
  PropVariantInit(pv);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  const EndpointProperties& properties = endpoint_.properties;
  const std::optional<std::u16string>* text = nullptr;
  // At most one of these three text keys can match. The friendly name is handled separately below
  // because its type varies.
  if (key == PKEY_Device_DeviceDesc) text = &properties.description;
  if (key == PKEY_DeviceInterface_FriendlyName) text = &properties.interfaceName;
  if (key == PKEY_AudioEndpoint_GUID) text = &properties.guid;
  // A text key whose property is absent falls through to the friendly-name test and so ends as
  // S_OK with VT_EMPTY.
  if (text != nullptr && text->has_value()) {
    pv->pwszVal = CoTaskMemCopy(**text);
    // vt is set only after the copy succeeds, so a failed allocation leaves the variant empty.
    if (pv->pwszVal == nullptr) return Finish(call, E_OUTOFMEMORY);
    pv->vt = VT_LPWSTR;
    return Finish(call, S_OK);
  }
  // The form factor goes out as VT_UI4. Without one, the key also ends as an empty S_OK.
  if (key == PKEY_AudioEndpoint_FormFactor && properties.formFactor) {
    pv->ulVal = *properties.formFactor;
    pv->vt = VT_UI4;
    return Finish(call, S_OK);
  }
  // Any other key, known or not, gives S_OK with an empty value rather than an error.
  if (!(key == PKEY_Device_FriendlyName)) return Finish(call, S_OK);  // an empty value
  // The friendly name's variant type comes from nameValue, so it can be text, a number or empty.
  // For the two text types, nullText gives that type with a null pointer.
  const NameValue& name = endpoint_.nameValue;
  const std::int64_t number = name.number;
  switch (name.type) {
    case VT_LPWSTR:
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
      // Numbers are narrowed to the variant's width, and for the unsigned types this wraps: 300 as
      // VT_UI1 gives 44.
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
    case VT_R8:
      // VT_R8 carries the integer as a double, so the value never has a fraction.
      pv->dblVal = static_cast<double>(number);
      break;
    default:
      break;  // VT_EMPTY, or an empty value of another type
  }
  // The type is set last, after any allocation has succeeded. In the default case it names the
  // type with no value filled in.
  pv->vt = name.type;
  return Finish(call, S_OK);
}

HRESULT PropertyStore::SetValue(REFPROPERTYKEY, REFPROPVARIANT) {
  // Every write is refused with the access-denied code, whatever mode OpenPropertyStore was given.
  constexpr auto kAccessDenied = static_cast<HRESULT>(0x80030005u);  // opened for reading
  return Finish(Begin("SetValue"), kAccessDenied);
}

HRESULT PropertyStore::Commit() {
  constexpr auto kAccessDenied = static_cast<HRESULT>(0x80030005u);
  // Commit is refused the same way, so nothing is ever saved.
  return Finish(Begin("Commit"), kAccessDenied);
}

// --- IAudioEndpointVolume ---

HRESULT EndpointVolume::RegisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) {
  const World::Call call = Begin("RegisterControlChangeNotify");
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // The World's registration result for this endpoint is returned unchanged.
  return Finish(call, World::Get().RegisterVolumeCallback(endpoint_, pNotify));
}

HRESULT EndpointVolume::UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) {
  HRESULT result = S_OK;
  {
    // Ending a registration is the client's own bookkeeping: it is done while
    // the device is gone too, so that a client can always let go.
    const World::Call call = BeginEvenIfGone("UnregisterControlChangeNotify");
    if (FailsEarly(call)) return Finish(call, *call.injected);
    // The result of ending the World's registration is returned, and it decides below whether to
    // wait.
    result = Finish(call, World::Get().UnregisterVolumeCallback(endpoint_, pNotify));
  }
  // Once it returns, the callback is not called again and may go.
  if (SUCCEEDED(result)) World::Get().AwaitDelivery();
  return result;
}

HRESULT EndpointVolume::GetChannelCount(UINT* pnChannelCount) {
  const World::Call call = Begin("GetChannelCount");
  if (const HRESULT refused = Refused(call, pnChannelCount); refused != S_OK)
    return Finish(call, refused);
  *pnChannelCount = model_.channelCount;
  return Finish(call, S_OK);
}

void EndpointVolume::SetAllChannels(float level, LPCGUID context) {
  // The master and every channel get the same level, then this endpoint's volume listeners are
  // told once, with the caller's context.
  model_.masterDb = level;
  std::fill(model_.channelDb.begin(), model_.channelDb.end(), level);
  World::Get().TellVolume(endpoint_, context);
}

HRESULT EndpointVolume::SetMasterVolumeLevel(float fLevelDB, LPCGUID pguidEventContext) {
  const World::Call call =
      Begin("SetMasterVolumeLevel", WithWrite({}, fLevelDB, {}, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  // Unlike the per-channel decibel controls, a level outside the range is refused with
  // E_INVALIDARG rather than clamped.
  if (!InRange(fLevelDB)) return Finish(call, E_INVALIDARG);
  // On success every channel takes the master level, so any earlier differences between channels
  // are lost.
  SetAllChannels(fLevelDB, pguidEventContext);
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::SetMasterVolumeLevelScalar(float fLevel, LPCGUID pguidEventContext) {
  // The scalar form is only recorded, then refused with E_NOTIMPL.
  return Finish(Begin("SetMasterVolumeLevelScalar", WithWrite({}, fLevel, {}, pguidEventContext)),
                E_NOTIMPL);
}

HRESULT EndpointVolume::GetMasterVolumeLevel(float* pfLevelDB) {
  const World::Call call = Begin("GetMasterVolumeLevel");
  if (const HRESULT refused = Refused(call, pfLevelDB); refused != S_OK)
    return Finish(call, refused);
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
  // The channel index and the level are both checked before anything is stored, so a refused call
  // changes nothing.
  if (nChannel >= model_.channelCount || !InRange(fLevelDB)) return Finish(call, E_INVALIDARG);
  model_.channelDb[nChannel] = fLevelDB;
  // The master follows the loudest channel. With channels at -10 and -20, setting channel 1 to -5
  // makes the master -5, while setting channel 0 to -30 instead makes it -20.
  model_.masterDb = *std::max_element(model_.channelDb.begin(), model_.channelDb.end());
  World::Get().TellVolume(endpoint_, pguidEventContext);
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
  if (const HRESULT refused = Refused(call, pfLevelDB); refused != S_OK)
    return Finish(call, refused);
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
  model_.mute = bMute;
  World::Get().TellVolume(endpoint_, pguidEventContext);
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::GetMute(BOOL* pbMute) {
  const World::Call call = Begin("GetMute");
  if (const HRESULT refused = Refused(call, pbMute); refused != S_OK) return Finish(call, refused);
  *pbMute = model_.mute;
  return Finish(call, S_OK);
}

UINT EndpointVolume::CurrentStep() const {
  // Rounds to the nearest step from the minimum. With a minimum of -60, a step of 0.5 and a master
  // of -19.7, (40.3 / 0.5) = 80.6 gives step 81.
  return static_cast<UINT>(std::lround((model_.masterDb - model_.minDb) / model_.stepDb));
}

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
  // The level snaps to the grid and moves up one step, never past the maximum. From -19.7 (step
  // 81) it becomes -60 + 82 × 0.5 = -19, and at the maximum, step 120 would give 0.5, which is
  // held at 0.
  SetAllChannels(std::min(model_.maxDb, model_.minDb + (CurrentStep() + 1) * model_.stepDb),
                 pguidEventContext);
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::VolumeStepDown(LPCGUID pguidEventContext) {
  const World::Call call = Begin("VolumeStepDown", WithWrite({}, {}, {}, pguidEventContext));
  if (FailsEarly(call)) return Finish(call, *call.injected);
  const UINT step = CurrentStep();
  // At step 0 the level stays at the minimum, and the test keeps the unsigned step from wrapping
  // below zero. From -19.7 (step 81) it becomes -60 + 80 × 0.5 = -20.
  SetAllChannels(model_.minDb + (step == 0 ? 0 : step - 1) * model_.stepDb, pguidEventContext);
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::QueryHardwareSupport(DWORD* pdwHardwareSupportMask) {
  const World::Call call = Begin("QueryHardwareSupport");
  if (const HRESULT refused = Refused(call, pdwHardwareSupportMask); refused != S_OK)
    return Finish(call, refused);
  *pdwHardwareSupportMask = 0;  // everything is done in software
  return Finish(call, S_OK);
}

HRESULT EndpointVolume::GetVolumeRange(float* pflVolumeMindB, float* pflVolumeMaxdB,
                                       float* pflVolumeIncrementdB) {
  const World::Call call = Begin("GetVolumeRange");
  // The three out-pointers are checked by hand, so E_POINTER wins over an injected failure.
  if (pflVolumeMindB == nullptr || pflVolumeMaxdB == nullptr || pflVolumeIncrementdB == nullptr)
    return Finish(call, E_POINTER);
  if (FailsEarly(call)) return Finish(call, *call.injected);
  *pflVolumeMindB = model_.minDb;
  *pflVolumeMaxdB = model_.maxDb;
  *pflVolumeIncrementdB = model_.stepDb;
  return Finish(call, S_OK);
}

}  // namespace sim
