// The Core Audio service vsmix works over: the system's on Windows, unless a
// manifest routes COM to the simulated COM server; elsewhere the simulated
// service, holding a card from a file or the embedded reference machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "topology.h"

namespace vsmix {

bool ServiceIsSimulated();

// The library vsmix runs, for --version: on Windows the version resource of
// the VelmoraSound.dll loaded (which may differ from the header vsmix was
// built with); elsewhere the library linked in.
std::string LibraryVersion();

// Loads the card file at `path`, or the embedded reference machine when `path`
// is empty. Throws std::runtime_error naming the place of a fault in the file.
void LoadCard(const std::string& path);

// The card file that --save writes back to: the one --card names, else the one
// VELMORA_SIMULATED_CARD names. Throws std::invalid_argument when there is
// none, or when the service cannot be saved.
std::string CardFileToSave(const std::string& cardOption);

// Writes the simulated machine as it is now to `path`, keeping the faults and
// the capture note of the card file there. Throws std::runtime_error when it cannot be written.
void SaveCard(const std::string& path);

// The controls the mixer holds now; known only over the simulated service
// (on Windows, the simulated COM server that a manifest routes COM to).
std::vector<HeldControl> HeldControls();

// The level each channel of a level control or endpoint volume that the
// service handed out holds, in dB, read over the simulated service with no
// call on the object (nothing a card's faults or timeline count); none over
// the system's service, or for an object the service does not know.
std::optional<std::vector<double>> UncountedLevels(const void* control);

// Over the simulated service, sets this thread's calls aside while `aside`:
// answered, but not counted, logged or faulted, so that vsmix's own opening
// beside the DLL's moves nothing a card keys to a call count. Nothing over
// the system's service.
void SetServiceAside(bool aside);

// The held controls from the simulated service's lines.
std::vector<HeldControl> HeldControlsFromLines(const std::vector<std::string>& lines);

// Moves the simulated machine's endpoint with ID `id` to `state`, or makes it
// the default of its flow for `role` (-1: all three roles). Throws
// std::invalid_argument over the system's service, whose devices vsmix does
// not change, and when the service refuses.
void SetEndpointState(const std::string& id, std::uint32_t state);
void SetDefaultEndpoint(const std::string& id, int role);

// Returns once the simulated service has delivered every notification of the
// changes made so far; nothing to wait for over the system's service.
void WaitForNotifications();

// What the simulated service found wrong so far (references or memory left
// behind, misuse, COM left initialised); empty over the system's service.
std::vector<std::string> ServiceProblems();

}  // namespace vsmix
