// Stands in front of each of the library's exports, so that every call runs in
// the host floating-point environment chosen for the run. On Windows the stand-
// ins carry the exports' own names and call the DLL's through GetProcAddress;
// on Linux the linker's --wrap sends each call to __wrap_NAME, and __real_NAME
// is the library's.
#include <type_traits>

#include "VelmoraSound.h"
#include "export_list.h"
#include "host_environment.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

FARPROC RealExport(const char* name) {
  static const HMODULE library = LoadLibraryA("VelmoraSound.dll");
  const FARPROC function = library != nullptr ? GetProcAddress(library, name) : nullptr;
  if (function == nullptr) {
    std::fprintf(stderr, "VelmoraSound.dll does not export %s\n", name);
    std::exit(2);
  }
  return function;
}

}  // namespace

#define VELMORA_STAND_IN(Result, Name, Parameters, Arguments)                      \
  static_assert(std::is_same_v<decltype(&Name), Result(VELMORA_API*) Parameters>); \
  extern "C" Result VELMORA_API Name Parameters {                                  \
    static const auto real = reinterpret_cast<Result(VELMORA_API*) Parameters>(    \
        reinterpret_cast<void*>(RealExport(#Name)));                               \
    return InHostFloatEnvironment(#Name, [&] { return real Arguments; });          \
  }
#else
#define VELMORA_STAND_IN(Result, Name, Parameters, Arguments)                      \
  static_assert(std::is_same_v<decltype(&Name), Result(VELMORA_API*) Parameters>); \
  extern "C" Result __real_##Name Parameters;                                      \
  extern "C" Result __wrap_##Name Parameters {                                     \
    return InHostFloatEnvironment(#Name, [&] { return __real_##Name Arguments; }); \
  }
#endif

VELMORA_EXPORTS(VELMORA_STAND_IN)

#define VELMORA_COUNT(Result, Name, Parameters, Arguments) +1
static_assert(0 VELMORA_EXPORTS(VELMORA_COUNT) == 44, "every export has its stand-in");
