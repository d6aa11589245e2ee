// Why the mixer finds each control of a card, or does not: the discovery's
// walks followed over the topology that vsmix reads through the platform,
// with the library's own keyword tables and walk bounds, told in the terms of
// the rules the library follows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "topology.h"

namespace vsmix {

// One control of the card: where it was found, or why it was not.
struct Finding {
  std::string control;  // vsmix's name: "master", "bass", ...
  bool found = false;
  std::string text;  // where it is, or why it is not there
  // A control found on a part; none for the endpoint's own volume.
  std::optional<unsigned> partId;
  std::string interfaceName;
};

// What the discoveries behind one endpoint would find.
struct Explanation {
  std::string role;  // "playback", "microphone", "line", "aux", "default capture"
  std::string endpointName, endpointId, adapterId;
  std::vector<Finding> findings;
  std::vector<std::string> notes;  // how the walks went, step by step where it matters
  bool fails = false;              // the discovery reports a failure
};

std::vector<Explanation> Explain(const std::vector<EndpointGraph>& graphs);

std::string FormatExplanations(const std::vector<Explanation>& explanations);
nlohmann::json ExplanationsJson(const std::vector<Explanation>& explanations);

}  // namespace vsmix
