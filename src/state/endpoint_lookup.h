// Finding an endpoint by a piece of its ID text, activating its controls, and
// the narrow copies of friendly names the library keeps and hands out.
#pragma once

#include "platform/platform.h"

// Finds the first active endpoint of `flow` whose ID contains `idText`, ignoring
// the case of A-Z, and records its ID and friendly name in the mixer state.
// 0 when found, -1 otherwise (the mixer state is then unchanged).
int FindEndpointById(const char* idText, EDataFlow flow);

// Runs the lookup, then activates the endpoint's IDeviceTopology into
// `topologyOut` (result not examined; the place must be empty) and its
// IAudioEndpointVolume into `endpointVolumeOut`, releasing what that slot held
// just before. 0 when the endpoint volume was activated, 1 otherwise;
// `topologyOut` may then hold an object the caller owns.
int ActivateEndpointControls(const char* idText, EDataFlow flow, IDeviceTopology** topologyOut,
                             IAudioEndpointVolume** endpointVolumeOut);

// A new zero-terminated copy on the library heap holding the low byte of each
// UTF-16 unit of `text` (null counts as empty); null only when memory runs out.
char* BstrToNarrow(BSTR text);

// Creates the platform's device enumerator; S_OK or the failure.
HRESULT CreateDeviceEnumerator(ComPtr<IMMDeviceEnumerator>& enumerator);

// Opens the endpoint's property store into `store` and reads the friendly-name
// property into `value`, whatever result the read gives; a store that cannot be
// opened leaves both empty.
void ReadFriendlyNameValue(IMMDevice* device, ComPtr<IPropertyStore>& store,
                           PropVariantValue& value);

// The friendly name's value as text: VT_LPWSTR and VT_BSTR as they are (a null
// pointer as empty), VT_EMPTY empty, the integer types in decimal. Any other
// type (floating-point, Boolean, date, file time, GUID, vectors) converts to no
// text (`text` null, result true), where the platform's PropVariantToBSTR would
// give text for many of them. The library converts by itself because Wine 8's
// property-system library has no PropVariantToBSTR, and real friendly names are
// VT_LPWSTR. False only when memory runs out.
bool FriendlyNameText(const PROPVARIANT& value, Bstr& text);

// The narrow friendly name (see BstrToNarrow) of a property value; a value that
// converts to no text gives an empty name. False only when memory runs out.
bool NarrowFriendlyName(const PROPVARIANT& value, HeapText& narrow);

// Copies `text` into a host buffer, cut to at most DeviceNameSize - 1 bytes and
// a zero; a null buffer is not written.
void CopyNameOut(char* destination, const char* text);
