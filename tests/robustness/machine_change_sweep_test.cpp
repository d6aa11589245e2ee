// The host scenarios again with the machine changing under them: each kind of
// change (an unplug, a removal, a disable, a new default, a device added or
// back) made just before each platform call in turn, so at every moment:
// between counting and describing, between any two calls of an opening,
// between the opening and each export, before a close with the restore. Each
// run must keep every export's contract, leak nothing and leave COM balanced,
// and once the machine is back the same devices open with the same controls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "VelmoraSound.h"
#include "machine_changes.h"
#include "reference_ids.h"
#include "service_control.h"
#include "simulated_audio.h"

namespace {

class MachineChangeSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(MachineChangeSweep, KeepsEveryContractWhereverTheMachineChanges) {
  const Scenario& scenario = GetParam();
  int runs = 0;
  std::uint64_t changes = 0;
  std::vector<std::string> failures;
  for (const MachineChangeKind& kind : MachineChangeKinds()) {
    HostContract unchanged;
    const ChangedRun baseline = RunWithChange(StartHostSession, scenario, kind, 0, unchanged);
    ASSERT_THAT(baseline.problems, ::testing::IsEmpty()) << kind.name;
    for (std::uint64_t call = 1; call <= baseline.sessionCalls; ++call) {
      HostContract host;
      const ChangedRun run = RunWithChange(StartHostSession, scenario, kind, call, host);
      ++runs;
      changes += run.changesMade;
      const std::string where = std::string(kind.name) + " before call " + std::to_string(call);
      if (failures.size() < 10 && !run.problems.empty())
        failures.push_back(where + ": " + run.problems.front());
      if (failures.size() < 10 && run.changesMade != 1)
        failures.push_back(where + ": " + std::to_string(run.changesMade) + " changes made");
      if (failures.size() < 10 && run.heldAfterwards != baseline.heldAfterwards)
        failures.push_back(where + ": the card opened again with other controls");
    }
  }
  std::printf("machine changes: \"%s\": %d runs, %llu changes made\n", scenario.name, runs,
              static_cast<unsigned long long>(changes));
  EXPECT_GT(runs, 0);
  EXPECT_THAT(failures, ::testing::IsEmpty());
  sim::World::Get().Reset();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, MachineChangeSweep, ::testing::ValuesIn(ChangedScenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                           return "scenario" + std::to_string(param.index);
                         });

namespace ids = sim::reference_ids::whole_ids;

void OpenSetAndRestore(HostContract& host) {
  host.OpenSoundCard(ids::Speakers, ids::MicArray, ids::LineInput);
  host.ExerciseEveryControl(7, 1, -4.5, 30);
  host.CloseSoundCard(1);
}

// Every control of the machine, by its object's name, with its value; those
// of `kind`'s endpoint and, for a removal, of its adapter are left out.
struct ControlValues {
  const MachineChangeKind* kind = nullptr;
  std::map<std::string, std::string> values;
};

void ReadControlValues(void* context) {
  auto& read = *static_cast<ControlValues*>(context);
  const sim::World& world = sim::World::Get();
  const sim::Adapter* goneAdapter = nullptr;
  for (const auto& endpoint : world.Endpoints()) {
    const bool gone =
        read.kind->goneEndpoint != nullptr && endpoint->key == read.kind->goneEndpoint;
    if (gone && read.kind->adapterGone && endpoint->connectedTo != nullptr)
      goneAdapter = endpoint->connectedTo->adapter;
    if (gone) continue;
    std::string value = endpoint->volume.mute != FALSE ? "muted" : "on";
    for (const float level : endpoint->volume.channelDb) value += " " + std::to_string(level);
    read.values[endpoint->key + ".volume"] = value;
  }
  const auto levels = [](const std::optional<sim::LevelControl>& control) {
    std::string value;
    if (control)
      for (const sim::ChannelLevel& channel : control->channels)
        value += " " + std::to_string(channel.levelDb);
    return value;
  };
  const auto flag = [](const std::optional<BOOL>& control) {
    return control ? std::to_string(*control) : std::string("-");
  };
  for (const auto& adapter : world.Adapters()) {
    if (adapter.get() == goneAdapter) continue;
    for (const auto& part : adapter->parts)
      read.values[part->key] = levels(part->volume) + " /" + levels(part->bass) + " /" +
                               levels(part->treble) + " / " + flag(part->mute) + " " +
                               flag(part->autoGain);
  }
}

// A change after the card opened, at any call up to the end of the close with
// the restore: the restore writes back every control still reachable, which
// then holds what it holds after the same session without the change. (The
// controls of a device gone answer AUDCLNT_E_DEVICE_INVALIDATED: the restore's
// write to each fails and is passed over, as any failing write is.)
TEST(MachineChangeRestore, TheRestoreWritesBackWhatIsStillReachable) {
  const Scenario scenario{"open, set every control, close with the restore", OpenSetAndRestore};
  int runs = 0;
  for (const MachineChangeKind& kind : MachineChangeKinds()) {
    SCOPED_TRACE(kind.name);
    ControlValues expected{&kind, {}};
    HostContract unchanged;
    const ChangedRun baseline =
        RunWithChange(StartHostSession, scenario, kind, 0, unchanged, ReadControlValues, &expected);
    ASSERT_THAT(baseline.problems, ::testing::IsEmpty());
    // The calls of the opening alone.
    StartHostSession();
    if (kind.setup != nullptr) kind.setup();
    OpenSoundCard(ids::Speakers, ids::MicArray, ids::LineInput);
    const std::uint64_t openingCalls = VelmoraSimInjectableCalls();
    CloseSoundCard(0);

    for (std::uint64_t call = openingCalls + 1; call <= baseline.sessionCalls; ++call) {
      ControlValues found{&kind, {}};
      HostContract host;
      const ChangedRun run =
          RunWithChange(StartHostSession, scenario, kind, call, host, ReadControlValues, &found);
      ++runs;
      EXPECT_THAT(run.problems, ::testing::IsEmpty()) << "before call " << call;
      EXPECT_EQ(found.values, expected.values) << "before call " << call;
    }
  }
  std::printf("the restore under changes: %d runs\n", runs);
  sim::World::Get().Reset();
}

}  // namespace
