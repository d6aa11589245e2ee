#include "machine_changes.h"

#include "VelmoraSound.h"
#include "host_side.h"
#include "platform/platform.h"
#include "service_control.h"

namespace {

constexpr const char* kSpeakers = "{0.0.0.00000000}.{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}";
constexpr const char* kHdmi = "{0.0.0.00000000}.{0c9d7e55-31a8-4f62-8e90-b4d2a71c3e58}";
constexpr const char* kUsbMic = "{0.0.1.00000000}.{3e7a9c12-58b4-4f0d-a6e1-2c9b8d4f7a30}";
constexpr const char* kMicArray = "{0.0.1.00000000}.{8b1f2c3d-4e5f-4a6b-9c7d-0e1f2a3b4c5d}";
constexpr const char* kLineIn = "{0.0.1.00000000}.{d4b2e8f1-6a93-4c57-8b0e-71f3a5c9d268}";

void SpeakersActive() { VelmoraSimSetEndpointState(kSpeakers, DEVICE_STATE_ACTIVE); }
void SpeakersUnplugged() { VelmoraSimSetEndpointState(kSpeakers, DEVICE_STATE_UNPLUGGED); }
void UsbMicActive() { VelmoraSimSetEndpointState(kUsbMic, DEVICE_STATE_ACTIVE); }
void MicArrayActive() { VelmoraSimSetEndpointState(kMicArray, DEVICE_STATE_ACTIVE); }
void LineInActive() { VelmoraSimSetEndpointState(kLineIn, DEVICE_STATE_ACTIVE); }
void HdmiDisabled() { VelmoraSimSetEndpointState(kHdmi, DEVICE_STATE_DISABLED); }
void SpeakersDefault() { VelmoraSimSetDefaultEndpoint(kSpeakers, -1); }
void UsbMicDefault() { VelmoraSimSetDefaultEndpoint(kUsbMic, -1); }

// The held controls without their counts of calls, which differ from run to run.
std::vector<std::string> HeldControlsNow() {
  std::vector<std::string> held;
  for (std::string line : sim::ReadServiceLines(VelmoraSimHeldControls))
    held.push_back(line.substr(0, line.rfind('\t')));
  return held;
}

}  // namespace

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
         UsbMicActive();
         UsbMicDefault();
       },
       "usb-mic", true},
      {"a device added", R"("endpoint": "hdmi", "state": "active")", nullptr, HdmiDisabled, nullptr,
       false},
      {"the speakers back", R"("endpoint": "speakers", "state": "active")", SpeakersUnplugged,
       SpeakersActive, nullptr, false},
  };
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
  if (call != 0) {
    const std::string entry =
        "{\"beforeCall\": " + std::to_string(call) + ", " + std::string(kind.change) + "}";
    char error[256];
    if (VelmoraSimScheduleChange(entry.c_str(), error, sizeof error) != 0)
      run.problems.push_back(std::string("the change was refused: ") + error);
  }
  const std::uint64_t before = VelmoraSimChangesApplied();
  scenario.run(host);
  EndHostSession(host);  // its problems are read once the card has opened again
  run.changesMade = VelmoraSimChangesApplied() - before;
  run.sessionCalls = VelmoraSimInjectableCalls();
  if (afterSession != nullptr) afterSession(context);

  // Back as it was, the same devices open with the same controls.
  kind.undo();
  VelmoraSimWaitForNotifications();
  const int opened = OpenSoundCard(kSpeakers, kMicArray, kLineIn);
  run.heldAfterwards = HeldControlsNow();
  CloseSoundCard(0);
  if (opened != 0)
    run.problems.push_back("the card opened again with " + std::to_string(opened) + ", not 0");
  run.problems.insert(run.problems.end(), host.Violations().begin(), host.Violations().end());
  for (std::string& problem : PlatformProblems()) run.problems.push_back(std::move(problem));
  return run;
}
