/*
 * Maps the part control interfaces to names and ControlKinds, and reads per-channel levels from
 * two level interfaces. Interfaces is the one table that both PartControlInterfaces and
 * InterfaceName read, so an entry added there is offered as a part control and named at once.
 */
#include "control_interfaces.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vsmix {

namespace {

const ControlInterface Interfaces[] = {
    {"IAudioVolumeLevel", __uuidof(IAudioVolumeLevel), ControlKind::Level},
    {"IAudioBass", __uuidof(IAudioBass), ControlKind::Level},
    {"IAudioTreble", __uuidof(IAudioTreble), ControlKind::Level},
    {"IAudioMidrange", __uuidof(IAudioMidrange), ControlKind::Level},
    {"IAudioMute", __uuidof(IAudioMute), ControlKind::Mute},
    {"IAudioAutoGainControl", __uuidof(IAudioAutoGainControl), ControlKind::AutoGain},
    {"IAudioLoudness", __uuidof(IAudioLoudness), ControlKind::Loudness},
    {"IAudioInputSelector", __uuidof(IAudioInputSelector), ControlKind::InputSelector},
    {"IAudioPeakMeter", __uuidof(IAudioPeakMeter), ControlKind::PeakMeter},
};

// Serves both ReadChannelLevels overloads through a pointer to the member that reads one channel.
// It reads at most MaxChannelsRead channels, returns empty when the count cannot be read, and
// leaves out each channel whose read fails, so a position in the result need not be that channel's
// number.
template <class Control, class Read>
std::vector<double> ReadChannels(Control* control, Read read) {
  std::vector<double> levels;
  UINT channels = 0;
  if (control->GetChannelCount(&channels) != S_OK) return levels;
  for (UINT channel = 0; channel < std::min(channels, MaxChannelsRead); ++channel) {
    float level = 0;
    if ((control->*read)(channel, &level) == S_OK) levels.push_back(level);
  }
  return levels;
}

}  // namespace

std::vector<double> ReadChannelLevels(IPerChannelDbLevel* control) {
  return ReadChannels(control, &IPerChannelDbLevel::GetLevel);
}

std::vector<double> ReadChannelLevels(IAudioEndpointVolume* volume) {
  return ReadChannels(volume, &IAudioEndpointVolume::GetChannelVolumeLevel);
}

const ControlInterface* PartControlInterfaces(std::size_t& count) {
  count = std::size(Interfaces);
  return Interfaces;
}

const char* InterfaceName(REFIID iid) {
  for (const ControlInterface& control : Interfaces)
    if (std::memcmp(&control.iid, &iid, sizeof(IID)) == 0) return control.name;
  // IAudioEndpointVolume and IDeviceTopology get names here but stay out of the table, so they are
  // not listed as part controls.
  if (std::memcmp(&__uuidof(IAudioEndpointVolume), &iid, sizeof(IID)) == 0)
    return "IAudioEndpointVolume";
  if (std::memcmp(&__uuidof(IDeviceTopology), &iid, sizeof(IID)) == 0) return "IDeviceTopology";
  return "an interface";
}

}  // namespace vsmix
