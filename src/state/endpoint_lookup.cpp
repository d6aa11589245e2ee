#include "state/endpoint_lookup.h"

#include <cstdint>
#include <iterator>

#include "state/mixer_state.h"
#include "topology/discovery_observer.h"

HRESULT CreateDeviceEnumerator(ComPtr<IMMDeviceEnumerator>& enumerator) {
  const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(IMMDeviceEnumerator), enumerator.put_void());
  if (hr != S_OK) enumerator.reset();
  return hr;
}

char* BstrToNarrow(BSTR text) {
  const UINT length = SysStringLen(text);
  auto* narrow = static_cast<char*>(LibraryMalloc(static_cast<std::size_t>(length) + 1));
  if (narrow == nullptr) return nullptr;
  for (UINT i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
  narrow[length] = 0;
  return narrow;
}

void ReadFriendlyNameValue(IMMDevice* device, ComPtr<IPropertyStore>& store,
                           PropVariantValue& value) {
  if (device->OpenPropertyStore(STGM_READ, store.put()) != S_OK) return;
  // Not examined: a success code such as INPLACE_S_TRUNCATED still delivers the
  // value, and a failure delivers none, leaving the value empty.
  store->GetValue(PKEY_Device_FriendlyName, value.put());
}

namespace {

// The decimal text of a whole number, as the platform's conversions write it.
Bstr DecimalText(bool negative, std::uint64_t magnitude) {
  WCHAR digits[24];
  WCHAR* start = std::end(digits);
  *--start = 0;
  do {
    *--start = static_cast<WCHAR>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--start = '-';
  return Bstr(SysAllocString(start));
}

Bstr SignedText(std::int64_t value) {
  const bool negative = value < 0;
  // The magnitude of INT64_MIN has no int64 value; in unsigned arithmetic it has.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return DecimalText(negative, magnitude);
}

Bstr UnsignedText(std::uint64_t value) { return DecimalText(false, value); }

// A null text counts as empty.
const WCHAR* TextOrEmpty(const WCHAR* text) {
  static const WCHAR kEmpty[1] = {0};
  return text != nullptr ? text : kEmpty;
}

}  // namespace

bool FriendlyNameText(const PROPVARIANT& value, Bstr& text) {
  switch (value.vt) {
    case VT_EMPTY:
      text = Bstr(SysAllocString(TextOrEmpty(nullptr)));
      break;
    case VT_LPWSTR:
      text = Bstr(SysAllocString(TextOrEmpty(value.pwszVal)));
      break;
    case VT_BSTR:  // its recorded length, as a BSTR may hold zeros
      text = Bstr(value.bstrVal != nullptr
                      ? SysAllocStringLen(value.bstrVal, SysStringLen(value.bstrVal))
                      : SysAllocString(TextOrEmpty(nullptr)));
      break;
    case VT_I1:
      text = SignedText(static_cast<signed char>(value.cVal));
      break;
    case VT_UI1:
      text = UnsignedText(value.bVal);
      break;
    case VT_I2:
      text = SignedText(value.iVal);
      break;
    case VT_UI2:
      text = UnsignedText(value.uiVal);
      break;
    case VT_I4:
      text = SignedText(value.lVal);
      break;
    case VT_UI4:
      text = UnsignedText(value.ulVal);
      break;
    case VT_I8:
      text = SignedText(value.hVal.QuadPart);
      break;
    case VT_UI8:
      text = UnsignedText(value.uhVal.QuadPart);
      break;
    case VT_INT:
      text = SignedText(value.intVal);
      break;
    case VT_UINT:
      text = UnsignedText(value.uintVal);
      break;
    default:
      text.reset();  // a conversion that fails: no text
      return true;
  }
  return static_cast<bool>(text);
}

bool NarrowFriendlyName(const PROPVARIANT& value, HeapText& narrow) {
  Bstr name;
  if (!FriendlyNameText(value, name)) return false;
  narrow.attach(BstrToNarrow(name.get()));
  return static_cast<bool>(narrow);
}

void CopyNameOut(char* destination, const char* text) {
  if (destination == nullptr) return;
  int i = 0;
  for (; i < DeviceNameSize - 1 && text[i] != 0; ++i) destination[i] = text[i];
  destination[i] = 0;
}

int FindEndpointById(const char* idText, EDataFlow flow) {
  if (idText == nullptr) return -1;

  ComApartment com;
  // Let go in the reverse order: the enumerator before the collection.
  ComPtr<IMMDeviceCollection> collection;
  ComPtr<IMMDeviceEnumerator> enumerator;
  if (CreateDeviceEnumerator(enumerator) != S_OK) return -1;
  if (enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection.put()) != S_OK)
    return -1;
  UINT count = 0;
  if (collection->GetCount(&count) != S_OK) return -1;

  // The search text, terminator included, in the ANSI code page.
  const int length = lstrlenA(idText);
  Bstr search(SysAllocStringLen(nullptr, static_cast<UINT>(length) + 1));
  if (!search) return -1;
  if (MultiByteToWideChar(CP_ACP, 0, idText, length + 1, search.get(), length + 1) == 0) return -1;
  LowerAsciiInPlace(search.get());

  for (UINT index = 0; index < count; ++index) {
    // An endpoint passed over lets go of its ID, name value, store and itself,
    // in that order.
    ComPtr<IMMDevice> device;
    if (collection->Item(index, device.put()) != S_OK) continue;  // passed over
    ComPtr<IPropertyStore> store;
    PropVariantValue friendlyName;
    ReadFriendlyNameValue(device.get(), store, friendlyName);
    CoTaskMemText id;
    if (device->GetId(id.put()) != S_OK) continue;  // passed over
    LowerAsciiInPlace(id.get());
    if (FindWideText(id.get(), search.get()) == nullptr) continue;

    // The new name and ID are in hand before the recorded ones are let go, so
    // that a failure leaves the recorded endpoint as it was.
    HeapText narrowName;
    if (!NarrowFriendlyName(friendlyName.get(), narrowName)) return -1;
    CoTaskMemText currentId;
    if (device->GetId(currentId.put()) != S_OK) continue;  // passed over, as above
    LibraryFree(Mixer.CurrentDeviceName);
    Mixer.CurrentDeviceName = narrowName.detach();
    CoTaskMemFree(Mixer.CurrentDeviceId);
    Mixer.CurrentDeviceId = currentId.detach();

    if (Mixer.Observer != nullptr)
      Mixer.Observer->EndpointFound(Mixer.CurrentDeviceId, Mixer.CurrentDeviceName);
    search.reset();
    store.reset();
    device.reset();
    enumerator.reset();
    collection.reset();
    friendlyName.clear();
    return 0;  // then the lower-cased ID and COM
  }
  return -1;
}

int ActivateEndpointControls(const char* idText, EDataFlow flow, IDeviceTopology** topologyOut,
                             IAudioEndpointVolume** endpointVolumeOut) {
  if (FindEndpointById(idText, flow) != 0) return 1;

  ComApartment com;
  ComPtr<IMMDeviceEnumerator> enumerator;
  if (CreateDeviceEnumerator(enumerator) != S_OK) return 1;
  ComPtr<IMMDevice> device;
  const HRESULT found = enumerator->GetDevice(Mixer.CurrentDeviceId, device.put());
  enumerator.reset();
  if (StepFailed(found, "IMMDeviceEnumerator::GetDevice")) return 1;

  // Not examined: callers test the pointer.
  const HRESULT topologyActivated = device->Activate(__uuidof(IDeviceTopology), CLSCTX_ALL, nullptr,
                                                     reinterpret_cast<void**>(topologyOut));
  if (Mixer.Observer != nullptr)
    Mixer.Observer->ActivationTried(nullptr, __uuidof(IDeviceTopology), topologyActivated, nullptr);
  // A slot still held (the default devices opened again) keeps its control
  // until here, whatever failed before.
  ReleaseSlot(*endpointVolumeOut);
  const HRESULT activated = device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER,
                                             nullptr, reinterpret_cast<void**>(endpointVolumeOut));
  if (Mixer.Observer != nullptr)
    Mixer.Observer->ActivationTried(nullptr, __uuidof(IAudioEndpointVolume), activated,
                                    endpointVolumeOut);
  if (activated != S_OK) {
    // A success code other than S_OK still delivers an object; the slot stays empty.
    ReleaseSlot(*endpointVolumeOut);
    return 1;
  }
  return 0;
}
