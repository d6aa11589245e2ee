// What the library's opening of a card did, as its discovery observer told
// it: every discovery, walk and step, kept for as long as the card is open, so
// that every command tells the same opening and none opens again to learn it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_interfaces.h"
#include "mixer.h"
#include "platform/com_holders.h"
#include "topology/discovery_observer.h"
#include "topology/part_keywords.h"
#include "wide_text.h"

namespace vsmix {

// A result as the platform's headers name it.
std::string ResultText(HRESULT result);

std::string Words(KeywordList keywords);

// A part as the observer saw it.
struct SeenPart {
  unsigned id = 0;
  bool hasId = false;
  std::string name;
  HRESULT nameRead = S_OK;       // how the name read went
  bool nameFromLibrary = false;  // the library's own read, kept as it was

  std::string Text() const {
    std::string text = hasId ? "part " + std::to_string(id) : std::string("a part without an ID");
    if (nameRead == S_OK) return text + " \"" + name + "\"";
    return text + " (its name could not be read: " + ResultText(nameRead) + ")";
  }
  nlohmann::json Json() const {
    nlohmann::json out = {{"name", name}};
    if (hasId) out["partId"] = id;
    if (nameRead != S_OK) out["nameRead"] = Hex(nameRead);
    return out;
  }
};

// Reads the part's local ID and, unless the library's read is kept, its name.
void See(IPart* part, SeenPart& seen);

using SeenRef = std::shared_ptr<SeenPart>;

// One thing the observer was told within a walk.
struct Step {
  enum class Kind { Part, Name, Activation, Value, Failure, Bound };
  explicit Step(Kind stepKind) : kind(stepKind) {}
  Kind kind;
  SeenRef part;                   // none for an activation on the endpoint
  std::string what;               // the interface, the call, or the keywords tested
  const char* matched = nullptr;  // the keyword found, for a name test
  HRESULT result = S_OK;
  const void* slot = nullptr;
  WalkBound bound = WalkBound::WalkSteps;

  nlohmann::json Json() const {
    static const char* const Kinds[] = {"part", "name", "activation", "value", "failure", "bound"};
    nlohmann::json out = {{"step", Kinds[static_cast<int>(kind)]}};
    if (part) out["part"] = part->Json();
    switch (kind) {
      case Kind::Part:
        break;
      case Kind::Name:
        out["keywords"] = what;
        out["matched"] = matched == nullptr ? nlohmann::json() : nlohmann::json(matched);
        break;
      case Kind::Activation:
        out["interface"] = what;
        out["result"] = Hex(result);
        if (!part) out["onEndpoint"] = true;
        break;
      case Kind::Value:
      case Kind::Failure:
        out["call"] = what;
        out["result"] = Hex(result);
        break;
      case Kind::Bound:
        out["bound"] = bound == WalkBound::WalkSteps ? "walk" : "discovery";
        break;
    }
    return out;
  }
};

const char* WalkName(DiscoveryWalk walk);

struct Walk {
  std::optional<DiscoveryWalk> kind;  // none: the discovery's steps before its first walk
  SeenRef from;
  std::vector<Step> steps;

  bool Is(DiscoveryWalk walk) const { return kind == walk; }
  template <class Test>
  const Step* Find(Test test) const {
    for (const Step& step : steps)
      if (test(step)) return &step;
    return nullptr;
  }
  const Step* Ending() const {
    for (const Step& step : steps)
      if (step.kind == Step::Kind::Failure || step.kind == Step::Kind::Bound) return &step;
    return nullptr;
  }
  std::vector<const SeenPart*> Examined() const {
    std::vector<const SeenPart*> parts;
    for (const Step& step : steps)
      if (step.kind == Step::Kind::Part) parts.push_back(&*step.part);
    return parts;
  }
};

struct Discovery {
  DiscoveryKind kind = DiscoveryKind::Playback;
  std::string idText;
  bool endpointFound = false;
  std::string endpointId, endpointName, adapterId;
  SeenRef attached;         // the adapter connector the endpoint leads to
  std::vector<Walk> walks;  // walks[0]: the steps before the first walk
  int result = 0;
};

std::string AdapterIdOf(IPart* part);

// Records what the library tells. The parts are kept and read only once the
// opening is over, so that the recorder's own calls cannot move a fault that
// a card injects by count.
class Recorder final : public DiscoveryObserver {
 public:
  std::vector<Discovery> discoveries;
  std::optional<std::string> defaultIds[2];  // render, capture; only for the default opening
  bool defaultOpening = false;
  // The default opening's choice for the capture endpoint, as the library told it.
  std::optional<bool> namedMic;

  // Reads every part kept, and each discovery's adapter, then lets them go.
  void Resolve() {
    // The part the endpoint leads to first, then any other the discovery examined.
    for (auto& [index, part] : attachedParts_)
      discoveries[index].adapterId = AdapterIdOf(part.get());
    for (Kept& kept : kept_) {
      See(kept.part.get(), *kept.seen);
      if (kept.discovery && discoveries[*kept.discovery].adapterId.empty())
        discoveries[*kept.discovery].adapterId = AdapterIdOf(kept.part.get());
    }
    kept_.clear();
    attachedParts_.clear();
  }

  void DefaultChosen(EDataFlow flow, const char* idText) override {
    defaultOpening = true;
    defaultIds[flow == eRender ? 0 : 1] = idText == nullptr ? std::string() : std::string(idText);
  }
  void CaptureRoleChosen(bool named) override { namedMic = named; }
  void DiscoveryStarted(DiscoveryKind kind, const char* idText) override {
    Discovery discovery;
    discovery.kind = kind;
    discovery.idText = idText;
    discovery.walks.emplace_back();
    discoveries.push_back(std::move(discovery));
    inDiscovery_ = true;
  }
  void DiscoveryEnded(int result) override {
    Current().result = result;
    inDiscovery_ = false;
  }
  void EndpointFound(const WCHAR* id, const char* name) override {
    if (!inDiscovery_) return;  // the default capture endpoint's lookup, told again after
    Current().endpointFound = true;
    Current().endpointId = WideToUtf8(id);
    Current().endpointName = AnsiToUtf8(name);
  }
  void WalkStarted(DiscoveryWalk kind, IPart* from) override {
    Walk walk;
    walk.kind = kind;
    if (from != nullptr) {
      walk.from = Keep(from);
      if (kind == DiscoveryWalk::ToneChain) Attach(from, walk.from);
    } else if (const Walk* connector = LastWalk(DiscoveryWalk::Connector)) {
      walk.from = connector->from;
    }
    Current().walks.push_back(std::move(walk));
  }
  void PartExamined(IPart* part) override {
    Step step(Step::Kind::Part);
    step.part = Keep(part);
    // The capture discoveries examine the part the endpoint leads to first.
    if (!Current().attached && Current().walks.size() == 1) Attach(part, step.part);
    Add(std::move(step));
  }
  void NameRead(IPart* part, HRESULT read, const WCHAR* name) override {
    Step step(Step::Kind::Name);
    step.part = Keep(part);
    step.part->nameFromLibrary = true;
    step.part->nameRead = read;
    step.part->name = read == S_OK && name != nullptr ? WideToUtf8(name) : std::string();
    Add(std::move(step));
  }
  void NameTested(KeywordList keywords, const char* matched) override {
    Step& step = Current().walks.back().steps.back();
    step.what = Words(keywords);
    step.matched = matched;
  }
  void ActivationTried(IPart* part, REFIID iid, HRESULT result, const void* slot) override {
    Step step(Step::Kind::Activation);
    if (part != nullptr) step.part = Keep(part);
    step.what = InterfaceName(iid);
    step.result = result;
    step.slot = slot;
    Add(std::move(step));
  }
  void ValueRead(const char* call, HRESULT result) override {
    Step step(Step::Kind::Value);
    step.what = call;
    step.result = result;
    Add(std::move(step));
  }
  void CallFailed(const char* call, HRESULT result) override {
    Step step(Step::Kind::Failure);
    step.what = call;
    step.result = result;
    Add(std::move(step));
  }
  void BoundReached(WalkBound bound) override {
    Step step(Step::Kind::Bound);
    step.bound = bound;
    Add(std::move(step));
  }

 private:
  bool inDiscovery_ = false;
  struct Kept {
    ComPtr<IPart> part;
    SeenRef seen;
    std::optional<std::size_t> discovery;  // the discovery that examined it
  };
  std::vector<Kept> kept_;
  std::vector<std::pair<std::size_t, ComPtr<IPart>>> attachedParts_;

  static ComPtr<IPart> Hold(IPart* part) {
    part->AddRef();
    ComPtr<IPart> held;
    *held.put() = part;
    return held;
  }
  SeenRef Keep(IPart* part) {
    SeenRef seen = std::make_shared<SeenPart>();
    std::optional<std::size_t> discovery;
    if (!discoveries.empty()) discovery = discoveries.size() - 1;
    kept_.push_back(Kept{Hold(part), seen, discovery});
    return seen;
  }
  Discovery& Current() { return discoveries.back(); }
  void Add(Step step) { Current().walks.back().steps.push_back(std::move(step)); }
  void Attach(IPart* part, const SeenRef& seen) {
    Current().attached = seen;
    attachedParts_.emplace_back(discoveries.size() - 1, Hold(part));
  }
  const Walk* LastWalk(DiscoveryWalk kind) {
    const std::vector<Walk>& walks = Current().walks;
    for (auto walk = walks.rbegin(); walk != walks.rend(); ++walk)
      if (walk->Is(kind)) return &*walk;
    return nullptr;
  }
};

// The record of one opening.
struct OpeningRecord {
  Recorder recorder;
  bool resolved = false;
  // Reads the local IDs and names of the parts the walks examined, and each
  // discovery's adapter: calls of vsmix's own, made once, after the opening,
  // by the commands that read the machine.
  void Resolve();
};

// Around the exports' opening of `choice`, in OpenCard. On Linux the recorder
// is attached to that very opening. On Windows the DLL attaches no observer,
// so vsmix's own build of the library's opening runs once on the same devices
// just after the DLL's, recorded, and keeps what it holds until the card
// closes; over the simulated service its calls are set aside, so the DLL's
// are the only ones a card's faults and changes count.
void BeginRecord();
void EndRecord(const CardChoice& choice);
// The record of the card open now; null when none is.
OpeningRecord* CardRecord();
// Lets go of the record, and of what its opening holds on Windows.
void DropRecord();

const char* RoleOf(DiscoveryKind kind);

// Each vsmix control a discovery decides, and the mixer slot that keeps it.
struct ControlSlot {
  const char* control;
  const void* slot;
  bool held;  // the slot holds an object now
};
std::vector<ControlSlot> SlotsOf(DiscoveryKind kind);

// The last activation of `discovery` that put an object in `slot`, and its
// walk; nulls when none did.
std::pair<const Walk*, const Step*> HolderOf(const Discovery& discovery, const void* slot);

// A control the card holds, where the record says it is: a part's control
// (its adapter, or none where the adapter could not be read, its local ID and
// interface) or an endpoint's own volume (no part).
struct HeldMark {
  std::string control;  // vsmix's name
  std::string role;     // the discovery's: "playback", "microphone", "line"; or "aux"
  std::string endpointId, adapterId;
  std::optional<unsigned> partId;
  std::string interfaceName;
};

// The controls the card holds now, as the record tells where each is, in the
// order of the discoveries; the record is resolved first.
std::vector<HeldMark> HeldMarks(OpeningRecord& record);

// What ended a discovery that reports a failure: its last failing call or
// bound ("IPart::EnumPartsIncoming answered E_NOTFOUND (0x80070490)"), or an
// endpoint control that could not be activated; empty when none is recorded.
std::string StopText(const Discovery& discovery);

// Marks each part of `opening` whose discovery reports a failure although its
// endpoint was reached as a walk that stopped, with the call that stopped it:
// OpenDefaultDevices's result does not tell it, nor does OpenSoundCard's
// always.
void MarkWalksStopped(const OpeningRecord& record, Opening& opening);

// Each control of a part given where the exports (that is, the DLL) and the
// record's opening disagree on whether the card holds it, in words. On Linux
// the record is of the exports' own opening, and there is none.
std::vector<std::string> Disagreements(const Opening& opening);

// The dB of each channel of an endpoint volume or a part's level control (a
// null one has none). Over the simulated service they are read from the
// machine with no call on the object, so that showing them moves no fault or
// change a card keys to a call count; over the system's service, through it.
std::vector<double> HeldChannelsDb(IAudioEndpointVolume* volume);
std::vector<double> HeldChannelsDb(IPerChannelDbLevel* control);

// The level each channel of each level control holds, in dB, by vsmix name,
// read through the objects the recorded opening holds: the endpoint volumes,
// the parts' levels and the tone controls. A control not held has no entry.
std::map<std::string, std::vector<double>> HeldLevelsDb();

}  // namespace vsmix
