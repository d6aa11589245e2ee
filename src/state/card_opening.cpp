// Opening the sound card of up to three devices: each device's discovery, and
// the copy of its friendly name kept for GetDeviceNames.
#include "state/card_opening.h"

#include <cstring>

#include "state/endpoint_lookup.h"
#include "topology/discovery.h"
#include "topology/discovery_observer.h"

namespace {

// Replaces a name buffer with a copy of CurrentDeviceName (an empty name when
// there is none), cut so that it always ends with a zero. False, with the old
// buffer kept, when memory runs out.
bool FillNameBuffer(char*& buffer) {
  auto* block = static_cast<char*>(LibraryMalloc(DeviceNameSize));
  if (block == nullptr) return false;
  std::memset(block, 0, DeviceNameSize);
  if (Mixer.CurrentDeviceName != nullptr)
    std::strncpy(block, Mixer.CurrentDeviceName, DeviceNameSize - 1);
  LibraryFree(buffer);
  buffer = block;
  return true;
}

// Runs one part of the opening; the part's code when it failed, else 0.
int OpenPart(DiscoveryKind kind, const char* idText, int (*discover)(const char*),
             char*& nameBuffer, int code) {
  if (idText == nullptr || idText[0] == 0) return 0;  // skipped
  if (ObservedDiscovery(kind, discover, idText) != 0 || !FillNameBuffer(nameBuffer)) return code;
  return 0;
}

}  // namespace

bool DefaultEndpointIdText(IMMDeviceEnumerator* enumerator, EDataFlow flow,
                           char (&text)[DeviceNameSize]) {
  ComPtr<IMMDevice> device;
  if (enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.put()) != S_OK) return false;
  CoTaskMemText id;
  if (device->GetId(id.put()) != S_OK) return false;
  for (int i = 0; i < DeviceNameSize - 1 && id.get()[i] != 0; ++i) {
    if (id.get()[i] > 0xFF) return false;
    text[i] = static_cast<char>(id.get()[i]);
  }
  return text[0] != 0;  // an empty text would match any endpoint
}

int OpenCardDevices(const char* playbackIdText, const char* micIdText, const char* lineIdText) {
  ReleaseSoundCardSlots();
  int result = 0;
  result ^= OpenPart(DiscoveryKind::Playback, playbackIdText, DiscoverPlaybackTopology,
                     Mixer.PlaybackDeviceName, 1);
  result ^=
      OpenPart(DiscoveryKind::Microphone, micIdText, DiscoverMicTopology, Mixer.MicDeviceName, 3);
  result ^=
      OpenPart(DiscoveryKind::Line, lineIdText, DiscoverLineTopology, Mixer.LineDeviceName, 6);
  return result;
}

int OpenDefaultCardDevices() {
  char playbackId[DeviceNameSize] = {};
  char captureId[DeviceNameSize] = {};
  bool havePlayback = false;
  bool haveCapture = false;
  {
    ComApartment com;
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (CreateDeviceEnumerator(enumerator) == S_OK) {
      havePlayback = DefaultEndpointIdText(enumerator.get(), eRender, playbackId);
      haveCapture = DefaultEndpointIdText(enumerator.get(), eCapture, captureId);
    }
  }
  if (Mixer.Observer != nullptr) {
    Mixer.Observer->DefaultChosen(eRender, havePlayback ? playbackId : nullptr);
    Mixer.Observer->DefaultChosen(eCapture, haveCapture ? captureId : nullptr);
  }

  // A missing default skips its part: an empty text would match any endpoint.
  if (havePlayback) {
    ObservedDiscovery(DiscoveryKind::Playback, DiscoverPlaybackTopology,
                      playbackId);  // not examined
    // With no lookup ever successful there is no name to copy, and a name held
    // while the card is closed could never be freed.
    if (Mixer.CurrentDeviceId != nullptr) FillNameBuffer(Mixer.PlaybackDeviceName);
  }
  if (!haveCapture || FindEndpointById(captureId, eCapture) != 0) return 1;

  // The capture device is the microphone when its name says so and its
  // discovery succeeds; otherwise it is tried as the line input.
  UpperAsciiInPlace(Mixer.CurrentDeviceName);
  const bool namedMic = std::strstr(Mixer.CurrentDeviceName, "MIC") != nullptr;
  if (Mixer.Observer != nullptr) Mixer.Observer->CaptureRoleChosen(namedMic);
  if (namedMic &&
      ObservedDiscovery(DiscoveryKind::Microphone, DiscoverMicTopology, captureId) == 0) {
    FillNameBuffer(Mixer.MicDeviceName);
  } else if (ObservedDiscovery(DiscoveryKind::Line, DiscoverLineTopology, captureId) == 0) {
    FillNameBuffer(Mixer.LineDeviceName);
  }
  return havePlayback ? 0 : 1;
}
