// The floating-point environment a host leaves on its thread while it calls the
// library: x87 precision and rounding, and MXCSR's rounding, flush-to-zero and
// denormals-are-zero. The host named by VELMORA_HOST_FLOAT_ENVIRONMENT sets its
// environment just before each export call, reads it back just after (the
// library must hand it back unchanged), and returns to its own default before
// it goes on, so that only the library runs in it.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

struct HostFloatEnvironment {
  const char* name;
  unsigned short x87ControlWord;
  unsigned int mxcsr;
};

// Every environment a test runs the host in; the first is the default.
const std::vector<HostFloatEnvironment>& HostFloatEnvironments();

// The environment that VELMORA_HOST_FLOAT_ENVIRONMENT names, or null for none;
// an unknown name ends the program with a message.
const HostFloatEnvironment* ChosenHostFloatEnvironment();

void EnterHostFloatEnvironment(const HostFloatEnvironment& environment);
// Back to the host's own default; false (and a message naming `exportName`)
// when the environment is not the one entered.
bool LeaveHostFloatEnvironment(const HostFloatEnvironment& environment, const char* exportName);

// Export calls after which the environment had changed.
void CountHostFloatEnvironmentChange();
int HostFloatEnvironmentChanges();

template <class Call>
auto InHostFloatEnvironment(const char* exportName, Call call) {
  static const HostFloatEnvironment* const environment = ChosenHostFloatEnvironment();
  if (environment == nullptr) return call();
  EnterHostFloatEnvironment(*environment);
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    if (!LeaveHostFloatEnvironment(*environment, exportName)) CountHostFloatEnvironmentChange();
  } else {
    const auto result = call();
    if (!LeaveHostFloatEnvironment(*environment, exportName)) CountHostFloatEnvironmentChange();
    return result;
  }
}
