// The texts of card files: UTF-8 and UTF-16, and interface names.
#include "card_file.h"

namespace sim {

namespace {

struct InterfaceEntry {
  const char* name;
  IID iid;
};

const InterfaceEntry Interfaces[] = {
    {"IUnknown", __uuidof(IUnknown)},
    {"IMMDeviceEnumerator", __uuidof(IMMDeviceEnumerator)},
    {"IMMDeviceCollection", __uuidof(IMMDeviceCollection)},
    {"IMMDevice", __uuidof(IMMDevice)},
    {"IPropertyStore", __uuidof(IPropertyStore)},
    {"IAudioEndpointVolume", __uuidof(IAudioEndpointVolume)},
    {"IDeviceTopology", __uuidof(IDeviceTopology)},
    {"IConnector", __uuidof(IConnector)},
    {"IPart", __uuidof(IPart)},
    {"IPartsList", __uuidof(IPartsList)},
    {"IPerChannelDbLevel", __uuidof(IPerChannelDbLevel)},
    {"IAudioVolumeLevel", __uuidof(IAudioVolumeLevel)},
    {"IAudioBass", __uuidof(IAudioBass)},
    {"IAudioTreble", __uuidof(IAudioTreble)},
    {"IAudioMidrange", __uuidof(IAudioMidrange)},
    {"IAudioMute", __uuidof(IAudioMute)},
    {"IAudioAutoGainControl", __uuidof(IAudioAutoGainControl)},
    {"IAudioLoudness", __uuidof(IAudioLoudness)},
    {"IAudioInputSelector", __uuidof(IAudioInputSelector)},
    {"IAudioPeakMeter", __uuidof(IAudioPeakMeter)},
    {"IKsJackDescription", __uuidof(IKsJackDescription)},
};

}  // namespace

std::u16string FromUtf8(const std::string& text, const std::string& place) {
  std::u16string wide;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80                   ? 0
                      : lead >= 0xF0 && lead < 0xF5 ? 3
                      : lead >= 0xE0                ? 2
                      : lead >= 0xC2 && lead < 0xE0 ? 1
                                                    : -1;
    if (extra < 0) FailAt(place, "not UTF-8 text");
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) FailAt(place, "not UTF-8 text");
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) FailAt(place, "not UTF-8 text");
      code = (code << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
      FailAt(place, "not UTF-8 text");
    if (code >= 0x10000) {
      wide += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<char16_t>(code);
    }
    i += 1 + extra;
  }
  return wide;
}

std::string ToUtf8(const std::u16string& text) {
  std::string narrow;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;  // a lone surrogate
    }
    if (code < 0x80) {
      narrow += static_cast<char>(code);
    } else if (code < 0x800) {
      narrow += static_cast<char>(0xC0 | (code >> 6));
      narrow += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      narrow += static_cast<char>(0xE0 | (code >> 12));
      narrow += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      narrow += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      narrow += static_cast<char>(0xF0 | (code >> 18));
      narrow += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      narrow += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      narrow += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return narrow;
}

const IID* InterfaceByName(const std::string& name) {
  for (const InterfaceEntry& entry : Interfaces)
    if (name == entry.name) return &entry.iid;
  return nullptr;
}

const char* InterfaceName(const IID& iid) {
  for (const InterfaceEntry& entry : Interfaces)
    if (iid == entry.iid) return entry.name;
  return nullptr;
}

}  // namespace sim
