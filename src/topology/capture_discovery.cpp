// The capture devices: the microphone's record level and boost, and the line
// input's record level and automatic gain control (its monitor switch).
#include "state/mixer_state.h"
#include "topology/adapter_walk.h"
#include "topology/discovery.h"
#include "topology/part_search.h"

namespace {

// Activates the capture endpoint into `endpointVolume`, saves its record level
// (not examined) and reaches the adapter topology behind it.
bool OpenAdapter(const char* idText, IAudioEndpointVolume*& endpointVolume, float& savedLevel,
                 ComPtr<IDeviceTopology>& adapter) {
  ComPtr<IDeviceTopology> topology;
  if (!ActivateEndpoint(idText, eCapture, endpointVolume, topology)) return false;
  endpointVolume->GetMasterVolumeLevel(&savedLevel);
  ComPtr<IPart> adapterPart;
  if (!ReachAdapterConnectorPart(topology, adapterPart)) return false;
  ObservePart(adapterPart.get());
  return !StepFailed(GetPartTopology(adapterPart.get(), adapter.put()), "IPart::GetTopologyObject");
}

}  // namespace

int DiscoverMicTopology(const char* idText) {
  StartDiscoveryWalks();
  ComPtr<IDeviceTopology> adapter;
  OpenSnapshot& saved = Mixer.Snapshot;
  if (!OpenAdapter(idText, Mixer.MicEndpointVolume, saved.SavedMicRecordLevel, adapter)) return 1;
  UINT count = 0;
  if (StepFailed(adapter->GetConnectorCount(&count), "IDeviceTopology::GetConnectorCount"))
    return 1;
  AllowWalkStepsFor(count);

  // The first connector named for a microphone from which a boost is found.
  for (UINT index = 0; index < count; ++index) {
    ComPtr<IPart> connector;
    if (!GetConnectorPart(adapter.get(), index, connector)) return 1;
    ObserveWalk(DiscoveryWalk::Connector, connector.get());
    if (!MatchPartName(connector.get(), part_keywords::MicConnector)) continue;
    ComPtr<IPartsList> outgoing;
    if (StepFailed(connector->EnumPartsOutgoing(outgoing.put()), "IPart::EnumPartsOutgoing"))
      continue;
    if (FindBoostSwitch(outgoing.get()) == 0) {
      GetMicBoostSwitchEnabled(&saved.SavedMicBoostEnabled);  // not examined
      return 0;
    }
    if (FindBoostLevel(outgoing.get()) == 0) {
      Mixer.MicBoostLevel->GetLevel(0, &saved.SavedMicBoostLevel);  // not examined
      return 0;
    }
  }
  return 0;
}

int DiscoverLineTopology(const char* idText) {
  StartDiscoveryWalks();
  ComPtr<IDeviceTopology> adapter;
  OpenSnapshot& saved = Mixer.Snapshot;
  if (!OpenAdapter(idText, Mixer.LineEndpointVolume, saved.SavedLineRecordLevel, adapter)) return 1;
  UINT count = 0;
  if (StepFailed(adapter->GetConnectorCount(&count), "IDeviceTopology::GetConnectorCount"))
    return 1;

  // Every connector named for a line input, in order: the part two steps
  // downstream of it decides, so the last such connector wins.
  for (UINT index = 0; index < count; ++index) {
    ComPtr<IPart> connector;
    if (!GetConnectorPart(adapter.get(), index, connector)) return 1;
    ObserveWalk(DiscoveryWalk::Connector, connector.get());
    if (!MatchPartName(connector.get(), part_keywords::LineConnector)) continue;
    ObserveWalk(DiscoveryWalk::LineMonitor, connector.get());
    ComPtr<IPartsList> firstList;
    if (StepFailed(connector->EnumPartsOutgoing(firstList.put()), "IPart::EnumPartsOutgoing"))
      continue;
    ComPtr<IPartsList> secondList;
    {
      ComPtr<IPart> firstStep;
      if (StepFailed(firstList->GetPart(0, firstStep.put()), "IPartsList::GetPart")) return 1;
      ObservePart(firstStep.get());
      if (StepFailed(firstStep->EnumPartsOutgoing(secondList.put()), "IPart::EnumPartsOutgoing"))
        return 1;
    }
    ComPtr<IPart> secondStep;
    if (StepFailed(secondList->GetPart(0, secondStep.put()), "IPartsList::GetPart")) return 1;
    ObservePart(secondStep.get());
    if (ActivateControl(secondStep.get(), __uuidof(IAudioAutoGainControl), Mixer.LineMonitorSwitch))
      Mixer.LineMonitorSwitch->GetEnabled(&saved.SavedLineMonitorEnabled);  // not examined
  }
  return 0;
}
