// The machine in the World written out: as a card file, and in the canonical
// forms that tell two machines apart.
#include <algorithm>
#include <map>

#include "card_file.h"

namespace sim {

using nlohmann::json;

namespace {

// An absent control becomes null. A present one becomes an array holding one [level, min, max,
// step] array per channel, so a control with zero channels gives [] and stays distinct from no
// control at all.
json DescribeLevel(const std::optional<LevelControl>& control) {
  if (!control) return nullptr;
  json channels = json::array();
  for (const ChannelLevel& channel : control->channels)
    channels.push_back({channel.levelDb, channel.minDb, channel.maxDb, channel.stepDb});
  return channels;
}

// The stored BOOL is kept as its raw integer, so a switch written as 7 describes differently from
// one written as 1. The visible form below folds both to true.
json DescribeSwitch(const std::optional<BOOL>& value) {
  return value ? json(static_cast<int>(*value)) : json(nullptr);
}

// An unset value gives null and a set 0 gives 0, so the two describe differently.
json OptionalNumber(const std::optional<UINT>& value) {
  return value ? json(*value) : json(nullptr);
}

// No jack list gives null and an empty list gives []. Each jack becomes a seven-entry array whose
// order (mapping, colour, connection type, geo location, gen location, port, connected) is what
// identifies each field.
json DescribeJacks(const std::optional<std::vector<KSJACK_DESCRIPTION>>& jacks) {
  if (!jacks) return nullptr;
  json described = json::array();
  for (const KSJACK_DESCRIPTION& jack : *jacks)
    described.push_back({jack.ChannelMapping, static_cast<DWORD>(jack.Color),
                         static_cast<DWORD>(jack.ConnectionType),
                         static_cast<DWORD>(jack.GeoLocation), static_cast<DWORD>(jack.GenLocation),
                         static_cast<DWORD>(jack.PortConnection), jack.IsConnected != FALSE});
  return described;
}

// This is a fixed four-entry array of description, interface name, GUID and form factor, each null
// when absent. Position alone tells the fields apart.
json DescribeProperties(const EndpointProperties& properties) {
  const auto text = [](const std::optional<std::u16string>& value) {
    return value ? json(ToUtf8(*value)) : json(nullptr);
  };
  return {text(properties.description), text(properties.interfaceName), text(properties.guid),
          OptionalNumber(properties.formFactor)};
}

// Links are named by part key in their stored order, duplicates included, so a link added twice
// shows twice.
json PartKeys(const std::vector<Part*>& parts) {
  json keys = json::array();
  for (const Part* part : parts) keys.push_back(part->key);
  return keys;
}

}  // namespace

// This is the full internal description, with part and endpoint keys, raw switch values and every
// adapter, reached or not. The "adapters", "endpoints" and "defaults" keys exist only when
// something was pushed, because push_back turns the null member into an array.
json DescribeMachine(const World& world) {
  json machine;
  machine["codePage"] = world.AnsiCodePage();
  for (const auto& adapter : world.Adapters()) {
    json parts = json::array();
    for (const auto& part : adapter->parts)
      parts.push_back({{"key", part->key},
                       {"name", ToUtf8(part->name)},
                       {"connector", part->type == PartType::Connector},
                       {"localId", part->localId},
                       {"subType", SubTypeText(part->subType)},
                       {"incoming", PartKeys(part->incoming)},
                       {"outgoing", PartKeys(part->outgoing)},
                       {"volume", DescribeLevel(part->volume)},
                       {"bass", DescribeLevel(part->bass)},
                       {"treble", DescribeLevel(part->treble)},
                       {"midrange", DescribeLevel(part->midrange)},
                       {"mute", DescribeSwitch(part->mute)},
                       {"autoGain", DescribeSwitch(part->autoGain)},
                       {"loudness", DescribeSwitch(part->loudness)},
                       {"inputSelector", OptionalNumber(part->inputSelector)},
                       {"peakMeter", OptionalNumber(part->peakMeter)},
                       {"connectorType", static_cast<int>(part->connectorType)},
                       {"jacks", DescribeJacks(part->jacks)}});
    machine["adapters"].push_back({{"key", adapter->key},
                                   {"deviceId", ToUtf8(adapter->deviceId)},
                                   {"connectors", PartKeys(adapter->connectors)},
                                   {"parts", parts}});
  }
  for (const auto& endpoint : world.Endpoints()) {
    const EndpointVolumeModel& volume = endpoint->volume;
    machine["endpoints"].push_back(
        {{"key", endpoint->key},
         {"id", ToUtf8(endpoint->id)},
         {"flow", static_cast<int>(endpoint->flow)},
         {"state", endpoint->state},
         {"name", ToUtf8(endpoint->friendlyName)},
         {"nameValue",
          {endpoint->nameValue.type, endpoint->nameValue.nullText, endpoint->nameValue.number}},
         {"properties", DescribeProperties(endpoint->properties)},
         {"topology", endpoint->offersTopology},
         {"connectedTo", endpoint->connectedTo ? json(endpoint->connectedTo->key) : json(nullptr)},
         {"volume",
          {volume.channelCount, volume.minDb, volume.maxDb, volume.stepDb, volume.masterDb,
           volume.channelDb, static_cast<int>(volume.mute)}}});
  }
  // Each of the six flow and role pairs that has a default key gives [flow, role, key]. The key is
  // not checked against the endpoints, so a default naming an inactive endpoint still appears.
  for (EDataFlow flow : {eRender, eCapture})
    for (ERole role : {eConsole, eMultimedia, eCommunications})
      if (const std::string* key = world.DefaultKey(flow, role))
        machine["defaults"].push_back({flow, role, *key});
  return machine;
}

namespace {

// Links are named the way the platform names them, by local ID, in stored order.
std::vector<UINT> LocalIds(const std::vector<Part*>& parts) {
  std::vector<UINT> ids;
  for (const Part* part : parts) ids.push_back(part->localId);
  return ids;
}

// The platform names parts by local ID alone: the parts in the order of their
// IDs, and the connectors and subunits by ID in the order the adapter's
// topology lists them (GetConnector, GetSubunit).
json DescribeVisibleAdapter(const Adapter& adapter) {
  // Pointers are sorted, so the adapter's own part order is left as it is.
  std::vector<const Part*> byId;
  json connectors = json::array();
  json subunits = json::array();
  // Connectors follow the adapter's connector list. Subunits are every non-connector part in
  // storage order.
  for (const Part* connector : adapter.connectors) connectors.push_back(connector->localId);
  for (const auto& part : adapter.parts) {
    byId.push_back(part.get());
    if (part->type != PartType::Connector) subunits.push_back(part->localId);
  }
  // Parts are sorted by local ID: IDs 0x20001, 0x10000 and 0x10002 list as 0x10000, 0x10002,
  // 0x20001. Keys are not written, so machines that differ only in keys or storage order describe
  // alike.
  std::sort(byId.begin(), byId.end(),
            [](const Part* a, const Part* b) { return a->localId < b->localId; });
  json parts = json::array();
  for (const Part* part : byId) {
    parts.push_back({{"id", part->localId},
                     {"name", ToUtf8(part->name)},
                     {"connector", part->type == PartType::Connector},
                     {"subType", SubTypeText(part->subType)},
                     {"incoming", LocalIds(part->incoming)},
                     {"outgoing", LocalIds(part->outgoing)},
                     {"volume", DescribeLevel(part->volume)},
                     {"bass", DescribeLevel(part->bass)},
                     {"treble", DescribeLevel(part->treble)},
                     {"midrange", DescribeLevel(part->midrange)},
                     // A switch reads back as TRUE or FALSE, whatever was written.
                     {"mute", part->mute ? json(*part->mute != FALSE) : json(nullptr)},
                     {"autoGain", part->autoGain ? json(*part->autoGain != FALSE) : json(nullptr)},
                     {"loudness", part->loudness ? json(*part->loudness != FALSE) : json(nullptr)},
                     {"inputSelector", OptionalNumber(part->inputSelector)},
                     {"peakMeter", OptionalNumber(part->peakMeter)},
                     {"jacks", DescribeJacks(part->jacks)}});
    // Only a connector answers IConnector.
    if (part->type == PartType::Connector)
      parts.back()["connectorType"] = static_cast<int>(part->connectorType);
  }
  // The adapter is identified by its device ID alone, not by its key.
  return {{"deviceId", ToUtf8(adapter.deviceId)},
          {"connectors", connectors},
          {"subunits", subunits},
          {"parts", parts}};
}

json DescribeVisibleEndpoint(const Endpoint& endpoint) {
  const NameValue& value = endpoint.nameValue;
  // Only VT_LPWSTR and VT_BSTR carry text. For them the stored number is written as 0, so it
  // cannot tell two machines apart.
  const bool text = value.type == VT_LPWSTR || value.type == VT_BSTR;
  json entry = {{"id", ToUtf8(endpoint.id)},
                {"flow", static_cast<int>(endpoint.flow)},
                {"state", endpoint.state},
                {"nameValue", {value.type, value.nullText, text ? 0 : value.number}},
                {"properties", DescribeProperties(endpoint.properties)}};
  // A name that is a number, or no text, does not show the text behind it.
  if (text && !value.nullText) entry["name"] = ToUtf8(endpoint.friendlyName);
  // Nothing can be activated on an endpoint that is not active.
  if (endpoint.state != DEVICE_STATE_ACTIVE) return entry;
  // Mute folds to a bool, so raw mute values 1 and 5 describe alike.
  const EndpointVolumeModel& volume = endpoint.volume;
  entry["volume"] = {volume.channelCount, volume.minDb,     volume.maxDb,        volume.stepDb,
                     volume.masterDb,     volume.channelDb, volume.mute != FALSE};
  entry["topology"] = endpoint.offersTopology;
  // The connection is named as the platform shows it: the adapter's device ID and the part's local
  // ID. It is written only when topology is offered.
  if (endpoint.offersTopology && endpoint.connectedTo != nullptr) {
    const Adapter& adapter = *endpoint.connectedTo->adapter;
    entry["connectedTo"] = {ToUtf8(adapter.deviceId), endpoint.connectedTo->localId};
  }
  return entry;
}

}  // namespace

// Only what the service lets a host observe is described, so two machines that a host could not
// tell apart yield equal JSON.
json DescribeVisibleMachine(const World& world) {
  json machine = {{"codePage", world.AnsiCodePage()}};
  // Keying by device ID text orders the adapters by ID and describes each once, however many
  // endpoints reach it. Adapters that no active, topology-offering endpoint connects to are left
  // out.
  std::map<std::string, const Adapter*> adapters;  // by device ID
  for (const auto& endpoint : world.Endpoints())
    if (endpoint->state == DEVICE_STATE_ACTIVE && endpoint->offersTopology &&
        endpoint->connectedTo != nullptr)
      adapters[ToUtf8(endpoint->connectedTo->adapter->deviceId)] = endpoint->connectedTo->adapter;
  // Each top-level list is set to [] before filling, so the key is present even when empty, unlike
  // in DescribeMachine.
  machine["adapters"] = json::array();
  for (const auto& [id, adapter] : adapters)
    machine["adapters"].push_back(DescribeVisibleAdapter(*adapter));
  // The platform lists each flow's endpoints in their order.
  machine["endpoints"] = json::array();
  // Render endpoints come first, then capture, each flow keeping the World's order.
  for (EDataFlow flow : {eRender, eCapture})
    for (const auto& endpoint : world.Endpoints())
      if (endpoint->flow == flow)
        machine["endpoints"].push_back(DescribeVisibleEndpoint(*endpoint));
  // Only an active endpoint is ever the default.
  machine["defaults"] = json::array();
  // The default key is resolved to the endpoint's ID. An entry is pushed once for each active
  // endpoint whose key matches, and none when there is no default or it is inactive.
  for (EDataFlow flow : {eRender, eCapture})
    for (ERole role : {eConsole, eMultimedia, eCommunications}) {
      const std::string* key = world.DefaultKey(flow, role);
      for (const auto& endpoint : world.Endpoints())
        if (key != nullptr && endpoint->key == *key && endpoint->state == DEVICE_STATE_ACTIVE)
          machine["defaults"].push_back({flow, role, ToUtf8(endpoint->id)});
    }
  return machine;
}

namespace {

// A card keeps one range per control, taken from the first channel, and one level per channel.
// With zero channels the range comes from a default ChannelLevel and the level list is empty.
LevelCard LevelCardOf(const LevelControl& control) {
  const ChannelLevel first = control.channels.empty() ? ChannelLevel{} : control.channels.front();
  LevelCard card{first.minDb, first.maxDb, first.stepDb, {}};
  for (const ChannelLevel& channel : control.channels) card.levelsDb.push_back(channel.levelDb);
  return card;
}

// This requires the part key to start with the adapter key plus one separator character: adapter
// "a0" and part "a0.p3" give "p3".
std::string LocalKey(const Part& part) {
  return part.key.substr(part.adapter->key.size() + 1);  // "adapter.part"
}

// Where each part is: its adapter's place and its own.
std::map<const Part*, PartPlace> PartPlaces(const World& world) {
  // Each entry maps a part to {a, p}: its adapter's index in the World and its index within that
  // adapter's parts.
  std::map<const Part*, PartPlace> places;
  for (std::size_t a = 0; a < world.Adapters().size(); ++a)
    for (std::size_t p = 0; p < world.Adapters()[a]->parts.size(); ++p)
      places[world.Adapters()[a]->parts[p].get()] = {a, p};
  return places;
}

// Only the part index is kept, so a link is written as an index into its own adapter's parts.
// places.at throws std::out_of_range for a part not in the World.
std::vector<std::size_t> PartIndices(const std::vector<Part*>& parts,
                                     const std::map<const Part*, PartPlace>& places) {
  std::vector<std::size_t> indices;
  for (const Part* part : parts) indices.push_back(places.at(part).part);
  return indices;
}

}  // namespace

// The MachineCard is built field by field and written by WriteMachineCard, giving card text in the
// form the card-file reader parses.
json CardOf(const World& world) {
  MachineCard machine;
  machine.codePage = world.AnsiCodePage();
  const std::map<const Part*, PartPlace> places = PartPlaces(world);
  for (const auto& adapter : world.Adapters()) {
    AdapterCard card{adapter->key, ToUtf8(adapter->deviceId), {}};
    for (const auto& part : adapter->parts) {
      PartCard entry;
      entry.key = LocalKey(*part);
      entry.name = ToUtf8(part->name);
      entry.connector = part->type == PartType::Connector;
      entry.localId = part->localId;
      entry.subType = part->subType;
      // Pairs of member pointers copy the four level controls in one loop. A card field is set
      // only when the part has that control.
      for (const auto& [from, to] :
           {std::pair{&Part::volume, &PartCard::volume}, std::pair{&Part::bass, &PartCard::bass},
            std::pair{&Part::treble, &PartCard::treble},
            std::pair{&Part::midrange, &PartCard::midrange}})
        if (const std::optional<LevelControl>& level = (*part).*from)
          entry.*to = LevelCardOf(*level);
      // Switches fold to bools here, so a raw value such as 7 is written as true.
      for (const auto& [from, to] : {std::pair{&Part::mute, &PartCard::mute},
                                     std::pair{&Part::autoGain, &PartCard::autoGain},
                                     std::pair{&Part::loudness, &PartCard::loudness}})
        if (const std::optional<BOOL>& value = (*part).*from) entry.*to = *value != FALSE;
      entry.inputSelector = part->inputSelector;
      entry.peakMeter = part->peakMeter;
      entry.connectorType = part->connectorType;
      entry.jacks = part->jacks;
      entry.incoming = PartIndices(part->incoming, places);
      entry.outgoing = PartIndices(part->outgoing, places);
      card.parts.push_back(std::move(entry));
    }
    machine.adapters.push_back(std::move(card));
  }
  for (const auto& endpoint : world.Endpoints()) {
    EndpointCard entry;
    entry.key = endpoint->key;
    entry.id = ToUtf8(endpoint->id);
    entry.flow = endpoint->flow;
    entry.name = ToUtf8(endpoint->friendlyName);
    entry.nameValue = {endpoint->nameValue.type, endpoint->nameValue.nullText,
                       endpoint->nameValue.number};
    const EndpointProperties& properties = endpoint->properties;
    for (const auto& [from, to] :
         {std::pair{&EndpointProperties::description, &EndpointPropertiesCard::description},
          std::pair{&EndpointProperties::interfaceName, &EndpointPropertiesCard::interfaceName},
          std::pair{&EndpointProperties::guid, &EndpointPropertiesCard::guid}})
      if (const std::optional<std::u16string>& text = properties.*from)
        entry.properties.*to = ToUtf8(*text);
    entry.properties.formFactor = properties.formFactor;
    entry.state = endpoint->state;
    entry.topology = endpoint->offersTopology;
    // The connected part is written as its (adapter, part) place. at() throws if that part belongs
    // to no adapter in the World.
    if (endpoint->connectedTo != nullptr) entry.connectedTo = places.at(endpoint->connectedTo);
    const EndpointVolumeModel& volume = endpoint->volume;
    entry.volume = EndpointVolumeCard{volume.minDb,        volume.maxDb,    volume.stepDb,
                                      volume.channelCount, volume.masterDb, volume.channelDb,
                                      volume.mute != FALSE};
    machine.endpoints.push_back(std::move(entry));
  }
  // Loop indices 0 and 1 are eRender and eCapture, and 0 to 2 are eConsole, eMultimedia and
  // eCommunications. Each default key becomes the index of the endpoint with that key, and if keys
  // repeat the last match wins.
  for (std::size_t flow = 0; flow < 2; ++flow)
    for (std::size_t role = 0; role < 3; ++role)
      if (const std::string* key =
              world.DefaultKey(static_cast<EDataFlow>(flow), static_cast<ERole>(role)))
        for (std::size_t i = 0; i < machine.endpoints.size(); ++i)
          if (machine.endpoints[i].key == *key) machine.defaults[flow][role] = i;
  return WriteMachineCard(machine);
}

}  // namespace sim
