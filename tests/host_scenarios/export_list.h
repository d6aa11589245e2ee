// The library's exports as one list, for code that must stand in front of
// each: X(result type, name, parameter list, argument list).
#pragma once

// X-macro: each entry passes the parameter list and the argument list as single parenthesised
// tokens, so a macro can paste them straight after a name to form a declaration ("Name
// Parameters") or a call ("real Arguments"). export_shims.cpp expands it twice. It static_asserts
// that each export's declared type matches Result(VELMORA_API*) Parameters, and that the entry
// count is 44. A new or changed entry must therefore match the header's declaration exactly, and
// adding one means raising that count.
#define VELMORA_EXPORTS(X)                                                                 \
  X(int, OpenSoundCard,                                                                    \
    (const char* playbackIdText, const char* micIdText, const char* lineIdText),           \
    (playbackIdText, micIdText, lineIdText))                                               \
  X(int, OpenDefaultDevices, (), ())                                                       \
  X(int, CloseSoundCard, (unsigned char restore), (restore))                               \
  X(void, GetDeviceNames, (char* playbackName, char* lineName, char* micName),             \
    (playbackName, lineName, micName))                                                     \
  X(int, GetNumberPlayDevices, (unsigned int* count), (count))                             \
  X(int, GetNumberRecordDevices, (unsigned int* count), (count))                           \
  X(int, GetPlayBackDevice, (unsigned int index, char* friendlyName, char* endpointId),    \
    (index, friendlyName, endpointId))                                                     \
  X(int, GetRecordDevice, (unsigned int index, char* friendlyName, char* endpointId),      \
    (index, friendlyName, endpointId))                                                     \
  X(int, GetMasterVolume, (int* status), (status))                                         \
  X(int, SetMasterVolume, (int percent, int* status), (percent, status))                   \
  X(int, GetMasterMute, (int* status), (status))                                           \
  X(int, SetMasterMute, (unsigned char mute, int* status), (mute, status))                 \
  X(int, GetLinePlayBack, (int* status), (status))                                         \
  X(int, SetLinePlayBack, (int percent, int* status), (percent, status))                   \
  X(int, GetLinePlayBackMute, (int* status), (status))                                     \
  X(int, SetLinePlayBackMute, (int mute, int* status), (mute, status))                     \
  X(int, GetMicPlayBack, (int* status), (status))                                          \
  X(int, SetMicPlayBack, (int percent, int* status), (percent, status))                    \
  X(int, GetMicPlayBackMute, (int* status), (status))                                      \
  X(int, SetMicPlayBackMute, (int mute, int* status), (mute, status))                      \
  X(int, GetMicRecordVolume, (int* status), (status))                                      \
  X(int, SetMicRecordVolume, (int percent, int* status), (percent, status))                \
  X(int, GetLineRecordVolume, (int* status), (status))                                     \
  X(int, SetLineRecordVolume, (int percent, int* status), (percent, status))               \
  X(int, OpenVirtual_1, (const char* idText), (idText))                                    \
  X(int, CloseVirtual_1, (), ())                                                           \
  X(int, GetVirtualVolume, (int* status), (status))                                        \
  X(int, SetVirtualVolume, (int percent, int* status), (percent, status))                  \
  X(int, GetVirtualMute, (int* status), (status))                                          \
  X(int, SetVirtualMute, (int mute, int* status), (mute, status))                          \
  X(int, GetMicBoost, (int* status), (status))                                             \
  X(int, SetMicBoost, (int enabled, int* status), (enabled, status))                       \
  X(int, GetMicSliderDetails, (int* status, int* minLevel, int* maxLevel, int* stepLevel), \
    (status, minLevel, maxLevel, stepLevel))                                               \
  X(int, GetMicSliderBoost, (int* status), (status))                                       \
  X(int, SetMicSliderBoost, (int level, int* status), (level, status))                     \
  X(int, GetNoMonitor, (int* status), (status))                                            \
  X(int, SetNoMonitor, (int enabled, int* status), (enabled, status))                      \
  X(int, GetEQRange, (double* minLevel, double* maxLevel, double* stepLevel),              \
    (minLevel, maxLevel, stepLevel))                                                       \
  X(int, SetBass, (double level, int* status), (level, status))                            \
  X(int, GetBass, (double* level, int* status), (level, status))                           \
  X(int, SetTreble, (double level, int* status), (level, status))                          \
  X(int, GetTreble, (double* level, int* status), (level, status))                         \
  X(int, SetMidRange, (double level, int* status), (level, status))                        \
  X(int, GetMidRange, (double* level, int* status), (level, status))
