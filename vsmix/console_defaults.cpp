// The console role's default endpoints, asked of the platform directly: the
// exports open the defaults but do not say which endpoints they are.
#include "mixer.h"
#include "platform/com_holders.h"
#include "platform/platform.h"
#include "wide_text.h"

namespace vsmix {

namespace {

std::string DefaultEndpointId(IMMDeviceEnumerator* enumerator, EDataFlow flow) {
  ComPtr<IMMDevice> device;
  CoTaskMemText id;
  if (enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.put()) != S_OK ||
      device->GetId(id.put()) != S_OK || !id)
    return {};
  return WideToUtf8(id.get());
}

}  // namespace

void MarkConsoleDefaults(EndpointLists& lists) {
  ComApartment com;
  ComPtr<IMMDeviceEnumerator> enumerator;
  if (CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                       __uuidof(IMMDeviceEnumerator), enumerator.put_void()) != S_OK)
    return;
  for (auto [flow, entries] :
       {std::pair{eRender, &lists.play}, std::pair{eCapture, &lists.record}}) {
    const std::string id = DefaultEndpointId(enumerator.get(), flow);
    for (EndpointEntry& entry : *entries)
      entry.consoleDefault = !id.empty() && entry.result == 0 && entry.id == id;
  }
}

}  // namespace vsmix
