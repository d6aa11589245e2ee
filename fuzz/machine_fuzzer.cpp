// Builds a simulated machine from the input bytes (endpoints with any state,
// ID and name; adapter graphs with shared parts, repeated links, empty and wide
// lists, and cycles and self-loops where the input asks for them; controls with
// odd ranges and channel counts; injected faults) and drives a sequence of
// exports chosen by the input through the contract-checking host. After every
// export the mixer must hold no more than its slots say; any broken contract,
// leak, misuse or unbalanced COM aborts there. A first byte of 0 installs the
// reference machine instead; a first byte of 1 installs it too, and the machine
// may then change before each export (an endpoint's state, a default, a level
// or a mute, as the user or another application changes them).
// VELMORA_FUZZ_STATS=1 tells what each input did.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_contract.h"
#include "reference_cards.h"
#include "scenarios.h"
#include "simulated_audio.h"
#include "state/mixer_state.h"
#include "topology/part_search.h"

namespace {

std::u16string WideText(FuzzedDataProvider& in, std::size_t maxLength) {
  const std::string bytes = in.ConsumeRandomLengthString(maxLength * 2);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

float Level(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeFloatingPoint<float>();  // anything, infinities and NaN included
    case 1:
      return static_cast<float>(in.ConsumeIntegralInRange(-100, 40));
    default:
      return in.ConsumeFloatingPointInRange(-96.0f, 30.0f);
  }
}

std::optional<sim::LevelControl> LevelControl(FuzzedDataProvider& in) {
  sim::LevelControl control;
  const UINT channels = in.ConsumeIntegralInRange<UINT>(0, 4);
  for (UINT i = 0; i < channels; ++i)
    control.channels.push_back({Level(in), Level(in), Level(in), Level(in)});
  return control;
}

void BuildAdapter(FuzzedDataProvider& in, sim::World& world, int number) {
  sim::Adapter& adapter = world.AddAdapter("a" + std::to_string(number), WideText(in, 8));
  const int parts = in.ConsumeIntegralInRange(0, 14);
  for (int p = 0; p < parts; ++p) {
    const std::string key = "p" + std::to_string(p);
    sim::Part& part = in.ConsumeBool() ? adapter.Connector(key, WideText(in, 24))
                                       : adapter.Subunit(key, WideText(in, 24));
    const unsigned controls = in.ConsumeIntegral<std::uint8_t>();
    if (controls & 1) part.volume = LevelControl(in);
    if (controls & 2) part.bass = LevelControl(in);
    if (controls & 4) part.treble = LevelControl(in);
    if (controls & 8) part.midrange = LevelControl(in);
    if (controls & 16) part.mute = in.ConsumeIntegral<int>();
    if (controls & 32) part.autoGain = in.ConsumeIntegral<int>();
    if (controls & 64) part.loudness = in.ConsumeIntegral<int>();
    if (controls & 128) {
      // Numbered as real drivers number parts (still unique), with any subtype.
      part.localId = (part.type == PartType::Connector ? 0x10000u : 0x20000u) + p;
      part.subType.Data1 = in.ConsumeIntegral<std::uint32_t>();
      // Interfaces the mixer does not use, which it must pass over.
      const auto extras = in.ConsumeIntegral<std::uint8_t>();
      if (extras & 1) part.inputSelector = in.ConsumeIntegral<UINT>();
      if (extras & 2) part.peakMeter = extras >> 2;
      // A connector's type and jack, from the same byte so that the seeds keep
      // their meaning.
      if ((extras & 4) != 0 && part.type == PartType::Connector) {
        part.connectorType = static_cast<ConnectorType>((extras >> 3) % 6);
        KSJACK_DESCRIPTION jack = {};
        jack.ChannelMapping = extras;
        jack.ConnectionType = static_cast<EPcxConnectionType>(extras >> 4);
        jack.IsConnected = (extras & 8) != 0 ? TRUE : FALSE;
        part.jacks = std::vector<KSJACK_DESCRIPTION>(extras >> 6, jack);
      }
    }
  }
  if (parts == 0) return;
  // Links in any shape: shared parts and repeated links, and on a cyclic
  // adapter cycles and self-loops. Otherwise, as in a driver's topology, each
  // link runs from a part to a later one and every walk ends within the parts.
  // A cycle makes each walk through it run to the bounds: 256 parts a walk, and
  // for all the walks of one discovery 4,096 plus 16 for each input gone
  // through. A cycle behind 18 inputs of one part reaches both, so more than 48
  // links would only lengthen walks that end the same way.
  const bool cyclic = in.ConsumeBool();
  const int links = in.ConsumeIntegralInRange(0, 48);
  for (int l = 0; l < links; ++l) {
    int from = in.ConsumeIntegralInRange(0, parts - 1);
    int to = in.ConsumeIntegralInRange(0, parts - 1);
    if (!cyclic) {
      if (from == to) continue;
      if (from > to) std::swap(from, to);
    }
    adapter.parts[from]->outgoing.push_back(adapter.parts[to].get());
    adapter.parts[to]->incoming.push_back(adapter.parts[from].get());
  }
}

const char* const kMethods[] = {"*",
                                "CoCreateInstance",
                                "EnumAudioEndpoints",
                                "GetCount",
                                "Item",
                                "GetId",
                                "OpenPropertyStore",
                                "GetValue",
                                "Activate",
                                "GetDevice",
                                "GetDefaultAudioEndpoint",
                                "GetConnector",
                                "GetConnectedTo",
                                "QueryInterface",
                                "GetName",
                                "EnumPartsIncoming",
                                "EnumPartsOutgoing",
                                "GetPart",
                                "GetTopologyObject",
                                "GetConnectorCount",
                                "GetLevel",
                                "SetLevel",
                                "GetLevelRange",
                                "GetChannelCount",
                                "GetMute",
                                "SetMute",
                                "GetEnabled",
                                "SetEnabled",
                                "GetVolumeRange",
                                "GetMasterVolumeLevel",
                                "SetMasterVolumeLevel",
                                "GetChannelVolumeLevel",
                                "SetChannelVolumeLevel",
                                "CoInitialize",
                                "SysAllocString",
                                "SysAllocStringLen",
                                "LibraryMalloc",
                                "CoTaskMemAlloc",
                                "MultiByteToWideChar",
                                "WideCharToMultiByte"};
const HRESULT kResults[] = {
    E_FAIL,        S_FALSE,      E_NOINTERFACE, E_NOTFOUND,
    E_OUTOFMEMORY, E_INVALIDARG, E_NOTIMPL,     static_cast<HRESULT>(0x80070001u),
    S_OK};

void BuildMachine(FuzzedDataProvider& in, sim::World& world) {
  const int adapters = in.ConsumeIntegralInRange(0, 2);
  for (int a = 0; a < adapters; ++a) BuildAdapter(in, world, a);
  std::vector<sim::Part*> parts;
  for (const auto& adapter : world.Adapters())
    for (const auto& part : adapter->parts) parts.push_back(part.get());

  const int endpoints = in.ConsumeIntegralInRange(0, 5);
  for (int e = 0; e < endpoints; ++e) {
    sim::Endpoint endpoint;
    endpoint.key = "e" + std::to_string(e);
    endpoint.flow = in.ConsumeBool() ? eRender : eCapture;
    const DWORD states[] = {DEVICE_STATE_ACTIVE, DEVICE_STATE_ACTIVE, DEVICE_STATE_DISABLED,
                            DEVICE_STATE_UNPLUGGED, DEVICE_STATE_NOTPRESENT};
    endpoint.state = states[in.ConsumeIntegralInRange(0, 4)];
    endpoint.id = in.ConsumeBool() ? u"{0.0." + std::u16string(1, static_cast<char16_t>(u'0' + e)) +
                                         u"}." + WideText(in, 8)
                                   : WideText(in, 300);
    endpoint.friendlyName = WideText(in, in.ConsumeBool() ? 40 : 400);
    const sim::NameValue names[] = {{VT_LPWSTR},
                                    {VT_EMPTY},
                                    {VT_LPWSTR, true},
                                    {VT_UI4, false, 42},
                                    {VT_BSTR},
                                    {VT_BSTR, true},
                                    {VT_R8, false, 42},
                                    {VT_I1, false, -128},
                                    {VT_UI1, false, 255},
                                    {VT_I2, false, -1},
                                    {VT_UI2, false, 65535},
                                    {VT_I4, false, INT32_MIN},
                                    {VT_INT, false, -42},
                                    {VT_UINT, false, UINT32_MAX},
                                    {VT_I8, false, INT64_MIN},
                                    {VT_UI8, false, -1}};
    endpoint.nameValue = names[in.ConsumeIntegralInRange(0, 15)];
    // The store's other keys, which the mixer must pass over.
    if (e % 2 == 1) {
      endpoint.properties.description = endpoint.friendlyName;
      endpoint.properties.formFactor = static_cast<UINT>(e);
    }
    endpoint.volume.channelCount = in.ConsumeIntegralInRange<UINT>(0, 8);
    endpoint.volume.minDb = Level(in);
    endpoint.volume.maxDb = Level(in);
    endpoint.volume.stepDb = Level(in);
    endpoint.volume.masterDb = Level(in);
    endpoint.volume.mute = in.ConsumeIntegral<int>();
    endpoint.offersTopology = in.ConsumeIntegralInRange(0, 3) != 0;
    if (!parts.empty() && in.ConsumeIntegralInRange(0, 3) != 0)
      endpoint.connectedTo = parts[in.ConsumeIntegralInRange<std::size_t>(0, parts.size() - 1)];
    world.AddEndpoint(std::move(endpoint));
  }
  if (endpoints > 0) {
    for (EDataFlow flow : {eRender, eCapture})
      world.SetDefault(flow, eConsole,
                       "e" + std::to_string(in.ConsumeIntegralInRange(0, endpoints)));
  }
  world.SetAnsiCodePage(in.ConsumeBool() ? 1252 : 1251);
}

void InjectFaults(FuzzedDataProvider& in, sim::World& world) {
  const int rules = in.ConsumeIntegralInRange(0, 3);
  for (int r = 0; r < rules; ++r) {
    sim::FaultRule rule;
    rule.method = in.PickValueInArray(kMethods);
    rule.result = in.PickValueInArray(kResults);
    if (in.ConsumeBool()) rule.index = in.ConsumeIntegralInRange<UINT>(0, 3);
    if (in.ConsumeBool()) rule.fromSequence = in.ConsumeIntegralInRange<std::uint64_t>(1, 400);
    rule.skip = in.ConsumeIntegralInRange<std::uint32_t>(0, 8);
    rule.times = in.ConsumeBool() ? UINT32_MAX : in.ConsumeIntegralInRange<std::uint32_t>(1, 4);
    world.Inject(rule);
  }
}

// An ID text: part of an endpoint's ID (as the host would have it), or anything.
std::string IdText(FuzzedDataProvider& in, const sim::World& world) {
  const auto& endpoints = world.Endpoints();
  if (endpoints.empty() || in.ConsumeIntegralInRange(0, 3) == 0)
    return in.ConsumeRandomLengthString(300);
  const std::u16string& id =
      endpoints[in.ConsumeIntegralInRange<std::size_t>(0, endpoints.size() - 1)]->id;
  const std::size_t start = in.ConsumeIntegralInRange<std::size_t>(0, id.size());
  const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, id.size() - start);
  std::string text;
  for (std::size_t i = start; i < start + length; ++i)
    text += static_cast<char>(id[i] < 0x80 ? id[i] : '?');
  return text;
}

// Between two exports the mixer holds a reference for each control slot it
// fills, the current device's ID (a CoTaskMem block) and its device names
// (library heap blocks); whatever else an export allocated or referenced must
// be gone when it returns, its COM initialisation balanced and no object or
// block misused. Any export that breaks this, or the contract of its return
// values, aborts the run there.
void CheckAfter(const char* exported, const sim::World& world, const HostContract& host) {
  std::vector<std::string> problems = host.Violations();
  problems.insert(problems.end(), world.Violations().begin(), world.Violations().end());
  const void* const slots[] = {Mixer.PlaybackEndpointVolume, Mixer.MicEndpointVolume,
                               Mixer.LineEndpointVolume,     Mixer.LinePlaybackLevel,
                               Mixer.LinePlaybackMute,       Mixer.MicPlaybackLevel,
                               Mixer.MicPlaybackMute,        Mixer.MicBoostSwitch,
                               Mixer.LineMonitorSwitch,      Mixer.BassControl,
                               Mixer.TrebleControl,          Mixer.MidrangeControl,
                               Mixer.MicBoostLevel,          Mixer.VirtualEndpointVolume};
  const char* const names[] = {Mixer.CurrentDeviceName, Mixer.PlaybackDeviceName,
                               Mixer.MicDeviceName, Mixer.LineDeviceName};
  const auto held = [](const auto& pointers) {
    return static_cast<std::size_t>(std::count_if(std::begin(pointers), std::end(pointers),
                                                  [](auto p) { return p != nullptr; }));
  };
  if (world.LiveReferences() != held(slots))
    problems.push_back(std::to_string(world.LiveReferences()) + " live references for " +
                       std::to_string(held(slots)) + " filled slots");
  if (world.OutstandingCoTaskMem() != (Mixer.CurrentDeviceId != nullptr ? 1u : 0u))
    problems.push_back(std::to_string(world.OutstandingCoTaskMem()) + " CoTaskMem block(s) held");
  if (world.OutstandingHeapBlocks() != held(names))
    problems.push_back(std::to_string(world.OutstandingHeapBlocks()) + " heap block(s) for " +
                       std::to_string(held(names)) + " names");
  if (world.OutstandingBstrs() != 0)
    problems.push_back(std::to_string(world.OutstandingBstrs()) + " BSTR(s) not freed");
  if (world.ComDepth() != 0)
    problems.push_back("COM left initialised " + std::to_string(world.ComDepth()) + " time(s)");
  if (problems.empty()) return;
  for (const std::string& problem : problems)
    std::fprintf(stderr, "after %s: %s\n", exported, problem.c_str());
  std::abort();
}

// With VELMORA_FUZZ_STATS set: what the exports did, told after each input.
struct Stats {
  int openings = 0;
  int openingsAtTheBound = 0;  // whose last discovery ran out of walk steps
  int changes = 0;             // machine changes made before an export
};

// A change of the machine chosen by the input; one the service refuses (a
// default that is not active) is no change.
void ChangeMachine(FuzzedDataProvider& in, sim::World& world, Stats* stats) {
  const auto& endpoints = world.Endpoints();
  if (endpoints.empty()) return;
  const sim::Endpoint& endpoint =
      *endpoints[in.ConsumeIntegralInRange<std::size_t>(0, endpoints.size() - 1)];
  sim::MachineChange change;
  change.endpoint = endpoint.key;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      change.kind = sim::MachineChange::Kind::State;
      const DWORD states[] = {DEVICE_STATE_ACTIVE, DEVICE_STATE_DISABLED, DEVICE_STATE_NOTPRESENT,
                              DEVICE_STATE_UNPLUGGED};
      change.state = states[in.ConsumeIntegralInRange(0, 3)];
      break;
    }
    case 1:
      change.kind = sim::MachineChange::Kind::Default;
      change.role = in.ConsumeIntegralInRange(-1, 2);
      break;
    case 2:
      change.kind = sim::MachineChange::Kind::Level;
      change.levelDb = in.ConsumeFloatingPointInRange(endpoint.volume.minDb, endpoint.volume.maxDb);
      break;
    default:
      change.kind = sim::MachineChange::Kind::Mute;
      change.mute = in.ConsumeBool();
      break;
  }
  if (world.Apply(change).empty() && stats != nullptr) ++stats->changes;
}

void DriveExports(FuzzedDataProvider& in, sim::World& world, HostContract& host, bool changes,
                  Stats* stats) {
  static const char* const kExports[] = {
      "Enumerate",          "OpenSoundCard",
      "OpenDefaultDevices", "ExerciseEveryControl",
      "OpenVirtual",        "ExerciseVirtual",
      "CloseSoundCard",     "CloseVirtual",
      "GetDeviceNames",     "ExerciseEveryControl (fixed values)"};
  for (int step = 0; step < 40 && in.remaining_bytes() > 0; ++step) {
    // Objects released by earlier exports are freed; a library still using
    // one would then be caught by AddressSanitizer instead.
    world.CollectReleased();
    if (changes && in.ConsumeBool()) ChangeMachine(in, world, stats);
    const int chosen = in.ConsumeIntegralInRange(0, 9);
    switch (chosen) {
      case 0:
        host.Enumerate(in.ConsumeBool());
        break;
      case 1: {
        const std::string playback = IdText(in, world);
        const std::string mic = IdText(in, world);
        const std::string line = IdText(in, world);
        host.OpenSoundCard(playback.c_str(), mic.c_str(), line.c_str());
        break;
      }
      case 2:
        host.OpenDefaultDevices();
        break;
      case 3:
        host.ExerciseEveryControl(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(),
                                  in.ConsumeFloatingPoint<double>(), in.ConsumeIntegral<int>());
        break;
      case 4:
        host.OpenVirtual(IdText(in, world).c_str());
        break;
      case 5:
        host.ExerciseVirtual(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
        break;
      case 6:
        host.CloseSoundCard(in.ConsumeIntegral<std::uint8_t>());
        break;
      case 7:
        host.CloseVirtual();
        break;
      case 8:
        host.GetDeviceNames();
        break;
      default:
        host.ExerciseEveryControl(50, 1, 3.0, 10);
        break;
    }
    CheckAfter(kExports[chosen], world, host);
    if (stats != nullptr && (chosen == 1 || chosen == 2)) {
      ++stats->openings;
      // A discovery's last step beyond its bound is the one refused.
      if (Mixer.WalkStepsTaken > BaseDiscoverySteps + Mixer.WalkStepAllowance)
        ++stats->openingsAtTheBound;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The call log only for the statistics: no check reads it.
  static const bool wantStats = std::getenv("VELMORA_FUZZ_STATS") != nullptr;
  Stats stats;
  FuzzedDataProvider in(data, size);
  sim::World& world = sim::World::Get();
  const bool changes = size > 0 && data[0] == 1;
  if (size > 0 && data[0] <= 1) {
    StartHostSession();  // the reference machine and an empty mixer state
    in.ConsumeBytes<std::uint8_t>(1);
  } else {
    Mixer = MixerState{};
    world.Reset();
    BuildMachine(in, world);
  }
  world.SetRecording(wantStats);
  InjectFaults(in, world);
  HostContract host;
  DriveExports(in, world, host, changes, wantStats ? &stats : nullptr);
  const std::vector<std::string> problems = EndHostSession(host);
  if (wantStats) {
    std::fprintf(stderr,
                 "platform calls: %llu\nopenings: %d, %d of them at the walks' bound\n"
                 "machine changes: %d\n",
                 static_cast<unsigned long long>(world.InjectableCalls()), stats.openings,
                 stats.openingsAtTheBound, stats.changes);
    std::map<std::string, std::size_t> methods;
    for (const sim::CallRecord& call : world.Calls()) ++methods[call.method];
    for (const auto& [method, count] : methods)
      std::fprintf(stderr, "  %s: %zu\n", method.c_str(), count);
  }
  if (!problems.empty()) {
    for (const std::string& problem : problems)
      std::fprintf(stderr, "problem: %s\n", problem.c_str());
    std::abort();
  }
  world.Reset();
  return 0;
}
