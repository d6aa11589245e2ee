/*
 * Defines the kinds of machine change and the harness that runs a host scenario with one of them
 * scheduled before a chosen counted platform call. RunWithChange builds a fresh machine through
 * the caller's start function and applies the kind's setup. It schedules the change as a timeline
 * entry, then runs and ends the scenario. It then undoes the change, waits for notifications and
 * opens the three-device card again, so the controls it holds can be compared with a baseline run.
 * Refusals, a failed reopening, contract violations and platform accounting problems all land in
 * one list. ChangedScenarios keeps the HostScenarios entries whose changed flag is set.
 */
#include "machine_changes.h"

#include "VelmoraSound.h"
#include "host_side.h"
#include "platform/platform.h"
#include "reference_ids.h"
#include "service_control.h"

namespace {

namespace ids = sim::reference_ids::whole_ids;

// Each helper sets one reference endpoint's state, or makes it the default, through the simulated
// service's control functions. The table below uses them as setup and undo steps.
void SpeakersActive() { VelmoraSimSetEndpointState(ids::Speakers, DEVICE_STATE_ACTIVE); }
void SpeakersUnplugged() { VelmoraSimSetEndpointState(ids::Speakers, DEVICE_STATE_UNPLUGGED); }
void UsbMicActive() { VelmoraSimSetEndpointState(ids::UsbMicrophone, DEVICE_STATE_ACTIVE); }
void MicArrayActive() { VelmoraSimSetEndpointState(ids::MicArray, DEVICE_STATE_ACTIVE); }
void LineInActive() { VelmoraSimSetEndpointState(ids::LineInput, DEVICE_STATE_ACTIVE); }
void HdmiDisabled() { VelmoraSimSetEndpointState(ids::Hdmi, DEVICE_STATE_DISABLED); }
void SpeakersDefault() { VelmoraSimSetDefaultEndpoint(ids::Speakers, -1); }
void UsbMicDefault() { VelmoraSimSetDefaultEndpoint(ids::UsbMicrophone, -1); }

// The held controls without their counts of calls, which differ from run to run.
std::vector<std::string> HeldControlsNow() {
  std::vector<std::string> held;
  for (std::string line : sim::ReadServiceLines(VelmoraSimHeldControls))
    held.push_back(line.substr(0, line.rfind('\t')));
  return held;
}

}  // namespace

// Fields run name, change, setup, undo, goneEndpoint, adapterGone. Only the two "notpresent"
// removals mark the adapter's parts as gone. Entries whose change makes nothing disappear leave
// goneEndpoint null.
const std::vector<MachineChangeKind>& MachineChangeKinds() {
  static const std::vector<MachineChangeKind> kinds = {
      {"the speakers' jack unplugged", R"("endpoint": "speakers", "state": "unplugged")", nullptr,
       SpeakersActive, "speakers", false},
      {"the microphone array's device removed", R"("endpoint": "mic-array", "state": "notpresent")",
       nullptr, MicArrayActive, "mic-array", true},
      {"the line input disabled", R"("endpoint": "line-in", "state": "disabled")", nullptr,
       LineInActive, "line-in", false},
      {"the default playback endpoint changed", R"("endpoint": "headphones", "default": "all")",
       nullptr, SpeakersDefault, nullptr, false},
      {"the default record endpoint removed", R"("endpoint": "usb-mic", "state": "notpresent")",
       nullptr,
       [] {
         // The undo gives the removed microphone back both its presence and its default role.
         UsbMicActive();
         UsbMicDefault();
       },
       "usb-mic", true},
      {"a device added", R"("endpoint": "hdmi", "state": "active")", nullptr, HdmiDisabled, nullptr,
       false},
      {"the speakers back", R"("endpoint": "speakers", "state": "active")", SpeakersUnplugged,
       SpeakersActive, nullptr, false},
  };
  // Built on first use and kept for the program's life, so callers may hold the reference.
  return kinds;
}

std::vector<Scenario> ChangedScenarios() {
  std::vector<Scenario> changed;
  for (const Scenario& scenario : HostScenarios())
    if (scenario.changed) changed.push_back(scenario);
  return changed;
}

ChangedRun RunWithChange(void (*start)(), const Scenario& scenario, const MachineChangeKind& kind,
                         std::uint64_t call, HostContract& host, void (*afterSession)(void*),
                         void* context) {
  ChangedRun run;
  start();
  if (kind.setup != nullptr) kind.setup();
  // A call of 0 is the baseline: nothing is scheduled, and changesMade should come out as 0.
  if (call != 0) {
    // Example: call 5 with the unplug kind gives {"beforeCall": 5, "endpoint": "speakers",
    // "state": "unplugged"}.
    const std::string entry =
        "{\"beforeCall\": " + std::to_string(call) + ", " + std::string(kind.change) + "}";
    char error[256];
    // A nonzero result means the timeline refused the entry, and its reason is written into the
    // 256-byte buffer.
    if (VelmoraSimScheduleChange(entry.c_str(), error, sizeof error) != 0)
      run.problems.push_back(std::string("the change was refused: ") + error);
  }
  // Changes are counted as a difference, so the sweep can demand exactly one per run whatever the
  // counter held before.
  const std::uint64_t before = VelmoraSimChangesApplied();
  scenario.run(host);
  EndHostSession(host);  // its problems are read once the card has opened again
  run.changesMade = VelmoraSimChangesApplied() - before;
  // Read after EndHostSession, so the count covers the closing calls too; the sweep uses it as the
  // last call number to try.
  run.sessionCalls = VelmoraSimInjectableCalls();
  // Runs while the change is still in effect, which is why the restore test's readers skip the
  // gone endpoint and adapter.
  if (afterSession != nullptr) afterSession(context);

  // Back as it was, the same devices open with the same controls.
  kind.undo();
  // The library must hear of the undo before the card is opened again, or the reopening could see
  // the changed machine.
  VelmoraSimWaitForNotifications();
  const int opened = OpenSoundCard(ids::Speakers, ids::MicArray, ids::LineInput);
  // Read while the new card is open; closing with 0 then ends the session without writing anything
  // back.
  run.heldAfterwards = HeldControlsNow();
  CloseSoundCard(0);
  if (opened != 0)
    run.problems.push_back("the card opened again with " + std::to_string(opened) + ", not 0");
  run.problems.insert(run.problems.end(), host.Violations().begin(), host.Violations().end());
  for (std::string& problem : PlatformProblems()) run.problems.push_back(std::move(problem));
  return run;
}
