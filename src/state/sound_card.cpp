// Opening and closing the sound card of up to three devices, and the names of
// the devices opened.
#include "enhancements/restore.h"
#include "state/card_opening.h"
#include "state/endpoint_lookup.h"
#include "state/mixer_state.h"

extern "C" {

int VELMORA_API OpenSoundCard(const char* playbackIdText, const char* micIdText,
                              const char* lineIdText) {
  return OpenCardDevices(playbackIdText, micIdText, lineIdText);
}

int VELMORA_API OpenDefaultDevices(void) { return OpenDefaultCardDevices(); }

int VELMORA_API CloseSoundCard(unsigned char restore) {
  if (Mixer.CurrentDeviceId == nullptr) return 0;
  if (restore != 0) RestoreOpenSnapshot();
  ReleaseSoundCard();
  return 0;
}

void VELMORA_API GetDeviceNames(char* playbackName, char* lineName, char* micName) {
  if (Mixer.PlaybackDeviceName != nullptr) CopyNameOut(playbackName, Mixer.PlaybackDeviceName);
  if (Mixer.LineDeviceName != nullptr) CopyNameOut(lineName, Mixer.LineDeviceName);
  if (Mixer.MicDeviceName != nullptr) CopyNameOut(micName, Mixer.MicDeviceName);
}

}  // extern "C"
