// Changing the simulated machine from a session: an endpoint's state and the
// default endpoints, as a host developer scripts an unplug or a new default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsmix {

// Why state and default refuse over the system's Core Audio.
inline const char* const RealMachineUnchanged =
    "state and default change the simulated service's machine only: vsmix does not change a "
    "real machine's devices";

// An endpoint of either flow in any state, as the platform lists it.
struct MachineEndpoint {
  std::string id, name;  // UTF-8
  bool capture = false;
  std::uint32_t state = 0;
};

// Every endpoint the platform lists, active or not.
std::vector<MachineEndpoint> AllEndpoints();

// The endpoint DEVICE names: "id:TEXT" or TEXT alone (text in its ID; an ID
// given whole names that endpoint), or "name:TEXT" (text in its friendly name,
// A-Z in any case). Throws std::invalid_argument, listing the candidates, when
// it names none or several.
MachineEndpoint FindMachineEndpoint(const std::string& device);

// "active", "disabled", "notpresent", "unplugged" and the platform's values;
// throws std::invalid_argument for any other word.
std::uint32_t StateNamed(const std::string& word);
std::string StateName(std::uint32_t state);

// "console", "multimedia", "communications" as 0 to 2, and "" (all three) as
// -1; throws std::invalid_argument for any other word.
int RoleNamed(const std::string& word);

}  // namespace vsmix
