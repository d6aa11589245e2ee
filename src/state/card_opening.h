// Opening the sound card, as OpenSoundCard and OpenDefaultDevices do it: apart
// from the exports, so that a tool explaining the discoveries runs this code.
#pragma once

#include "state/mixer_state.h"

// OpenSoundCard's work: the sum of the failed parts' codes (1, 3, 6) by XOR.
int OpenCardDevices(const char* playbackIdText, const char* micIdText, const char* lineIdText);

// OpenDefaultDevices' work: 0 when a default playback endpoint was there.
int OpenDefaultCardDevices();

// The default endpoint's ID as narrow text, each unit taken as one byte as the
// C runtime's wcstombs does in the C locale, cut at DeviceNameSize - 1 bytes.
// False when there is no default endpoint or its ID is empty or not such text.
bool DefaultEndpointIdText(IMMDeviceEnumerator* enumerator, EDataFlow flow,
                           char (&text)[DeviceNameSize]);
