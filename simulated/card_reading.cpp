// Card files read into the World: every field checked, every fault named by
// its place in the file.
#include "card_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>

namespace sim {

using nlohmann::json;

// An empty place stands for the card's root and is shown as "/", so every message starts with a
// pointer. For example, FailAt("", "x") throws "/: x", and LoadCard later puts the source name in
// front.
void FailAt(const std::string& place, const std::string& what) {
  throw CardError((place.empty() ? "/" : place) + ": " + what);
}

namespace {

// These are the library's lowercase type names, such as "string", "number", "object" or "null",
// used in the "found ..." part of messages.
std::string TypeName(const json& value) { return value.type_name(); }

void RequireType(const json& value, const std::string& place, json::value_t type,
                 const char* expected) {
  // Asking for number_float accepts any JSON number, whole or not, so a level written as 3 reads
  // as 3 dB. Every other requested type must match exactly.
  const bool matches =
      type == json::value_t::number_float ? value.is_number() : value.type() == type;
  if (!matches) FailAt(place, std::string("expected ") + expected + ", found " + TypeName(value));
}

// Every field of `object` must be one of `known`: a misspelt field is an error,
// not a silent default.
void RequireObject(const json& object, const std::string& place,
                   std::initializer_list<const char*> known) {
  // The type is checked first, so a list or string given where an object belongs is reported as
  // such before any field is looked at.
  RequireType(object, place, json::value_t::object, "an object");
  for (const auto& item : object.items()) {
    const std::string& field = item.key();
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return field == k; })) {
      std::string list;
      // The message lists the fields allowed here in the given order. For example, "randr" under
      // "/defaults" fails at "/defaults/randr" with "unknown field (known here: render, capture)".
      for (const char* k : known) list += std::string(list.empty() ? "" : ", ") + k;
      FailAt(place + "/" + field, "unknown field (known here: " + list + ")");
    }
  }
}

// Returns a pointer into `object`, valid while that JSON value lives, or null when the field is
// absent. Callers check the object's fields with RequireObject first.
const json* Optional(const json& object, const char* field) {
  const auto found = object.find(field);
  return found == object.end() ? nullptr : &*found;
}

const json& Required(const json& object, const std::string& place, const char* field) {
  const json* value = Optional(object, field);
  // A missing field is reported at the enclosing object's place, since there is no child pointer
  // to name.
  if (value == nullptr) FailAt(place, std::string("missing field \"") + field + "\"");
  return *value;
}

std::string Text(const json& value, const std::string& place) {
  RequireType(value, place, json::value_t::string, "a string");
  return value.get<std::string>();
}

std::u16string WideText(const json& value, const std::string& place) {
  // The JSON type is checked before decoding, and FromUtf8 reports a malformed sequence at the
  // same place.
  return FromUtf8(Text(value, place), place);
}

bool Boolean(const json& value, const std::string& place) {
  RequireType(value, place, json::value_t::boolean, "true or false");
  return value.get<bool>();
}

float Decibels(const json& value, const std::string& place) {
  RequireType(value, place, json::value_t::number_float, "a number");
  const double number = value.get<double>();
  // The double is range-checked before it is narrowed, so the cast to float cannot overflow to
  // infinity; 1e39 is refused. Values inside the range are only rounded to the nearest float.
  if (std::fabs(number) > std::numeric_limits<float>::max())
    FailAt(place, "out of the float range");
  return static_cast<float>(number);
}

std::uint64_t Unsigned(const json& value, const std::string& place, std::uint64_t max) {
  // Only integers pass, so 3.0, which the parser keeps as a float, is refused. A negative signed
  // integer is refused before get<std::uint64_t>, which would otherwise wrap it. dump() shows the
  // value as written, so a string "5" appears with its quotes.
  if (!value.is_number_integer() || (!value.is_number_unsigned() && value.get<std::int64_t>() < 0))
    FailAt(place, "expected a whole number of 0 or more, found " + value.dump());
  const std::uint64_t number = value.get<std::uint64_t>();
  // `max` is the caller's bound. For example, "channels": 2000 against 1024 gives "at most 1024,
  // found 2000".
  if (number > max) FailAt(place, "at most " + std::to_string(max) + ", found " + value.dump());
  return number;
}

template <class Value>
Value OneOf(const json& value, const std::string& place,
            const std::vector<std::pair<std::string, Value>>& choices) {
  // The names are searched in order and the first match wins. The list of names is built while
  // searching, so on a miss `names` holds every choice for the message. FailAt does not return, so
  // no value is needed after it.
  const std::string text = Text(value, place);
  std::string names;
  for (const auto& [name, choice] : choices) {
    if (text == name) return choice;
    names += std::string(names.empty() ? "" : ", ") + "\"" + name + "\"";
  }
  FailAt(place, "expected one of " + names + ", found \"" + text + "\"");
}

template <class Value>
Value OneOf(const json& value, const std::string& place,
            std::initializer_list<std::pair<const char*, Value>> choices) {
  // The literal tables written at call sites become this vector, with their const char* names
  // turned into strings, and share one search.
  return OneOf<Value>(value, place,
                      std::vector<std::pair<std::string, Value>>(choices.begin(), choices.end()));
}

DWORD ReadState(const json& value, const std::string& place) {
  // The four state names map to the platform's DEVICE_STATE flags. Any other text is refused with
  // this list in the message.
  return OneOf<DWORD>(value, place,
                      {{"active", DEVICE_STATE_ACTIVE},
                       {"disabled", DEVICE_STATE_DISABLED},
                       {"notpresent", DEVICE_STATE_NOTPRESENT},
                       {"unplugged", DEVICE_STATE_UNPLUGGED}});
}

// "text", "empty", "null", "bstr", "null-bstr", "number" (VT_UI4 42), "double"
// (VT_R8 42), or
// {"type": "i1", "ui1", "i2", "ui2", "i4", "ui4", "i8", "ui8", "int" or "uint", "value": n}.
NameValue ReadNameValue(const json& value, const std::string& place) {
  // A string is a shorthand that picks a variant type and, for "number" and "double", the value
  // 42. "null" and "null-bstr" differ from "text" and "bstr" only in the second field.
  if (!value.is_object())
    return OneOf<NameValue>(value, place,
                            {{"text", {VT_LPWSTR}},
                             {"empty", {VT_EMPTY}},
                             {"null", {VT_LPWSTR, true}},
                             {"bstr", {VT_BSTR}},
                             {"null-bstr", {VT_BSTR, true}},
                             {"number", {VT_UI4, false, 42}},
                             {"double", {VT_R8, false, 42}}});
  // The object form names an integer type and a value; both fields are required.
  RequireObject(value, place, {"type", "value"});
  // `min` is used only for values stored as signed and `max` only for values stored as unsigned;
  // the check at fits below relies on this.
  struct IntegerType {
    VARTYPE type;
    std::int64_t min;
    std::uint64_t max;
  };
  const IntegerType integer = OneOf<IntegerType>(Required(value, place, "type"), place + "/type",
                                                 {{"i1", {VT_I1, INT8_MIN, INT8_MAX}},
                                                  {"ui1", {VT_UI1, 0, UINT8_MAX}},
                                                  {"i2", {VT_I2, INT16_MIN, INT16_MAX}},
                                                  {"ui2", {VT_UI2, 0, UINT16_MAX}},
                                                  {"i4", {VT_I4, INT32_MIN, INT32_MAX}},
                                                  {"ui4", {VT_UI4, 0, UINT32_MAX}},
                                                  {"i8", {VT_I8, INT64_MIN, INT64_MAX}},
                                                  {"ui8", {VT_UI8, 0, UINT64_MAX}},
                                                  {"int", {VT_INT, INT32_MIN, INT32_MAX}},
                                                  {"uint", {VT_UINT, 0, UINT32_MAX}}});
  const json& number = Required(value, place, "value");
  const std::string numberPlace = place + "/value";
  // Only whole numbers are accepted here, so 1.0 or "1" is refused even for a type whose range
  // holds it.
  if (!number.is_number_integer())
    FailAt(numberPlace, "expected a whole number, found " + number.dump());
  // The parser stores a number without a minus sign as unsigned and a negative one as signed, so
  // each side needs only one bound. For example, ui1 with 300 fails 300 <= 255, ui1 with -1 fails
  // -1 >= 0, and i1 with -129 fails -129 >= -128.
  const bool fits = number.is_number_unsigned() ? number.get<std::uint64_t>() <= integer.max
                                                : number.get<std::int64_t>() >= integer.min;
  if (!fits) FailAt(numberPlace, "out of the type's range, found " + number.dump());
  // The value is carried as int64 whatever its type. A ui8 above INT64_MAX keeps its 64 bits
  // through the cast, so 18446744073709551615 is stored as -1.
  return {integer.type, false,
          number.is_number_unsigned() ? static_cast<std::int64_t>(number.get<std::uint64_t>())
                                      : number.get<std::int64_t>()};
}

// A range a driver could report: its minimum not above its maximum, and a step
// of 0 or more. (A level outside its range is accepted: real drivers report
// such levels.)
void RequirePossibleRange(float minDb, float maxDb, float stepDb, const std::string& place) {
  // Equal minimum and maximum are allowed, as is a step of 0. Only the order of the bounds and the
  // sign of the step are checked.
  if (minDb > maxDb) FailAt(place + "/min", "above the maximum");
  if (stepDb < 0) FailAt(place + "/step", "negative");
}

// {"min": dB, "max": dB, "step": dB, "level": dB or [dB per channel], "channels": n}
LevelControl ReadLevelControl(const json& object, const std::string& place) {
  RequireObject(object, place, {"min", "max", "step", "level", "channels"});
  // `range` is a template that is copied once per channel. Only its levelDb changes between
  // copies.
  ChannelLevel range;
  range.minDb = Decibels(Required(object, place, "min"), place + "/min");
  range.maxDb = Decibels(Required(object, place, "max"), place + "/max");
  range.stepDb = Decibels(Required(object, place, "step"), place + "/step");
  RequirePossibleRange(range.minDb, range.maxDb, range.stepDb, place);
  LevelControl control;
  const json* level = Optional(object, "level");
  const json* channels = Optional(object, "channels");
  // A list gives one channel per entry, each with the shared range, so [-3, -6] makes two
  // channels. An empty list makes none. The channel count is checked only after all levels are
  // read, so a bad level is reported first.
  if (level != nullptr && level->is_array()) {
    for (std::size_t i = 0; i < level->size(); ++i) {
      range.levelDb = Decibels((*level)[i], place + "/level/" + std::to_string(i));
      control.channels.push_back(range);
    }
    // "channels" is optional beside a list; when given, it must equal the list's length. For
    // example, [-3, -6] with "channels": 3 fails.
    if (channels != nullptr &&
        Unsigned(*channels, place + "/channels", 1024) != control.channels.size())
      FailAt(place + "/channels", "differs from the number of levels given");
    return control;
  }
  // A single level, or 0 dB when absent, is copied to every channel. The channel count defaults to
  // 2, and "channels": 0 leaves the control without channels.
  range.levelDb = level != nullptr ? Decibels(*level, place + "/level") : 0.0f;
  const auto count = channels != nullptr ? Unsigned(*channels, place + "/channels", 1024) : 2;
  control.channels.assign(count, range);
  return control;
}

ConnectorType ConnectorTypeOf(const json& value, const std::string& place) {
  std::vector<std::pair<std::string, ConnectorType>> names;
  // ConnectorTypeNames maps each type to its name. The pairs are turned round into name-to-type
  // for OneOf, and the error message lists them in that order.
  for (const auto& [type, name] : ConnectorTypeNames()) names.emplace_back(name, type);
  return OneOf<ConnectorType>(value, place, names);
}

// {"channelMapping", "color", "connectionType", "geoLocation", "genLocation",
// "portConnection": numbers as the driver reports them, "connected": bool}
KSJACK_DESCRIPTION ReadJack(const json& object, const std::string& place) {
  RequireObject(object, place,
                {"channelMapping", "color", "connectionType", "geoLocation", "genLocation",
                 "portConnection", "connected"});
  // Zero-initialised, so every jack field not given is 0, and IsConnected stays FALSE unless
  // "connected" is true.
  KSJACK_DESCRIPTION jack = {};
  // Each numeric field accepts any 32-bit value. The casts to the EPcx and EPxc enums check
  // nothing beyond that, so a card can hold numbers that no named enumerator stands for.
  const auto number = [&](const char* field) -> DWORD {
    const json* value = Optional(object, field);
    return value != nullptr ? static_cast<DWORD>(Unsigned(*value, place + "/" + field, UINT32_MAX))
                            : 0;
  };
  jack.ChannelMapping = number("channelMapping");
  jack.Color = number("color");
  jack.ConnectionType = static_cast<EPcxConnectionType>(number("connectionType"));
  jack.GeoLocation = static_cast<EPcxGeoLocation>(number("geoLocation"));
  jack.GenLocation = static_cast<EPcxGenLocation>(number("genLocation"));
  jack.PortConnection = static_cast<EPxcPortConnection>(number("portConnection"));
  if (const json* value = Optional(object, "connected"))
    jack.IsConnected = Boolean(*value, place + "/connected") ? TRUE : FALSE;
  return jack;
}

// {"deviceDescription", "interfaceName", "guid": text, "formFactor": a name or a number}
EndpointProperties ReadProperties(const json& object, const std::string& place) {
  // Fields that are absent keep the defaults that EndpointProperties starts with.
  RequireObject(object, place, {"deviceDescription", "interfaceName", "formFactor", "guid"});
  EndpointProperties properties;
  if (const json* value = Optional(object, "deviceDescription"))
    properties.description = WideText(*value, place + "/deviceDescription");
  if (const json* value = Optional(object, "interfaceName"))
    properties.interfaceName = WideText(*value, place + "/interfaceName");
  if (const json* value = Optional(object, "guid"))
    properties.guid = WideText(*value, place + "/guid");
  if (const json* value = Optional(object, "formFactor")) {
    // A number is taken as is, up to UINT32_MAX, even past the last named form factor. A name must
    // be one that FormFactorName gives for 0 up to EndpointFormFactor_enum_count - 1.
    if (value->is_number()) {
      properties.formFactor =
          static_cast<UINT>(Unsigned(*value, place + "/formFactor", UINT32_MAX));
    } else {
      std::vector<std::pair<std::string, UINT>> names;
      for (UINT factor = 0; factor < EndpointFormFactor_enum_count; ++factor)
        names.emplace_back(FormFactorName(factor), factor);
      properties.formFactor = OneOf<UINT>(*value, place + "/formFactor", names);
    }
  }
  return properties;
}

// The parts read so far in one adapter, by local ID.
using PartsById = std::unordered_map<UINT, const Part*>;

// Part keys must be unique within the adapter, and local IDs must be unique among the parts read
// before this one. The part is added only once its key, name, type, local ID and sub-type have
// passed. A failure in a later field leaves the part in the adapter until LoadCard resets the
// World.
void ReadPart(Adapter& adapter, PartsById& partsById, const json& object,
              const std::string& place) {
  RequireObject(
      object, place,
      {"key", "type", "name", "localId", "subType", "volume", "bass", "treble", "midrange", "mute",
       "autoGain", "loudness", "inputSelector", "peakMeter", "connectorType", "jacks", "incoming"});
  const std::string key = Text(Required(object, place, "key"), place + "/key");
  if (adapter.partsByKey.count(key) != 0) FailAt(place + "/key", "\"" + key + "\" again");
  const std::u16string name = WideText(Required(object, place, "name"), place + "/name");
  const json* type = Optional(object, "type");
  // When "type" is absent the part is a subunit; only "connector" makes it a connector.
  const bool connector = type != nullptr && OneOf<bool>(*type, place + "/type",
                                                        {{"connector", true}, {"subunit", false}});
  // Checked before the part is added: only the parts before it hold IDs yet.
  const json* localId = Optional(object, "localId");
  // Without "localId", the ID is the part's index in the adapter, the number of parts already
  // added; the third part gets 2. If an earlier part claimed 2 explicitly, this fails and the
  // message adds "(its place)".
  const UINT id = localId != nullptr
                      ? static_cast<UINT>(Unsigned(*localId, place + "/localId", UINT32_MAX))
                      : static_cast<UINT>(adapter.parts.size());
  if (const auto other = partsById.find(id); other != partsById.end())
    FailAt(localId != nullptr ? place + "/localId" : place,
           "local ID " + std::to_string(id) + (localId != nullptr ? "" : " (its place)") +
               " is part \"" + other->second->key.substr(adapter.key.size() + 1) + "\"'s already");
  GUID subType = {};
  if (const json* value = Optional(object, "subType")) {
    const std::string text = Text(*value, place + "/subType");
    // SubTypeOf accepts one of the names SubTypeNames lists, or a braced GUID. When absent, the
    // sub-type stays the all-zero GUID set above.
    const std::optional<GUID> known = SubTypeOf(text);
    if (!known)
      FailAt(place + "/subType",
             "expected one of " + SubTypeNames() +
                 ", or a GUID \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\", found " + value->dump());
    subType = *known;
  }
  Part& part = connector ? adapter.Connector(key, name) : adapter.Subunit(key, name);
  part.localId = id;
  partsById.emplace(id, &part);
  part.subType = subType;
  // Pointers to members let the four level controls share one reading loop. A field that is not
  // given leaves its optional empty, which is different from a control with zero channels.
  const std::pair<const char*, std::optional<LevelControl> Part::*> levels[] = {
      {"volume", &Part::volume},
      {"bass", &Part::bass},
      {"treble", &Part::treble},
      {"midrange", &Part::midrange}};
  for (const auto& [field, member] : levels)
    if (const json* value = Optional(object, field))
      part.*member = ReadLevelControl(*value, place + "/" + field);
  // The same table pattern serves the three on/off switches. Each is set only when given, so an
  // absent switch stays empty rather than FALSE.
  const std::pair<const char*, std::optional<BOOL> Part::*> switches[] = {
      {"mute", &Part::mute}, {"autoGain", &Part::autoGain}, {"loudness", &Part::loudness}};
  for (const auto& [field, member] : switches)
    if (const json* value = Optional(object, field))
      part.*member = Boolean(*value, place + "/" + field) ? TRUE : FALSE;
  // The selected input's local ID; ReadAdapter checks it names a part.
  if (const json* value = Optional(object, "inputSelector"))
    part.inputSelector = static_cast<UINT>(Unsigned(*value, place + "/inputSelector", UINT32_MAX));
  // "peakMeter": {} gives a meter of 2 channels. A channel count must be at most 1024.
  if (const json* value = Optional(object, "peakMeter")) {
    RequireObject(*value, place + "/peakMeter", {"channels"});
    const json* channels = Optional(*value, "channels");
    part.peakMeter =
        channels != nullptr
            ? static_cast<UINT>(Unsigned(*channels, place + "/peakMeter/channels", 1024))
            : 2;
  }
  // These two fields are refused on a subunit before their values are read, so a subunit gets this
  // message rather than an error about the value.
  for (const char* field : {"connectorType", "jacks"})
    if (!connector && Optional(object, field) != nullptr)
      FailAt(place + "/" + field, "only a connector has " + std::string(field));
  if (const json* value = Optional(object, "connectorType"))
    part.connectorType = ConnectorTypeOf(*value, place + "/connectorType");
  // The list is emplaced even when empty, so "jacks": [] gives a connector with an empty jack
  // list, which is not the same as no list. More than 64 entries are refused before any is read.
  if (const json* value = Optional(object, "jacks")) {
    RequireType(*value, place + "/jacks", json::value_t::array, "a list of jacks");
    if (value->size() > 64) FailAt(place + "/jacks", "more than 64 jacks");
    part.jacks.emplace();
    for (std::size_t i = 0; i < value->size(); ++i)
      part.jacks->push_back(ReadJack((*value)[i], place + "/jacks/" + std::to_string(i)));
  }
}

// The part of `adapter` that the key `value` names.
Part& PartOfKey(Adapter& adapter, const json& value, const std::string& place) {
  // Only this adapter's local keys are looked up, so a path or an incoming order cannot name a
  // part of another adapter.
  const std::string partKey = Text(value, place);
  const auto found = adapter.partsByKey.find(partKey);
  if (found == adapter.partsByKey.end())
    FailAt(place, "no part \"" + partKey + "\" in adapter \"" + adapter.key + "\"");
  return *found->second;
}

// Gives `part`'s incoming list the order `order` names: the same links the
// paths made, by the keys of the parts they come from.
void OrderIncoming(Adapter& adapter, Part& part, const json& order, const std::string& place) {
  // Every key must name a part of the adapter before the sets are compared.
  RequireType(order, place, json::value_t::array, "a list of part keys");
  std::vector<Part*> ordered;
  for (std::size_t i = 0; i < order.size(); ++i)
    ordered.push_back(&PartOfKey(adapter, order[i], place + "/" + std::to_string(i)));
  std::vector<Part*> given = part.incoming, asked = ordered;
  // Sorting both pointer lists compares them as multisets; std::less gives a total order on
  // pointers. If paths give part C the links [A, B], then ["B", "A"] reorders them, while ["A"] or
  // ["A", "A"] fails. A link made twice must be named twice.
  std::sort(given.begin(), given.end(), std::less<Part*>());
  std::sort(asked.begin(), asked.end(), std::less<Part*>());
  if (given != asked)
    FailAt(place, "names other links than the paths give the part (" +
                      std::to_string(part.incoming.size()) + " incoming)");
  // The incoming list is replaced by the new order. Each part's outgoing list keeps the order in
  // which the paths made the links.
  part.incoming = std::move(ordered);
}

void ReadPaths(Adapter& adapter, const json& paths, const std::string& place) {
  // Each path is a chain, and each pair of neighbours becomes one link recorded at both ends.
  // ["a", "b", "c"] adds a to b and b to c. Links are appended in the order the paths are read,
  // which is the incoming order unless a part's "incoming" changes it.
  RequireType(paths, place, json::value_t::array, "a list of paths");
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string pathPlace = place + "/" + std::to_string(i);
    const json& path = paths[i];
    RequireType(path, pathPlace, json::value_t::array, "a list of part keys");
    // A path of one part would make no link, so it is refused along with an empty path.
    if (path.size() < 2) FailAt(pathPlace, "a path links two parts or more");
    Part* previous = nullptr;
    for (std::size_t j = 0; j < path.size(); ++j) {
      Part* part = &PartOfKey(adapter, path[j], pathPlace + "/" + std::to_string(j));
      if (previous != nullptr) {
        previous->outgoing.push_back(part);
        part->incoming.push_back(previous);
      }
      previous = part;
    }
  }
}

// Adapter keys are unique across the card. The steps run in an order that matters: first all
// parts, then the selector check, so a selector may name a part listed after it. Then the paths,
// and finally each part's "incoming", which can only reorder the links the paths have made.
void ReadAdapter(World& world, const json& object, const std::string& place) {
  RequireObject(object, place, {"key", "deviceId", "parts", "paths"});
  const std::string key = Text(Required(object, place, "key"), place + "/key");
  for (const auto& adapter : world.Adapters())
    if (adapter->key == key) FailAt(place + "/key", "\"" + key + "\" again");
  Adapter& adapter =
      world.AddAdapter(key, WideText(Required(object, place, "deviceId"), place + "/deviceId"));
  const json& parts = Required(object, place, "parts");
  RequireType(parts, place + "/parts", json::value_t::array, "a list of parts");
  PartsById partsById;
  for (std::size_t i = 0; i < parts.size(); ++i)
    ReadPart(adapter, partsById, parts[i], place + "/parts/" + std::to_string(i));
  // Each ReadPart call adds exactly one part to the newly created adapter, in order, so
  // adapter.parts[i] is the part read from parts[i].
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (const std::optional<UINT>& selected = adapter.parts[i]->inputSelector)
      if (partsById.count(*selected) == 0)
        FailAt(place + "/parts/" + std::to_string(i) + "/inputSelector",
               "no part has local ID " + std::to_string(*selected) + " in adapter \"" + key + "\"");

  const json* paths = Optional(object, "paths");
  if (paths != nullptr) ReadPaths(adapter, *paths, place + "/paths");
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (const json* order = Optional(parts[i], "incoming"))
      OrderIncoming(adapter, *adapter.parts[i], *order,
                    place + "/parts/" + std::to_string(i) + "/incoming");
}

// Searches every part of every adapter for the full key, such as "adapter.part". It finds only
// adapters read so far, which is why ReadCard reads adapters before endpoints.
Part* FindPart(World& world, const std::string& fullKey) {
  for (const auto& adapter : world.Adapters())
    for (const auto& part : adapter->parts)
      if (part->key == fullKey) return part.get();
  return nullptr;
}

// {"min", "max", "step", "channels", "level": dB or [dB per channel], "mute"}
void ReadEndpointVolume(EndpointVolumeModel& volume, const json& object, const std::string& place) {
  // A field that is not given keeps the model's current value. The range is checked on the merged
  // values, so giving only a maximum below the model's minimum fails.
  RequireObject(object, place, {"min", "max", "step", "channels", "level", "mute"});
  if (const json* value = Optional(object, "min")) volume.minDb = Decibels(*value, place + "/min");
  if (const json* value = Optional(object, "max")) volume.maxDb = Decibels(*value, place + "/max");
  if (const json* value = Optional(object, "step"))
    volume.stepDb = Decibels(*value, place + "/step");
  RequirePossibleRange(volume.minDb, volume.maxDb, volume.stepDb, place);
  if (const json* value = Optional(object, "channels"))
    volume.channelCount = static_cast<UINT>(Unsigned(*value, place + "/channels", 1024));
  if (const json* value = Optional(object, "mute"))
    volume.mute = Boolean(*value, place + "/mute") ? TRUE : FALSE;
  const json* level = Optional(object, "level");
  // Without a level, the master level is left as it was.
  if (level == nullptr) return;
  if (!level->is_array()) {
    // A single level sets only the master and leaves the per-channel list as it was.
    volume.masterDb = Decibels(*level, place + "/level");
    return;
  }
  // The list must match the channel count, which is the count given above or, when "channels" is
  // absent, the model's own count.
  if (level->size() != volume.channelCount)
    FailAt(place + "/level", "gives " + std::to_string(level->size()) + " levels for " +
                                 std::to_string(volume.channelCount) + " channels");
  // The master reads as the loudest channel.
  for (std::size_t i = 0; i < level->size(); ++i) {
    // For example, [-6, -3] stores both channel levels and makes the master -3. Levels are not
    // checked against the range.
    volume.channelDb.push_back(Decibels((*level)[i], place + "/level/" + std::to_string(i)));
    volume.masterDb = i == 0 ? volume.channelDb[0] : std::max(volume.masterDb, volume.channelDb[i]);
  }
}

void ReadEndpoint(World& world, const json& object, const std::string& place) {
  RequireObject(object, place,
                {"key", "id", "flow", "name", "nameValue", "properties", "state", "topology",
                 "connectedTo", "volume"});
  // The endpoint is built here and moved into the World only after every field has passed, so a
  // failing endpoint is never partly added.
  Endpoint endpoint;
  endpoint.key = Text(Required(object, place, "key"), place + "/key");
  if (world.FindEndpoint(endpoint.key) != nullptr)
    FailAt(place + "/key", "\"" + endpoint.key + "\" again");
  endpoint.id = WideText(Required(object, place, "id"), place + "/id");
  // IDs are compared with every endpoint already added, as well as keys, so two endpoints can
  // share neither.
  for (const auto& other : world.Endpoints())
    if (other->id == endpoint.id)
      FailAt(place + "/id", "the ID of endpoint \"" + other->key +
                                "\" again: every endpoint has an ID of its own");
  endpoint.flow = OneOf<EDataFlow>(Required(object, place, "flow"), place + "/flow",
                                   {{"render", eRender}, {"capture", eCapture}});
  if (const json* value = Optional(object, "name"))
    endpoint.friendlyName = WideText(*value, place + "/name");
  if (const json* value = Optional(object, "nameValue"))
    endpoint.nameValue = ReadNameValue(*value, place + "/nameValue");
  if (const json* value = Optional(object, "properties"))
    endpoint.properties = ReadProperties(*value, place + "/properties");
  if (const json* value = Optional(object, "state"))
    endpoint.state = ReadState(*value, place + "/state");
  if (const json* value = Optional(object, "topology"))
    endpoint.offersTopology = Boolean(*value, place + "/topology");
  if (const json* value = Optional(object, "connectedTo")) {
    const std::string partKey = Text(*value, place + "/connectedTo");
    // The full key is needed, with adapter and part, and it must name a connector, not a subunit.
    endpoint.connectedTo = FindPart(world, partKey);
    if (endpoint.connectedTo == nullptr)
      FailAt(place + "/connectedTo", "no part \"" + partKey + "\" (write \"adapter.part\")");
    if (endpoint.connectedTo->type != PartType::Connector)
      FailAt(place + "/connectedTo", "\"" + partKey + "\" is not a connector");
  }
  if (const json* value = Optional(object, "volume"))
    ReadEndpointVolume(endpoint.volume, *value, place + "/volume");
  world.AddEndpoint(std::move(endpoint));
}

// A string sets all three roles of that flow, so "render": "spk" sets console, multimedia and
// communications to "spk". An object sets only the roles it names. The endpoint must exist, which
// ReadCard ensures by reading endpoints first, and must have the same flow.
void ReadDefaults(World& world, const json& object, const std::string& place) {
  RequireObject(object, place, {"render", "capture"});
  for (const auto& flowField : {std::pair{"render", eRender}, std::pair{"capture", eCapture}}) {
    const char* field = flowField.first;
    const EDataFlow flow = flowField.second;
    const json* value = Optional(object, field);
    if (value == nullptr) continue;
    const std::string flowPlace = place + "/" + field;
    auto setDefault = [&](ERole role, const json& key, const std::string& keyPlace) {
      const std::string endpointKey = Text(key, keyPlace);
      const Endpoint* endpoint = world.FindEndpoint(endpointKey);
      if (endpoint == nullptr) FailAt(keyPlace, "no endpoint \"" + endpointKey + "\"");
      if (endpoint->flow != flow)
        FailAt(keyPlace, "\"" + endpointKey + "\" is not a " + field + " endpoint");
      world.SetDefault(flow, role, endpointKey);
    };
    if (value->is_string()) {
      for (ERole role : {eConsole, eMultimedia, eCommunications})
        setDefault(role, *value, flowPlace);
      continue;
    }
    RequireObject(*value, flowPlace, {"console", "multimedia", "communications"});
    for (const auto& [roleName, role] :
         {std::pair{"console", eConsole}, std::pair{"multimedia", eMultimedia},
          std::pair{"communications", eCommunications}})
      if (const json* key = Optional(*value, roleName))
        setDefault(role, *key, flowPlace + "/" + roleName);
  }
}

// Results a card may give by name, through DescribeResult. They are also listed in this order in
// the error message.
constexpr HRESULT KnownResults[] = {S_OK,
                                    S_FALSE,
                                    E_FAIL,
                                    E_NOINTERFACE,
                                    E_NOTIMPL,
                                    E_POINTER,
                                    E_INVALIDARG,
                                    E_OUTOFMEMORY,
                                    E_NOTFOUND,
                                    E_UNEXPECTED,
                                    RPC_E_CHANGED_MODE,
                                    CO_E_NOTINITIALIZED};

// A result name ("E_FAIL") or a hexadecimal value ("0x88890004").
HRESULT ReadResult(const json& value, const std::string& place) {
  // A name is tried first. Otherwise the text must be exactly 10 characters: a lowercase "0x" and
  // eight hex digits. "0x1" and "0X..." are refused. stoul in base 16 accepts the prefix, and a
  // value with the top bit set becomes a negative HRESULT through the cast.
  const std::string text = Text(value, place);
  for (HRESULT known : KnownResults)
    if (DescribeResult(known) == text) return known;
  if (text.size() == 10 && text.compare(0, 2, "0x") == 0 &&
      text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
    return static_cast<HRESULT>(std::stoul(text, nullptr, 16));
  std::string names;
  for (HRESULT known : KnownResults) names += DescribeResult(known) + ", ";
  FailAt(place,
         "unknown result \"" + text + "\" (known: " + names + "or 0x followed by 8 hex digits)");
}

void ReadFault(World& world, const json& object, const std::string& place) {
  RequireObject(object, place,
                {"object", "method", "result", "index", "iid", "fromCall", "skip", "times"});
  // Every field is optional, and an absent one keeps the rule's default. The card's "fromCall" is
  // stored as fromSequence. The rule goes to the World only after every field has passed.
  FaultRule rule;
  if (const json* value = Optional(object, "object")) rule.object = Text(*value, place + "/object");
  if (const json* value = Optional(object, "method")) rule.method = Text(*value, place + "/method");
  if (const json* value = Optional(object, "result"))
    rule.result = ReadResult(*value, place + "/result");
  if (const json* value = Optional(object, "index"))
    rule.index = static_cast<UINT>(Unsigned(*value, place + "/index", UINT32_MAX));
  if (const json* value = Optional(object, "iid")) {
    // Interfaces are given by name, such as "IAudioMute"; a name InterfaceByName does not know is
    // refused.
    const IID* iid = InterfaceByName(Text(*value, place + "/iid"));
    if (iid == nullptr) FailAt(place + "/iid", "unknown interface " + value->dump());
    rule.iid = *iid;
  }
  if (const json* value = Optional(object, "fromCall"))
    rule.fromSequence = Unsigned(*value, place + "/fromCall", UINT64_MAX);
  if (const json* value = Optional(object, "skip"))
    rule.skip = static_cast<std::uint32_t>(Unsigned(*value, place + "/skip", UINT32_MAX));
  if (const json* value = Optional(object, "times"))
    rule.times = static_cast<std::uint32_t>(Unsigned(*value, place + "/times", UINT32_MAX));
  world.Inject(rule);
}

// {"afterMs": 1500 | "beforeCall": 120, "endpoint": KEY,
//  "state": STATE | "default": ROLE or "all" | "level": DB | "mute": BOOLEAN}
TimedChange ReadTimedChange(const World& world, const json& object, const std::string& place) {
  RequireObject(object, place,
                {"afterMs", "beforeCall", "endpoint", "state", "default", "level", "mute"});
  TimedChange timed;
  const json* afterMs = Optional(object, "afterMs");
  const json* beforeCall = Optional(object, "beforeCall");
  // Exactly one trigger is required; both or neither fail with the same message.
  if ((afterMs == nullptr) == (beforeCall == nullptr))
    FailAt(place,
           "give one of \"afterMs\" (milliseconds after loading) and \"beforeCall\" (the "
           "position of the platform call the change comes before)");
  if (afterMs != nullptr)
    timed.afterMs = static_cast<std::uint32_t>(Unsigned(*afterMs, place + "/afterMs", UINT32_MAX));
  if (beforeCall != nullptr)
    timed.beforeCall = Unsigned(*beforeCall, place + "/beforeCall", UINT64_MAX);
  MachineChange& change = timed.change;
  change.endpoint = Text(Required(object, place, "endpoint"), place + "/endpoint");
  // The endpoint must already be in the World, so in a card the timeline is read after the
  // endpoints.
  const Endpoint* endpoint = const_cast<World&>(world).FindEndpoint(change.endpoint);
  if (endpoint == nullptr) FailAt(place + "/endpoint", "no endpoint \"" + change.endpoint + "\"");
  // Each kind found is counted and overwrites `kind`. Giving two kinds is refused only after both
  // have been read, by the check at the end.
  int kinds = 0;
  if (const json* value = Optional(object, "state")) {
    ++kinds;
    change.kind = MachineChange::Kind::State;
    change.state = ReadState(*value, place + "/state");
  }
  if (const json* value = Optional(object, "default")) {
    ++kinds;
    change.kind = MachineChange::Kind::Default;
    // "all" is stored as -1, outside the ERole values, to stand for every role.
    change.role = OneOf<int>(*value, place + "/default",
                             {{"console", eConsole},
                              {"multimedia", eMultimedia},
                              {"communications", eCommunications},
                              {"all", -1}});
  }
  if (const json* value = Optional(object, "level")) {
    ++kinds;
    change.kind = MachineChange::Kind::Level;
    change.levelDb = Decibels(*value, place + "/level");
    // Unlike the card's starting level, a scheduled level must lie within the endpoint's range as
    // loaded.
    if (change.levelDb < endpoint->volume.minDb || change.levelDb > endpoint->volume.maxDb)
      FailAt(place + "/level", "outside the endpoint's range");
  }
  if (const json* value = Optional(object, "mute")) {
    ++kinds;
    change.kind = MachineChange::Kind::Mute;
    change.mute = Boolean(*value, place + "/mute");
  }
  if (kinds != 1) FailAt(place, "give one change: \"state\", \"default\", \"level\" or \"mute\"");
  return timed;
}

void ReadTimelineEntry(World& world, const json& object, const std::string& place) {
  // Adapts ReadTimedChange to the signature ReadList calls.
  world.Schedule(ReadTimedChange(world, object, place));
}

template <class Read>
void ReadList(World& world, const json& card, const char* field, Read read) {
  // An absent list is skipped. Entries are read in order, with places such as "/faults/2", so
  // earlier entries are already in the World when later ones are read.
  const json* list = Optional(card, field);
  if (list == nullptr) return;
  const std::string place = std::string("/") + field;
  RequireType(*list, place, json::value_t::array, "a list");
  for (std::size_t i = 0; i < list->size(); ++i)
    read(world, (*list)[i], place + "/" + std::to_string(i));
}

// {"by": "vsmix 1.0.0", "problems": ["..."]}: how the card was captured, which
// says nothing about the machine.
void CheckCaptureNote(const json& object, const std::string& place) {
  // Fields are checked for type only and then dropped; nothing from the note reaches the World.
  RequireObject(object, place, {"by", "problems"});
  Text(Required(object, place, "by"), place + "/by");
  const json* problems = Optional(object, "problems");
  if (problems == nullptr) return;
  RequireType(*problems, place + "/problems", json::value_t::array, "a list of texts");
  for (std::size_t i = 0; i < problems->size(); ++i)
    Text((*problems)[i], place + "/problems/" + std::to_string(i));
}

void ReadCard(World& world, const json& card) {
  // The order of reading matters: adapters come before endpoints because of "connectedTo", and
  // endpoints come before defaults and the timeline, which look them up. "codePage" must be the
  // string "1252" or "1251"; the number 1252 is refused.
  RequireObject(card, "",
                {"codePage", "adapters", "endpoints", "defaults", "faults", "timeline", "capture"});
  if (const json* value = Optional(card, "capture")) CheckCaptureNote(*value, "/capture");
  if (const json* value = Optional(card, "codePage"))
    world.SetAnsiCodePage(OneOf<UINT>(*value, "/codePage", {{"1252", 1252}, {"1251", 1251}}));
  ReadList(world, card, "adapters", ReadAdapter);
  ReadList(world, card, "endpoints", ReadEndpoint);
  if (const json* value = Optional(card, "defaults")) ReadDefaults(world, *value, "/defaults");
  ReadList(world, card, "faults", ReadFault);
  ReadList(world, card, "timeline", ReadTimelineEntry);
}

}  // namespace

void LoadCard(World& world, const std::string& text, const std::string& sourceName) {
  const LockHolder held = world.Hold();  // the timeline's thread waits for the whole card
  // Resetting before parsing leaves the World empty even when the text is not JSON. The catch
  // below resets again to clear whatever ReadCard added before failing.
  world.Reset();
  try {
    json card;
    // "source:LINE:COLUMN: what" for the byte at `end` (counted from 0).
    const auto atByte = [&](std::size_t end, const std::string& what) {
      end = std::min(end, text.size());
      const std::size_t line = 1 + std::count(text.begin(), text.begin() + end, '\n');
      const std::size_t lineStart = text.rfind('\n', end == 0 ? 0 : end - 1);
      const std::size_t column =
          end - (lineStart == std::string::npos || end == 0 ? 0 : lineStart + 1) + 1;
      return CardError(sourceName + ":" + std::to_string(line) + ":" + std::to_string(column) +
                       ": " + what);
    };
    const auto detail = [](const std::string& what) {
      // Strips the library's "[json.exception....] " prefix from a message.
      const std::size_t start = what.find("] ");
      return start == std::string::npos ? what : what.substr(start + 2);
    };
    try {
      card = json::parse(text);
    } catch (const json::parse_error& error) {
      const std::string what = error.what();
      // The text after the first ": " drops the library's own position, which is replaced by
      // source:line:column. error.byte counts from 1, so 1 is taken off to get the index atByte
      // expects, with 0 kept as 0.
      const std::size_t start = what.find(": ");
      throw atByte(error.byte == 0 ? 0 : error.byte - 1,
                   start == std::string::npos ? what : what.substr(start + 2));
    } catch (const json::out_of_range& error) {
      // A number beyond a double's range: the parser names the text, not its place.
      const std::string what = detail(error.what());
      // The library's message quotes the number's text between single quotes. Its first occurrence
      // in the card gives the place; when it cannot be found, only the source is named.
      const std::size_t open = what.find('\''), close = what.rfind('\'');
      const std::size_t at = open != std::string::npos && close > open
                                 ? text.find(what.substr(open + 1, close - open - 1))
                                 : std::string::npos;
      if (at == std::string::npos) throw CardError(sourceName + ": " + what);
      throw atByte(at, what);
    }
    try {
      ReadCard(world, card);
    } catch (const CardError& error) {
      // Messages gain the source name, as in "card.json: /endpoints/0/key: ...". Other exceptions
      // pass through unchanged, but the World is still reset.
      throw CardError(sourceName + ": " + error.what());
    }
  } catch (...) {
    world.Reset();
    // Rethrows the same exception after the reset.
    throw;
  }
}

void ScheduleChange(World& world, const std::string& text) {
  // Only a CardError from ReadTimedChange or from parsing reaches the caller. A faulty entry
  // throws before Schedule is called, so the timeline stays as it was.
  json entry;
  try {
    entry = json::parse(text);
  } catch (const json::exception& error) {
    // Parse errors keep the library's full message, with no source name or line and column.
    throw CardError(error.what());
  }
  // An empty place makes faults read as if at the root, such as "/endpoint: no endpoint ...".
  world.Schedule(ReadTimedChange(world, entry, ""));
}

void LoadCardFile(World& world, const std::string& path, const std::string& namedBy) {
  // `name` is used only in this function's messages. LoadCard gets the bare path, so parse and
  // card errors name the path alone.
  const std::string name = path + (namedBy.empty() ? "" : " (named by " + namedBy + ")");
  // The error_code overload keeps a missing path from throwing here; the open below then fails and
  // gives the reason.
  std::error_code unknown;
  if (std::filesystem::is_directory(path, unknown))
    throw CardError(name + ": is a folder, not a card file");
  // errno is cleared so that any reason reported comes from this open; when it stays 0, the
  // message gives no reason.
  errno = 0;
  // Binary mode reads the bytes unchanged, so the byte offsets used for lines and columns match
  // the file.
  std::ifstream file(path, std::ios::binary);
  const int reason = errno;
  if (!file)
    throw CardError(name + ": cannot be read" +
                    (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()));
  std::ostringstream text;
  // Reads the whole file into memory before any of it is parsed.
  text << file.rdbuf();
  LoadCard(world, text.str(), path);
}

}  // namespace sim
