// A record of the discoveries' steps, for a tool that tells why a control was
// or was not found. The DLL attaches none: each step then costs one test of a
// null pointer, and no platform call is added or moved.
#pragma once

#include "platform/platform.h"
#include "state/mixer_state.h"
#include "topology/part_keywords.h"

enum class DiscoveryKind { Playback, Microphone, Line };

// The walks a discovery makes; each starts from the part given with it.
enum class DiscoveryWalk {
  ToneChain,    // up the single-input chain behind the playback connector, from that connector
  Input,        // one input of the part with several, from that input
  LineName,     // upstream of an input, for a part named for the line
  LineLevel,    // upstream of an input, for the line's volume level
  MicName,      // upstream of an input, for a part named for the microphone
  MicLevel,     // upstream of an input, for the microphone's volume level
  Connector,    // one capture connector of the adapter, tested by name
  BoostSwitch,  // downstream of the microphone connector last tested, for a boost switch
  BoostLevel,   // downstream of the microphone connector last tested, for a boost level
  LineMonitor,  // two parts downstream of a line connector
};

enum class WalkBound { WalkSteps, DiscoverySteps };

class DiscoveryObserver {
 public:
  // The default endpoint's ID text the default opening goes by; null for none.
  virtual void DefaultChosen(EDataFlow flow, const char* idText) = 0;
  // The default opening's decision for the default capture endpoint: named
  // with "MIC" (letters a-z upper-cased) it is tried as the microphone first,
  // else as the line input alone.
  virtual void CaptureRoleChosen(bool namedMic) = 0;
  virtual void DiscoveryStarted(DiscoveryKind kind, const char* idText) = 0;
  virtual void DiscoveryEnded(int result) = 0;
  // The lookup took this endpoint; `name` is the narrow friendly name.
  virtual void EndpointFound(const WCHAR* id, const char* name) = 0;
  virtual void WalkStarted(DiscoveryWalk walk, IPart* from) = 0;
  virtual void PartExamined(IPart* part) = 0;
  // A part's name as read for a keyword test (null when the read failed),
  // then the test: `matched` is the keyword found, or null.
  virtual void NameRead(IPart* part, HRESULT read, const WCHAR* name) = 0;
  virtual void NameTested(KeywordList keywords, const char* matched) = 0;
  // `part` is null for an activation on the endpoint itself; `slot` the mixer
  // slot the object goes to, or null when it goes nowhere the mixer keeps.
  virtual void ActivationTried(IPart* part, REFIID iid, HRESULT result, const void* slot) = 0;
  // A value read that decides a step, such as an input's level.
  virtual void ValueRead(const char* call, HRESULT result) = 0;
  // A platform call that failed and ended a walk or the discovery.
  virtual void CallFailed(const char* call, HRESULT result) = 0;
  virtual void BoundReached(WalkBound bound) = 0;

 protected:
  ~DiscoveryObserver() = default;
};

// True when `result` is not S_OK, telling an observer which call failed.
inline bool StepFailed(HRESULT result, const char* call) {
  if (result == S_OK) return false;
  if (Mixer.Observer != nullptr) Mixer.Observer->CallFailed(call, result);
  return true;
}

// Runs `discover` on `idText`, telling an observer, if any, where it starts and how it ends.
inline int ObservedDiscovery(DiscoveryKind kind, int (*discover)(const char*), const char* idText) {
  if (Mixer.Observer == nullptr) return discover(idText);
  Mixer.Observer->DiscoveryStarted(kind, idText);
  const int result = discover(idText);
  Mixer.Observer->DiscoveryEnded(result);
  return result;
}
