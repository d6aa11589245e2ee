// The mixer state's slots by name, for hosts that look beside the exports: the
// contract checks ask whether a slot is held, the benchmarks' baselines call
// the control a slot holds.
#pragma once

enum class Slot {
  Card,  // the current device: a sound card counts as open
  PlaybackName,
  PlaybackEndpointVolume,
  LinePlaybackLevel,
  LinePlaybackMute,
  MicPlaybackLevel,
  MicPlaybackMute,
  MicEndpointVolume,
  LineEndpointVolume,
  MicBoostSwitch,
  MicBoostLevel,
  LineMonitorSwitch,
  Bass,
  Treble,
  Midrange,
  VirtualEndpointVolume,
};

#if !defined(_WIN32)
#include "state/mixer_state.h"

// What a host linked with the library finds in the slot, as the mixer state
// keeps it (the boost switch as IUnknown), or null.
inline void* HeldInMixer(Slot slot) {
  switch (slot) {
    case Slot::Card:
      return Mixer.CurrentDeviceId;
    case Slot::PlaybackName:
      return Mixer.PlaybackDeviceName;
    case Slot::PlaybackEndpointVolume:
      return Mixer.PlaybackEndpointVolume;
    case Slot::LinePlaybackLevel:
      return Mixer.LinePlaybackLevel;
    case Slot::LinePlaybackMute:
      return Mixer.LinePlaybackMute;
    case Slot::MicPlaybackLevel:
      return Mixer.MicPlaybackLevel;
    case Slot::MicPlaybackMute:
      return Mixer.MicPlaybackMute;
    case Slot::MicEndpointVolume:
      return Mixer.MicEndpointVolume;
    case Slot::LineEndpointVolume:
      return Mixer.LineEndpointVolume;
    case Slot::MicBoostSwitch:
      return Mixer.MicBoostSwitch;
    case Slot::MicBoostLevel:
      return Mixer.MicBoostLevel;
    case Slot::LineMonitorSwitch:
      return Mixer.LineMonitorSwitch;
    case Slot::Bass:
      return Mixer.BassControl;
    case Slot::Treble:
      return Mixer.TrebleControl;
    case Slot::Midrange:
      return Mixer.MidrangeControl;
    case Slot::VirtualEndpointVolume:
      return Mixer.VirtualEndpointVolume;
  }
  return nullptr;
}
#endif
