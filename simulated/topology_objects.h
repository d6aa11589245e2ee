// The topology objects of the simulated service.
#pragma once

#include <string>
#include <vector>

#include "com_object.h"

namespace sim {

// An endpoint's own topology: one connector, which leads to the adapter.
class DeviceTopology final : public ComObject<IDeviceTopology> {
 public:
  // Labelled with the endpoint's key plus ".topology", so fault rules and the call log name it by
  // endpoint; BelongsTo ties its calls to the endpoint's state.
  explicit DeviceTopology(Endpoint& endpoint)
      : ComObject(endpoint.key + ".topology"), endpoint_(endpoint) {
    BelongsTo(&endpoint);
  }
  HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* pCount) override;
  HRESULT STDMETHODCALLTYPE GetConnector(UINT nIndex, IConnector** ppConnector) override;
  HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* pCount) override;
  HRESULT STDMETHODCALLTYPE GetSubunit(UINT nIndex, ISubunit** ppSubunit) override;
  HRESULT STDMETHODCALLTYPE GetPartById(UINT nId, IPart** ppPart) override;
  HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* ppwstrDeviceId) override;
  HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* pIPartFrom, IPart* pIPartTo,
                                          BOOL bRejectMixedPaths, IPartsList** ppParts) override;

 private:
  // A reference into the world's endpoint model, which must outlive this object; World::Reset
  // clears objects before models for this reason.
  Endpoint& endpoint_;
};

// The single connector of an endpoint topology, labelled with the endpoint key plus ".connector0";
// it reads the endpoint's connectedTo link on each call rather than caching it.
class EndpointConnector final : public ComObject<IConnector> {
 public:
  explicit EndpointConnector(Endpoint& endpoint)
      : ComObject(endpoint.key + ".connector0"), endpoint_(endpoint) {
    BelongsTo(&endpoint);
  }
  HRESULT STDMETHODCALLTYPE GetType(ConnectorType* pType) override;
  HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* pFlow) override;
  HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* pConnectTo) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE IsConnected(BOOL* pbConnected) override;
  HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** ppConTo) override;
  HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* ppwstrConnectorId) override;
  HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* ppwstrDeviceId) override;

 private:
  Endpoint& endpoint_;
};

// A part of an adapter topology; connectors also answer for IConnector, and
// subunits for ISubunit.
class PartObject final : public ComObject<IPart, IConnector, ISubunit> {
 public:
  // Labelled by the part's own key, so rules written for a part's key match its IPart, IConnector
  // and ISubunit calls alike; BelongsTo passes through the adapter's removal state.
  explicit PartObject(Part& part) : ComObject(part.key), part_(part) { BelongsTo(part.adapter); }
  // IPart
  HRESULT STDMETHODCALLTYPE GetName(LPWSTR* ppwstrName) override;
  HRESULT STDMETHODCALLTYPE GetLocalId(UINT* pnId) override;
  HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* ppwstrGlobalId) override;
  HRESULT STDMETHODCALLTYPE GetPartType(PartType* pPartType) override;
  HRESULT STDMETHODCALLTYPE GetSubType(GUID* pSubType) override;
  HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* pCount) override;
  HRESULT STDMETHODCALLTYPE GetControlInterface(UINT nIndex,
                                                IControlInterface** ppInterfaceDesc) override;
  HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** ppParts) override;
  HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** ppParts) override;
  // Kept under this name as it stands; its implementation records itself as GetTopologyObject and
  // returns the part's adapter topology.
  HRESULT STDMETHODCALLTYPE VELMORA_PART_TOPOLOGY_METHOD(IDeviceTopology** ppTopology) override;
  HRESULT STDMETHODCALLTYPE Activate(DWORD dwClsContext, REFIID refiid, void** ppvObject) override;
  HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID riid,
                                                          IControlChangeNotify* pNotify) override;
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeCallback(IControlChangeNotify* pNotify) override;
  // IConnector
  HRESULT STDMETHODCALLTYPE GetType(ConnectorType* pType) override;
  HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* pFlow) override;
  HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* pConnectTo) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE IsConnected(BOOL* pbConnected) override;
  HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** ppConTo) override;
  HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* ppwstrConnectorId) override;
  HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* ppwstrDeviceId) override;

 protected:
  // Overridden to withhold IConnector from subunits and ISubunit from connectors before falling
  // back to the base lookup.
  void* FindInterface(REFIID riid) override;

 private:
  // The common body of the two enumeration methods; method labels the call and suffix labels the
  // returned list.
  HRESULT EnumParts(const char* method, const char* suffix, const std::vector<Part*>& parts,
                    IPartsList** ppParts);
  // Refers into the adapter's parts vector, which holds each part through a unique_ptr, so the
  // part stays put while the vector grows.
  Part& part_;
};

class PartsListObject final : public ComObject<IPartsList> {
 public:
  // With no adapter given the list belongs to nothing, so its calls are not answered as
  // device-invalidated.
  PartsListObject(std::string label, std::vector<Part*> parts, const Adapter* adapter = nullptr)
      : ComObject(std::move(label)), parts_(std::move(parts)) {
    BelongsTo(adapter);
  }
  HRESULT STDMETHODCALLTYPE GetCount(UINT* pCount) override;
  HRESULT STDMETHODCALLTYPE GetPart(UINT nIndex, IPart** ppPart) override;

 private:
  // Pointers into the model, taken when the list is made; the list does not follow later link
  // changes.
  std::vector<Part*> parts_;
};

// The topology of a whole adapter, built on demand from a part and reading the adapter model on
// every call.
class AdapterTopology final : public ComObject<IDeviceTopology> {
 public:
  // Labelled with the adapter's own key, so a rule naming that key also matches calls on this
  // topology.
  explicit AdapterTopology(Adapter& adapter) : ComObject(adapter.key), adapter_(adapter) {
    BelongsTo(&adapter);
  }
  HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* pCount) override;
  HRESULT STDMETHODCALLTYPE GetConnector(UINT nIndex, IConnector** ppConnector) override;
  HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* pCount) override;
  HRESULT STDMETHODCALLTYPE GetSubunit(UINT nIndex, ISubunit** ppSubunit) override;
  HRESULT STDMETHODCALLTYPE GetPartById(UINT nId, IPart** ppPart) override;
  HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* ppwstrDeviceId) override;
  HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* pIPartFrom, IPart* pIPartTo,
                                          BOOL bRejectMixedPaths, IPartsList** ppParts) override;

 private:
  // A reference into the world's adapter model; the adapter must outlive every topology object
  // made over it.
  Adapter& adapter_;
};

}  // namespace sim
