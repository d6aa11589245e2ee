#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "VelmoraSound.h"
#include "card_file.h"
#include "card_text.h"
#include "service.h"
#include "service_control.h"
#include "simulated_audio.h"

extern const char EmbeddedReferenceCard[];

namespace vsmix {

namespace {

// The machine as a card when it was loaded, to tell what a run changed.
nlohmann::json& CardAtLoading() {
  static nlohmann::json card;
  return card;
}

// Whether `text` loads into the machine the World holds now. The World is
// left holding the machine `text` describes.
bool LoadsAsTheMachine(const std::string& text) {
  sim::World& world = sim::World::Get();
  const nlohmann::json machine = sim::DescribeMachine(world);
  nlohmann::json card = nlohmann::json::parse(text, nullptr, false);
  if (!card.is_object()) return false;
  card.erase("timeline");  // changes still to come are not the machine
  try {
    sim::LoadCard(world, card.dump(), "the card as saved");
  } catch (const std::exception&) {
    return false;
  }
  return sim::DescribeMachine(world) == machine;
}

}  // namespace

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
  CardAtLoading() = sim::CardOf(world);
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
  std::string original;
  {
    std::ifstream file(path, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // The file's own text where the machine did not change it; else the whole
  // machine, with what the card says beside it as it was written.
  std::optional<std::string> text = RewriteCardText(original, CardAtLoading(), card);
  if (!text || !LoadsAsTheMachine(*text)) {
    const nlohmann::json loaded = nlohmann::json::parse(original, nullptr, false);
    for (const char* kept : {"faults", "timeline", "capture"})
      if (loaded.is_object() && loaded.contains(kept)) card[kept] = loaded[kept];
    text = card.dump(2) + "\n";
  }
  // Written beside it first, so that a failed write leaves the card as it was.
  const std::string written = path + ".saving";
  {
    std::ofstream file(written, std::ios::binary | std::ios::trunc);
    file << *text;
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

void SetServiceAside(bool aside) { VelmoraSimSetAside(aside ? 1 : 0); }

std::optional<std::vector<double>> UncountedLevels(const void* control) {
  return sim::ReadControlLevels(VelmoraSimControlLevels, control);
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
