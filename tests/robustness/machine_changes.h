// The reference machine changing under a host: each kind of change made just
// before a chosen platform call of a host scenario, then undone, and the same
// devices opened again. Used by the Linux sweep over every call and by the
// host scenarios program that runs against the DLL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenarios.h"

struct MachineChangeKind {
  const char* name;
  // A timeline entry's fields beside "beforeCall": the change itself.
  const char* change;
  // Made right after loading, before the scenario starts; may be null.
  void (*setup)();
  // Brings the machine back once the scenario has ended.
  void (*undo)();
  // The endpoint whose objects are gone while changed, and whether its
  // adapter's parts are gone too; null when nothing is gone.
  const char* goneEndpoint;
  bool adapterGone;
};

const std::vector<MachineChangeKind>& MachineChangeKinds();

// The scenarios the changes are swept over.
std::vector<Scenario> ChangedScenarios();

// One run: the scenario on a fresh reference machine (`start` makes it) with the change made just
// before the `call`-th call counted by VelmoraSimInjectableCalls (0: never),
// the session ended, the change undone, and the three-device card opened
// again. Everything wrong is in `problems`.
struct ChangedRun {
  std::vector<std::string> problems;
  std::uint64_t changesMade = 0;
  std::uint64_t sessionCalls = 0;           // the calls of the scenario and its end
  std::vector<std::string> heldAfterwards;  // the controls the new opening holds
};
// `afterSession`, when given, runs once the session has ended, before the undo.
ChangedRun RunWithChange(void (*start)(), const Scenario& scenario, const MachineChangeKind& kind,
                         std::uint64_t call, HostContract& host,
                         void (*afterSession)(void*) = nullptr, void* context = nullptr);
