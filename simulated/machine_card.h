// A machine as plain data, and its card file (docs/card-files.md). The
// simulated service writes its World through it (sim::CardOf), and vsmix
// capture writes the machine it reads through the platform; neither the model
// nor the writer needs the simulated service, so vsmix.exe builds it on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace sim {

// A card file that cannot be loaded, or a machine that cannot be written as
// one. A loading error names the place of the fault: "<source>:<line>:<column>"
// for a syntax error, "<source>: /json/pointer" for a value that is wrong where
// it stands.
class CardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A decibel level control: one range for every channel, as the card has it,
// and a level per channel.
struct LevelCard {
  float minDb = 0, maxDb = 0, stepDb = 0;
  std::vector<float> levelsDb;
};

struct PartCard {
  std::string key;   // unique within the adapter
  std::string name;  // UTF-8
  bool connector = false;
  // None: the part's place in its adapter, as the card loads it by default.
  std::optional<UINT> localId;
  GUID subType = {};  // GUID_NULL: none given
  std::optional<LevelCard> volume, bass, treble, midrange;
  std::optional<bool> mute, autoGain, loudness;
  std::optional<UINT> inputSelector;  // the selected input's local ID
  std::optional<UINT> peakMeter;      // the peak meter's channel count
  // A connector's type, and its jacks where it describes them.
  ConnectorType connectorType = Physical_External;
  std::optional<std::vector<KSJACK_DESCRIPTION>> jacks;
  // Indices into the adapter's parts, each list in its own order.
  std::vector<std::size_t> incoming, outgoing;
};

// The card writes a part's local ID only where it differs from its place.
struct AdapterCard {
  std::string key;
  std::string deviceId;
  std::vector<PartCard> parts;
};

// How the property store answers for the friendly name: VT_LPWSTR or VT_BSTR
// (a null text when `nullText`), VT_EMPTY, VT_R8 42, or a whole number of an
// integer type (`number`; a VT_UI8 value as its bits).
struct NameValueCard {
  VARTYPE type = VT_LPWSTR;
  bool nullText = false;
  std::int64_t number = 0;
};

struct EndpointVolumeCard {
  float minDb = -65.25f, maxDb = 0, stepDb = 0.75f;
  unsigned channels = 2;
  float masterDb = 0;
  std::vector<float> channelDb;  // the master reads as the loudest
  bool mute = false;
};

struct PartPlace {
  std::size_t adapter = 0, part = 0;
};

// The property store's keys beyond the friendly name, where they are given.
struct EndpointPropertiesCard {
  std::optional<std::string> description, interfaceName, guid;  // UTF-8
  std::optional<UINT> formFactor;
};

struct EndpointCard {
  std::string key;
  std::string id;
  EDataFlow flow = eRender;
  std::string name;
  NameValueCard nameValue;
  EndpointPropertiesCard properties;
  DWORD state = DEVICE_STATE_ACTIVE;
  bool topology = true;
  std::optional<PartPlace> connectedTo;
  std::optional<EndpointVolumeCard> volume;  // none: the card's default volume
};

// Who wrote a captured card, and what the capture could not read or the card
// cannot say.
struct CaptureNote {
  std::string by;
  std::vector<std::string> problems;
};

struct MachineCard {
  UINT codePage = 1252;
  std::vector<AdapterCard> adapters;
  std::vector<EndpointCard> endpoints;
  // The default endpoint (an index into `endpoints`) by flow (render, capture)
  // and role (console, multimedia, communications).
  std::array<std::array<std::optional<std::size_t>, 3>, 2> defaults;
  std::optional<CaptureNote> capture;
};

// The machine as a card file that sim::LoadCard loads. The links are written
// as two-part paths in an order that gives every part its incoming and
// outgoing lists in their own order; where the lists allow no such order, the
// paths follow the outgoing lists and each part whose incoming list comes out
// in another order names its order. Incoming lists that name links no
// outgoing list has are a problem of a captured machine (one with `capture`),
// whose card keeps the outgoing lists' links; any other machine with them, or
// with a name type or an endpoint state that a card cannot give, is refused
// with a CardError.
nlohmann::json WriteMachineCard(const MachineCard& machine);

// A part's subtype as the card writes it: the name of a node type or
// connector category the card knows ("volume", "speaker", ...), or else
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". SubTypeOf reads either form (the
// GUID's hexadecimal digits in any case) and is empty for anything else.
std::string SubTypeText(const GUID& subType);
std::optional<GUID> SubTypeOf(const std::string& text);
// The names SubTypeText gives, for messages.
std::string SubTypeNames();

// The names a card gives connector types and endpoint form factors; a form
// factor beyond the known ones has none (null) and is written as a number.
const std::vector<std::pair<ConnectorType, const char*>>& ConnectorTypeNames();
const char* ConnectorTypeName(ConnectorType type);
const char* FormFactorName(UINT formFactor);

// A float as the double of its shortest decimal text, so that the file reads
// -0.1, not -0.10000000149011612, and loads as the same float.
double ShortFloat(float value);

}  // namespace sim
