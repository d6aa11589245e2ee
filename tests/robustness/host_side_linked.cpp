// The host side of a host linked with the library and the simulated service.
#include "host_side.h"
#include "reference_cards.h"
#include "scenarios.h"
#include "state/mixer_state.h"

std::optional<bool> MixerHolds(Slot slot) { return HeldInMixer(slot) != nullptr; }

void StartHostSession() {
  Mixer = MixerState{};
  sim::World::Get().Reset();
  sim::InstallReferenceMachine(sim::World::Get());
}

std::vector<std::string> PlatformProblems() { return sim::World::Get().Problems(); }
