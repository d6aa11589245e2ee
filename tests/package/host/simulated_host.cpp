// A host's own test over the installed simulated Core Audio service: routed to
// SimulatedCoreAudio.dll by the manifest beside it, it opens the built-in
// reference machine through VelmoraSound.dll and reaches the same service
// through the control functions. Prints "N passed, N failed".
#include <cstdio>
#include <string>

#include "SimulatedCoreAudio/service_control.h"
#include "VelmoraSound.h"

namespace {

int passed = 0;
int failed = 0;

void Check(bool condition, const std::string& what) {
  if (condition) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

}  // namespace

int main() {
  int status = -1;
  double level = 0;
  Check(OpenDefaultDevices() == 0, "OpenDefaultDevices opens all three devices");
  Check(!sim::ReadServiceText(VelmoraSimHeldControls).empty(),
        "the service sees the controls the DLL holds");
  Check(SetBass(1.5, &status) == 0 && status == StatusOk, "SetBass");
  Check(GetBass(&level, &status) == 0 && status == StatusOk && level == 1.5,
        "GetBass reads back 1.5 dB");

  // The next call on any simulated object fails once.
  VelmoraSimInjectFault("*", "*", static_cast<std::int32_t>(0x80004005), 0, 1);
  GetMasterMute(&status);
  Check(status == StatusFailed,
        "an injected fault fails GetMasterMute (status " + std::to_string(status) + ")");
  Check(VelmoraSimFaultsInjected() == 1, "one fault was injected");

  Check(CloseSoundCard(1) == 0, "CloseSoundCard with the restore");
  VelmoraSimCollectReleased();
  const std::string problems = sim::ReadServiceText(VelmoraSimProblems);
  Check(problems.empty(), "the service found no problem: " + problems);

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
