// Core Audio interfaces (MMDevice, DeviceTopology, EndpointVolume) declared from
// the platform's documentation for builds without the Windows SDK: the same
// interface and method names, parameter lists, slot order and IIDs.
#pragma once

#include "com_types.h"

// The _enum_count members count the values before them (3 each) and are not themselves a direction
// or role.
enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2, EDataFlow_enum_count = 3 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2, ERole_enum_count = 3 };

// Bit flags for EnumAudioEndpoints' dwStateMask: DEVICE_STATEMASK_ALL is 0x1 | 0x2 | 0x4 | 0x8 =
// 0xF, so it keeps endpoints in every state, while DEVICE_STATE_ACTIVE alone drops disabled,
// absent and unplugged ones.
constexpr DWORD DEVICE_STATE_ACTIVE = 0x1;
constexpr DWORD DEVICE_STATE_DISABLED = 0x2;
constexpr DWORD DEVICE_STATE_NOTPRESENT = 0x4;
constexpr DWORD DEVICE_STATE_UNPLUGGED = 0x8;
constexpr DWORD DEVICE_STATEMASK_ALL = 0xF;

// What IConnector::GetType reports about a connector.
enum ConnectorType {
  Unknown_Connector = 0,
  Physical_Internal = 1,
  Physical_External = 2,
  Software_IO = 3,
  Software_Fixed = 4,
  Network = 5
};
// A connector's direction as IConnector::GetDataFlow reports it, separate from the endpoint-level
// EDataFlow above; here In is 0 and Out is 1, while eRender is 0.
enum DataFlow { In = 0, Out = 1 };
// What IPart::GetPartType reports: a connector or a subunit.
enum PartType { Connector = 0, Subunit = 1 };

// {a45c254e-df1c-4efd-8020-67d146a850e0}, 14
inline constexpr PROPERTYKEY PKEY_Device_FriendlyName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// {a45c254e-df1c-4efd-8020-67d146a850e0}, 2
inline constexpr PROPERTYKEY PKEY_Device_DeviceDesc = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 2};
// {026e516e-b814-414b-83cd-856d6fef4822}, 2
inline constexpr PROPERTYKEY PKEY_DeviceInterface_FriendlyName = {
    {0x026e516e, 0xb814, 0x414b, {0x83, 0xcd, 0x85, 0x6d, 0x6f, 0xef, 0x48, 0x22}}, 2};
// {1da5d803-d492-4edd-8c23-e0c0ffee7f0e}, 0 and 4
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_FormFactor = {
    {0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 0};
// inline constexpr gives one object per key across translation units, matching the Windows build's
// selectany definitions; this key shares its format ID with the form factor key and differs only
// in pid.
inline constexpr PROPERTYKEY PKEY_AudioEndpoint_GUID = {
    {0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 4};

// Values a form factor property holds; UnknownFormFactor is a real value, while the count after it
// is no form factor at all.
enum EndpointFormFactor {
  RemoteNetworkDevice = 0,
  Speakers = 1,
  LineLevel = 2,
  Headphones = 3,
  Microphone = 4,
  Headset = 5,
  Handset = 6,
  UnknownDigitalPassthrough = 7,
  SPDIF = 8,
  DigitalAudioDisplayDevice = 9,
  UnknownFormFactor = 10,
  EndpointFormFactor_enum_count = 11
};

// A jack as IKsJackDescription describes it. The enumerations' values are
// what drivers report; a card may give others, so plain numbers are kept.
using EPcxConnectionType = DWORD;
using EPcxGeoLocation = DWORD;
using EPcxGenLocation = DWORD;
using EPxcPortConnection = DWORD;
// Seven DWORD-sized fields in the driver's order, so a description filled by GetJackDescription
// lines up field for field.
struct KSJACK_DESCRIPTION {
  DWORD ChannelMapping;
  DWORD Color;  // 0x00RRGGBB
  EPcxConnectionType ConnectionType;
  EPcxGeoLocation GeoLocation;
  EPcxGenLocation GenLocation;
  EPxcPortConnection PortConnection;
  BOOL IsConnected;
};

// MMDeviceEnumerator is a class ID, not an interface; passing it through the macro only lets
// __uuidof name the CLSID used to create the enumerator, and its struct is never defined.
VELMORA_DECLARE_IID(MMDeviceEnumerator, 0xBCDE0395, 0xE52F, 0x467C, 0x8E, 0x3D, 0xC4, 0x57, 0x92,
                    0x91, 0x69, 0x2E)
VELMORA_DECLARE_IID(IMMDeviceEnumerator, 0xA95664D2, 0x9614, 0x4F35, 0xA7, 0x46, 0xDE, 0x8D, 0xB6,
                    0x36, 0x17, 0xE6)
VELMORA_DECLARE_IID(IMMDeviceCollection, 0x0BD7A1BE, 0x7A1A, 0x44DB, 0x83, 0x97, 0xCC, 0x53, 0x92,
                    0x38, 0x7B, 0x5E)
VELMORA_DECLARE_IID(IMMDevice, 0xD666063F, 0x1587, 0x4E43, 0x81, 0xF1, 0xB9, 0x48, 0xE8, 0x07, 0x36,
                    0x3F)
VELMORA_DECLARE_IID(IMMNotificationClient, 0x7991EEC9, 0x7E89, 0x4D85, 0x83, 0x90, 0x6C, 0x70, 0x3C,
                    0xEC, 0x60, 0xC0)
VELMORA_DECLARE_IID(IPropertyStore, 0x886D8EEB, 0x8CF2, 0x4446, 0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD,
                    0xCF, 0x99)
VELMORA_DECLARE_IID(IAudioEndpointVolume, 0x5CDF2C82, 0x841E, 0x4546, 0x97, 0x22, 0x0C, 0xF7, 0x40,
                    0x78, 0x22, 0x9A)
VELMORA_DECLARE_IID(IAudioEndpointVolumeCallback, 0x657804FA, 0xD6AD, 0x4496, 0x8A, 0x60, 0x35,
                    0x27, 0x52, 0xAF, 0x4F, 0x89)
VELMORA_DECLARE_IID(IDeviceTopology, 0x2A07407E, 0x6497, 0x4A18, 0x97, 0x87, 0x32, 0xF7, 0x9B, 0xD0,
                    0xD9, 0x8F)
VELMORA_DECLARE_IID(IConnector, 0x9C2C4058, 0x23F5, 0x41DE, 0x87, 0x7A, 0xDF, 0x3A, 0xF2, 0x36,
                    0xA0, 0x9E)
VELMORA_DECLARE_IID(ISubunit, 0x82149A85, 0xDBA6, 0x4487, 0x86, 0xBB, 0xEA, 0x8F, 0x7F, 0xEF, 0xCC,
                    0x71)
VELMORA_DECLARE_IID(IPart, 0xAE2DE0E4, 0x5BCA, 0x4F2D, 0xAA, 0x46, 0x5D, 0x13, 0xF8, 0xFD, 0xB3,
                    0xA9)
VELMORA_DECLARE_IID(IPartsList, 0x6DAA848C, 0x5EB0, 0x45CC, 0xAE, 0xA5, 0x99, 0x8A, 0x2C, 0xDA,
                    0x1F, 0xFB)
VELMORA_DECLARE_IID(IControlInterface, 0x45D37C3F, 0x5140, 0x444A, 0xAE, 0x24, 0x40, 0x07, 0x89,
                    0xF3, 0xCB, 0xF3)
VELMORA_DECLARE_IID(IControlChangeNotify, 0xA09513ED, 0xC709, 0x4D21, 0xBD, 0x7B, 0x5F, 0x34, 0xC4,
                    0x7F, 0x39, 0x47)
VELMORA_DECLARE_IID(IPerChannelDbLevel, 0xC2F8E001, 0xF205, 0x4BC9, 0x99, 0xBC, 0xC1, 0x3B, 0x1E,
                    0x04, 0x8C, 0xCB)
VELMORA_DECLARE_IID(IAudioVolumeLevel, 0x7FB7B48F, 0x531D, 0x44A2, 0xBC, 0xB3, 0x5A, 0xD5, 0xA1,
                    0x34, 0xB3, 0xDC)
VELMORA_DECLARE_IID(IAudioBass, 0xA2B1A1D9, 0x4DB3, 0x425D, 0xA2, 0xB2, 0xBD, 0x33, 0x5C, 0xB3,
                    0xE2, 0xE5)
VELMORA_DECLARE_IID(IAudioTreble, 0x0A717812, 0x694E, 0x4907, 0xB7, 0x4B, 0xBA, 0xFA, 0x5C, 0xFD,
                    0xCA, 0x7B)
VELMORA_DECLARE_IID(IAudioMidrange, 0x5E54B6D7, 0xB44B, 0x40D9, 0x9A, 0x9E, 0xE6, 0x91, 0xD9, 0xCE,
                    0x6E, 0xDF)
VELMORA_DECLARE_IID(IAudioMute, 0xDF45AEEA, 0xB74A, 0x4B6B, 0xAF, 0xAD, 0x23, 0x66, 0xB6, 0xAA,
                    0x01, 0x2E)
VELMORA_DECLARE_IID(IAudioAutoGainControl, 0x85401FD4, 0x6DE4, 0x4B9D, 0x98, 0x69, 0x2D, 0x67, 0x53,
                    0xA8, 0x2F, 0x3C)
VELMORA_DECLARE_IID(IAudioInputSelector, 0x4F03DC02, 0x5E6E, 0x4653, 0x8F, 0x72, 0xA0, 0x30, 0xC1,
                    0x23, 0xD5, 0x98)
VELMORA_DECLARE_IID(IAudioPeakMeter, 0xDD79923C, 0x0599, 0x45E0, 0xB8, 0xB6, 0xC8, 0xDF, 0x7D, 0xB6,
                    0xE7, 0x96)
VELMORA_DECLARE_IID(IKsJackDescription, 0x4509F757, 0x2D46, 0x4637, 0x8E, 0x62, 0xCE, 0x7D, 0xB9,
                    0x44, 0xF5, 0x7B)
VELMORA_DECLARE_IID(IAudioLoudness, 0x7D8B1437, 0xDD53, 0x4350, 0x9C, 0x1B, 0x1E, 0xE2, 0x89, 0x0B,
                    0xD9, 0x38)

struct IMMDevice;
// These let the interfaces below name one another in parameters before their bodies appear; the
// macro calls above already declared each, so repeating them is harmless.
struct IMMDeviceCollection;
struct IPropertyStore;
struct IDeviceTopology;
struct IConnector;
struct ISubunit;
struct IPart;
struct IPartsList;
struct IControlInterface;
struct IControlChangeNotify;
struct IMMNotificationClient;
struct IAudioEndpointVolumeCallback;

// Methods follow the platform's slot order after the three IUnknown slots; adding, dropping or
// reordering one shifts every later slot and calls the wrong method on a real object.
struct IMMDeviceEnumerator : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                                       IMMDeviceCollection** ppDevices) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role,
                                                            IMMDevice** ppEndpoint) = 0;
  // pwstrId is an endpoint ID string such as IMMDevice::GetId returns.
  virtual HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) = 0;
};

// Callbacks the enumerator makes on device changes; an implementation must provide all five even
// if it needs only one.
struct IMMNotificationClient : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR pwstrDeviceId,
                                                         DWORD dwNewState) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR pwstrDeviceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR pwstrDeviceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                           LPCWSTR pwstrDefaultDeviceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR pwstrDeviceId,
                                                           const PROPERTYKEY key) = 0;
};

// What an endpoint volume's callbacks are told: the event context the writer
// gave, the mute, and the levels as scalars; the structure is allocated for
// nChannels levels.
struct AUDIO_VOLUME_NOTIFICATION_DATA {
  GUID guidEventContext;
  BOOL bMuted;
  float fMasterVolume;
  UINT nChannels;
  // Declared with one element, but valid indices run from 0 to nChannels - 1, so with two channels
  // the second level lies past the declared array, inside the same block.
  float afChannelVolumes[1];
};
using PAUDIO_VOLUME_NOTIFICATION_DATA = AUDIO_VOLUME_NOTIFICATION_DATA*;

struct IControlChangeNotify : public IUnknown {
  // dwSenderProcessId names the process that made the change, and pguidEventContext is the context
  // its writer passed, which may be null as the restore's writes pass.
  virtual HRESULT STDMETHODCALLTYPE OnNotify(DWORD dwSenderProcessId,
                                             LPCGUID pguidEventContext) = 0;
};

struct IAudioEndpointVolumeCallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify) = 0;
};

// Item indices run from 0 to the count from GetCount minus one.
struct IMMDeviceCollection : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* pcDevices) = 0;
  virtual HRESULT STDMETHODCALLTYPE Item(UINT nDevice, IMMDevice** ppDevice) = 0;
};

struct IMMDevice : public IUnknown {
  // Takes the IID and a void** out-parameter, the shape ComPtr::put_void serves.
  virtual HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD dwClsCtx,
                                             PROPVARIANT* pActivationParams,
                                             void** ppInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD stgmAccess,
                                                      IPropertyStore** ppProperties) = 0;
  // The ID string is the caller's to free with CoTaskMemFree, which CoTaskMemText does.
  virtual HRESULT STDMETHODCALLTYPE GetId(LPWSTR* ppstrId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(DWORD* pdwState) = 0;
};

struct IPropertyStore : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* cProps) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pkey) = 0;
  // Fills a PROPVARIANT the caller must clear, which PropVariantValue does on clear() or on
  // destruction.
  virtual HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};

// Levels go in decibels through the plain setters and as scalars from 0.0 to 1.0 through the
// Scalar ones.
struct IAudioEndpointVolume : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  RegisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) = 0;
  // GetChannelCount bounds nChannel in the per-channel methods below.
  virtual HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pnChannelCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float fLevelDB,
                                                         LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float fLevel,
                                                               LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float* pfLevelDB) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* pfLevel) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT nChannel, float fLevelDB,
                                                          LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT nChannel, float fLevel,
                                                                LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT nChannel, float* pfLevelDB) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT nChannel, float* pfLevel) = 0;
  // Takes a BOOL, so the restore turns the saved mute into exactly TRUE or FALSE before passing
  // it.
  virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL bMute, LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMute) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT* pnStep, UINT* pnStepCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* pdwHardwareSupportMask) = 0;
  // Minimum, maximum and increment in decibels for the decibel setters.
  virtual HRESULT STDMETHODCALLTYPE GetVolumeRange(float* pflVolumeMindB, float* pflVolumeMaxdB,
                                                   float* pflVolumeIncrementdB) = 0;
};

// A device's parts: connectors and subunits are counted and fetched by index, GetPartById looks
// one up by its local ID, and GetSignalPath lists the parts between two.
struct IDeviceTopology : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnector(UINT nIndex, IConnector** ppConnector) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubunit(UINT nIndex, ISubunit** ppSubunit) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPartById(UINT nId, IPart** ppPart) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* ppwstrDeviceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* pIPartFrom, IPart* pIPartTo,
                                                  BOOL bRejectMixedPaths, IPartsList** ppParts) = 0;
};

struct IConnector : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetType(ConnectorType* pType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* pFlow) = 0;
  // ConnectTo and Disconnect change wiring; GetConnectedTo reaches the connector on the other
  // side, which belongs to another device's topology.
  virtual HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* pConnectTo) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsConnected(BOOL* pbConnected) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** ppConTo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* ppwstrConnectorId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* ppwstrDeviceId) = 0;
};

// Adds no slots beyond IUnknown's three.
struct ISubunit : public IUnknown {};

struct IPart : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetName(LPWSTR* ppwstrName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLocalId(UINT* pnId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* ppwstrGlobalId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPartType(PartType* pPartType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubType(GUID* pSubType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetControlInterface(UINT nIndex,
                                                        IControlInterface** ppInterfaceDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** ppParts) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** ppParts) = 0;
  // mingw-w64 spells this slot GetTopologyObjects; platform.h's macro picks the name per toolchain
  // and GetPartTopology calls through it, so renaming this slot breaks that call.
  virtual HRESULT STDMETHODCALLTYPE GetTopologyObject(IDeviceTopology** ppTopology) = 0;
  // Context first and IID second, the reverse of IMMDevice::Activate.
  virtual HRESULT STDMETHODCALLTYPE Activate(DWORD dwClsContext, REFIID refiid,
                                             void** ppvObject) = 0;
  // riid names the control interface whose changes the notify object hears about.
  virtual HRESULT STDMETHODCALLTYPE
  RegisterControlChangeCallback(REFGUID riid, IControlChangeNotify* pNotify) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  UnregisterControlChangeCallback(IControlChangeNotify* pNotify) = 0;
};

struct IPartsList : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPart(UINT nIndex, IPart** ppPart) = 0;
};

// Channels are indexed from 0 up to GetChannelCount minus one; the tone exports read, range and
// write channel 0, and levels are floats in decibels.
struct IPerChannelDbLevel : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pcChannels) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLevelRange(UINT nChannel, float* pfMinLevelDB,
                                                  float* pfMaxLevelDB, float* pfStepping) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLevel(UINT nChannel, float* pfLevelDB) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLevel(UINT nChannel, float fLevelDB,
                                             LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLevelUniform(float fLevelDB, LPCGUID pguidEventContext) = 0;
  // aLevelsDB holds cChannels levels, one per channel in index order.
  virtual HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float aLevelsDB[], ULONG cChannels,
                                                        LPCGUID pguidEventContext) = 0;
};

// These four add no methods, so each can be held as an IPerChannelDbLevel*, as the mixer's bass,
// midrange and treble slots are; only their IIDs tell them apart.
struct IAudioVolumeLevel : public IPerChannelDbLevel {};
struct IAudioBass : public IPerChannelDbLevel {};
struct IAudioTreble : public IPerChannelDbLevel {};
struct IAudioMidrange : public IPerChannelDbLevel {};

// The same two methods as the endpoint volume's mute, here on a topology part.
struct IAudioMute : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL bMuted, LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMuted) = 0;
};

// IAudioAutoGainControl and IAudioLoudness share one shape, GetEnabled and SetEnabled, and differ
// only in IID.
struct IAudioAutoGainControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetEnabled(BOOL* pbEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEnabled(BOOL bEnable, LPCGUID pguidEventContext) = 0;
};

struct IAudioLoudness : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetEnabled(BOOL* pbEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEnabled(BOOL bEnable, LPCGUID pguidEventContext) = 0;
};

struct IAudioInputSelector : public IUnknown {
  // The selection is a part's local ID, the kind IPart::GetLocalId returns.
  virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT* pnIdSelected) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSelection(UINT nIdSelect, LPCGUID pguidEventContext) = 0;
};

struct IAudioPeakMeter : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pcChannels) = 0;
  // nChannel runs from 0 to GetChannelCount minus one.
  virtual HRESULT STDMETHODCALLTYPE GetLevel(UINT nChannel, float* pfLevel) = 0;
};

struct IKsJackDescription : public IUnknown {
  // GetJackCount bounds nJack; each call fills one KSJACK_DESCRIPTION.
  virtual HRESULT STDMETHODCALLTYPE GetJackCount(UINT* pcJacks) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetJackDescription(UINT nJack,
                                                       KSJACK_DESCRIPTION* pDescription) = 0;
};
