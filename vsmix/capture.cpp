/*
 * Builds a sim::MachineCard of the machine's Core Audio devices by reading them through COM. Run
 * creates the device enumerator and reads every render endpoint, then every capture endpoint. Only
 * after that does it map each flow's default endpoints, because that lookup searches the endpoints
 * already stored. For an active endpoint it reads the volume and follows its first connector to
 * the adapter beyond, which Adapter reads once, breadth first over its parts, within the part and
 * link bounds. A failed call or an unusable answer adds a problem text and puts a stated
 * substitute into the card, so a run always returns a card.
 */
#include "capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "VelmoraSound.h"
#include "control_interfaces.h"
#include "platform/com_holders.h"
#include "platform/platform.h"
#include "wide_text.h"

namespace vsmix {

namespace {

// The most channels a card gives a control.
constexpr UINT MaxChannels = 1024;
// The most jacks a card gives a connector.
constexpr UINT MaxJacks = 64;

// Where a card keeps what each control interface reads.
std::optional<sim::LevelCard> sim::PartCard::*LevelIn(const ControlInterface& control) {
  // Any name other than the three tone controls maps to volume, so a new level interface needs its
  // own case here.
  const std::string name = control.name;
  return name == "IAudioBass"       ? &sim::PartCard::bass
         : name == "IAudioTreble"   ? &sim::PartCard::treble
         : name == "IAudioMidrange" ? &sim::PartCard::midrange
                                    : &sim::PartCard::volume;
}
std::optional<bool> sim::PartCard::*StateIn(const ControlInterface& control) {
  // Control reaches this only for the three on/off kinds; a kind that is neither Mute nor AutoGain
  // lands in loudness.
  return control.kind == ControlKind::Mute       ? &sim::PartCard::mute
         : control.kind == ControlKind::AutoGain ? &sim::PartCard::autoGain
                                                 : &sim::PartCard::loudness;
}
std::optional<UINT> sim::PartCard::*NumberIn(const ControlInterface& control) {
  // Every kind but InputSelector maps to peakMeter.
  return control.kind == ControlKind::InputSelector ? &sim::PartCard::inputSelector
                                                    : &sim::PartCard::peakMeter;
}

class Capture {
 public:
  // Setting capture here is what lets Problem push into it, since Problem dereferences the
  // optional without a check.
  explicit Capture(const CaptureBounds& bounds) : bounds_(bounds) {
    machine_.capture = sim::CaptureNote{"vsmix " VELMORASOUND_VERSION_STRING, {}};
  }

  // com is declared first, so it is destroyed last, after every interface holder in this scope.
  sim::MachineCard Run() {
    ComApartment com;
    machine_.codePage = AnsiCodePage();
    ComPtr<IMMDeviceEnumerator> enumerator;
    const HRESULT created =
        CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                         __uuidof(IMMDeviceEnumerator), enumerator.put_void());
    // Without an enumerator nothing else can be read; the card comes back with only the code page
    // and this problem.
    if (FAILED(created) || !enumerator) {
      Failed("the device enumerator", "CoCreateInstance(MMDeviceEnumerator)", created);
      return machine_;
    }
    // Endpoints come first, because Default searches machine_.endpoints by ID; read earlier, every
    // default would be reported as unlisted.
    for (EDataFlow flow : {eRender, eCapture}) Endpoints(enumerator.get(), flow);
    for (EDataFlow flow : {eRender, eCapture})
      for (ERole role : {eConsole, eMultimedia, eCommunications})
        Default(enumerator.get(), flow, role);
    return machine_;
  }

 private:
  // One part as read, before its place among the adapter's parts is known.
  struct PartRead {
    sim::PartCard card;
    // Adapter turns these into places in reached once all of the adapter's parts are known.
    std::vector<UINT> incoming, outgoing;  // local IDs
  };

  // The parts of one adapter, by local ID, each visited once.
  struct AdapterRead {
    std::string key;
    std::map<UINT, PartRead> parts;
    // The local IDs in the order the parts were reached: the connectors as
    // GetConnector lists them, then the subunits as GetSubunit does, then the
    // parts only links reach. The card keeps this order, so that the adapter
    // lists its connectors and subunits as the platform did.
    std::vector<UINT> reached;
    std::deque<std::pair<ComPtr<IPart>, UINT>> pending;  // parts whose links are not read yet
    // Counts the link entries recorded across the whole adapter, against bounds_.linkEntries. The
    // two flags make each bound's problem appear only once per adapter.
    std::size_t linkEntries = 0;
    bool partsStopped = false, linksStopped = false;
  };

  void Problem(std::string text) { machine_.capture->problems.push_back(std::move(text)); }
  void Failed(const std::string& what, const std::string& call, HRESULT result) {
    Problem(what + ": " + call + " answered " + Hex(result));
  }

  // The ANSI code page shows in the character byte 0xC6 stands for.
  UINT AnsiCodePage() {
    WCHAR wide[2] = {};
    // Converts the single byte 0xC6 under CP_ACP. Windows-1252 gives U+00C6 and Windows-1251 gives
    // U+0416, which the two tests below tell apart.
    const int units = MultiByteToWideChar(CP_ACP, 0, "\xC6", 1, wide, 2);
    if (units == 1 && wide[0] == 0x00C6) return 1252;
    if (units == 1 && wide[0] == 0x0416) return 1251;
    // If the conversion fails, units is 0 and the problem says nothing. Any other single unit is
    // shown as U+XXXX, and 1252 is assumed either way.
    char unit[16] = "nothing";
    if (units == 1) std::snprintf(unit, sizeof unit, "U+%04X", static_cast<unsigned>(wide[0]));
    Problem(std::string("the ANSI code page is neither Windows-1252 nor Windows-1251 (byte 0xC6 "
                        "reads as ") +
            unit + "); the card says 1252");
    return 1252;
  }

  // A decibel value the card can hold: a finite float.
  float Finite(float value, const std::string& what) {
    // NaN and both infinities become 0 dB, each with a problem naming where the value came from.
    if (std::isfinite(value)) return value;
    Problem(what + " is not a finite number; the card says 0 dB");
    return 0;
  }

  // A range the card loads: a minimum not above the maximum and a step of 0 or more.
  void PossibleRange(float& minDb, float& maxDb, float& stepDb, const std::string& what) {
    // Finiteness is settled first, so the comparisons below never see NaN. E.g. min 6, max -3,
    // step -0.5 become min -3, max -3, step 0, with two problems.
    minDb = Finite(minDb, what + "'s minimum");
    maxDb = Finite(maxDb, what + "'s maximum");
    stepDb = Finite(stepDb, what + "'s step");
    if (minDb > maxDb) {
      Problem(what + "'s minimum lies above its maximum; the card gives the maximum for both");
      minDb = maxDb;
    }
    if (stepDb < 0) {
      Problem(what + "'s step is negative; the card gives 0");
      stepDb = 0;
    }
  }

  UINT Channels(UINT count, const std::string& what) {
    // E.g. a count of 2000 becomes 1024, with a problem, which bounds every per-channel loop and
    // vector.
    if (count <= MaxChannels) return count;
    Problem(what + " reports " + std::to_string(count) + " channels; the card gives the first " +
            std::to_string(MaxChannels));
    return MaxChannels;
  }

  void Endpoints(IMMDeviceEnumerator* enumerator, EDataFlow flow) {
    const std::string flowName = flow == eRender ? "render" : "capture";
    ComPtr<IMMDeviceCollection> collection;
    // DEVICE_STATEMASK_ALL lists disabled, absent and unplugged endpoints too. Their state is
    // recorded, but only active ones are read further.
    HRESULT result = enumerator->EnumAudioEndpoints(flow, DEVICE_STATEMASK_ALL, collection.put());
    if (FAILED(result) || !collection)
      return Failed("the " + flowName + " endpoints", "IMMDeviceEnumerator::EnumAudioEndpoints",
                    result);
    UINT count = 0;
    result = collection->GetCount(&count);
    if (FAILED(result))
      return Failed("the " + flowName + " endpoints", "IMMDeviceCollection::GetCount", result);
    for (UINT index = 0; index < count; ++index) {
      const std::string place = flowName + " endpoint " + std::to_string(index);
      ComPtr<IMMDevice> device;
      result = collection->Item(index, device.put());
      // A failed item is skipped, so card keys follow the card's own count, not this collection
      // index.
      if (FAILED(result) || !device) {
        Failed(place + " (left out of the card)", "IMMDeviceCollection::Item", result);
        continue;
      }
      Endpoint(device.get(), flow, place);
    }
  }

  void Endpoint(IMMDevice* device, EDataFlow flow, const std::string& place) {
    sim::EndpointCard entry;
    entry.flow = flow;
    CoTaskMemText id;
    HRESULT result = device->GetId(id.put());
    // Dropped before a key is taken, so keys stay dense and the next endpoint still gets the next
    // number.
    if (FAILED(result) || !id)
      return Failed(place + " (left out of the card)", "IMMDevice::GetId", result);
    entry.id = WideToUtf8(id.get());
    // The key is the endpoint's place in machine_.endpoints, e.g. endpoint2 for the third one
    // stored.
    entry.key = "endpoint" + std::to_string(machine_.endpoints.size());
    const std::string what = "endpoint \"" + entry.key + "\"";
    result = device->GetState(&entry.state);
    if (FAILED(result)) {
      Failed(what + " (the card says active)", "IMMDevice::GetState", result);
      entry.state = DEVICE_STATE_ACTIVE;
    }
    // Any other value, including a combination of these flags, is stored as disabled.
    if (entry.state != DEVICE_STATE_ACTIVE && entry.state != DEVICE_STATE_DISABLED &&
        entry.state != DEVICE_STATE_NOTPRESENT && entry.state != DEVICE_STATE_UNPLUGGED) {
      Problem(what + ": state " + Hex(static_cast<HRESULT>(entry.state)) +
              " is none a card gives; the card says disabled");
      entry.state = DEVICE_STATE_DISABLED;
    }
    ComPtr<IPropertyStore> properties;
    result = device->OpenPropertyStore(STGM_READ, properties.put());
    if (FAILED(result) || !properties) {
      // With no property store, the name is recorded as an empty property with no text.
      entry.nameValue = {VT_EMPTY, false, 0};
      Failed(what + "'s friendly name and other properties (the card gives none)",
             "IMMDevice::OpenPropertyStore", result);
    } else {
      Name(properties.get(), entry, what);
      Properties(properties.get(), entry.properties, what);
    }
    // The platform activates nothing on an endpoint that is not active.
    if (entry.state == DEVICE_STATE_ACTIVE) {
      Volume(device, entry, what);
      Topology(device, entry, what);
    }
    machine_.endpoints.push_back(std::move(entry));
  }

  void Name(IPropertyStore* properties, sim::EndpointCard& entry, const std::string& what) {
    const std::string call = "IPropertyStore::GetValue(PKEY_Device_FriendlyName)";
    // Reset first, so every early return below leaves the empty marker.
    entry.nameValue = {VT_EMPTY, false, 0};
    PropVariantValue value;
    const HRESULT result = properties->GetValue(PKEY_Device_FriendlyName, value.put());
    if (FAILED(result))
      return Failed(what + "'s friendly name (the card gives none)", call, result);
    // A success code other than S_OK still comes with a value, which is kept; only the code is
    // reported.
    if (result != S_OK)
      Problem(what + "'s friendly name: " + call + " answered " + Hex(result) +
              " with its value; the card gives the value alone");
    const PROPVARIANT& name = value.get();
    switch (name.vt) {
      case VT_LPWSTR:
        // The second field records a null string pointer, so the card can give the type with no
        // text.
        entry.nameValue = {VT_LPWSTR, name.pwszVal == nullptr, 0};
        if (name.pwszVal != nullptr) entry.name = WideToUtf8(name.pwszVal);
        return;
      case VT_BSTR:
        entry.nameValue = {VT_BSTR, name.bstrVal == nullptr, 0};
        if (name.bstrVal != nullptr) entry.name = WideToUtf8(name.bstrVal);
        return;
      case VT_EMPTY:
        return;
      case VT_R8:
        // Any double is stored as 42, the only double a card holds; a different value is reported
        // first.
        if (name.dblVal != 42)
          Problem(what + "'s friendly name is the double " + std::to_string(name.dblVal) +
                  "; the card's double is 42");
        entry.nameValue = {VT_R8, false, 42};
        return;
      case VT_I1:
        // Integer types keep their value in the third field; the cast makes a byte of 0xFF come
        // out as -1, whatever the signedness of char.
        entry.nameValue = {VT_I1, false, static_cast<signed char>(name.cVal)};
        return;
      case VT_UI1:
        entry.nameValue = {VT_UI1, false, name.bVal};
        return;
      case VT_I2:
        entry.nameValue = {VT_I2, false, name.iVal};
        return;
      case VT_UI2:
        entry.nameValue = {VT_UI2, false, name.uiVal};
        return;
      case VT_I4:
        entry.nameValue = {VT_I4, false, name.lVal};
        return;
      case VT_UI4:
        entry.nameValue = {VT_UI4, false, name.ulVal};
        return;
      case VT_I8:
        entry.nameValue = {VT_I8, false, name.hVal.QuadPart};
        return;
      case VT_UI8:
        entry.nameValue = {VT_UI8, false, static_cast<std::int64_t>(name.uhVal.QuadPart)};
        return;
      case VT_INT:
        entry.nameValue = {VT_INT, false, name.intVal};
        return;
      case VT_UINT:
        entry.nameValue = {VT_UINT, false, name.uintVal};
        return;
    }
    // As the double, it is a type the library gives no name for.
    Problem(what + "'s friendly name is of property type " + std::to_string(name.vt) +
            ", which a card cannot give; the card says \"double\"");
    // Any vt the switch does not list falls through to this substitute.
    entry.nameValue = {VT_R8, false, 42};
  }

  // The usual keys beyond the friendly name; a key the store does not hold
  // (VT_EMPTY) is not in the card.
  void Properties(IPropertyStore* properties, sim::EndpointPropertiesCard& card,
                  const std::string& what) {
    // A null member marks the form factor, the one numeric key; each other key is a string copied
    // into its optional member.
    const std::tuple<const char*, PROPERTYKEY,
                     std::optional<std::string> sim::EndpointPropertiesCard::*>
        texts[] = {{"PKEY_Device_DeviceDesc", PKEY_Device_DeviceDesc,
                    &sim::EndpointPropertiesCard::description},
                   {"PKEY_DeviceInterface_FriendlyName", PKEY_DeviceInterface_FriendlyName,
                    &sim::EndpointPropertiesCard::interfaceName},
                   {"PKEY_AudioEndpoint_GUID", PKEY_AudioEndpoint_GUID,
                    &sim::EndpointPropertiesCard::guid},
                   {"PKEY_AudioEndpoint_FormFactor", PKEY_AudioEndpoint_FormFactor, nullptr}};
    for (const auto& [name, key, member] : texts) {
      const std::string call = std::string("IPropertyStore::GetValue(") + name + ")";
      PropVariantValue value;
      const HRESULT result = properties->GetValue(key, value.put());
      if (FAILED(result)) {
        Failed(what + " (the card leaves the property out)", call, result);
        continue;
      }
      const PROPVARIANT& read = value.get();
      // An absent key leaves its member empty, with no problem.
      if (read.vt == VT_EMPTY) continue;
      // Only VT_UI4 is taken for the form factor, and only a non-null VT_LPWSTR for the strings.
      // Anything else, a null string included, is reported and left out.
      if (member == nullptr && read.vt == VT_UI4) {
        card.formFactor = read.ulVal;
      } else if (member != nullptr && read.vt == VT_LPWSTR && read.pwszVal != nullptr) {
        card.*member = WideToUtf8(read.pwszVal);
      } else {
        Problem(what + ": " + call + " gave a value of property type " + std::to_string(read.vt) +
                "; the card leaves the property out");
      }
    }
  }

  void Volume(IMMDevice* device, sim::EndpointCard& entry, const std::string& what) {
    const std::string volumeWhat = what + "'s volume";
    ComPtr<IAudioEndpointVolume> volume;
    HRESULT result =
        device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, volume.put_void());
    if (FAILED(result) || !volume)
      return Failed(volumeWhat + " (the card gives the default)",
                    "IMMDevice::Activate(IAudioEndpointVolume)", result);
    sim::EndpointVolumeCard card;
    // Reports a failed call along with what the card gives instead, and returns whether the call
    // succeeded, so each read below falls back in one line.
    const auto read = [&](HRESULT answer, const char* method, const char* instead) {
      if (FAILED(answer))
        Failed(volumeWhat + " (" + instead + ")", std::string("IAudioEndpointVolume::") + method,
               answer);
      return SUCCEEDED(answer);
    };
    // A failed range read resets the whole card to its defaults; nothing else has been read into
    // it yet.
    if (!read(volume->GetVolumeRange(&card.minDb, &card.maxDb, &card.stepDb), "GetVolumeRange",
              "the card gives the default range"))
      card = {};
    PossibleRange(card.minDb, card.maxDb, card.stepDb, volumeWhat);
    UINT channels = 0;
    if (!read(volume->GetChannelCount(&channels), "GetChannelCount",
              "the card gives it no channels"))
      channels = 0;
    card.channels = Channels(channels, volumeWhat);
    // Runs over the clamped count, so at most 1024 levels are read.
    for (UINT channel = 0; channel < card.channels; ++channel) {
      float level = 0;
      if (!read(volume->GetChannelVolumeLevel(channel, &level), "GetChannelVolumeLevel",
                "the card says 0 dB"))
        level = 0;
      card.channelDb.push_back(Finite(level, volumeWhat + "'s channel " + std::to_string(channel)));
    }
    float master = 0;
    if (!read(volume->GetMasterVolumeLevel(&master), "GetMasterVolumeLevel", "the card says 0 dB"))
      master = 0;
    card.masterDb = Finite(master, volumeWhat + "'s master level");
    BOOL mute = FALSE;
    // A failed GetMute reads as not muted, whatever mute holds.
    card.mute = read(volume->GetMute(&mute), "GetMute", "the card says not muted") && mute != FALSE;
    // A card with a level per channel reads the master as the loudest.
    const bool uniform = std::all_of(card.channelDb.begin(), card.channelDb.end(),
                                     [&](float level) { return level == card.masterDb; });
    // With no channels, all_of is true, so max_element never runs on an empty list. E.g. channels
    // at -10 and -20 dB pass with master -10 and are reported with master -15.
    if (!uniform &&
        card.masterDb != *std::max_element(card.channelDb.begin(), card.channelDb.end()))
      Problem(volumeWhat + ": the master level is not the loudest channel's; the card's is");
    entry.volume = card;
  }

  void Topology(IMMDevice* device, sim::EndpointCard& entry, const std::string& what) {
    ComPtr<IDeviceTopology> topology;
    HRESULT result =
        device->Activate(__uuidof(IDeviceTopology), CLSCTX_ALL, nullptr, topology.put_void());
    // Set before any walking, so an endpoint whose connector cannot be followed still records that
    // it has a topology.
    entry.topology = SUCCEEDED(result) && topology;
    if (!entry.topology) {
      // E_NOINTERFACE: the endpoint offers no topology, as the card says.
      if (result != E_NOINTERFACE)
        Failed(what + "'s topology (the card says it has none)",
               "IMMDevice::Activate(IDeviceTopology)", result);
      return;
    }
    const std::string connectorWhat = what + "'s connector";
    ComPtr<IConnector> connector, farSide;
    ComPtr<IPart> attached;
    ComPtr<IDeviceTopology> adapter;
    CoTaskMemText adapterId;
    UINT attachedId = 0;
    // Only the endpoint's first connector is followed.
    result = topology->GetConnector(0, connector.put());
    if (FAILED(result) || !connector)
      return Failed(connectorWhat, "IDeviceTopology::GetConnector(0)", result);
    result = connector->GetConnectedTo(farSide.put());
    if (result == E_NOTFOUND) return;  // connected to nothing
    if (FAILED(result) || !farSide)
      return Failed(connectorWhat, "IConnector::GetConnectedTo", result);
    result = farSide->QueryInterface(__uuidof(IPart), attached.put_void());
    if (FAILED(result) || !attached)
      return Failed(connectorWhat, "IConnector::QueryInterface(IPart)", result);
    // The library walks on from the part without the adapter object; so does
    // the capture, by the parts' links, under an adapter ID of its own making.
    std::string deviceId = "{unknown adapter of " + entry.key + "}";
    // The fallback ID embeds the endpoint's key, so each endpoint whose adapter object fails gets
    // an adapter of its own.
    result = GetPartTopology(attached.get(), adapter.put());
    if (FAILED(result) || !adapter) {
      Failed(connectorWhat + " (the card gives the parts its links reach, under the adapter ID \"" +
                 deviceId + "\")",
             "IPart::GetTopologyObject", result);
      // Reset, so that Adapter receives null and reads only the parts that links reach from the
      // attached part.
      adapter.reset();
    }
    result = attached->GetLocalId(&attachedId);
    if (FAILED(result)) return Failed(connectorWhat, "IPart::GetLocalId", result);
    // The adapter's real device ID replaces the fallback, so endpoints on one adapter share a
    // single card.
    if (adapter) {
      result = adapter->GetDeviceId(adapterId.put());
      if (FAILED(result) || !adapterId)
        return Failed(connectorWhat + "'s adapter", "IDeviceTopology::GetDeviceId", result);
      deviceId = WideToUtf8(adapterId.get());
    }

    // An adapter that several endpoints lead to is read once.
    std::size_t index = 0;
    // A match reuses the adapter already read for an earlier endpoint.
    while (index < machine_.adapters.size() && machine_.adapters[index].deviceId != deviceId)
      ++index;
    // Adapter appends its card, so index, which equals the old size, names it afterwards.
    if (index == machine_.adapters.size()) Adapter(adapter.get(), deviceId, std::move(attached));
    const sim::AdapterCard& card = machine_.adapters[index];
    // The part is found by the key part<localId>. It can be absent when the part bound stopped the
    // read, and that is reported below.
    const std::string key = "part" + std::to_string(attachedId);
    for (std::size_t part = 0; part < card.parts.size(); ++part)
      if (card.parts[part].key == key) {
        // Stores the adapter's and the part's positions, not IDs, matching the places the part
        // lists use.
        entry.connectedTo = sim::PartPlace{index, part};
        return;
      }
    Problem(connectorWhat + " leads to part " + std::to_string(attachedId) + " of adapter \"" +
            card.key + "\", which is not in the card");
  }

  void Adapter(IDeviceTopology* topology, const std::string& deviceId, ComPtr<IPart> attached) {
    AdapterRead adapter;
    // The key comes from the adapters stored so far, e.g. adapter1 for the second one.
    adapter.key = "adapter" + std::to_string(machine_.adapters.size());
    const std::string what = "adapter \"" + adapter.key + "\"";
    UINT id = 0;
    UINT count = 0;
    // Without the adapter object (null `topology`), the parts its links reach.
    HRESULT result = topology != nullptr ? topology->GetConnectorCount(&count) : S_FALSE;
    if (FAILED(result)) Failed(what, "IDeviceTopology::GetConnectorCount", result);
    for (UINT index = 0; SUCCEEDED(result) && index < count; ++index) {
      ComPtr<IConnector> connector;
      ComPtr<IPart> part;
      const std::string call = "IDeviceTopology::GetConnector(" + std::to_string(index) + ")";
      HRESULT got = topology->GetConnector(index, connector.put());
      if (SUCCEEDED(got) && connector)
        got = connector->QueryInterface(__uuidof(IPart), part.put_void());
      if (FAILED(got) || !part) {
        Failed(what, call, got);
        continue;
      }
      // id is an out-parameter that each Add overwrites; its value after the loops is not used.
      Add(adapter, std::move(part), id, what + "'s connector " + std::to_string(index));
    }
    count = 0;
    result = topology != nullptr ? topology->GetSubunitCount(&count) : S_FALSE;
    if (FAILED(result)) Failed(what, "IDeviceTopology::GetSubunitCount", result);
    for (UINT index = 0; SUCCEEDED(result) && index < count; ++index) {
      ComPtr<ISubunit> subunit;
      ComPtr<IPart> part;
      const std::string call = "IDeviceTopology::GetSubunit(" + std::to_string(index) + ")";
      HRESULT got = topology->GetSubunit(index, subunit.put());
      if (SUCCEEDED(got) && subunit)
        got = subunit->QueryInterface(__uuidof(IPart), part.put_void());
      if (FAILED(got) || !part) {
        Failed(what, call, got);
        continue;
      }
      Add(adapter, std::move(part), id, what + "'s subunit " + std::to_string(index));
    }
    // Added last. If it is already among the connectors, Add only returns true.
    Add(adapter, std::move(attached), id, what + "'s part an endpoint leads to");
    // Breadth first: each part's incoming links are read, then its outgoing ones, and Add queues
    // every part reached for the first time. The walk ends when the queue empties; the bounds stop
    // new parts from joining it.
    while (!adapter.pending.empty()) {
      auto [part, partId] = std::move(adapter.pending.front());
      adapter.pending.pop_front();
      Links(adapter, part.get(), partId, true);
      Links(adapter, part.get(), partId, false);
    }

    // In the order reached; the lists name places in it.
    sim::AdapterCard card{adapter.key, deviceId, {}};
    // Maps each local ID to its place in reached. E.g. reached 7, 3, 12 gives 7→0, 3→1, 12→2, so
    // part 7's outgoing {12} becomes {2}.
    std::map<UINT, std::size_t> places;
    for (UINT localId : adapter.reached) {
      const std::size_t place = places.size();
      places[localId] = place;
    }
    for (UINT localId : adapter.reached) {
      PartRead& part = adapter.parts.at(localId);
      // at cannot throw here, because links are recorded only to parts Add accepted, and each
      // accepted part is in reached.
      for (UINT linked : part.incoming) part.card.incoming.push_back(places.at(linked));
      for (UINT linked : part.outgoing) part.card.outgoing.push_back(places.at(linked));
      std::optional<UINT>& selected = part.card.inputSelector;
      // The selection is another part's local ID; one outside the card is dropped.
      if (selected && places.count(*selected) == 0) {
        Problem(what + "'s part " + std::to_string(localId) + "'s input selector selects part " +
                std::to_string(*selected) + ", which is not in the card; the card leaves it out");
        selected.reset();
      }
      card.parts.push_back(std::move(part.card));
    }
    machine_.adapters.push_back(std::move(card));
  }

  // Reads `part` when it is new; false when it is not in the card.
  bool Add(AdapterRead& adapter, ComPtr<IPart> part, UINT& id, const std::string& reached) {
    const HRESULT result = part->GetLocalId(&id);
    if (FAILED(result)) {
      Failed(reached + " (left out of the card)", "IPart::GetLocalId", result);
      return false;
    }
    if (adapter.parts.count(id) != 0) return true;
    // The bound counts distinct parts. A part already read still returns true above, so links to
    // it are kept after the bound is reached.
    if (adapter.parts.size() == bounds_.parts) {
      if (!std::exchange(adapter.partsStopped, true))
        Problem("adapter \"" + adapter.key + "\": the capture stopped at " +
                std::to_string(bounds_.parts) +
                " parts; the parts beyond, and the links to them, are not in the card");
      return false;
    }
    // Inserting into parts and appending to reached together keeps the two in step, which the
    // place mapping in Adapter relies on.
    PartRead& read = adapter.parts[id];
    adapter.reached.push_back(id);
    read.card.key = "part" + std::to_string(id);
    read.card.localId = id;
    const std::string what = "adapter \"" + adapter.key + "\"'s part " + std::to_string(id);
    CoTaskMemText name;
    HRESULT answer = part->GetName(name.put());
    if (FAILED(answer)) Failed(what + " (the card names it \"\")", "IPart::GetName", answer);
    if (SUCCEEDED(answer) && name) read.card.name = WideToUtf8(name.get());
    PartType type = Subunit;
    answer = part->GetPartType(&type);
    if (FAILED(answer)) Failed(what + " (the card says subunit)", "IPart::GetPartType", answer);
    // A failed type read makes the part a subunit, so no connector details are read for it.
    read.card.connector = SUCCEEDED(answer) && type == Connector;
    GUID subType = {};
    answer = part->GetSubType(&subType);
    if (FAILED(answer)) Failed(what + " (the card gives no subtype)", "IPart::GetSubType", answer);
    if (SUCCEEDED(answer)) read.card.subType = subType;
    std::size_t count = 0;
    const ControlInterface* interfaces = PartControlInterfaces(count);
    // Tries every control interface the library lists; Control returns early for those the part
    // does not implement.
    for (std::size_t index = 0; index < count; ++index)
      Control(part.get(), interfaces[index], read, what);
    if (read.card.connector) ConnectorDetails(part.get(), read.card, what);
    // Queued for its links only after its own details are read, so the queue keeps the order in
    // which parts were reached.
    adapter.pending.emplace_back(std::move(part), id);
    return true;
  }

  void Control(IPart* part, const ControlInterface& control, PartRead& read,
               const std::string& partWhat) {
    const std::string what = partWhat + "'s " + control.name;
    ComPtr<IUnknown> activated;
    const HRESULT result = part->Activate(CLSCTX_ALL, control.iid, activated.put_void());
    if (result == E_NOINTERFACE) return;  // the part is not this kind of control
    if (FAILED(result) || !activated)
      return Failed(partWhat + " (the card leaves the control out)",
                    std::string("IPart::Activate(") + control.name + ")", result);
    // The pointer is cast below to the interface for control.kind, so each entry's iid must match
    // its kind.
    void* object = activated.get();
    if (control.kind == ControlKind::InputSelector || control.kind == ControlKind::PeakMeter) {
      UINT number = 0;
      const bool selector = control.kind == ControlKind::InputSelector;
      const HRESULT answer = selector
                                 ? static_cast<IAudioInputSelector*>(object)->GetSelection(&number)
                                 : static_cast<IAudioPeakMeter*>(object)->GetChannelCount(&number);
      if (FAILED(answer)) {
        // A selection the card cannot guess leaves the selector out.
        Failed(what + (selector ? " (the card leaves it out)" : " (the card gives it no channels)"),
               std::string(control.name) + (selector ? "::GetSelection" : "::GetChannelCount"),
               answer);
        // A failed selection leaves inputSelector empty, while a failed peak meter still records 0
        // channels.
        if (selector) return;
      }
      read.card.*NumberIn(control) = SUCCEEDED(answer) ? number : 0;
      // Only the peak meter's channel count is clamped; a selection is a part ID, and Adapter
      // checks it instead.
      if (!selector) read.card.*NumberIn(control) = Channels(*(read.card.*NumberIn(control)), what);
      return;
    }
    if (control.kind == ControlKind::Level) {
      read.card.*LevelIn(control) = Level(static_cast<IPerChannelDbLevel*>(object), what);
      return;
    }
    BOOL enabled = FALSE;
    HRESULT answer = E_FAIL;
    const char* method = control.kind == ControlKind::Mute ? "GetMute" : "GetEnabled";
    if (control.kind == ControlKind::Mute)
      answer = static_cast<IAudioMute*>(object)->GetMute(&enabled);
    else if (control.kind == ControlKind::AutoGain)
      answer = static_cast<IAudioAutoGainControl*>(object)->GetEnabled(&enabled);
    else
      answer = static_cast<IAudioLoudness*>(object)->GetEnabled(&enabled);
    if (FAILED(answer))
      Failed(what + " (the card says off)", std::string(control.name) + "::" + method, answer);
    // An on/off control whose call fails reads as off.
    read.card.*StateIn(control) = SUCCEEDED(answer) && enabled != FALSE;
  }

  void ConnectorDetails(IPart* part, sim::PartCard& card, const std::string& what) {
    ComPtr<IConnector> connector;
    HRESULT result = part->QueryInterface(__uuidof(IConnector), connector.put_void());
    // Physical_External stays when the IConnector query fails too, and that failure is then
    // reported under GetType.
    ConnectorType type = Physical_External;
    if (SUCCEEDED(result) && connector) result = connector->GetType(&type);
    if (FAILED(result)) {
      Failed(what + " (the card says physicalExternal)", "IConnector::GetType", result);
    } else if (sim::ConnectorTypeName(type) == nullptr) {
      Problem(what + "'s connector type " + std::to_string(type) +
              " is none a card gives; the card says unknown");
      type = Unknown_Connector;
    }
    card.connectorType = type;

    ComPtr<IKsJackDescription> jacks;
    result = part->Activate(CLSCTX_ALL, __uuidof(IKsJackDescription), jacks.put_void());
    if (result == E_NOINTERFACE) return;  // it describes no jacks
    if (FAILED(result) || !jacks)
      return Failed(what + " (the card gives no jacks)", "IPart::Activate(IKsJackDescription)",
                    result);
    UINT count = 0;
    result = jacks->GetJackCount(&count);
    if (FAILED(result))
      return Failed(what + " (the card gives no jacks)", "IKsJackDescription::GetJackCount",
                    result);
    // Emplaced only after the count is read. An empty list means the part lists no jacks or none
    // could be read; no list means no jack interface or a failed call.
    card.jacks.emplace();
    for (UINT index = 0; index < count && index < MaxJacks; ++index) {
      KSJACK_DESCRIPTION jack = {};
      result = jacks->GetJackDescription(index, &jack);
      if (FAILED(result)) {
        Failed(what + "'s jack " + std::to_string(index) + " (left out of the card)",
               "IKsJackDescription::GetJackDescription", result);
        continue;
      }
      // Any nonzero IsConnected, e.g. 5, is stored as TRUE, so the card holds only TRUE or FALSE.
      jack.IsConnected = jack.IsConnected != FALSE ? TRUE : FALSE;
      card.jacks->push_back(jack);
    }
    if (count > MaxJacks)
      Problem(what + " describes " + std::to_string(count) + " jacks; the card gives the first " +
              std::to_string(MaxJacks));
  }

  sim::LevelCard Level(IPerChannelDbLevel* level, const std::string& what) {
    sim::LevelCard card;
    UINT channels = 0;
    HRESULT result = level->GetChannelCount(&channels);
    if (FAILED(result))
      Failed(what + " (the card gives it no channels)", "IPerChannelDbLevel::GetChannelCount",
             result);
    // channels stays 0 when the count fails, so no channel is read.
    channels = Channels(channels, what);
    bool ranged = false, differs = false;
    for (UINT channel = 0; channel < channels; ++channel) {
      const std::string channelWhat = what + "'s channel " + std::to_string(channel);
      float minDb = 0, maxDb = 0, stepDb = 0, levelDb = 0;
      result = level->GetLevelRange(channel, &minDb, &maxDb, &stepDb);
      if (FAILED(result)) {
        Failed(channelWhat, "IPerChannelDbLevel::GetLevelRange", result);
      } else if (!ranged) {
        card.minDb = minDb, card.maxDb = maxDb, card.stepDb = stepDb;
        ranged = true;
      } else if (minDb != card.minDb || maxDb != card.maxDb || stepDb != card.stepDb) {
        differs = true;
      }
      result = level->GetLevel(channel, &levelDb);
      if (FAILED(result))
        Failed(channelWhat + " (the card says 0 dB)", "IPerChannelDbLevel::GetLevel", result);
      // A failed read stores 0 dB, so levelsDb holds exactly one entry per clamped channel.
      card.levelsDb.push_back(Finite(SUCCEEDED(result) ? levelDb : 0, channelWhat + "'s level"));
    }
    if (differs)
      Problem(what + ": the channels' ranges differ; the card gives every channel the first one's");
    // Checked once, after all channels, on the range the card keeps.
    PossibleRange(card.minDb, card.maxDb, card.stepDb, what);
    return card;
  }

  void Links(AdapterRead& adapter, IPart* part, UINT id, bool incoming) {
    const std::string call = incoming ? "IPart::EnumPartsIncoming" : "IPart::EnumPartsOutgoing";
    const std::string what = "adapter \"" + adapter.key + "\"'s part " + std::to_string(id);
    ComPtr<IPartsList> list;
    HRESULT result =
        incoming ? part->EnumPartsIncoming(list.put()) : part->EnumPartsOutgoing(list.put());
    if (result == E_NOTFOUND) return;  // no links this way
    if (FAILED(result) || !list) return Failed(what, call, result);
    UINT count = 0;
    result = list->GetCount(&count);
    if (FAILED(result)) return Failed(what, call + " list's GetCount", result);
    for (UINT index = 0; index < count; ++index) {
      // Checked before each entry, so an adapter keeps at most bounds_.linkEntries links, counting
      // both directions.
      if (adapter.linkEntries == bounds_.linkEntries) {
        if (!std::exchange(adapter.linksStopped, true))
          Problem("adapter \"" + adapter.key + "\": the capture stopped at " +
                  std::to_string(bounds_.linkEntries) +
                  " entries of incoming and outgoing lists; the links beyond are not in the card");
        return;
      }
      ComPtr<IPart> linked;
      UINT linkedId = 0;
      result = list->GetPart(index, linked.put());
      if (FAILED(result) || !linked) {
        Failed(what, "IPartsList::GetPart(" + std::to_string(index) + ")", result);
        continue;
      }
      // A link that Add refuses, for the part bound or a failed ID, is dropped and does not count
      // toward the link bound.
      if (!Add(adapter, std::move(linked), linkedId, what + "'s link " + std::to_string(index)))
        continue;
      ++adapter.linkEntries;
      // Records the link by local ID on the part being walked; Adapter later turns it into a
      // place.
      PartRead& read = adapter.parts.at(id);
      (incoming ? read.incoming : read.outgoing).push_back(linkedId);
    }
  }

  void Default(IMMDeviceEnumerator* enumerator, EDataFlow flow, ERole role) {
    // Indexed by the ERole value, since eConsole, eMultimedia and eCommunications are 0, 1 and 2.
    const char* const roles[] = {"console", "multimedia", "communications"};
    const std::string what = std::string("the default ") +
                             (flow == eRender ? "render" : "capture") + " endpoint of the " +
                             roles[role] + " role";
    ComPtr<IMMDevice> device;
    HRESULT result = enumerator->GetDefaultAudioEndpoint(flow, role, device.put());
    if (result == E_NOTFOUND) return;  // there is none
    if (FAILED(result) || !device)
      return Failed(what, "IMMDeviceEnumerator::GetDefaultAudioEndpoint", result);
    CoTaskMemText id;
    result = device->GetId(id.put());
    if (FAILED(result) || !id) return Failed(what, "IMMDevice::GetId", result);
    const std::string text = WideToUtf8(id.get());
    for (std::size_t index = 0; index < machine_.endpoints.size(); ++index)
      if (machine_.endpoints[index].id == text && machine_.endpoints[index].flow == flow) {
        machine_.defaults[flow][role] = index;
        return;
      }
    // An endpoint dropped earlier, e.g. for a failed GetId, is reported here instead of mapped.
    Problem(what + ", " + text + ", is not among the endpoints listed");
  }

  // bounds_ caps the parts and link entries read per adapter; machine_ is the card that every
  // reading method fills and Run returns.
  CaptureBounds bounds_;
  sim::MachineCard machine_;
};

}  // namespace

// Each call builds a fresh Capture, so nothing carries over from one capture to the next.
sim::MachineCard CaptureMachine(const CaptureBounds& bounds) { return Capture(bounds).Run(); }

}  // namespace vsmix
