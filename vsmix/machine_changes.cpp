/*
 * Lists every playback and record endpoint through the platform's device enumerator, with its ID,
 * flow, state and friendly name, and finds the one a user's text names within that list.
 * FindMachineEndpoint enumerates again on each call, so every lookup sees the machine as it is at
 * that moment. One shared table turns state words into the platform's values and back, so parsing
 * and printing agree. Bad input is thrown as std::invalid_argument, listing the candidates.
 */
#include "machine_changes.h"

#include <stdexcept>

#include "platform/com_holders.h"
#include "platform/platform.h"
#include "state/endpoint_lookup.h"
#include "wide_text.h"

namespace vsmix {

namespace {

// Folds ASCII A-Z only; the bytes of multibyte UTF-8 characters pass through unchanged.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Each entry starts with a newline and two spaces, so the list reads as an indented block after
// the message.
std::string Candidates(const std::vector<MachineEndpoint>& endpoints) {
  std::string text;
  for (const MachineEndpoint& endpoint : endpoints)
    text += "\n  " + std::string(endpoint.capture ? "record   " : "playback ") + endpoint.id +
            "  \"" + endpoint.name + "\" (" + StateName(endpoint.state) + ")";
  return text;
}

// StateNamed and StateName both search this table, so each word prints back as itself.
const std::pair<const char*, std::uint32_t> States[] = {{"active", DEVICE_STATE_ACTIVE},
                                                        {"disabled", DEVICE_STATE_DISABLED},
                                                        {"notpresent", DEVICE_STATE_NOTPRESENT},
                                                        {"unplugged", DEVICE_STATE_UNPLUGGED}};

}  // namespace

std::vector<MachineEndpoint> AllEndpoints() {
  std::vector<MachineEndpoint> endpoints;
  ComApartment com;
  ComPtr<IMMDeviceEnumerator> enumerator;
  // If the enumerator cannot be created, the list comes back empty rather than throwing.
  if (CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                       __uuidof(IMMDeviceEnumerator), enumerator.put_void()) != S_OK)
    return endpoints;
  // Render endpoints come before capture endpoints in the result.
  for (EDataFlow flow : {eRender, eCapture}) {
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    // A flow that cannot be enumerated is skipped; the other flow is still listed.
    if (enumerator->EnumAudioEndpoints(flow, DEVICE_STATEMASK_ALL, collection.put()) != S_OK ||
        collection->GetCount(&count) != S_OK)
      continue;
    for (UINT index = 0; index < count; ++index) {
      ComPtr<IMMDevice> device;
      CoTaskMemText id;
      if (collection->Item(index, device.put()) != S_OK || device->GetId(id.put()) != S_OK || !id)
        continue;
      MachineEndpoint endpoint;
      endpoint.id = WideToUtf8(id.get());
      endpoint.capture = flow == eCapture;
      DWORD state = 0;
      // If GetState fails, the state stays 0.
      if (device->GetState(&state) == S_OK) endpoint.state = state;
      // The friendly name as the library reads it.
      ComPtr<IPropertyStore> store;
      PropVariantValue value;
      ReadFriendlyNameValue(device.get(), store, value);
      Bstr name;
      // If the friendly name cannot be read, the name stays empty, but the endpoint is still
      // listed.
      if (FriendlyNameText(value.get(), name) && name)
        endpoint.name =
            WideToUtf8(std::basic_string<WCHAR>(name.get(), SysStringLen(name.get())).c_str());
      endpoints.push_back(endpoint);
    }
  }
  return endpoints;
}

MachineEndpoint FindMachineEndpoint(const std::string& device) {
  // "name:abc" searches names for "abc", "id:abc" searches IDs for "abc", and plain "abc" searches
  // IDs too.
  const bool byName = device.rfind("name:", 0) == 0;
  const std::string text = byName                        ? device.substr(5)
                           : device.rfind("id:", 0) == 0 ? device.substr(3)
                                                         : device;
  const std::vector<MachineEndpoint> endpoints = AllEndpoints();
  // The endpoints are enumerated before this check, so even the empty-text error lists them.
  if (text.empty())
    throw std::invalid_argument("\"" + device + "\" names no endpoint: the text is empty;" +
                                " the endpoints:" + Candidates(endpoints));
  std::vector<MachineEndpoint> matches;
  for (const MachineEndpoint& endpoint : endpoints) {
    // In ID mode an exact ID wins at once, even when other IDs also contain the text.
    if (!byName && endpoint.id == text) return endpoint;  // a whole ID
    if (Lower(byName ? endpoint.name : endpoint.id).find(Lower(text)) != std::string::npos)
      matches.push_back(endpoint);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty())
    throw std::invalid_argument("\"" + device +
                                "\" names no endpoint; the endpoints:" + Candidates(endpoints));
  throw std::invalid_argument("\"" + device + "\" names several endpoints:" + Candidates(matches));
}

std::uint32_t StateNamed(const std::string& word) {
  for (const auto& [name, state] : States)
    if (word == name) return state;
  throw std::invalid_argument("unknown state \"" + word +
                              "\": give active, disabled, notpresent or unplugged");
}

std::string StateName(std::uint32_t state) {
  for (const auto& [name, value] : States)
    if (state == value) return name;
  // A value missing from the table, such as a combination of bits, prints as its number.
  return "state " + std::to_string(state);
}

// An empty word means all three roles (-1); otherwise the index into this array (0, 1 or 2) is the
// role.
int RoleNamed(const std::string& word) {
  if (word.empty()) return -1;
  const char* const roles[] = {"console", "multimedia", "communications"};
  for (int role = 0; role < 3; ++role)
    if (word == roles[role]) return role;
  throw std::invalid_argument("unknown role \"" + word +
                              "\": give console, multimedia or communications, or none for all "
                              "three");
}

}  // namespace vsmix
