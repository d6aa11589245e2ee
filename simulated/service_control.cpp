/*
 * Implements the C control functions a test host calls on the simulated world: loading a card,
 * injecting faults, reading the call log, the problems and the held control objects, reading
 * levels, and changing the machine. Every text answer goes through CopyOut, which returns the size
 * needed with its terminator and writes what fits. A host can call once with a null buffer to
 * learn the size, then again to read. The held-control list is rebuilt from the world's live
 * objects on every call, so an index means the list as it stands at that moment. Endpoint changes
 * find the endpoint's key from its UTF-8 ID and hand a MachineChange to the world.
 */
#include "service_control.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card_file.h"
#include "objects.h"
#include "simulated_audio.h"

namespace {

// At most size - 1 characters are written plus a terminator. For example, "hello" with size 3
// writes "he" and returns 6. With a null buffer or a size of 0 nothing is written.
std::size_t CopyOut(const std::string& text, char* buffer, std::size_t size) {
  if (buffer != nullptr && size != 0) {
    const std::size_t copied = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = 0;
  }
  return text.size() + 1;
}

// An IID without a known name shows only its first three fields, for example
// "{0000000A-0001-0002-...}".
std::string DescribeIid(const IID& iid) {
  if (const char* name = sim::InterfaceName(iid)) return name;
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-...}", static_cast<unsigned long>(iid.Data1),
                iid.Data2, iid.Data3);
  return text;
}

std::string DescribeCall(const sim::CallRecord& call) {
  std::string line = call.object + "." + call.method + "(";
  std::string separator;
  const auto add = [&](const std::string& argument) {
    line += separator + argument;
    separator = ", ";
  };
  // Arguments appear only when the record holds them, always in this order, separated by ", ".
  if (call.index) add("index " + std::to_string(*call.index));
  if (call.iid) add(DescribeIid(*call.iid));
  if (call.level) {
    std::uint32_t bits = 0;
    // The float's exact bit pattern is printed beside %.9g, which has enough digits to tell any
    // two floats apart.
    std::memcpy(&bits, &*call.level, sizeof bits);
    char text[48];
    std::snprintf(text, sizeof text, "level %.9g (0x%08X)", static_cast<double>(*call.level),
                  static_cast<unsigned>(bits));
    add(text);
  }
  if (call.value) add("value " + std::to_string(*call.value));
  // A present nullContext prints "null context" when true and "a context" when false. An absent
  // one prints nothing.
  if (call.nullContext) add(*call.nullContext ? "null context" : "a context");
  if (!call.text.empty()) add("\"" + sim::ToUtf8(call.text) + "\"");
  return line + ") -> " + sim::DescribeResult(call.result);
}

// Maps the kind that ends a control's label to its interface name. An unknown kind gives null, and
// that object is left out of the held list.
const char* InterfaceOfLabel(const std::string& suffix) {
  const std::pair<const char*, const char*> kinds[] = {
      {"volume", "IAudioVolumeLevel"}, {"mute", "IAudioMute"},
      {"bass", "IAudioBass"},          {"treble", "IAudioTreble"},
      {"midrange", "IAudioMidrange"},  {"agc", "IAudioAutoGainControl"},
      {"loudness", "IAudioLoudness"},  {"selector", "IAudioInputSelector"},
      {"peakmeter", "IAudioPeakMeter"}};
  for (const auto& kind : kinds)
    if (suffix == kind.first) return kind.second;
  return nullptr;
}

}  // namespace

int VelmoraSimLoadCard(const char* path, char* error, std::size_t size) {
  sim::edge::AttachService();
  // An empty namedBy is passed because the card is named by this call and not by a setting.
  return sim::edge::LoadCardFileTelling(path, "", error, size);
}

int sim::edge::LoadCardFileTelling(const char* path, const std::string& namedBy, char* error,
                                   std::size_t size) {
  sim::World& world = sim::World::Get();
  try {
    sim::LoadCardFile(world, path != nullptr ? path : "", namedBy);
    // On success an empty error text is still written, clearing the caller's buffer.
    CopyOut("", error, size);
    return 0;
  } catch (const std::exception& failure) {
    // On any std::exception the world is emptied and the reason stored, so VelmoraSimCardError
    // reports it until a card loads.
    world.Reset();
    world.SetCardError(failure.what());
    CopyOut(failure.what(), error, size);
    return 1;
  }
}

std::size_t VelmoraSimCardError(char* buffer, std::size_t size) {
  sim::edge::AttachService();  // on Windows, the first card is installed now
  return CopyOut(sim::World::Get().CardError(), buffer, size);
}

void VelmoraSimInjectFault(const char* object, const char* method, std::int32_t result,
                           std::uint64_t fromCall, std::uint32_t times) {
  sim::FaultRule rule;
  // A null object or method becomes "*", which matches every one.
  rule.object = object != nullptr ? object : "*";
  rule.method = method != nullptr ? method : "*";
  rule.result = static_cast<HRESULT>(result);
  // A fromCall of 0 leaves fromSequence at its default. Only calls counted as service calls are
  // faulted.
  if (fromCall != 0) rule.fromSequence = fromCall;
  rule.times = times;
  rule.serviceCallsOnly = true;
  sim::World::Get().Inject(rule);
}

std::uint64_t VelmoraSimInjectableCalls() { return sim::World::Get().ServiceCalls(); }

std::uint64_t VelmoraSimFaultsInjected() { return sim::World::Get().FaultsInjected(); }

void VelmoraSimSetRecording(int recording) { sim::World::Get().SetRecording(recording != 0); }

void VelmoraSimSetAside(int aside) { sim::World::Get().SetAside(aside != 0); }

std::size_t VelmoraSimCallLog(char* buffer, std::size_t size) {
  std::string log;
  for (const sim::CallRecord& call : sim::World::Get().Calls())
    if (call.object != "runtime") log += DescribeCall(call) + "\n";
  return CopyOut(log, buffer, size);
}

std::size_t VelmoraSimProblems(char* buffer, std::size_t size) {
  std::string text;
  for (const std::string& problem : sim::World::Get().Problems()) text += problem + "\n";
  return CopyOut(text, buffer, size);
}

namespace {

// A non-owning pointer into the world's live objects, valid only while the object stays live.
struct HeldControl {
  sim::SimObject* object;
  std::string line;  // as VelmoraSimHeldControls lists it, without its count of calls
};

// The control objects held now, in the order they were made. A part's controls
// are labelled "<adapter>.<part>.<kind>".
std::vector<HeldControl> HeldControlList() {
  std::vector<HeldControl> held;
  const sim::World& world = sim::World::Get();
  for (const sim::SimObject* listed : world.LiveObjectList()) {
    auto* object = const_cast<sim::SimObject*>(listed);
    // An endpoint's own volume is listed by its endpoint ID with "-" for the part, and needs no
    // label.
    if (const auto* volume = dynamic_cast<const sim::EndpointVolume*>(object)) {
      held.push_back({object, sim::ToUtf8(volume->endpoint().id) + "\t-\tIAudioEndpointVolume"});
      continue;
    }
    const std::string& label = object->label();
    // The kind is whatever follows the last dot. For example, "codec.master.volume" gives the part
    // key "codec.master" and the kind "volume". A label without a dot is skipped.
    const std::size_t dot = label.rfind('.');
    const char* interfaceName =
        dot == std::string::npos ? nullptr : InterfaceOfLabel(label.substr(dot + 1));
    if (interfaceName == nullptr) continue;
    const std::string partKey = label.substr(0, dot);
    // Every adapter part whose key matches adds an entry. When none matches, the object is not
    // listed.
    for (const auto& adapter : world.Adapters())
      for (const auto& part : adapter->parts)
        if (part->key == partKey)
          held.push_back({object, sim::ToUtf8(adapter->deviceId) + "\t" +
                                      std::to_string(part->localId) + "\t" + interfaceName});
  }
  return held;
}

}  // namespace

std::size_t VelmoraSimHeldControls(char* buffer, std::size_t size) {
  std::string text;
  for (const HeldControl& control : HeldControlList())
    text += control.line + "\t" + std::to_string(control.object->calls()) + "\n";
  return CopyOut(text, buffer, size);
}

int VelmoraSimHeldControl(std::size_t index, void** unknown) {
  // A null out pointer answers 1 and writes nothing. A bad index answers 1 with *unknown left
  // null.
  if (unknown == nullptr) return 1;
  *unknown = nullptr;
  const std::vector<HeldControl> held = HeldControlList();
  if (index >= held.size()) return 1;
  IUnknown* object = held[index].object->Unknown();
  // The added reference is the caller's to release, so the object outlives the library's own
  // release.
  object->AddRef();
  *unknown = object;
  return 0;
}

namespace {

template <class Interface>
const sim::LevelControl* LevelControlAs(const sim::SimObject* object) {
  // Only an object made as a level control for exactly this interface casts. Any other object
  // gives null.
  const auto* level = dynamic_cast<const sim::LevelControlObject<Interface>*>(object);
  return level != nullptr ? &level->control() : nullptr;
}

// The levels behind a part's level control object, of whichever interface.
const sim::LevelControl* LevelControlOf(const sim::SimObject* object) {
  // Tries the four level interfaces in turn and returns the first that casts.
  for (const sim::LevelControl* level :
       {LevelControlAs<IAudioVolumeLevel>(object), LevelControlAs<IAudioBass>(object),
        LevelControlAs<IAudioTreble>(object), LevelControlAs<IAudioMidrange>(object)})
    if (level != nullptr) return level;
  return nullptr;
}

}  // namespace

std::size_t VelmoraSimControlLevels(const void* control, double* levels, std::size_t count) {
  if (control == nullptr) return 0;
  const sim::World& world = sim::World::Get();
  // The lock is held for the whole walk, so the live list and the levels are read together.
  const sim::LockHolder held = world.Hold();
  for (const sim::SimObject* object : world.LiveObjectList()) {
    // Matched by comparing `control` with each live object's Unknown() pointer.
    if (const_cast<sim::SimObject*>(object)->Unknown() != control) continue;
    std::vector<double> channels;
    if (const auto* volume = dynamic_cast<const sim::EndpointVolume*>(object)) {
      for (float level : volume->endpoint().volume.channelDb) channels.push_back(level);
    } else if (const sim::LevelControl* level = LevelControlOf(object)) {
      for (const sim::ChannelLevel& channel : level->channels) channels.push_back(channel.levelDb);
    }
    // Writes at most `count` levels but returns every channel. A null `levels` only sizes the
    // result. A matched object of neither kind returns 0.
    for (std::size_t index = 0; index < channels.size() && index < count; ++index)
      if (levels != nullptr) levels[index] = channels[index];
    return channels.size();
  }
  return 0;
}

void VelmoraSimCollectReleased() { sim::World::Get().CollectReleased(); }

namespace {

// The key of the endpoint whose ID is `id` (UTF-8); empty when none has it.
std::string KeyOfEndpoint(const char* id) {
  if (id == nullptr) return {};
  const sim::World& world = sim::World::Get();
  const sim::LockHolder held = world.Hold();
  for (const auto& endpoint : world.Endpoints())
    if (sim::ToUtf8(endpoint->id) == id) return endpoint->key;
  return {};
}

int ApplyTo(const char* id, sim::MachineChange change) {
  change.endpoint = KeyOfEndpoint(id);
  if (change.endpoint.empty()) return 1;
  // An unknown ID answers 1 before the world is touched. Apply's answer is empty only when the
  // change is made.
  return sim::World::Get().Apply(change).empty() ? 0 : 1;
}

}  // namespace

int VelmoraSimSetEndpointState(const char* id, std::uint32_t state) {
  sim::MachineChange change;
  change.kind = sim::MachineChange::Kind::State;
  change.state = state;
  return ApplyTo(id, change);
}

int VelmoraSimSetDefaultEndpoint(const char* id, int role) {
  sim::MachineChange change;
  change.kind = sim::MachineChange::Kind::Default;
  change.role = role;
  return ApplyTo(id, change);
}

int VelmoraSimSetEndpointLevel(const char* id, float levelDb) {
  sim::MachineChange change;
  change.kind = sim::MachineChange::Kind::Level;
  change.levelDb = levelDb;
  return ApplyTo(id, change);
}

int VelmoraSimSetEndpointMute(const char* id, int mute) {
  sim::MachineChange change;
  change.kind = sim::MachineChange::Kind::Mute;
  change.mute = mute != 0;
  return ApplyTo(id, change);
}

int VelmoraSimScheduleChange(const char* entry, char* error, std::size_t size) {
  try {
    sim::ScheduleChange(sim::World::Get(), entry != nullptr ? entry : "");
    CopyOut("", error, size);
    return 0;
  } catch (const std::exception& failure) {
    CopyOut(failure.what(), error, size);
    return 1;
  }
}

std::uint64_t VelmoraSimChangesApplied() { return sim::World::Get().ChangesApplied(); }

void VelmoraSimWaitForNotifications() { sim::World::Get().WaitForDeliveries(); }
