#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "VelmoraSound.h"
#include "card_file.h"
#include "service.h"
#include "service_control.h"
#include "simulated_audio.h"

extern const char EmbeddedReferenceCard[];

namespace vsmix {

std::string LibraryVersion() { return "VelmoraSound " VELMORASOUND_VERSION_STRING " (linked in)"; }

bool ServiceIsSimulated() { return true; }

void LoadCard(const std::string& path) {
  // Without --card, the card that the simulated COM server on Windows would
  // start with: the file VELMORA_SIMULATED_CARD names, or the reference machine.
  const char* fromEnvironment = std::getenv("VELMORA_SIMULATED_CARD");
  sim::World& world = sim::World::Get();
  if (!path.empty())
    sim::LoadCardFile(world, path);
  else if (fromEnvironment != nullptr && *fromEnvironment != 0)
    sim::LoadCardFile(world, fromEnvironment, "VELMORA_SIMULATED_CARD");
  else
    sim::LoadCard(world, EmbeddedReferenceCard, "the embedded reference machine");
}

std::string CardFileToSave(const std::string& cardOption) {
  const char* fromEnvironment = std::getenv("VELMORA_SIMULATED_CARD");
  if (!cardOption.empty()) return cardOption;
  if (fromEnvironment != nullptr && *fromEnvironment != 0) return fromEnvironment;
  throw std::invalid_argument(
      "--save writes the machine back to its card file: name one with --card FILE");
}

void SaveCard(const std::string& path) {
  nlohmann::json card = sim::CardOf(sim::World::Get());
  {
    std::ifstream original(path, std::ios::binary);
    const nlohmann::json loaded = nlohmann::json::parse(original, nullptr, false);
    // What the card says beside the machine stays as it was written.
    for (const char* kept : {"faults", "timeline", "capture"})
      if (loaded.is_object() && loaded.contains(kept)) card[kept] = loaded[kept];
  }
  // Written beside it first, so that a failed write leaves the card as it was.
  const std::string written = path + ".saving";
  {
    std::ofstream file(written, std::ios::binary | std::ios::trunc);
    file << card.dump(2) << "\n";
    if (!file.flush()) throw std::runtime_error(written + ": cannot be written");
  }
  if (std::rename(written.c_str(), path.c_str()) != 0) {
    std::remove(written.c_str());
    throw std::runtime_error(path + ": cannot be replaced");
  }
}

std::vector<HeldControl> HeldControls() {
  return HeldControlsFromLines(sim::ReadServiceLines(VelmoraSimHeldControls));
}

void SetEndpointState(const std::string& id, std::uint32_t state) {
  if (VelmoraSimSetEndpointState(id.c_str(), state) != 0)
    throw std::invalid_argument("the simulated service refused the state for " + id);
}

void SetDefaultEndpoint(const std::string& id, int role) {
  if (VelmoraSimSetDefaultEndpoint(id.c_str(), role) != 0)
    throw std::invalid_argument(id + " cannot be a default: only an active endpoint can");
}

void WaitForNotifications() { VelmoraSimWaitForNotifications(); }

std::vector<std::string> ServiceProblems() { return sim::World::Get().Problems(); }

}  // namespace vsmix
