// The endpoint objects of the simulated service.
#pragma once

#include <string>
#include <vector>

#include "com_object.h"

namespace sim {

// Declares the simulated device-side COM objects. The enumerator hands out collections and
// devices. A device opens a property store or activates an endpoint volume. Every object here
// except the enumerator holds a reference or pointers to Endpoint records it does not own, so
// those records must outlive the objects. Each constructor gives ComObject a key built from the
// endpoint's key plus a suffix such as ".properties" or ".volume", so objects over one endpoint
// share a common prefix.
class DeviceEnumerator final : public ComObject<IMMDeviceEnumerator> {
 public:
  // The enumerator's ComObject key is the fixed text "enumerator", tied to no endpoint.
  DeviceEnumerator() : ComObject("enumerator") {}
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                               IMMDeviceCollection** ppDevices) override;
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role,
                                                    IMMDevice** ppEndpoint) override;
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) override;
  HRESULT STDMETHODCALLTYPE
  RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) override;
  HRESULT STDMETHODCALLTYPE
  UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) override;
};

class DeviceCollection final : public ComObject<IMMDeviceCollection> {
 public:
  // Takes the already filtered endpoints by value and moves them in, so the list is fixed when
  // EnumAudioEndpoints runs; GetCount and Item answer from this list, not from the World.
  explicit DeviceCollection(std::vector<Endpoint*> endpoints)
      : ComObject("collection"), endpoints_(std::move(endpoints)) {}
  HRESULT STDMETHODCALLTYPE GetCount(UINT* pcDevices) override;
  HRESULT STDMETHODCALLTYPE Item(UINT nDevice, IMMDevice** ppDevice) override;

 private:
  // Non-owning pointers, in the order EnumAudioEndpoints listed them; Item makes a new Device over
  // one of them on each call.
  std::vector<Endpoint*> endpoints_;
};

class Device final : public ComObject<IMMDevice> {
 public:
  // Uses the endpoint's own key unchanged, so every Device made for one endpoint has the same key.
  explicit Device(Endpoint& endpoint) : ComObject(endpoint.key), endpoint_(endpoint) {}
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD dwClsCtx, PROPVARIANT* pActivationParams,
                                     void** ppInterface) override;
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD stgmAccess,
                                              IPropertyStore** ppProperties) override;
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* ppstrId) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD* pdwState) override;

 private:
  // A reference, so GetState and GetId read the endpoint's state and id when they are called, not
  // when the Device was made.
  Endpoint& endpoint_;
};

class PropertyStore final : public ComObject<IPropertyStore> {
 public:
  // A reference like Device's, so GetCount, GetAt and GetValue follow the endpoint's current
  // properties.
  explicit PropertyStore(Endpoint& endpoint)
      : ComObject(endpoint.key + ".properties"), endpoint_(endpoint) {}
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* cProps) override;
  HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pkey) override;
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override;
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) override;
  HRESULT STDMETHODCALLTYPE Commit() override;

 private:
  Endpoint& endpoint_;
};

// Keeps its levels and mute in the endpoint's model, so every activation sees
// what an earlier one wrote. The master level follows the loudest channel, and
// setting the master moves every channel to it.
class EndpointVolume final : public ComObject<IAudioEndpointVolume> {
 public:
  explicit EndpointVolume(Endpoint& endpoint)
      : ComObject(endpoint.key + ".volume"), endpoint_(endpoint), model_(endpoint.volume) {
    BelongsTo(&endpoint);
  }
  const Endpoint& endpoint() const { return endpoint_; }
  HRESULT STDMETHODCALLTYPE
  RegisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) override;
  HRESULT STDMETHODCALLTYPE
  UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) override;
  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pnChannelCount) override;
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float fLevelDB,
                                                 LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float fLevel,
                                                       LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float* pfLevelDB) override;
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* pfLevel) override;
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT nChannel, float fLevelDB,
                                                  LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT nChannel, float fLevel,
                                                        LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT nChannel, float* pfLevelDB) override;
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT nChannel, float* pfLevel) override;
  HRESULT STDMETHODCALLTYPE SetMute(BOOL bMute, LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMute) override;
  HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT* pnStep, UINT* pnStepCount) override;
  HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID pguidEventContext) override;
  HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* pdwHardwareSupportMask) override;
  HRESULT STDMETHODCALLTYPE GetVolumeRange(float* pflVolumeMindB, float* pflVolumeMaxdB,
                                           float* pflVolumeIncrementdB) override;

 private:
  // Inclusive at both ends; a NaN level compares false both ways and so is out of range.
  bool InRange(float level) const { return level >= model_.minDb && level <= model_.maxDb; }
  void SetAllChannels(float level, LPCGUID context);
  // The master's distance from minDb in whole steps, rounded to nearest; e.g. min -65.25, step
  // 0.75 and master -30 give 35.25 / 0.75 = 47.
  UINT CurrentStep() const;
  const Endpoint& endpoint_;
  // Bound to endpoint.volume in the constructor. The channel methods check an index only against
  // channelCount and then index channelDb, so channelDb must hold channelCount entries.
  EndpointVolumeModel& model_;
};

// Creates a new enumerator in the World with no checks; CreateDeviceEnumerator is the entry that
// first refuses when the card failed to load.
DeviceEnumerator* MakeDeviceEnumerator();
// What the enumerator's class object creates, for CoCreateInstance on Linux and
// the class factory on Windows: an enumerator, asked for as IMMDeviceEnumerator
// or IUnknown; E_NOINTERFACE for anything else; CardNotLoaded while the card
// could not be loaded (the first time with the reason told to the user).
HRESULT CreateDeviceEnumerator(REFIID riid, void** object);

// A CoTaskMem copy of `text` for a string out-parameter; null when allocation fails.
WCHAR* CoTaskMemCopy(const std::u16string& text);

}  // namespace sim
