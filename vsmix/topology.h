// The hardware topology behind each endpoint of a card, as the platform
// reports it: diagnostics beside the exports, read through the platform layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mixer.h"

namespace vsmix {

// A control a part offers, with its state as the platform reports it.
struct PartControl {
  std::string interfaceName;       // "IAudioVolumeLevel"
  bool held = false;               // the mixer holds it after opening
  std::optional<double> levelDb;   // level controls: channel 0
  std::vector<double> channelsDb;  // level controls: every channel that answers, in order
  std::optional<Range> range;      // level controls: channel 0
  std::optional<bool> enabled;     // mute, automatic gain, loudness
  // The vsmix controls the mixer keeps in it ("bass"), in table order; only
  // for a held control.
  std::vector<std::string> names;
};

struct TopologyPart {
  unsigned id = 0;  // the part's local ID
  std::string name;
  bool connector = false;
  std::vector<unsigned> incoming, outgoing;  // local IDs, in the platform's order
  std::vector<PartControl> controls;         // the control interfaces it activates
  std::vector<std::string> keywords;         // the part-name keywords its name contains
};

struct EndpointGraph {
  std::string role;  // "playback", "microphone", "line", "aux", "default capture"
  std::string endpointId, endpointName;
  std::string adapterId;
  std::optional<PartControl> endpointVolume;  // the endpoint's own volume and mute
  unsigned channels = 0;                      // of the endpoint volume
  unsigned attachedPart = 0;                  // the adapter connector the endpoint leads to
  std::vector<unsigned> connectors;           // the adapter's connectors, in the platform's order
  std::vector<TopologyPart> parts;
  std::string problem;        // why the graph could not be read; empty when it was
  bool partsStopped = false;  // the reading stopped at its bound on parts
};

// A control object held now: a part's control, or an endpoint's own volume.
// Known only over the simulated service.
struct HeldControl {
  std::string deviceId;            // the adapter's, or the endpoint's for its volume
  std::optional<unsigned> partId;  // the part's local ID; none for an endpoint's volume
  std::string interfaceName;
  std::uint64_t calls = 0;  // the calls the object has answered so far
};

struct OpeningRecord;

// Reads the graph behind each endpoint of the card open now (`choice`, whose
// defaults are the ones its opening took), marking the controls the record
// says the card holds with the vsmix names of the controls each one keeps.
std::vector<EndpointGraph> ReadTopologies(const CardChoice& choice, OpeningRecord& record);

std::string FormatTopology(const std::vector<EndpointGraph>& graphs);
nlohmann::json TopologyJson(const std::vector<EndpointGraph>& graphs);
// A Graphviz graph, each endpoint's below the one before: connectors as boxes,
// subunits as ellipses, the endpoint as a note, and what the mixer holds
// filled, in bold, with its vsmix names.
std::string FormatDot(const std::vector<EndpointGraph>& graphs);

}  // namespace vsmix
