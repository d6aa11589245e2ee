// The simulated service's control functions for a test host: load a card, make
// platform calls fail, read the call log and the accounting. On Linux they are
// linked into the host with the service. On Windows the service's COM server
// DLL exports them, so that a host reaches the very world that the library
// under test reaches through CoCreateInstance.
//
// A C header: C and C++ hosts include it alike. The helpers at the end are
// C++'s alone.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(VELMORA_SIMULATED_SERVICE_DLL)
#define VELMORA_SIM_API __declspec(dllexport)
#elif defined(_WIN32)
#define VELMORA_SIM_API __declspec(dllimport)
#else
#define VELMORA_SIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Forgets everything and loads the card file at `path`. 0 on success; on
// failure the world is empty, the reason is in `error` (cut to `size`; `error`
// may be null) and creating the device enumerator fails until a card loads.
VELMORA_SIM_API int VelmoraSimLoadCard(const char* path, char* error, size_t size);
// Why the card the service holds could not be loaded (the file
// VELMORA_SIMULATED_CARD named at the start, or the last VelmoraSimLoadCard),
// as the card reader words it: the file and the line and column, or the JSON
// pointer, of the fault. Empty when the card was loaded. Text as below.
VELMORA_SIM_API size_t VelmoraSimCardError(char* buffer, size_t size);

// Faults and positions count only the calls that the service answers on every
// platform: the calls on its objects, the enumerator's creation (object
// "runtime", method "CoCreateInstance") and its own allocations. The runtime's
// other functions are the platform's on Windows.
//
// From the `fromCall`-th such call on (1 is the first, 0 any), calls on
// `object` to `method` ('*' patterns) answer `result`, `times` times.
VELMORA_SIM_API void VelmoraSimInjectFault(const char* object, const char* method, int32_t result,
                                           uint64_t fromCall, uint32_t times);
// How many such calls there have been since the card was loaded.
VELMORA_SIM_API uint64_t VelmoraSimInjectableCalls(void);
VELMORA_SIM_API uint64_t VelmoraSimFaultsInjected(void);
// Whether calls are kept in the log (a long sweep keeps only the count).
VELMORA_SIM_API void VelmoraSimSetRecording(int recording);
// While `aside` is non-zero, the calls of the thread that set it are answered
// as the machine stands but not counted, logged, faulted or taken as the
// moment of a change keyed to a call: a tool's own reading beside a host's
// (vsmix.exe's opening beside the DLL's) moves nothing a card keys to a count.
VELMORA_SIM_API void VelmoraSimSetAside(int aside);

// The log of calls on the simulated objects, one call per line:
// "object.Method(arguments) -> result". The runtime's own calls (COM
// initialisation, text conversion, allocation) are left out: on Windows the
// platform answers them, not the service. Returns the bytes the whole text
// needs with its terminator; writes at most `size` of them.
VELMORA_SIM_API size_t VelmoraSimCallLog(char* buffer, size_t size);
// Every problem found so far (leaked references, blocks not freed, misuse),
// one per line, in the same way.
VELMORA_SIM_API size_t VelmoraSimProblems(char* buffer, size_t size);
// The control objects held now, one per line, in the order they were made:
// "<adapter device ID>\t<part local ID>\t<interface name>\t<calls>", or for
// an endpoint's own volume "<endpoint ID>\t-\tIAudioEndpointVolume\t<calls>";
// texts in UTF-8, <calls> the calls the object has answered so far.
VELMORA_SIM_API size_t VelmoraSimHeldControls(char* buffer, size_t size);
// Puts in `*unknown` the `index`-th control object of that list (0 the first),
// as an IUnknown with a reference added that the caller releases: a benchmark
// host calls the very object the library holds. 0 on success; 1 (and null)
// when there is no such entry.
VELMORA_SIM_API int VelmoraSimHeldControl(size_t index, void** unknown);
// The level each channel of `control` holds, in dB, where `control` is an
// endpoint volume (IAudioEndpointVolume) or a part's level control
// (IAudioVolumeLevel, IAudioBass, IAudioTreble, IAudioMidrange) that the
// service handed out and that is still referenced. Read from the machine with
// no call on the object: nothing counted, logged or injected, so a tool can
// show levels without moving a fault or a change keyed by call count.
// Returns the number of channels and writes at most `count` levels; 0 when
// `control` is no such object.
VELMORA_SIM_API size_t VelmoraSimControlLevels(const void* control, double* levels, size_t count);
// The machine changing while in use, as the user or another application
// changes it. Each control function below names an endpoint by its ID (UTF-8)
// and answers 0 when the change is made, 1 when there is no such endpoint or
// the change cannot be made. Every change is told to the notification clients
// and endpoint volume callbacks registered, on the service's own thread.
//
// Moves the endpoint to `state`: DEVICE_STATE_ACTIVE (1), _DISABLED (2),
// _NOTPRESENT (4) or _UNPLUGGED (8). While it is not active, the objects
// already handed out for it (its endpoint volume, its topology, its connector)
// answer AUDCLNT_E_DEVICE_INVALIDATED, and a default it held moves to the
// first active endpoint of its flow, or to none.
VELMORA_SIM_API int VelmoraSimSetEndpointState(const char* id, uint32_t state);
// Makes the active endpoint the default of its flow for `role` (0 console,
// 1 multimedia, 2 communications), or for all three when `role` is -1.
VELMORA_SIM_API int VelmoraSimSetDefaultEndpoint(const char* id, int role);
// Sets every channel of the endpoint volume to `levelDb`, within its range.
VELMORA_SIM_API int VelmoraSimSetEndpointLevel(const char* id, float levelDb);
// Mutes (non-zero) or unmutes the endpoint volume.
VELMORA_SIM_API int VelmoraSimSetEndpointMute(const char* id, int mute);
// Adds a change to the machine's timeline, written as an entry of a card's
// "timeline" (JSON): {"beforeCall": N, ...} comes just before the N-th call
// counted as VelmoraSimInjectableCalls counts them; {"afterMs": N, ...} is
// made on the service's own thread N milliseconds from now. 0 when it is
// added; 1 with the reason in `error` (cut to `size`; may be null).
VELMORA_SIM_API int VelmoraSimScheduleChange(const char* entry, char* error, size_t size);
// The changes made so far, by the functions above and the timeline.
VELMORA_SIM_API uint64_t VelmoraSimChangesApplied(void);
// Returns once every notification told so far has been delivered (not from
// within a callback, where it returns at once).
VELMORA_SIM_API void VelmoraSimWaitForNotifications(void);
// Frees the objects released so far (they stay poisoned until then).
VELMORA_SIM_API void VelmoraSimCollectReleased(void);

#ifdef __cplusplus
}  // extern "C"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// One of the text functions above, linked in or found with GetProcAddress.
using ServiceTextFunction = size_t (*)(char*, size_t);

// The whole text that `read` writes out.
inline std::string ReadServiceText(ServiceTextFunction read) {
  std::string text(read(nullptr, 0), '\0');
  read(text.data(), text.size());
  text.pop_back();  // the terminator
  return text;
}

// The same text, a string per line.
inline std::vector<std::string> ReadServiceLines(ServiceTextFunction read) {
  const std::string text = ReadServiceText(read);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The levels that VelmoraSimControlLevels (linked in or found with
// GetProcAddress) gives for `control`; none when the service does not know it.
using ControlLevelsFunction = decltype(&VelmoraSimControlLevels);
inline std::optional<std::vector<double>> ReadControlLevels(ControlLevelsFunction read,
                                                            const void* control) {
  std::vector<double> levels(read(control, nullptr, 0));
  if (levels.empty()) return std::nullopt;
  read(control, levels.data(), levels.size());
  return levels;
}

}  // namespace sim

#endif  // __cplusplus
