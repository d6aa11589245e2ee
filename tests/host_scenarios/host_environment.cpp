#include "host_environment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// x87: bits 8-9 precision (00 24-bit, 10 53-bit, 11 64-bit), bits 10-11
// rounding (00 nearest, 01 down, 10 up, 11 toward zero), exceptions masked.
// MXCSR: bits 13-14 rounding as above, bit 15 flush-to-zero, bit 6
// denormals-are-zero, exceptions masked.
constexpr unsigned short kX87Default = 0x037F;
constexpr unsigned int kMxcsrDefault = 0x1F80;

unsigned short ReadX87ControlWord() {
  unsigned short word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

unsigned int ReadMxcsr() {
  unsigned int value = 0;
  asm volatile("stmxcsr %0" : "=m"(value));
  return value;
}

void SetEnvironment(unsigned short x87ControlWord, unsigned int mxcsr) {
  asm volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(x87ControlWord), "m"(mxcsr) : "memory");
}

int changes = 0;

}  // namespace

const std::vector<HostFloatEnvironment>& HostFloatEnvironments() {
  static const std::vector<HostFloatEnvironment> environments = {
      {"default", kX87Default, kMxcsrDefault},
      {"x87-precision-24", 0x007F, kMxcsrDefault},  // as Direct3D 9 leaves it
      {"x87-precision-53", 0x027F, kMxcsrDefault},  // the Visual C++ runtime's
      {"x87-down", 0x077F, kMxcsrDefault},
      {"x87-up", 0x0B7F, kMxcsrDefault},
      {"x87-toward-zero", 0x0F7F, kMxcsrDefault},
      {"sse-down", kX87Default, 0x3F80},
      {"sse-up", kX87Default, 0x5F80},
      {"sse-toward-zero", kX87Default, 0x7F80},
      {"flush-to-zero-denormals-are-zero", kX87Default, 0x9FC0},
      {"all-at-once", 0x0C7F, 0xFFC0},  // 24-bit toward zero; toward zero, FTZ, DAZ
  };
  return environments;
}

const HostFloatEnvironment* ChosenHostFloatEnvironment() {
  const char* name = std::getenv("VELMORA_HOST_FLOAT_ENVIRONMENT");
  if (name == nullptr || *name == 0) return nullptr;
  for (const HostFloatEnvironment& environment : HostFloatEnvironments())
    if (std::strcmp(environment.name, name) == 0) return &environment;
  std::fprintf(stderr, "no floating-point environment called %s\n", name);
  std::exit(2);
}

void EnterHostFloatEnvironment(const HostFloatEnvironment& environment) {
  SetEnvironment(environment.x87ControlWord, environment.mxcsr);
}

bool LeaveHostFloatEnvironment(const HostFloatEnvironment& environment, const char* exportName) {
  const unsigned short x87 = ReadX87ControlWord();
  const unsigned int mxcsr = ReadMxcsr();
  SetEnvironment(kX87Default, kMxcsrDefault);
  // The modes must come back exactly; MXCSR's low six bits are status flags,
  // which the platform's own code beneath the export may raise.
  if (x87 == environment.x87ControlWord && (mxcsr & ~0x3Fu) == environment.mxcsr) return true;
  if (changes < 10)
    std::fprintf(stderr, "%s changed the floating-point environment: x87 %04X, MXCSR %08X\n",
                 exportName, x87, mxcsr);
  return false;
}

void CountHostFloatEnvironmentChange() { ++changes; }

int HostFloatEnvironmentChanges() { return changes; }
