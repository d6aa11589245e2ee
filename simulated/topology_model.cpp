/*
 * Builds the adapters' topology parts. Part's setters fill a level control or a Boolean control
 * and return the part, so that calls can be chained. Adapter makes parts, looks them up by key or
 * id, and links them. Each part gets the adapter's key as a prefix to its own, a local id equal to
 * its position among the adapter's parts, and a pointer back to the adapter. Path joins the named
 * parts in order, so a signal path can be described as one list of keys.
 */
#include "topology_model.h"

#include <stdexcept>

namespace sim {

namespace {
LevelControl MakeLevel(float minDb, float maxDb, float stepDb, float levelDb, UINT channels) {
  LevelControl control;
  // Every channel starts at the same level with the same range and step; zero channels leaves a
  // control with none.
  control.channels.assign(channels, ChannelLevel{levelDb, minDb, maxDb, stepDb});
  return control;
}
}  // namespace

Part& Part::Volume(float minDb, float maxDb, float stepDb, float levelDb, UINT channels) {
  volume = MakeLevel(minDb, maxDb, stepDb, levelDb, channels);
  return *this;
}
Part& Part::Bass(float minDb, float maxDb, float stepDb, float levelDb, UINT channels) {
  bass = MakeLevel(minDb, maxDb, stepDb, levelDb, channels);
  return *this;
}
Part& Part::Treble(float minDb, float maxDb, float stepDb, float levelDb, UINT channels) {
  treble = MakeLevel(minDb, maxDb, stepDb, levelDb, channels);
  return *this;
}
Part& Part::Midrange(float minDb, float maxDb, float stepDb, float levelDb, UINT channels) {
  midrange = MakeLevel(minDb, maxDb, stepDb, levelDb, channels);
  return *this;
}
Part& Part::Mute(BOOL muted) {
  mute = muted;
  return *this;
}
Part& Part::AutoGain(BOOL enabled) {
  autoGain = enabled;
  return *this;
}
Part& Part::Loudness(BOOL enabled) {
  loudness = enabled;
  return *this;
}

Part& Adapter::Connector(std::string partKey, std::u16string name) {
  Part& part = Subunit(std::move(partKey), std::move(name));
  part.type = PartType::Connector;
  // Connectors stay in parts like any subunit and are also listed in connectors, in the order they
  // were made.
  connectors.push_back(&part);
  return part;
}

Part& Adapter::Subunit(std::string partKey, std::u16string name) {
  auto part = std::make_unique<Part>();
  part->key = key + "." + partKey;
  part->name = std::move(name);
  part->adapter = this;
  // Ids follow creation order: the third part made gets 2 and sits at parts[2].
  part->localId = static_cast<UINT>(parts.size());
  partsByKey.emplace(partKey, part.get());  // the first part of a key keeps it
  parts.push_back(std::move(part));
  return *parts.back();
}

Part& Adapter::operator[](const std::string& partKey) {
  const auto found = partsByKey.find(partKey);
  // An unknown key throws, so Path stops at it and keeps the links it made before it.
  if (found == partsByKey.end()) throw std::invalid_argument("no part " + partKey + " in " + key);
  return *found->second;
}

Part* Adapter::ById(UINT localId) const {
  for (const auto& part : parts)
    if (part->localId == localId) return part.get();
  return nullptr;
}

Adapter& Adapter::Path(std::initializer_list<const char*> partKeys) {
  Part* previous = nullptr;
  for (const char* partKey : partKeys) {
    Part& part = (*this)[partKey];
    // Only neighbours are linked: Path("a","b","c") adds a to b and b to c, and a single key links
    // nothing.
    if (previous != nullptr) {
      previous->outgoing.push_back(&part);
      part.incoming.push_back(previous);
    }
    previous = &part;
  }
  return *this;
}

}  // namespace sim
