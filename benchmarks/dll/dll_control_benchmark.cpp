// The real DLL's control exports beside their baselines, under Wine against the
// simulated COM server: the same cases as the Linux benchmark. The DLL's mixer
// state is out of the host's sight, so each baseline's control is found through
// the service: after one call of the export, the held control whose count of
// calls moved is the one the export used, and the service hands it out.
//
//   velmora_dll_benchmark --card REFERENCE_CARD [--calls N] [--rounds R] [--way TEXT]
//
// First, for every case, the export and its baseline each run four steps on a
// freshly loaded card with the call log kept, and must make the same calls; a
// setter must write on every step, not as on the step before. Then each case
// is timed with the log off: R rounds (short, so that most run undisturbed by
// other work on the machine), each N calls of the export and then N of
// the baseline on the same opened card, timed with QueryPerformanceCounter; the
// table gives each side's median over the rounds and their ratio. Exits 1 when
// a check fails or the service reports a leak or misuse.
#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VelmoraSound.h"
#include "control_cases.h"
#include "service_control.h"

namespace {

using control_cases::CaseCall;
using control_cases::ControlCase;

struct Options {
  std::string card;
  unsigned calls = 2000;
  unsigned rounds = 201;
  std::string way = "not given";
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "velmora_dll_benchmark: %s\n", what.c_str());
  std::exit(1);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) Fail(option + " needs a value");
    const char* value = argv[++i];
    if (option == "--card") {
      options.card = value;
    } else if (option == "--calls" || option == "--rounds") {
      const long number = std::strtol(value, nullptr, 10);
      if (number < 1 || number > 100000000) Fail(option + " must be a positive number");
      (option == "--calls" ? options.calls : options.rounds) = static_cast<unsigned>(number);
    } else if (option == "--way") {
      options.way = value;
    } else {
      Fail("unknown option " + option);
    }
  }
  if (options.card.empty()) Fail("--card REFERENCE_CARD is required");
  options.calls += options.calls % 2;  // an even count: every round starts on the first value
  return options;
}

void LoadCard(const Options& options) {
  char error[1024];
  if (VelmoraSimLoadCard(options.card.c_str(), error, sizeof error) != 0)
    Fail(options.card + " did not load: " + error);
}

void Open(const ControlCase& controlCase) {
  const std::string problem = control_cases::OpenThroughExports(controlCase.card);
  if (!problem.empty()) Fail(std::string(controlCase.name) + ": " + problem);
}

// The count of calls each held control has answered, in the service's order.
std::vector<std::string> HeldCounts() {
  std::vector<std::string> counts;
  for (const std::string& line : sim::ReadServiceLines(VelmoraSimHeldControls))
    counts.push_back(line.substr(line.rfind('\t') + 1));
  return counts;
}

// The one held control whose count moved between `before` and now.
std::size_t MovedControl(const ControlCase& controlCase, const std::vector<std::string>& before) {
  const std::vector<std::string> after = HeldCounts();
  if (after.size() != before.size())
    Fail(std::string(controlCase.name) + ": the export changed the controls held");
  std::vector<std::size_t> moved;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) moved.push_back(i);
  if (moved.size() != 1)
    Fail(std::string(controlCase.name) + ": the export called " + std::to_string(moved.size()) +
         " held controls, not one");
  return moved.front();
}

// Hands the `index`-th held control to the baselines, through the slot's interface.
void TakeHeldControl(const ControlCase& controlCase, std::size_t index) {
  IUnknown* unknown = nullptr;
  if (VelmoraSimHeldControl(index, reinterpret_cast<void**>(&unknown)) != 0)
    Fail(std::string(controlCase.name) + ": the service has no held control " +
         std::to_string(index));
  void* control = nullptr;
  const HRESULT found =
      unknown->QueryInterface(control_cases::InterfaceOf(controlCase.slot), &control);
  unknown->Release();
  if (found != S_OK)
    Fail(std::string(controlCase.name) +
         ": the control the export used lacks the slot's interface");
  control_cases::SetHeldControl(controlCase.slot, control);
}

void LetGoOfHeldControl(const ControlCase& controlCase) {
  static_cast<IUnknown*>(control_cases::HeldControl(controlCase.slot))->Release();
  control_cases::SetHeldControl(controlCase.slot, nullptr);
}

// The calls on the service's objects that `call` makes at each of four steps.
struct StepLogs {
  std::vector<std::vector<std::string>> steps;
  std::vector<int> results;
};

StepLogs Record(CaseCall call) {
  StepLogs logs;
  std::size_t before = sim::ReadServiceLines(VelmoraSimCallLog).size();
  for (unsigned step = 0; step < 4; ++step) {
    logs.results.push_back(call(step));
    const std::vector<std::string> lines = sim::ReadServiceLines(VelmoraSimCallLog);
    logs.steps.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    before = lines.size();
  }
  return logs;
}

std::vector<std::string> WritesOf(const std::vector<std::string>& calls) {
  std::vector<std::string> writes;
  for (const std::string& call : calls)
    if (call.find("null context") != std::string::npos) writes.push_back(call);
  return writes;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n    " + line;
  return text.empty() ? "\n    (none)" : text;
}

// Checks the case's baseline against its export; returns the index of the held
// control the export uses.
std::size_t CheckCase(const Options& options, const ControlCase& controlCase) {
  const std::string name = controlCase.name;
  LoadCard(options);
  VelmoraSimSetRecording(1);
  Open(controlCase);
  const std::vector<std::string> before = HeldCounts();
  const StepLogs library = Record(controlCase.library);
  // The one held control that the four steps called.
  const std::size_t index = MovedControl(controlCase, before);
  control_cases::CloseCard();

  LoadCard(options);
  Open(controlCase);
  TakeHeldControl(controlCase, index);
  const StepLogs baseline = Record(controlCase.baseline);
  LetGoOfHeldControl(controlCase);
  control_cases::CloseCard();

  const bool setter = name.compare(0, 3, "Set") == 0;
  for (unsigned step = 0; step < 4; ++step) {
    const std::string where = name + ", step " + std::to_string(step);
    if (library.results[step] != StatusOk)
      Fail(where + ": the export reported " + std::to_string(library.results[step]));
    if (baseline.steps[step] != library.steps[step])
      Fail(where + ": the baseline's calls differ from the export's\n  export:" +
           Lines(library.steps[step]) + "\n  baseline:" + Lines(baseline.steps[step]));
    const std::vector<std::string> writes = WritesOf(library.steps[step]);
    if (setter && writes.empty()) Fail(where + ": the setter wrote nothing");
    if (setter && step > 0 && writes == WritesOf(library.steps[step - 1]))
      Fail(where + ": the setter wrote what it wrote on the step before");
  }
  return index;
}

double Seconds(LARGE_INTEGER start, LARGE_INTEGER end, LARGE_INTEGER frequency) {
  return static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

volatile int sink;

// Nanoseconds per call of `call` over `calls` calls.
double TimeCalls(CaseCall call, unsigned calls, LARGE_INTEGER frequency) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  for (unsigned step = 0; step < calls; ++step) sink = call(step);
  QueryPerformanceCounter(&end);
  return Seconds(start, end, frequency) * 1e9 / calls;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Timing {
  double library;
  double baseline;
};

Timing TimeCase(const Options& options, const ControlCase& controlCase, std::size_t index,
                LARGE_INTEGER frequency) {
  LoadCard(options);
  VelmoraSimSetRecording(0);
  Open(controlCase);
  TakeHeldControl(controlCase, index);
  std::vector<double> library, baseline;
  for (unsigned round = 0; round < options.rounds; ++round) {
    library.push_back(TimeCalls(controlCase.library, options.calls, frequency));
    baseline.push_back(TimeCalls(controlCase.baseline, options.calls, frequency));
  }
  LetGoOfHeldControl(controlCase);
  control_cases::CloseCard();
  VelmoraSimSetRecording(1);
  return {Median(library), Median(baseline)};
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::vector<ControlCase>& cases = control_cases::ControlCases();

  std::vector<std::size_t> indices;
  for (const ControlCase& controlCase : cases) indices.push_back(CheckCase(options, controlCase));
  std::printf("every baseline made its export's calls: %zu cases\n", cases.size());

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::printf(
      "VelmoraSound.dll, %d-bit, under Wine (32-bit programs: %s), against the simulated "
      "COM server with its call log off\n",
      static_cast<int>(sizeof(void*) * 8), options.way.c_str());
  std::printf("%u calls a round, median of %u rounds, QueryPerformanceCounter at %lld Hz\n\n",
              options.calls, options.rounds, static_cast<long long>(frequency.QuadPart));
  std::printf("| Export | Export, ns/call | Baseline, ns/call | Ratio |\n|---|---:|---:|---:|\n");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Timing timing = TimeCase(options, cases[i], indices[i], frequency);
    std::printf("| %s | %.0f | %.0f | %.2f |\n", cases[i].name, timing.library, timing.baseline,
                timing.library / timing.baseline);
    std::fflush(stdout);
  }

  VelmoraSimCollectReleased();
  const std::string problems = sim::ReadServiceText(VelmoraSimProblems);
  if (!problems.empty()) Fail("the simulated service reports:\n" + problems);
  return 0;
}
