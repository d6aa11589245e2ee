/*
 * Takes an endpoint to its adapter device: ActivateEndpoint fills the volume slot and yields the
 * endpoint topology, ReachAdapterConnectorPart crosses its connector 0 to the adapter's connector
 * part, and GetConnectorPart reads the adapter's other connectors. Each object is let go once the
 * next is in hand.
 */
#include "topology/adapter_walk.h"

#include "state/endpoint_lookup.h"
#include "topology/discovery_observer.h"

bool ActivateEndpoint(const char* idText, EDataFlow flow, IAudioEndpointVolume*& endpointVolume,
                      ComPtr<IDeviceTopology>& topology) {
  // ActivateEndpointControls does not examine the topology activation, so an empty topology is
  // caught here.
  return ActivateEndpointControls(idText, flow, topology.put(), &endpointVolume) == 0 &&
         static_cast<bool>(topology);
}

bool ReachAdapterConnectorPart(ComPtr<IDeviceTopology>& topology, ComPtr<IPart>& part) {
  ComPtr<IConnector> connector;
  const HRESULT found = topology->GetConnector(0, connector.put());
  // Released before the result is checked, so `topology` ends up empty whether or not the step
  // succeeds.
  topology.reset();
  if (StepFailed(found, "IDeviceTopology::GetConnector")) return false;
  ComPtr<IConnector> farSide;
  const HRESULT connected = connector->GetConnectedTo(farSide.put());
  connector.reset();
  if (StepFailed(connected, "IConnector::GetConnectedTo")) return false;
  return !StepFailed(farSide->QueryInterface(__uuidof(IPart), part.put_void()),
                     "IConnector::QueryInterface(IPart)");
}

bool GetConnectorPart(IDeviceTopology* adapter, UINT index, ComPtr<IPart>& part) {
  ComPtr<IConnector> connector;
  if (StepFailed(adapter->GetConnector(index, connector.put()), "IDeviceTopology::GetConnector"))
    return false;
  return !StepFailed(connector->QueryInterface(__uuidof(IPart), part.put_void()),
                     "IConnector::QueryInterface(IPart)");
}
