// Feeds any bytes to the card-file reader, as a card file sent from outside
// would be. The reader must refuse anything malformed with a message that
// names the place of the fault, and never crash, hang or leak. A card it
// accepts must load into the simulated service and survive an opening and a
// closing through the exports, checked by the contract-checking host: any
// broken contract, leak, misuse or unbalanced COM aborts.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "card_file.h"
#include "host_contract.h"
#include "scenarios.h"
#include "simulated_audio.h"
#include "state/mixer_state.h"

namespace {

constexpr const char* Source = "input";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::World& world = sim::World::Get();
  Mixer = MixerState{};
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    sim::LoadCard(world, text, Source);
  } catch (const sim::CardError& error) {
    // "input:LINE:COLUMN: ..." for a syntax error, "input: /pointer: ..." else.
    const std::string message = error.what();
    if (message.rfind(std::string(Source) + ":", 0) != 0 || message.size() <= 8)
      Fail("a refusal that names no place: " + message);
    if (world.Endpoints().size() + world.Adapters().size() != 0)
      Fail("a refused card left a machine behind");
    world.Reset();
    return 0;
  }
  world.SetRecording(false);
  HostContract host;
  host.Enumerate(true);
  host.Enumerate(false);
  host.OpenDefaultDevices();
  host.ExerciseEveryControl(50, 1, 3.0, 10);
  host.CloseSoundCard(1);
  // Each endpoint's ID as the playback, microphone and line device in turn.
  std::vector<std::string> ids;
  for (const auto& endpoint : world.Endpoints())
    if (ids.size() < 4) ids.push_back(sim::ToUtf8(endpoint->id));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    host.OpenSoundCard(ids[i].c_str(), ids[(i + 1) % ids.size()].c_str(),
                       ids[(i + 2) % ids.size()].c_str());
    host.ExerciseEveryControl(30, 0, -4.5, 20);
    host.OpenVirtual(ids[i].c_str());
    host.ExerciseVirtual(70, 1);
    host.CloseSoundCard(1);
  }
  const std::vector<std::string> problems = EndHostSession(host);
  for (const std::string& problem : problems)
    std::fprintf(stderr, "problem: %s\n", problem.c_str());
  if (!problems.empty()) std::abort();
  world.Reset();
  return 0;
}
