// Why the mixer finds each control of a card, or does not: the library's own
// opening of the card, run with an observer that records every step of its
// discoveries, told control by control. For a control not found, the part of
// the adapter nearest the walk's start that would have matched, and why no
// walk reached it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mixer.h"
#include "topology.h"

namespace vsmix {

// The part nearest the walk's start that would have matched a control not found.
struct NearestPart {
  unsigned id = 0;
  std::string name;
  unsigned links = 0;  // from the part the endpoint leads to
  std::string reason;  // why no walk reached it
};

// One control of the card: where it was found, or why it was not.
struct Finding {
  std::string control;  // vsmix's name: "master", "bass", ...
  bool found = false;
  std::string text;  // where it is, or why it is not there
  // A control found on a part; none for the endpoint's own volume.
  std::optional<unsigned> partId;
  std::string interfaceName;
  std::optional<NearestPart> nearest;
};

// One discovery the opening ran, and the controls it decides.
struct Explanation {
  std::string role;    // "playback", "microphone", "line", "aux"
  std::string idText;  // the ID text the discovery went by
  std::string endpointName, endpointId, adapterId;
  std::vector<Finding> findings;
  std::vector<std::string> notes;  // the walks, step by step
  bool fails = false;              // the discovery reports a failure
  std::string stop;                // and the call or bound that ended it, where one did
  nlohmann::json record;           // every step the observer was told
};

// Explains each discovery of the card open now (`choice`), as its opening's
// record tells it (reading, once, the names the walks did not read).
// `graphs` are the topologies behind the same endpoints, for the parts no walk
// reached.
std::vector<Explanation> Explain(const CardChoice& choice,
                                 const std::vector<EndpointGraph>& graphs);

std::string FormatExplanations(const std::vector<Explanation>& explanations);
nlohmann::json ExplanationsJson(const std::vector<Explanation>& explanations);

}  // namespace vsmix
