/*
 * Turns what the recorder kept of a card's opening into reports: result names, where each held
 * control sits, what stopped a discovery, and where the exports and the recorded opening disagree
 * on held controls. It also owns the one record of the open card. BeginRecord creates it and drops
 * any earlier one, EndRecord completes it, and DropRecord lets it go, on Windows together with
 * what vsmix's own opening holds in the mixer state. The held-level readers read the objects that
 * KeptControls reports.
 */
#include "opening_record.h"

#include <algorithm>
#include <cstring>

#include "service.h"
#include "state/card_opening.h"
#include "state/endpoint_lookup.h"
#include "state/mixer_state.h"

namespace vsmix {

// Looks the code up in a fixed table; a named code other than S_OK gets its hex in parentheses,
// and an unnamed code is shown as hex alone.
std::string ResultText(HRESULT result) {
  static const std::pair<HRESULT, const char*> Named[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_FAIL, "E_FAIL"},
      {E_NOTFOUND, "E_NOTFOUND"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_POINTER, "E_POINTER"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {static_cast<HRESULT>(0x88890004), "AUDCLNT_E_DEVICE_INVALIDATED"},  // audioclient.h
  };
  for (const auto& [code, name] : Named)
    if (code == result) return std::string(name) + (code == S_OK ? "" : " (" + Hex(code) + ")");
  return Hex(result);
}

// Quotes each keyword and joins them with commas, putting " or " before the last: a, b, c give
// "'a', 'b' or 'c'", one keyword gives "'a'", and none gives "".
std::string Words(KeywordList keywords) {
  std::string text;
  const std::size_t count = static_cast<std::size_t>(keywords.end() - keywords.begin());
  std::size_t index = 0;
  for (const char* keyword : keywords) {
    text += (index == 0           ? ""
             : index + 1 == count ? " or "
                                  : ", ") +
            std::string("'") + keyword + "'";
    ++index;
  }
  return text;
}

// The ID is read every time, but a name the library already read is kept as it was, failure result
// included. A successful read that returns null text leaves the name empty.
void See(IPart* part, SeenPart& seen) {
  UINT id = 0;
  if (part->GetLocalId(&id) == S_OK) seen.id = id, seen.hasId = true;
  if (seen.nameFromLibrary) return;
  CoTaskMemText name;
  seen.nameRead = part->GetName(name.put());
  if (seen.nameRead == S_OK && name) seen.name = WideToUtf8(name.get());
}

const char* WalkName(DiscoveryWalk walk) {
  switch (walk) {
    case DiscoveryWalk::ToneChain:
      return "tone chain";
    case DiscoveryWalk::Input:
      return "input";
    case DiscoveryWalk::LineName:
      return "line name";
    case DiscoveryWalk::LineLevel:
      return "line level";
    case DiscoveryWalk::MicName:
      return "mic name";
    case DiscoveryWalk::MicLevel:
      return "mic level";
    case DiscoveryWalk::Connector:
      return "connector";
    case DiscoveryWalk::BoostSwitch:
      return "boost switch";
    case DiscoveryWalk::BoostLevel:
      return "boost level";
    case DiscoveryWalk::LineMonitor:
      return "line monitor";
  }
  return "walk";
}

// Empty when the part's topology or its device ID cannot be read.
std::string AdapterIdOf(IPart* part) {
  ComPtr<IDeviceTopology> adapter;
  CoTaskMemText id;
  if (GetPartTopology(part, adapter.put()) != S_OK || adapter->GetDeviceId(id.put()) != S_OK || !id)
    return "";
  return WideToUtf8(id.get());
}

const char* RoleOf(DiscoveryKind kind) {
  return kind == DiscoveryKind::Playback     ? "playback"
         : kind == DiscoveryKind::Microphone ? "microphone"
                                             : "line";
}

// The held flags are a snapshot taken at call time, not tracked afterwards.
std::vector<ControlSlot> SlotsOf(DiscoveryKind kind) {
  std::vector<ControlSlot> slots;
  for (const KeptControl& control : KeptControls(RoleOf(kind)))
    slots.push_back({control.name, control.slot, control.held});
  return slots;
}

// The scan runs to the end, so the last successful activation of the slot wins; failed activations
// never count.
std::pair<const Walk*, const Step*> HolderOf(const Discovery& discovery, const void* slot) {
  std::pair<const Walk*, const Step*> found{nullptr, nullptr};
  for (const Walk& walk : discovery.walks)
    for (const Step& step : walk.steps)
      if (step.kind == Step::Kind::Activation && step.slot == slot && step.result == S_OK)
        found = {&walk, &step};
  return found;
}

// Resolves first so parts carry their local IDs. A held control with no successful activation in a
// discovery gets no mark from it. An endpoint activation (no part) leaves the adapter empty and
// has no part ID. The aux controls are added last with no endpoint ID.
std::vector<HeldMark> HeldMarks(OpeningRecord& record) {
  record.Resolve();
  std::vector<HeldMark> marks;
  for (const Discovery& discovery : record.recorder.discoveries)
    for (const ControlSlot& slot : SlotsOf(discovery.kind)) {
      const Step* activation = HolderOf(discovery, slot.slot).second;
      if (!slot.held || activation == nullptr) continue;
      HeldMark mark{slot.control, RoleOf(discovery.kind), discovery.endpointId,
                    "",           std::nullopt,           activation->what};
      if (activation->part) {
        if (!activation->part->hasId) continue;  // a part that cannot be told apart
        mark.adapterId = discovery.adapterId;
        mark.partId = activation->part->id;
      }
      marks.push_back(std::move(mark));
    }
  for (const KeptControl& control : KeptControls("aux"))
    if (control.held)
      marks.push_back({control.name, "aux", "", "", std::nullopt, "IAudioEndpointVolume"});
  return marks;
}

// What ended a discovery that reports a failure: its last failing call or
// bound, or an endpoint control that could not be activated.
std::string StopText(const Discovery& discovery) {
  // The last matching step across all walks wins. A failed activation on a part does not count;
  // only one on the endpoint itself does.
  const Step* stop = nullptr;
  for (const Walk& walk : discovery.walks)
    for (const Step& step : walk.steps)
      if (step.kind == Step::Kind::Failure || step.kind == Step::Kind::Bound ||
          (step.kind == Step::Kind::Activation && !step.part && step.result != S_OK))
        stop = &step;
  if (stop == nullptr) return "";
  if (stop->kind == Step::Kind::Bound)
    return stop->bound == WalkBound::WalkSteps ? "a walk reached its bound of parts"
                                               : "the walks reached their bound of parts in all";
  if (stop->kind == Step::Kind::Activation)
    return "the endpoint's " + stop->what + " could not be activated (" + ResultText(stop->result) +
           ")";
  return stop->what + " answered " + ResultText(stop->result);
}

void MarkWalksStopped(const OpeningRecord& record, Opening& opening) {
  for (const Discovery& discovery : record.recorder.discoveries) {
    // Discoveries that succeeded, or never reached their endpoint, are left as the exports
    // reported them. If several discoveries share a role, the last one sets the stop text.
    if (discovery.result == 0 || !discovery.endpointFound) continue;
    for (PartReport& part : opening.parts)
      if (part.role == RoleOf(discovery.kind) &&
          (part.outcome == PartOutcome::Opened || part.outcome == PartOutcome::WalkStopped)) {
        part.outcome = PartOutcome::WalkStopped;
        part.stop = StopText(discovery);
        // The name found by the lookup fills in only when GetDeviceNames gave none.
        if (part.name.empty()) part.name = discovery.endpointName;
      }
  }
}

std::vector<std::string> Disagreements(const Opening& opening) {
  std::vector<std::string> disagreements;
  for (const PartReport& part : opening.parts) {
    if (part.outcome == PartOutcome::NotGiven) continue;
    for (const KeptControl& control : KeptControls(part.role)) {
      // part.held comes from the exports, and control.held comes from the mixer slots that the
      // record's opening filled.
      const bool exports =
          std::find(part.held.begin(), part.held.end(), control.name) != part.held.end();
      if (exports != control.held)
        disagreements.push_back(
            std::string(control.name) +
            (exports ? ": the library holds it, but vsmix's own opening of the same devices "
                       "does not"
                     : ": vsmix's own opening of the same devices holds it, but the library "
                       "does not"));
    }
  }
  return disagreements;
}

void OpeningRecord::Resolve() {
  // The recorder releases its kept parts as it resolves, so the flag ensures they are read exactly
  // once.
  if (resolved) return;
  recorder.Resolve();
  resolved = true;
}

namespace {

// The one record; null while no card is open.
std::unique_ptr<OpeningRecord> Held;

// Over the simulated service the levels are read with no call on the object,
// so that showing them moves no fault or change a card keys to a call count;
// over the system's service, through the object.
std::optional<std::vector<double>> Uncounted(const void* control) {
  // A null control yields an engaged empty list, so the caller never calls through it; nullopt
  // tells the caller to read through the object.
  if (control == nullptr) return std::vector<double>{};
  if (ServiceIsSimulated()) return UncountedLevels(control).value_or(std::vector<double>{});
  return std::nullopt;
}

}  // namespace

std::vector<double> HeldChannelsDb(IAudioEndpointVolume* volume) {
  if (auto levels = Uncounted(volume)) return *levels;
  return ReadChannelLevels(volume);
}

std::vector<double> HeldChannelsDb(IPerChannelDbLevel* control) {
  if (auto levels = Uncounted(control)) return *levels;
  return ReadChannelLevels(control);
}

void BeginRecord() {
  // Dropping first releases the previous record, and on Windows its holds, before a new opening
  // begins.
  DropRecord();
  Held = std::make_unique<OpeningRecord>();
#ifndef _WIN32
  Mixer.Observer = &Held->recorder;
#endif
}

// Needs BeginRecord before it: on Windows it dereferences Held.
void EndRecord(const CardChoice& choice) {
#ifdef _WIN32
  // Setting the service aside brackets vsmix's own calls, aux included, so the simulated service
  // leaves them out of its counts.
  SetServiceAside(true);
  Mixer.Observer = &Held->recorder;
  if (choice.useDefault)
    OpenDefaultCardDevices();
  else
    OpenCardDevices(choice.play.c_str(), choice.mic.c_str(), choice.line.c_str());
  // The observer is detached before the aux activation, so the aux endpoint adds no discovery to
  // the record.
  Mixer.Observer = nullptr;
  if (choice.aux) {
    ComPtr<IDeviceTopology> topology;
    // The topology is only a local out-parameter; the endpoint volume is kept in the mixer state
    // until DropRecord.
    ActivateEndpointControls(choice.aux->c_str(), eRender, topology.put(),
                             &Mixer.VirtualEndpointVolume);
  }
  SetServiceAside(false);
#else
  (void)choice;
  Mixer.Observer = nullptr;
#endif
}

OpeningRecord* CardRecord() { return Held.get(); }

void DropRecord() {
  Held.reset();
#ifdef _WIN32
  ReleaseSoundCard();
  ReleaseSlot(Mixer.VirtualEndpointVolume);
#endif
}

// Empty when no record is held. A level control whose reader returns no channels gets no entry.
std::map<std::string, std::vector<double>> HeldLevelsDb() {
  std::map<std::string, std::vector<double>> levels;
  if (!Held) return levels;
  for (const char* part : {"playback", "microphone", "line", "aux"})
    for (const KeptControl& control : KeptControls(part))
      if (control.held && control.levelsDb != nullptr)
        if (std::vector<double> channels = control.levelsDb(); !channels.empty())
          levels[control.name] = std::move(channels);
  return levels;
}

}  // namespace vsmix
