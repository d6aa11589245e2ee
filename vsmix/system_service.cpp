// Windows: the system's Core Audio service, or the simulated COM server when
// the executable's manifest routes the device enumerator to it. The server's
// control functions then load --card and report the held controls and the
// accounting, as on Linux.
#include <stdexcept>
#include <string>
#include <vector>

#include "machine_changes.h"
#include "platform/platform.h"
#include "service.h"
#include "service_control.h"

namespace vsmix {

namespace {

using sim::ServiceTextFunction;
using LoadCardFunction = int (*)(const char*, char*, std::size_t);

// The simulated COM server, when the process's activation context (the
// manifest beside vsmix.exe) routes the enumerator's class to a DLL of that
// name. It is loaded here, as COM will load it, so that a card can be put in
// before the library first asks; the reference taken keeps it loaded.
HMODULE SimulatedServer() {
  static const HMODULE server = []() -> HMODULE {
    ACTCTX_SECTION_KEYED_DATA routed{}, named{};
    routed.cbSize = named.cbSize = sizeof(ACTCTX_SECTION_KEYED_DATA);
    if (!FindActCtxSectionGuid(0, nullptr, ACTIVATION_CONTEXT_SECTION_COM_SERVER_REDIRECTION,
                               &__uuidof(MMDeviceEnumerator), &routed) ||
        !FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                  L"SimulatedCoreAudio.dll", &named))
      return nullptr;
    return LoadLibraryW(L"SimulatedCoreAudio.dll");
  }();
  return server;
}

// A control function of the simulated COM server, when it is routed to.
template <class Function>
Function SimulatedServiceFunction(const char* name) {
  const HMODULE server = SimulatedServer();
  if (server == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(server, name)));
}

}  // namespace

std::string LibraryVersion() {
  const HMODULE library = GetModuleHandleW(L"VelmoraSound.dll");
  wchar_t path[MAX_PATH];
  const DWORD length = library ? GetModuleFileNameW(library, path, MAX_PATH) : 0;
  if (length == 0 || length == MAX_PATH) return "VelmoraSound.dll: not loaded";
  DWORD ignored = 0;
  std::vector<unsigned char> resource(GetFileVersionInfoSizeW(path, &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (resource.empty() ||
      !GetFileVersionInfoW(path, 0, static_cast<DWORD>(resource.size()), resource.data()) ||
      !VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
      size < sizeof(VS_FIXEDFILEINFO))
    return "VelmoraSound.dll: no version resource";
  return "VelmoraSound.dll " + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + " (its version resource)";
}

bool ServiceIsSimulated() {
  return SimulatedServiceFunction<ServiceTextFunction>("VelmoraSimProblems") != nullptr;
}

void LoadCard(const std::string& path) {
  const auto load = SimulatedServiceFunction<LoadCardFunction>("VelmoraSimLoadCard");
  const auto cardError = SimulatedServiceFunction<ServiceTextFunction>("VelmoraSimCardError");
  if (load == nullptr || cardError == nullptr) {
    if (!path.empty())
      throw std::runtime_error(
          "--card needs the simulated service; on Windows, put the simulated COM server "
          "(SimulatedCoreAudio.dll) and its manifest as vsmix.exe.manifest beside vsmix.exe");
    return;
  }
  // Without --card, the server's first card: the file VELMORA_SIMULATED_CARD
  // names, or the reference machine.
  if (!path.empty()) load(path.c_str(), nullptr, 0);
  const std::string error = sim::ReadServiceText(cardError);
  if (!error.empty()) throw std::runtime_error(error);
}

std::string CardFileToSave(const std::string&) {
  throw std::invalid_argument("--save works over the simulated service of the Linux build");
}

void SaveCard(const std::string&) {
  throw std::runtime_error("--save works over the simulated service of the Linux build");
}

void SetServiceAside(bool aside) {
  if (const auto setAside =
          SimulatedServiceFunction<decltype(&VelmoraSimSetAside)>("VelmoraSimSetAside"))
    setAside(aside ? 1 : 0);
}

std::optional<std::vector<double>> UncountedLevels(const void* control) {
  const auto levels =
      SimulatedServiceFunction<decltype(&VelmoraSimControlLevels)>("VelmoraSimControlLevels");
  if (levels == nullptr) return std::nullopt;
  return sim::ReadControlLevels(levels, control);
}

std::vector<HeldControl> HeldControls() {
  const auto held = SimulatedServiceFunction<ServiceTextFunction>("VelmoraSimHeldControls");
  return held != nullptr ? HeldControlsFromLines(sim::ReadServiceLines(held))
                         : std::vector<HeldControl>{};
}

void SetEndpointState(const std::string& id, std::uint32_t state) {
  const auto set =
      SimulatedServiceFunction<int (*)(const char*, std::uint32_t)>("VelmoraSimSetEndpointState");
  if (set == nullptr) throw std::invalid_argument(RealMachineUnchanged);
  if (set(id.c_str(), state) != 0)
    throw std::invalid_argument("the simulated service refused the state for " + id);
}

void SetDefaultEndpoint(const std::string& id, int role) {
  const auto set =
      SimulatedServiceFunction<int (*)(const char*, int)>("VelmoraSimSetDefaultEndpoint");
  if (set == nullptr) throw std::invalid_argument(RealMachineUnchanged);
  if (set(id.c_str(), role) != 0)
    throw std::invalid_argument(id + " cannot be a default: only an active endpoint can");
}

void WaitForNotifications() {
  if (const auto wait = SimulatedServiceFunction<void (*)()>("VelmoraSimWaitForNotifications"))
    wait();
}

std::vector<std::string> ServiceProblems() {
  const auto problems = SimulatedServiceFunction<ServiceTextFunction>("VelmoraSimProblems");
  return problems != nullptr ? sim::ReadServiceLines(problems) : std::vector<std::string>{};
}

}  // namespace vsmix
