/*
 * Turns a MachineCard into the JSON of a card file. WriteMachineCard walks the adapters, then the
 * endpoints, then the default endpoints, and hands each piece to a helper in the anonymous
 * namespace. PathsCard chooses the order in which links are written and reports which parts need
 * an explicit incoming order. LevelCardJson and EndpointVolumeJson collapse equal per-channel
 * levels into one number. Every float goes through ShortFloat, so the text is the shortest that
 * reads back as the same float. The subtype, connector type and form factor name tables are shared
 * with SubTypeOf, which parses what SubTypeText writes.
 */
#include "machine_card.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace sim {

using nlohmann::json;

namespace {

// The levels as one value when they are all the same.
json LevelCardJson(const LevelCard& control) {
  // The channel count is written separately from the levels, so it survives even when "level"
  // collapses to a single number.
  json card = {{"min", ShortFloat(control.minDb)},
               {"max", ShortFloat(control.maxDb)},
               {"step", ShortFloat(control.stepDb)},
               {"channels", control.levelsDb.size()}};
  // An empty list counts as uniform because all_of is true on no elements, so it writes level 0
  // alongside channels 0.
  const float first = control.levelsDb.empty() ? 0.0f : control.levelsDb.front();
  const bool uniform = std::all_of(control.levelsDb.begin(), control.levelsDb.end(),
                                   [&](float level) { return level == first; });
  if (uniform) {
    card["level"] = ShortFloat(first);
  } else {
    // card["level"] starts as null, and nlohmann turns a null into an array on the first
    // push_back; e.g. two channels at -6 and -3 write [-6, -3].
    for (float level : control.levelsDb) card["level"].push_back(ShortFloat(level));
  }
  return card;
}

// The links as two-part paths, in an order that gives every part its incoming
// and its outgoing lists in their own order: each step takes a link that comes
// next in both lists. A machine built from paths always has such an order; a
// captured one may not, and then the rest are written in the order of the
// outgoing lists, and `orderIncoming` marks the parts whose incoming lists the
// paths give in another order, for the card to name their order.
json PathsCard(const AdapterCard& adapter, std::vector<std::string>* problems,
               std::vector<bool>& orderIncoming) {
  const std::vector<PartCard>& parts = adapter.parts;
  // nextOut[i] counts how many of part i's outgoing links are already written. remaining counts
  // every unwritten link in the adapter, so the loop below ends exactly when all have been
  // written.
  std::vector<std::size_t> nextOut(parts.size());
  std::vector<std::vector<std::size_t>> given(parts.size());  // the incoming lists written
  std::size_t remaining = 0;
  for (const PartCard& part : parts) remaining += part.outgoing.size();
  json paths = json::array();
  // Writes part from's next outgoing link and appends from to the target's incoming list as
  // written, so the two lists can be compared afterwards.
  const auto write = [&](std::size_t from) {
    const std::size_t to = parts[from].outgoing[nextOut[from]++];
    paths.push_back({parts[from].key, parts[to].key});
    given[to].push_back(from);
    --remaining;
  };
  // Each round writes, greedily, every link that is next both in its source's outgoing list and in
  // its target's incoming list. It falls back only when a whole pass writes nothing.
  while (remaining > 0) {
    bool progressed = false;
    for (std::size_t from = 0; from < parts.size(); ++from) {
      while (nextOut[from] < parts[from].outgoing.size()) {
        const std::size_t to = parts[from].outgoing[nextOut[from]];
        const std::size_t nextIn = given[to].size();
        // Stops at this part when the target's incoming list is used up or expects another source
        // next; e.g. a target whose incoming list is [2, 0] blocks part 0's link until part 2's
        // link to it is written.
        if (nextIn >= parts[to].incoming.size() || parts[to].incoming[nextIn] != from) break;
        write(from);
        progressed = true;
      }
    }
    // Any progress can unblock links that an earlier part in the pass was waiting on, so another
    // greedy pass is tried before falling back.
    if (progressed) continue;
    // Fallback: writes every remaining link in outgoing order. This brings remaining to zero, so
    // the outer loop always ends.
    for (std::size_t from = 0; from < parts.size(); ++from)
      while (nextOut[from] < parts[from].outgoing.size()) write(from);
  }
  orderIncoming.assign(parts.size(), false);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // An incoming list written in exactly the wanted order needs nothing more in the card.
    if (given[i] == parts[i].incoming) continue;
    std::vector<std::size_t> sortedGiven = given[i], sortedWanted = parts[i].incoming;
    std::sort(sortedGiven.begin(), sortedGiven.end());
    std::sort(sortedWanted.begin(), sortedWanted.end());
    // Same links in another order: this part's card entry names its incoming order.
    if (sortedGiven == sortedWanted) {
      orderIncoming[i] = true;
      continue;
    }
    // Different link sets cannot be expressed in a card. Without a problems list, meaning the
    // machine is not a capture, the whole write is refused.
    if (problems == nullptr)
      throw CardError("the incoming lists of adapter \"" + adapter.key +
                      "\" name links that no outgoing list has");
    problems->push_back("adapter \"" + adapter.key + "\": part \"" + parts[i].key +
                        "\" lists incoming links that no outgoing list has; the card has only "
                        "the outgoing lists' links");
  }
  return paths;
}

// place is the part's index in its adapter. localId is written only where it differs, e.g. a part
// at place 3 with localId 3 writes none.
json PartJson(const PartCard& part, std::size_t place) {
  json entry = {{"key", part.key}, {"name", part.name}};
  if (part.connector) entry["type"] = "connector";
  if (part.localId && *part.localId != place) entry["localId"] = *part.localId;
  // A null subtype is left out; a known GUID is written by its name.
  if (part.subType != GUID{}) entry["subType"] = SubTypeText(part.subType);
  // Pointers to members let one loop handle the four optional level controls under their JSON
  // field names; a control that is absent writes no field.
  for (const auto& [field, member] :
       {std::pair{"volume", &PartCard::volume}, std::pair{"bass", &PartCard::bass},
        std::pair{"treble", &PartCard::treble}, std::pair{"midrange", &PartCard::midrange}})
    if (const std::optional<LevelCard>& level = part.*member) entry[field] = LevelCardJson(*level);
  for (const auto& [field, member] :
       {std::pair{"mute", &PartCard::mute}, std::pair{"autoGain", &PartCard::autoGain},
        std::pair{"loudness", &PartCard::loudness}})
    if (const std::optional<bool>& value = part.*member) entry[field] = *value;
  if (part.inputSelector) entry["inputSelector"] = *part.inputSelector;
  if (part.peakMeter) entry["peakMeter"] = {{"channels", *part.peakMeter}};
  // Physical_External is the default and is not written. A connector type that has no card name
  // makes the machine unwritable.
  if (part.connector && part.connectorType != Physical_External) {
    const char* type = ConnectorTypeName(part.connectorType);
    if (type == nullptr)
      throw CardError("a connector type " + std::to_string(part.connectorType) +
                      " that a card file cannot give");
    entry["connectorType"] = type;
  }
  if (part.jacks) {
    entry["jacks"] = json::array();
    // Each jack's enum fields are written as plain numbers, and IsConnected as a bool.
    for (const KSJACK_DESCRIPTION& jack : *part.jacks)
      entry["jacks"].push_back({{"channelMapping", jack.ChannelMapping},
                                {"color", static_cast<DWORD>(jack.Color)},
                                {"connectionType", static_cast<DWORD>(jack.ConnectionType)},
                                {"geoLocation", static_cast<DWORD>(jack.GeoLocation)},
                                {"genLocation", static_cast<DWORD>(jack.GenLocation)},
                                {"portConnection", static_cast<DWORD>(jack.PortConnection)},
                                {"connected", jack.IsConnected != FALSE}});
  }
  return entry;
}

json PropertiesJson(const EndpointPropertiesCard& properties) {
  json entry = json::object();
  if (properties.description) entry["deviceDescription"] = *properties.description;
  if (properties.interfaceName) entry["interfaceName"] = *properties.interfaceName;
  if (properties.formFactor) {
    const char* name = FormFactorName(*properties.formFactor);
    // A form factor beyond the named ones is written as its number.
    entry["formFactor"] = name != nullptr ? json(name) : json(*properties.formFactor);
  }
  if (properties.guid) entry["guid"] = *properties.guid;
  return entry;
}

json NameValueJson(const NameValueCard& value) {
  switch (value.type) {
    case VT_LPWSTR:
      // A text name carries no value in the card; only its type and whether the text is null are
      // written.
      return value.nullText ? "null" : "text";
    case VT_BSTR:
      return value.nullText ? "null-bstr" : "bstr";
    case VT_EMPTY:
      return "empty";
    case VT_R8:
      return "double";
  }
  // Integer types write an object holding a type and a value. VT_UI8's bits are reread as
  // unsigned, so a large value is not written as a negative number.
  const std::pair<VARTYPE, const char*> integers[] = {
      {VT_I1, "i1"},   {VT_UI1, "ui1"}, {VT_I2, "i2"},   {VT_UI2, "ui2"}, {VT_I4, "i4"},
      {VT_UI4, "ui4"}, {VT_I8, "i8"},   {VT_UI8, "ui8"}, {VT_INT, "int"}, {VT_UINT, "uint"}};
  for (const auto& [type, name] : integers) {
    if (type != value.type) continue;
    if (type == VT_UI8)
      return {{"type", name}, {"value", static_cast<std::uint64_t>(value.number)}};
    return {{"type", name}, {"value", value.number}};
  }
  // Reached for any VARTYPE that neither the switch nor the integer table names.
  throw CardError("a name of property type " + std::to_string(value.type) +
                  " that a card file cannot give");
}

const char* StateName(DWORD state) {
  switch (state) {
    case DEVICE_STATE_ACTIVE:
      return "active";
    case DEVICE_STATE_DISABLED:
      return "disabled";
    case DEVICE_STATE_NOTPRESENT:
      return "notpresent";
    case DEVICE_STATE_UNPLUGGED:
      return "unplugged";
  }
  // Only the four single states can be written; a combined mask or any other value throws.
  throw CardError("an endpoint state " + std::to_string(state) + " that a card file cannot give");
}

json EndpointVolumeJson(const EndpointVolumeCard& volume) {
  json card = {{"min", ShortFloat(volume.minDb)},
               {"max", ShortFloat(volume.maxDb)},
               {"step", ShortFloat(volume.stepDb)},
               {"channels", volume.channels},
               {"mute", volume.mute}};
  // Uniform here means every channel equals the master, not merely each other; e.g. master -6 with
  // channels [-6, -6] writes "level": -6, while master -6 with [-3, -3] writes a list. An empty
  // channel list writes the master.
  const bool uniform = std::all_of(volume.channelDb.begin(), volume.channelDb.end(),
                                   [&](float level) { return level == volume.masterDb; });
  if (uniform) {
    card["level"] = ShortFloat(volume.masterDb);
  } else {
    for (float level : volume.channelDb) card["level"].push_back(ShortFloat(level));
  }
  return card;
}

// KSNODETYPE_* GUIDs of the node types and connector categories real drivers
// report most.
constexpr GUID UsbTerminal(std::uint32_t terminal) {
  return {0xDFF219E0 + terminal, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
}
constexpr GUID NodeType(std::uint32_t data1, std::uint16_t data2) {
  return {data1, data2, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
}
// The subtype names the card knows. Lookups in both directions take the first match, and
// SubTypeNames lists them in this order.
const std::pair<const char*, GUID> SubTypes[] = {
    {"volume", NodeType(0x3A5ACC00, 0xC557)},
    {"mute", NodeType(0x02B223C0, 0xC557)},
    {"tone", NodeType(0x7607E580, 0xC557)},
    {"agc", NodeType(0xE88C9BA0, 0xC557)},
    {"loudness", NodeType(0x41887440, 0xC558)},
    {"sum", NodeType(0xDA441A60, 0xC556)},
    {"mux", NodeType(0x2CEAF780, 0xC556)},
    {"supermix", NodeType(0xE573ADC0, 0xC555)},
    {"dac", NodeType(0x507AE360, 0xC554)},
    {"adc", NodeType(0x4D837FE0, 0xC555)},
    {"src", NodeType(0x9DB7B9E0, 0xC555)},
    {"peakmeter", {0xA085651E, 0x5F0D, 0x4B36, {0xA8, 0x69, 0xD1, 0x95, 0xD6, 0xAB, 0x4B, 0x9E}}},
    {"microphone", UsbTerminal(0x0201)},
    {"speaker", UsbTerminal(0x0301)},
    {"headphones", UsbTerminal(0x0302)},
    {"line-connector", UsbTerminal(0x0603)},
    {"spdif-interface", UsbTerminal(0x0605)},
    {"cd-player", UsbTerminal(0x0703)},
};

}  // namespace

std::string SubTypeText(const GUID& subType) {
  for (const auto& [name, guid] : SubTypes)
    if (guid == subType) return name;
  // An unknown GUID is written in braces with uppercase hexadecimal; its 38 characters plus the
  // terminator fit in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(subType.Data1), subType.Data2, subType.Data3,
                subType.Data4[0], subType.Data4[1], subType.Data4[2], subType.Data4[3],
                subType.Data4[4], subType.Data4[5], subType.Data4[6], subType.Data4[7]);
  return text;
}

std::optional<GUID> SubTypeOf(const std::string& text) {
  for (const auto& [name, guid] : SubTypes)
    if (text == name) return guid;
  // {8-4-4-4-12 hexadecimal digits}
  const std::string shape = "{........-....-....-....-............}";
  // The length must match the 38-character pattern exactly. Dots stand for hexadecimal digits, and
  // every other character must match literally.
  if (text.size() != shape.size()) return std::nullopt;
  std::string digits;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] != '.') {
      if (text[i] != shape[i]) return std::nullopt;
      continue;
    }
    // The character is passed as unsigned char because isxdigit is undefined for negative values;
    // hexadecimal digits in either case pass.
    if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
    digits += text[i];
  }
  // digits now holds exactly 32 hexadecimal digits, and each GUID field is parsed from its own
  // slice of them.
  const auto hex = [&](std::size_t at, std::size_t count) {
    return std::strtoull(digits.substr(at, count).c_str(), nullptr, 16);
  };
  GUID guid = {static_cast<std::uint32_t>(hex(0, 8)),
               static_cast<std::uint16_t>(hex(8, 4)),
               static_cast<std::uint16_t>(hex(12, 4)),
               {}};
  // The last 16 digits fill Data4, two digits per byte.
  for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(hex(16 + 2 * i, 2));
  return guid;
}

std::string SubTypeNames() {
  std::string names;
  // Builds a comma-separated list in table order, e.g. beginning "volume, mute, tone".
  for (const auto& [name, guid] : SubTypes) names += std::string(names.empty() ? "" : ", ") + name;
  return names;
}

const std::vector<std::pair<ConnectorType, const char*>>& ConnectorTypeNames() {
  static const std::vector<std::pair<ConnectorType, const char*>> names = {
      {Unknown_Connector, "unknown"},          {Physical_Internal, "physicalInternal"},
      {Physical_External, "physicalExternal"}, {Software_IO, "softwareIO"},
      {Software_Fixed, "softwareFixed"},       {Network, "network"}};
  return names;
}

const char* ConnectorTypeName(ConnectorType type) {
  for (const auto& [known, name] : ConnectorTypeNames())
    if (known == type) return name;
  return nullptr;
}

const char* FormFactorName(UINT formFactor) {
  static const char* const names[] = {"remoteNetworkDevice",
                                      "speakers",
                                      "lineLevel",
                                      "headphones",
                                      "microphone",
                                      "headset",
                                      "handset",
                                      "unknownDigitalPassthrough",
                                      "spdif",
                                      "digitalAudioDisplayDevice",
                                      "unknownFormFactor"};
  // The form factor indexes the table directly, so 11 or more has no name and gives null.
  return formFactor < std::size(names) ? names[formFactor] : nullptr;
}

double ShortFloat(float value) {
  char text[32];
  // Tries 1 to 9 significant digits and keeps the first text that reads back as the same float.
  // Nine digits always round-trip a float, so text is always set; e.g. -0.1f stops at one digit
  // with "-0.1".
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  // Returned as the double parsed from that text, so the JSON writer prints the short form and not
  // the float's exact double expansion.
  return std::strtod(text, nullptr);
}

json WriteMachineCard(const MachineCard& machine) {
  // Copies the capture note so PathsCard can add problems without changing the input machine; the
  // copy's problems are the ones written.
  std::optional<CaptureNote> capture = machine.capture;
  std::vector<std::string>* problems = capture ? &capture->problems : nullptr;
  // The code page is written as a string, not a number.
  json card = {{"codePage", std::to_string(machine.codePage)}};
  card["adapters"] = json::array();
  for (const AdapterCard& adapter : machine.adapters) {
    std::vector<bool> orderIncoming;
    // Run before the parts are written, because its flags decide which parts carry an "incoming"
    // list.
    json paths = PathsCard(adapter, problems, orderIncoming);
    json parts = json::array();
    for (std::size_t place = 0; place < adapter.parts.size(); ++place) {
      const PartCard& part = adapter.parts[place];
      parts.push_back(PartJson(part, place));
      // Only parts flagged by PathsCard get an incoming list, written as part keys in the wanted
      // order.
      if (!orderIncoming[place]) continue;
      json& order = parts.back()["incoming"] = json::array();
      for (std::size_t from : part.incoming) order.push_back(adapter.parts[from].key);
    }
    card["adapters"].push_back(
        {{"key", adapter.key}, {"deviceId", adapter.deviceId}, {"parts", parts}, {"paths", paths}});
  }
  card["endpoints"] = json::array();
  for (const EndpointCard& endpoint : machine.endpoints) {
    json entry = {{"key", endpoint.key},
                  {"id", endpoint.id},
                  {"flow", endpoint.flow == eRender ? "render" : "capture"},
                  {"name", endpoint.name},
                  {"nameValue", NameValueJson(endpoint.nameValue)},
                  {"state", StateName(endpoint.state)},
                  {"topology", endpoint.topology}};
    if (json properties = PropertiesJson(endpoint.properties); !properties.empty())
      entry["properties"] = std::move(properties);
    if (endpoint.volume) entry["volume"] = EndpointVolumeJson(*endpoint.volume);
    // connectedTo is written as "<adapter key>.<part key>"; at() throws if either index is out of
    // range.
    if (const std::optional<PartPlace>& place = endpoint.connectedTo)
      entry["connectedTo"] = machine.adapters.at(place->adapter).key + "." +
                             machine.adapters[place->adapter].parts.at(place->part).key;
    card["endpoints"].push_back(entry);
  }
  json defaults = json::object();
  const char* const flows[] = {"render", "capture"};
  const char* const roles[] = {"console", "multimedia", "communications"};
  // defaults is indexed [flow][role]. Unset slots are omitted, and an endpoint index past the list
  // throws from at().
  for (std::size_t flow = 0; flow < 2; ++flow)
    for (std::size_t role = 0; role < 3; ++role)
      if (const std::optional<std::size_t>& endpoint = machine.defaults[flow][role])
        defaults[flows[flow]][roles[role]] = machine.endpoints.at(*endpoint).key;
  card["defaults"] = defaults;
  // Written after the adapters, so it includes the problems PathsCard added.
  if (capture) card["capture"] = {{"by", capture->by}, {"problems", capture->problems}};
  return card;
}

}  // namespace sim
