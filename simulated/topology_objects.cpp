// The topology objects of the simulated service: an endpoint's device
// topology and connector, and an adapter's topology, parts and parts lists.
#include "topology_objects.h"

#include <algorithm>

#include "object_calls.h"
#include "objects.h"

namespace sim {

// --- IDeviceTopology of an endpoint ---

HRESULT DeviceTopology::GetConnectorCount(UINT* pCount) {
  // Records the call first; a non-S_OK answer from Refused ends the call before the output is
  // touched.
  const World::Call call = Begin("GetConnectorCount");
  if (const HRESULT refused = Refused(call, pCount); refused != S_OK) return Finish(call, refused);
  *pCount = 1;
  return Finish(call, S_OK);
}

// Only index 0 exists, because an endpoint's topology shows exactly one connector; any other index
// is E_INVALIDARG after the call is recorded.
HRESULT DeviceTopology::GetConnector(UINT nIndex, IConnector** ppConnector) {
  const World::Call call = Begin("GetConnector", WithIndex(nIndex));
  if (const HRESULT refused = Refused(call, ppConnector); refused != S_OK)
    return Finish(call, refused);
  if (nIndex != 0) return Finish(call, E_INVALIDARG);
  // The connector object refers back to the same endpoint model, so IsConnected and GetConnectedTo
  // read its current connectedTo link.
  MakeInto<IConnector, EndpointConnector>(ppConnector, endpoint_);
  return Finish(call, S_OK);
}

// An endpoint topology here has no subunits, which matches GetSubunit refusing every index.
HRESULT DeviceTopology::GetSubunitCount(UINT* pCount) {
  const World::Call call = Begin("GetSubunitCount");
  if (const HRESULT refused = Refused(call, pCount); refused != S_OK) return Finish(call, refused);
  *pCount = 0;
  return Finish(call, S_OK);
}

// The output is cleared before the call is recorded, so a caller never sees a stale pointer; every
// index is refused, whatever fault rules say.
HRESULT DeviceTopology::GetSubunit(UINT nIndex, ISubunit** ppSubunit) {
  const World::Call call = Begin("GetSubunit", WithIndex(nIndex));
  if (ppSubunit != nullptr) *ppSubunit = nullptr;
  return Finish(call, E_INVALIDARG);
}

// The endpoint topology numbers no parts, so every ID is refused with a cleared output.
HRESULT DeviceTopology::GetPartById(UINT nId, IPart** ppPart) {
  const World::Call call = Begin("GetPartById", WithIndex(nId));
  if (ppPart != nullptr) *ppPart = nullptr;
  return Finish(call, E_INVALIDARG);
}

HRESULT DeviceTopology::GetDeviceId(LPWSTR* ppwstrDeviceId) {
  const World::Call call = Begin("GetDeviceId");
  if (const HRESULT refused = Refused(call, ppwstrDeviceId); refused != S_OK)
    return Finish(call, refused);
  // The caller owns the returned copy and frees it with CoTaskMemFree; a null copy ends in
  // E_OUTOFMEMORY and leaves the output unset.
  WCHAR* id = CoTaskMemCopy(endpoint_.id);
  if (id == nullptr) return Finish(call, E_OUTOFMEMORY);
  *ppwstrDeviceId = id;
  return Finish(call, S_OK);
}

// The output is cleared before Begin so that even an injected failure leaves it null.
HRESULT DeviceTopology::GetSignalPath(IPart*, IPart*, BOOL, IPartsList** ppParts) {
  if (ppParts != nullptr) *ppParts = nullptr;
  return Finish(Begin("GetSignalPath"), E_NOTIMPL);
}

// --- IConnector of an endpoint ---

HRESULT EndpointConnector::GetType(ConnectorType* pType) {
  // The endpoint's own connector always reports Software_Fixed, whatever the adapter connector it
  // leads to reports.
  const World::Call call = Begin("GetType");
  if (const HRESULT refused = Refused(call, pType); refused != S_OK) return Finish(call, refused);
  *pType = Software_Fixed;
  return Finish(call, S_OK);
}

// Always In, independent of the endpoint's flow; the adapter side answers by its links instead.
HRESULT EndpointConnector::GetDataFlow(DataFlow* pFlow) {
  const World::Call call = Begin("GetDataFlow");
  if (const HRESULT refused = Refused(call, pFlow); refused != S_OK) return Finish(call, refused);
  *pFlow = In;
  return Finish(call, S_OK);
}

HRESULT EndpointConnector::ConnectTo(IConnector*) { return Finish(Begin("ConnectTo"), E_NOTIMPL); }

HRESULT EndpointConnector::Disconnect() { return Finish(Begin("Disconnect"), E_NOTIMPL); }

// Connected exactly when the endpoint model has an adapter part in connectedTo.
HRESULT EndpointConnector::IsConnected(BOOL* pbConnected) {
  const World::Call call = Begin("IsConnected");
  if (const HRESULT refused = Refused(call, pbConnected); refused != S_OK)
    return Finish(call, refused);
  *pbConnected = endpoint_.connectedTo != nullptr;
  return Finish(call, S_OK);
}

// Without an adapter the platform answers E_NOTFOUND.
HRESULT EndpointConnector::GetConnectedTo(IConnector** ppConTo) {
  const World::Call call = Begin("GetConnectedTo");
  if (const HRESULT refused = Refused(call, ppConTo); refused != S_OK) return Finish(call, refused);
  // Checked after Refused, so an injected failure still wins over the missing link.
  if (endpoint_.connectedTo == nullptr) return Finish(call, E_NOTFOUND);
  // Hands out a fresh PartObject for the adapter's connector, so a client can walk from the
  // endpoint into the adapter topology.
  MakeInto<IConnector, PartObject>(ppConTo, *endpoint_.connectedTo);
  return Finish(call, S_OK);
}

// Both ID lookups answer E_NOTFOUND even when connectedTo is set; only GetConnectedTo follows the
// link.
HRESULT EndpointConnector::GetConnectorIdConnectedTo(LPWSTR* ppwstrConnectorId) {
  if (ppwstrConnectorId != nullptr) *ppwstrConnectorId = nullptr;
  return Finish(Begin("GetConnectorIdConnectedTo"), E_NOTFOUND);
}

HRESULT EndpointConnector::GetDeviceIdConnectedTo(LPWSTR* ppwstrDeviceId) {
  if (ppwstrDeviceId != nullptr) *ppwstrDeviceId = nullptr;
  return Finish(Begin("GetDeviceIdConnectedTo"), E_NOTFOUND);
}

// --- IPart and IConnector of an adapter part ---

void* PartObject::FindInterface(REFIID riid) {
  // Refusing here, before the base lookup, means QueryInterface for IConnector on a subunit, or
  // ISubunit on a connector, fails as for a real part; IPart is always offered.
  if (riid == __uuidof(IConnector) && part_.type != PartType::Connector) return nullptr;
  if (riid == __uuidof(ISubunit) && part_.type != PartType::Subunit) return nullptr;
  return ComObject::FindInterface(riid);
}

HRESULT PartObject::GetName(LPWSTR* ppwstrName) {
  const World::Call call = Begin("GetName");
  if (const HRESULT refused = Refused(call, ppwstrName); refused != S_OK)
    return Finish(call, refused);
  // As with device IDs, the name is a CoTaskMem copy the caller must free; a failed copy is
  // E_OUTOFMEMORY with the output unset.
  WCHAR* name = CoTaskMemCopy(part_.name);
  if (name == nullptr) return Finish(call, E_OUTOFMEMORY);
  *ppwstrName = name;
  return Finish(call, S_OK);
}

// The local ID is the one the model gave the part, so it round-trips through
// AdapterTopology::GetPartById.
HRESULT PartObject::GetLocalId(UINT* pnId) {
  const World::Call call = Begin("GetLocalId");
  if (const HRESULT refused = Refused(call, pnId); refused != S_OK) return Finish(call, refused);
  *pnId = part_.localId;
  return Finish(call, S_OK);
}

// Global IDs are not modelled; the cleared output keeps a client from freeing garbage.
HRESULT PartObject::GetGlobalId(LPWSTR* ppwstrGlobalId) {
  if (ppwstrGlobalId != nullptr) *ppwstrGlobalId = nullptr;
  return Finish(Begin("GetGlobalId"), E_NOTIMPL);
}

// Reports the model's type, which is also what FindInterface uses to decide between IConnector and
// ISubunit.
HRESULT PartObject::GetPartType(PartType* pPartType) {
  const World::Call call = Begin("GetPartType");
  if (const HRESULT refused = Refused(call, pPartType); refused != S_OK)
    return Finish(call, refused);
  *pPartType = part_.type;
  return Finish(call, S_OK);
}

// GUID_NULL for a part whose card gives no subtype.
HRESULT PartObject::GetSubType(GUID* pSubType) {
  // Copied straight from the model, so a part built without a subtype gives the zero GUID.
  const World::Call call = Begin("GetSubType");
  if (const HRESULT refused = Refused(call, pSubType); refused != S_OK)
    return Finish(call, refused);
  *pSubType = part_.subType;
  return Finish(call, S_OK);
}

// Control interfaces are reached only through Activate here, never by enumeration.
HRESULT PartObject::GetControlInterfaceCount(UINT*) {
  return Finish(Begin("GetControlInterfaceCount"), E_NOTIMPL);
}

// The output is cleared before the call is recorded, and the index is logged so fault rules can
// match on it.
HRESULT PartObject::GetControlInterface(UINT nIndex, IControlInterface** ppInterfaceDesc) {
  if (ppInterfaceDesc != nullptr) *ppInterfaceDesc = nullptr;
  return Finish(Begin("GetControlInterface", WithIndex(nIndex)), E_NOTIMPL);
}

// Shared by both directions: the method name labels the call and the suffix labels the list, so
// "mic" listing its incoming links gives a list labelled "mic.incoming".
HRESULT PartObject::EnumParts(const char* method, const char* suffix,
                              const std::vector<Part*>& parts, IPartsList** ppParts) {
  const World::Call call = Begin(method);
  if (const HRESULT refused = Refused(call, ppParts); refused != S_OK) return Finish(call, refused);
  // As documented: a part with no links in this direction answers E_NOTFOUND.
  if (parts.empty()) return Finish(call, E_NOTFOUND);
  // The list is tied to the adapter, so it answers the way the adapter's other objects do once the
  // adapter is removed.
  MakeInto<IPartsList, PartsListObject>(ppParts, part_.key + suffix, parts, part_.adapter);
  return Finish(call, S_OK);
}

// Lists the parts in the order the model's Path calls linked them.
HRESULT PartObject::EnumPartsIncoming(IPartsList** ppParts) {
  return EnumParts("EnumPartsIncoming", ".incoming", part_.incoming, ppParts);
}

HRESULT PartObject::EnumPartsOutgoing(IPartsList** ppParts) {
  return EnumParts("EnumPartsOutgoing", ".outgoing", part_.outgoing, ppParts);
}

// Recorded under the label GetTopologyObject; each call returns a new AdapterTopology over the
// part's own adapter.
HRESULT PartObject::VELMORA_PART_TOPOLOGY_METHOD(IDeviceTopology** ppTopology) {
  const World::Call call = Begin("GetTopologyObject");
  if (const HRESULT refused = Refused(call, ppTopology); refused != S_OK)
    return Finish(call, refused);
  // Relies on part_.adapter being set, which PartObject's constructor also relies on for
  // BelongsTo.
  MakeInto<IDeviceTopology, AdapterTopology>(ppTopology, *part_.adapter);
  return Finish(call, S_OK);
}

HRESULT PartObject::Activate(DWORD dwClsContext, REFIID refiid, void** ppvObject) {
  // The class context and the requested IID go into the record so a fault rule with an iid can
  // target one control kind, such as only IAudioMute activations.
  CallRecord args = WithValue(static_cast<std::int32_t>(dwClsContext));
  args.iid = refiid;
  const World::Call call = Begin("Activate", args);
  if (const HRESULT refused = Refused(call, ppvObject); refused != S_OK)
    return Finish(call, refused);
  World& world = World::Get();
  const std::string& key = part_.key;
  // A control answers as its adapter does, and tells the part's callbacks of its changes.
  const auto Owned = [this, &refiid](auto* made) {
    made->BelongsTo(part_.adapter);
    made->Reports(&part_, refiid);
    return made;
  };
  // Each branch needs both the matching IID and the control present in the model; every successful
  // call creates a new object, labelled with the part key plus a suffix such as ".volume".
  void* made = nullptr;
  if (refiid == __uuidof(IAudioVolumeLevel) && part_.volume)
    made = static_cast<IAudioVolumeLevel*>(
        Owned(world.Create<LevelControlObject<IAudioVolumeLevel>>(key + ".volume", *part_.volume)));
  else if (refiid == __uuidof(IAudioBass) && part_.bass)
    made = static_cast<IAudioBass*>(
        Owned(world.Create<LevelControlObject<IAudioBass>>(key + ".bass", *part_.bass)));
  else if (refiid == __uuidof(IAudioTreble) && part_.treble)
    made = static_cast<IAudioTreble*>(
        Owned(world.Create<LevelControlObject<IAudioTreble>>(key + ".treble", *part_.treble)));
  else if (refiid == __uuidof(IAudioMidrange) && part_.midrange)
    made = static_cast<IAudioMidrange*>(Owned(
        world.Create<LevelControlObject<IAudioMidrange>>(key + ".midrange", *part_.midrange)));
  else if (refiid == __uuidof(IAudioMute) && part_.mute)
    made = static_cast<IAudioMute*>(Owned(world.Create<MuteObject>(key + ".mute", *part_.mute)));
  else if (refiid == __uuidof(IAudioAutoGainControl) && part_.autoGain)
    made = static_cast<IAudioAutoGainControl*>(
        Owned(world.Create<SwitchObject<IAudioAutoGainControl>>(key + ".agc", *part_.autoGain)));
  else if (refiid == __uuidof(IAudioLoudness) && part_.loudness)
    made = static_cast<IAudioLoudness*>(
        Owned(world.Create<SwitchObject<IAudioLoudness>>(key + ".loudness", *part_.loudness)));
  else if (refiid == __uuidof(IAudioInputSelector) && part_.inputSelector)
    made = static_cast<IAudioInputSelector*>(
        Owned(world.Create<InputSelectorObject>(key + ".selector", part_)));
  else if (refiid == __uuidof(IAudioPeakMeter) && part_.peakMeter)
    made = static_cast<IAudioPeakMeter*>(
        Owned(world.Create<PeakMeterObject>(key + ".peakmeter", *part_.peakMeter)));
  else if (refiid == __uuidof(IKsJackDescription) && part_.jacks)
    made = static_cast<IKsJackDescription*>(
        Owned(world.Create<JackDescriptionObject>(key + ".jacks", *part_.jacks)));
  // As documented: a part that is not this kind of control answers E_NOINTERFACE.
  if (made == nullptr) return Finish(call, E_NOINTERFACE);
  *ppvObject = made;
  // Each cast in the chain above converts to the requested interface before the void* is taken, so
  // the caller receives that interface's pointer rather than the object's first base.
  return Finish(call, S_OK);
}

// The watched IID is recorded so a fault rule can match a registration for one control kind.
HRESULT PartObject::RegisterControlChangeCallback(REFGUID riid, IControlChangeNotify* pNotify) {
  CallRecord args;
  args.iid = riid;
  const World::Call call = Begin("RegisterControlChangeCallback", args);
  if (const HRESULT refused = Refused(call, pNotify); refused != S_OK) return Finish(call, refused);
  // Only the changes of a control the part has can be watched.
  const bool offered = (riid == __uuidof(IAudioVolumeLevel) && part_.volume) ||
                       (riid == __uuidof(IAudioBass) && part_.bass) ||
                       (riid == __uuidof(IAudioTreble) && part_.treble) ||
                       (riid == __uuidof(IAudioMidrange) && part_.midrange) ||
                       (riid == __uuidof(IAudioMute) && part_.mute) ||
                       (riid == __uuidof(IAudioAutoGainControl) && part_.autoGain) ||
                       (riid == __uuidof(IAudioLoudness) && part_.loudness) ||
                       (riid == __uuidof(IAudioInputSelector) && part_.inputSelector);
  // Peak meters and jack descriptions are not in the list above, so registering for them is
  // E_NOINTERFACE even when the part has them.
  if (!offered) return Finish(call, E_NOINTERFACE);
  // The world's registration answer is passed through Finish, so a rule can still replace it.
  return Finish(call, World::Get().RegisterPartCallback(part_, riid, pNotify));
}

HRESULT PartObject::UnregisterControlChangeCallback(IControlChangeNotify* pNotify) {
  // The inner block ends the call, releasing the lock that call.held keeps, before AwaitDelivery
  // is entered.
  HRESULT result = S_OK;
  {
    // Answered while the device is gone too, so that a client can always let go.
    const World::Call call = BeginEvenIfGone("UnregisterControlChangeCallback");
    // An injected failure is answered before anything is unregistered, so the callback stays
    // registered.
    if (FailsEarly(call)) return Finish(call, *call.injected);
    result = Finish(call, World::Get().UnregisterPartCallback(part_, pNotify));
  }
  // Waits only after a successful removal, so the caller can rely on no further notifications
  // reaching the callback once this returns.
  if (SUCCEEDED(result)) World::Get().AwaitDelivery();
  return result;
}

// Only reachable on connectors, since FindInterface refuses IConnector for subunits.
HRESULT PartObject::GetType(ConnectorType* pType) {
  const World::Call call = Begin("GetType");
  if (const HRESULT refused = Refused(call, pType); refused != S_OK) return Finish(call, refused);
  *pType = part_.connectorType;
  return Finish(call, S_OK);
}

// A part with no outgoing links is where the signal leaves: with Path("in", "vol", "out"), "out"
// reports Out while "in" and "vol" report In.
HRESULT PartObject::GetDataFlow(DataFlow* pFlow) {
  const World::Call call = Begin("GetDataFlow");
  if (const HRESULT refused = Refused(call, pFlow); refused != S_OK) return Finish(call, refused);
  *pFlow = part_.outgoing.empty() ? Out : In;  // a signal leaves, or enters, through it
  return Finish(call, S_OK);
}

HRESULT PartObject::ConnectTo(IConnector*) { return Finish(Begin("ConnectTo"), E_NOTIMPL); }

HRESULT PartObject::Disconnect() { return Finish(Begin("Disconnect"), E_NOTIMPL); }

// Adapter connectors never report a link to another device, even the one an endpoint's connector
// leads to.
HRESULT PartObject::IsConnected(BOOL* pbConnected) {
  const World::Call call = Begin("IsConnected");
  if (const HRESULT refused = Refused(call, pbConnected); refused != S_OK)
    return Finish(call, refused);
  *pbConnected = FALSE;
  return Finish(call, S_OK);
}

// Both outputs of the link queries are cleared before the call is recorded and all answer
// E_NOTFOUND, matching IsConnected.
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
  // Counts the pointers captured when the list was made; later changes to the part's links do not
  // show.
  const World::Call call = Begin("GetCount");
  if (const HRESULT refused = Refused(call, pCount); refused != S_OK) return Finish(call, refused);
  *pCount = static_cast<UINT>(parts_.size());
  return Finish(call, S_OK);
}

HRESULT PartsListObject::GetPart(UINT nIndex, IPart** ppPart) {
  const World::Call call = Begin("GetPart", WithIndex(nIndex));
  if (const HRESULT refused = Refused(call, ppPart); refused != S_OK) return Finish(call, refused);
  // The index is checked against the captured list; a null entry is not checked for.
  if (nIndex >= parts_.size()) return Finish(call, E_INVALIDARG);
  // A fresh PartObject is made on each call, so two calls for one index give two distinct COM
  // objects over the same part.
  MakeInto<IPart, PartObject>(ppPart, *parts_[nIndex]);
  return Finish(call, S_OK);
}

// --- IDeviceTopology of an adapter ---

HRESULT AdapterTopology::GetConnectorCount(UINT* pCount) {
  // Connectors are counted in the order they were added to the adapter, which is also the order
  // GetConnector uses.
  const World::Call call = Begin("GetConnectorCount");
  if (const HRESULT refused = Refused(call, pCount); refused != S_OK) return Finish(call, refused);
  *pCount = static_cast<UINT>(adapter_.connectors.size());
  return Finish(call, S_OK);
}

HRESULT AdapterTopology::GetConnector(UINT nIndex, IConnector** ppConnector) {
  const World::Call call = Begin("GetConnector", WithIndex(nIndex));
  if (const HRESULT refused = Refused(call, ppConnector); refused != S_OK)
    return Finish(call, refused);
  // Out-of-range indexes answer E_INVALIDARG with the output left as Refused left it.
  if (nIndex >= adapter_.connectors.size()) return Finish(call, E_INVALIDARG);
  MakeInto<IConnector, PartObject>(ppConnector, *adapter_.connectors[nIndex]);
  return Finish(call, S_OK);
}

// Derived rather than stored: every part that is not listed as a connector counts as a subunit.
HRESULT AdapterTopology::GetSubunitCount(UINT* pCount) {
  const World::Call call = Begin("GetSubunitCount");
  if (const HRESULT refused = Refused(call, pCount); refused != S_OK) return Finish(call, refused);
  *pCount = static_cast<UINT>(adapter_.parts.size() - adapter_.connectors.size());
  return Finish(call, S_OK);
}

// The subunits in the order of the parts, as the connectors are.
HRESULT AdapterTopology::GetSubunit(UINT nIndex, ISubunit** ppSubunit) {
  const World::Call call = Begin("GetSubunit", WithIndex(nIndex));
  if (const HRESULT refused = Refused(call, ppSubunit); refused != S_OK)
    return Finish(call, refused);
  // index only advances on subunits, and the post-increment compares before advancing: with parts
  // c0, s0, c1, s1, nIndex 1 skips s0 (index 0) and returns s1.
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
  if (const HRESULT refused = Refused(call, ppPart); refused != S_OK) return Finish(call, refused);
  // Looks up by the model's local ID, not by the part's position, so an ID the model never
  // assigned is E_INVALIDARG.
  Part* part = adapter_.ById(nId);
  if (part == nullptr) return Finish(call, E_INVALIDARG);
  MakeInto<IPart, PartObject>(ppPart, *part);
  return Finish(call, S_OK);
}

// Gives the adapter's device ID, not an endpoint's, as a CoTaskMem copy the caller frees.
HRESULT AdapterTopology::GetDeviceId(LPWSTR* ppwstrDeviceId) {
  const World::Call call = Begin("GetDeviceId");
  if (const HRESULT refused = Refused(call, ppwstrDeviceId); refused != S_OK)
    return Finish(call, refused);
  WCHAR* id = CoTaskMemCopy(adapter_.deviceId);
  if (id == nullptr) return Finish(call, E_OUTOFMEMORY);
  *ppwstrDeviceId = id;
  return Finish(call, S_OK);
}

// Signal paths are not modelled on the adapter either; the output is nulled before the call is
// recorded.
HRESULT AdapterTopology::GetSignalPath(IPart*, IPart*, BOOL, IPartsList** ppParts) {
  if (ppParts != nullptr) *ppParts = nullptr;
  return Finish(Begin("GetSignalPath"), E_NOTIMPL);
}

}  // namespace sim
