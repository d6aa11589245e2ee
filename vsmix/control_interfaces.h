// The control interfaces a part may offer, in one table for every reader of
// parts in vsmix: the name shown, the interface ID and the kind of control.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace vsmix {

enum class ControlKind { Level, Mute, AutoGain, Loudness, InputSelector, PeakMeter };

// Activate hands out the interface asked for, so the pointer is of that type.
struct ControlInterface {
  const char* name;
  IID iid;
  ControlKind kind;
};

// A driver may report any count of channels; no real one has more than this,
// and the readers of levels read no more.
constexpr UINT MaxChannelsRead = 64;

// The dB of each channel of a part's level control or an endpoint volume,
// read through the object: its channel count, then each channel that answers.
std::vector<double> ReadChannelLevels(IPerChannelDbLevel* control);
std::vector<double> ReadChannelLevels(IAudioEndpointVolume* volume);

// In the order a part's controls are read and shown.
const ControlInterface* PartControlInterfaces(std::size_t& count);

// The name of `iid`: a part's control interface, IAudioEndpointVolume or
// IDeviceTopology; "an interface" for any other.
const char* InterfaceName(REFIID iid);

}  // namespace vsmix
