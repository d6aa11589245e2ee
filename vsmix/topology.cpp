/*
 * Reads the device topology behind chosen audio endpoints and renders it three ways: an aligned
 * text table, a Graphviz digraph and JSON. ReadTopologies resolves each wanted role to an active
 * endpoint and calls ReadGraph. ReadGraph records the endpoint's own volume, then has GraphReader
 * walk the adapter's parts breadth first, starting from the part the endpoint connects to and from
 * the adapter's connectors. For each part it keeps the name, keywords, shown controls and links.
 * Held marks from the opening record then flag the controls the mixer holds and attach their vsmix
 * names. FormatTopology, FormatDot and TopologyJson only read the finished graphs.
 */
#include "topology.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <stdexcept>

#include "VelmoraSound.h"
#include "capture.h"
#include "control_interfaces.h"
#include "opening_record.h"
#include "platform/com_holders.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "service.h"
#include "state/card_opening.h"
#include "state/endpoint_lookup.h"
#include "topology/part_keywords.h"
#include "topology/part_search.h"
#include "wide_text.h"

namespace vsmix {

namespace {

using WideString = std::basic_string<WCHAR>;

// The capture's bound on one adapter's parts; a graph beyond it is cut there, and says so.
constexpr std::size_t MaxParts = CaptureBounds{}.parts;

// The controls topology shows: levels and switches, not selectors or meters.
bool Shown(const ControlInterface& control) {
  return control.kind != ControlKind::InputSelector && control.kind != ControlKind::PeakMeter;
}

// A null text gives an empty string.
std::string TakeText(CoTaskMemText& text) { return text ? WideToUtf8(text.get()) : std::string(); }

// The part-name keywords a name contains, each tested by the library's own
// name test.
std::vector<std::string> KeywordsOf(const WCHAR* name) {
  std::vector<std::string> found;
  WideString lowered(name);
  LowerAsciiInPlace(lowered.data());
  // Each keyword is tested alone, as a one-element list, so every keyword the name holds is found
  // and not only the first. A keyword that appears in several lists is kept once, in the order
  // line input, mic input, then boost.
  for (KeywordList list : {KeywordList(part_keywords::LineInput),
                           KeywordList(part_keywords::MicInput), KeywordList(part_keywords::Boost)})
    for (const char* const& keyword : list)
      if (KeywordInLoweredName(lowered.c_str(), KeywordList(&keyword, 1)) != nullptr &&
          std::find(found.begin(), found.end(), keyword) == found.end())
        found.push_back(keyword);
  return found;
}

// The state of a control just activated, read through its own interface.
PartControl ReadControl(const ControlInterface& control, IUnknown* activated) {
  PartControl state;
  state.interfaceName = control.name;
  if (control.kind == ControlKind::Level) {
    // Activate was asked for control.iid, so the pointer already is that interface and is only
    // reinterpreted. Channel 0's level stands for the whole control, and any failed read leaves
    // its field unset.
    auto* level = static_cast<IPerChannelDbLevel*>(static_cast<void*>(activated));
    float value = 0, bottom = 0, top = 0, step = 0;
    if (level->GetLevel(0, &value) == S_OK) state.levelDb = value;
    state.channelsDb = ReadChannelLevels(level);
    if (level->GetLevelRange(0, &bottom, &top, &step) == S_OK)
      state.range = Range{bottom, top, step};
  } else {
    BOOL enabled = FALSE;
    HRESULT read = E_FAIL;
    // Any kind other than Level, Mute or AutoGain is read through IAudioLoudness.
    if (control.kind == ControlKind::Mute)
      read = static_cast<IAudioMute*>(static_cast<void*>(activated))->GetMute(&enabled);
    else if (control.kind == ControlKind::AutoGain)
      read =
          static_cast<IAudioAutoGainControl*>(static_cast<void*>(activated))->GetEnabled(&enabled);
    else
      read = static_cast<IAudioLoudness*>(static_cast<void*>(activated))->GetEnabled(&enabled);
    // Left unset when the read fails, so the formatters show no on or off for this control.
    if (read == S_OK) state.enabled = enabled != FALSE;
  }
  return state;
}

// Visits every part reachable from the connectors, following the incoming
// and outgoing lists.
class GraphReader {
 public:
  explicit GraphReader(EndpointGraph& graph) : graph_(graph) {}

  // Records `part` when it is new; its local ID, or false when it has none.
  bool Add(ComPtr<IPart> part, unsigned& id) {
    UINT localId = 0;
    // A part without a local ID cannot be named in links, so it is skipped.
    if (part->GetLocalId(&localId) != S_OK) return false;
    id = localId;
    // A part met again still reports its ID, so the link to it is recorded, but it is not queued a
    // second time.
    if (known_.count(localId) != 0) return true;
    // At the bound, new parts and the links to them are dropped, and partsStopped tells the
    // formatters so.
    if (graph_.parts.size() == MaxParts) {
      graph_.partsStopped = true;
      return false;
    }
    // The index here equals the position the push_back below gives the entry.
    known_[localId] = graph_.parts.size();
    TopologyPart entry;
    entry.id = localId;
    CoTaskMemText name;
    // A name that cannot be read has no keyword, as the library's test finds.
    if (part->GetName(name.put()) == S_OK && name) {
      entry.keywords = KeywordsOf(name.get());
      entry.name = TakeText(name);
    }
    // A part whose type cannot be read counts as a subunit.
    PartType type = Subunit;
    entry.connector = part->GetPartType(&type) == S_OK && type == Connector;
    std::size_t count = 0;
    const ControlInterface* interfaces = PartControlInterfaces(count);
    for (std::size_t index = 0; index < count; ++index) {
      const ControlInterface& control = interfaces[index];
      if (!Shown(control)) continue;
      ComPtr<IUnknown> activated;
      // A control the part does not offer fails to activate and is not listed.
      if (part->Activate(CLSCTX_ALL, control.iid, activated.put_void()) == S_OK)
        entry.controls.push_back(ReadControl(control, activated.get()));
    }
    graph_.parts.push_back(entry);
    pending_.push_back(std::move(part));
    return true;
  }

  // Add queues only new parts, so each part's links are read once and the loop ends when no new
  // part turns up, after at most MaxParts rounds. Only parts whose ID Add already read are queued
  // here.
  void Run() {
    while (!pending_.empty()) {
      ComPtr<IPart> part = std::move(pending_.front());
      pending_.pop_front();
      UINT id = 0;
      part->GetLocalId(&id);
      ComPtr<IPartsList> incoming, outgoing;
      if (part->EnumPartsIncoming(incoming.put()) == S_OK) Links(incoming.get(), id, true);
      if (part->EnumPartsOutgoing(outgoing.put()) == S_OK) Links(outgoing.get(), id, false);
    }
  }

 private:
  void Links(IPartsList* list, UINT from, bool incoming) {
    UINT count = 0;
    if (list->GetCount(&count) != S_OK) return;
    for (UINT index = 0; index < count; ++index) {
      ComPtr<IPart> linked;
      unsigned id = 0;
      if (list->GetPart(index, linked.put()) != S_OK || !Add(std::move(linked), id)) continue;
      // The entry for `from` is looked up after Add, because Add's push_back may reallocate
      // graph_.parts and leave an earlier reference dangling.
      TopologyPart& part = graph_.parts[known_.at(from)];
      (incoming ? part.incoming : part.outgoing).push_back(id);
    }
  }

  EndpointGraph& graph_;
  // Maps a local ID to its index in graph_.parts. These indices hold only until ReadGraph sorts
  // the parts after the walk.
  std::map<UINT, std::size_t> known_;
  // Parts already recorded whose links are not yet read, taken first in first out, which makes the
  // walk breadth first.
  std::deque<ComPtr<IPart>> pending_;
};

// Fills `graph` for one endpoint: its ID, friendly name and endpoint volume when readable, then
// its parts. A missing topology or connector ends the reading with a problem. An unreadable
// adapter also sets a problem, but the walk still goes on through the linked parts.
void ReadGraph(IMMDevice* device, EndpointGraph& graph) {
  CoTaskMemText id;
  if (device->GetId(id.put()) == S_OK) graph.endpointId = TakeText(id);
  {
    // The friendly name as the library reads it, of whatever type it comes.
    ComPtr<IPropertyStore> store;
    PropVariantValue value;
    ReadFriendlyNameValue(device, store, value);
    Bstr name;
    if (FriendlyNameText(value.get(), name) && name)
      graph.endpointName = WideToUtf8(WideString(name.get(), SysStringLen(name.get())).c_str());
  }
  {
    ComPtr<IAudioEndpointVolume> volume;
    if (device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, volume.put_void()) ==
        S_OK) {
      PartControl state;
      state.interfaceName = "IAudioEndpointVolume";
      float level = 0, bottom = 0, top = 0, step = 0;
      UINT channels = 0;
      BOOL mute = FALSE;
      if (volume->GetChannelVolumeLevel(0, &level) == S_OK) state.levelDb = level;
      if (volume->GetVolumeRange(&bottom, &top, &step) == S_OK)
        state.range = Range{bottom, top, step};
      // enabled holds the mute state here, so true means muted.
      if (volume->GetMute(&mute) == S_OK) state.enabled = mute != FALSE;
      if (volume->GetChannelCount(&channels) == S_OK) graph.channels = channels;
      // At most MaxChannelsRead per-channel levels are kept, while channels records the full
      // count.
      for (UINT channel = 0; channel < std::min(graph.channels, MaxChannelsRead); ++channel)
        if (volume->GetChannelVolumeLevel(channel, &level) == S_OK)
          state.channelsDb.push_back(level);
      graph.endpointVolume = state;
    }
  }
  // The walk starts at the endpoint topology's connector 0. From there it follows the connector it
  // is connected to, and that connector's IPart is the first part on the adapter side.
  ComPtr<IDeviceTopology> endpointTopology;
  ComPtr<IConnector> connector, farSide;
  ComPtr<IPart> attached;
  ComPtr<IDeviceTopology> adapter;
  if (device->Activate(__uuidof(IDeviceTopology), CLSCTX_ALL, nullptr,
                       endpointTopology.put_void()) != S_OK) {
    graph.problem = "the endpoint offers no topology";
    return;
  }
  // Each step runs only when the one before it succeeded.
  if (endpointTopology->GetConnector(0, connector.put()) != S_OK ||
      connector->GetConnectedTo(farSide.put()) != S_OK ||
      farSide->QueryInterface(__uuidof(IPart), attached.put_void()) != S_OK) {
    graph.problem = "the endpoint's connector leads to no adapter";
    return;
  }
  // The library walks on from the part the endpoint leads to without the
  // adapter object; so does the reading, by the parts' links, where the
  // adapter cannot be had.
  const HRESULT adapterRead = GetPartTopology(attached.get(), adapter.put());
  if (adapterRead != S_OK)
    graph.problem = "IPart::GetTopologyObject answered " + ResultText(adapterRead) +
                    " on the part the endpoint leads to: the adapter's ID and connectors are "
                    "unknown, and the parts shown are those its links reach";
  CoTaskMemText adapterId;
  if (adapter && adapter->GetDeviceId(adapterId.put()) == S_OK)
    graph.adapterId = TakeText(adapterId);

  GraphReader reader(graph);
  // The attached part is added first, so it is visited first and attachedPart receives its ID. A
  // connector that has already been reached still yields its ID to connectors.
  reader.Add(std::move(attached), graph.attachedPart);
  UINT connectors = 0;
  if (adapter && adapter->GetConnectorCount(&connectors) == S_OK)
    for (UINT index = 0; index < connectors; ++index) {
      ComPtr<IConnector> each;
      ComPtr<IPart> part;
      unsigned partId = 0;
      if (adapter->GetConnector(index, each.put()) == S_OK &&
          each->QueryInterface(__uuidof(IPart), part.put_void()) == S_OK &&
          reader.Add(std::move(part), partId))
        graph.connectors.push_back(partId);
    }
  reader.Run();
  // This lists parts by local ID. Sorting reorders graph.parts, so known_'s indices are no longer
  // used once Run is done.
  std::sort(graph.parts.begin(), graph.parts.end(),
            [](const TopologyPart& a, const TopologyPart& b) { return a.id < b.id; });
}

// The first active endpoint of `flow` whose ID contains `text`, letters A-Z
// compared without case, as the library finds it.
bool FindEndpoint(IMMDeviceEnumerator* enumerator, EDataFlow flow, const std::string& text,
                  ComPtr<IMMDevice>& device) {
  if (text.empty()) return false;  // no default: an empty text would match any endpoint
  // Through the ANSI code page, terminator included, as the library's lookup
  // reads an ID text; no byte becomes more than one UTF-16 unit.
  WideString search(text.size() + 1, 0);
  // The buffer has room for one unit per byte plus the terminator. units counts the terminator, so
  // a three-byte text gives 4 and is cut back to 3.
  const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()) + 1,
                                        search.data(), static_cast<int>(search.size()));
  if (units == 0) return false;
  search.resize(static_cast<std::size_t>(units) - 1);
  LowerAsciiInPlace(search.data());
  ComPtr<IMMDeviceCollection> collection;
  UINT count = 0;
  if (enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection.put()) != S_OK ||
      collection->GetCount(&count) != S_OK)
    return false;
  // The first ID that contains the text wins, in enumeration order. Each ID is lowered in its own
  // buffer.
  for (UINT index = 0; index < count; ++index) {
    ComPtr<IMMDevice> candidate;
    CoTaskMemText id;
    if (collection->Item(index, candidate.put()) != S_OK || candidate->GetId(id.put()) != S_OK)
      continue;
    LowerAsciiInPlace(id.get());
    if (FindWideText(id.get(), search.c_str()) != nullptr) {
      device = std::move(candidate);
      return true;
    }
  }
  return false;
}

// Prepares text for double-quoted dot strings by putting a backslash before each quote and
// backslash, so a"b becomes a\"b.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Text inside a Graphviz HTML-like label.
std::string HtmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Gives a dash for none, else the IDs joined by commas: {3, 7} gives "3,7".
std::string Ids(const std::vector<unsigned>& ids) {
  if (ids.empty()) return "-";
  std::string text;
  for (unsigned id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

// " [master, master-mute]": the vsmix names of a held control.
std::string NamesText(const PartControl& control) {
  std::string text;
  for (const std::string& name : control.names) text += (text.empty() ? " [" : ", ") + name;
  return text.empty() ? text : text + "]";
}

// The control, its state and its vsmix names; `markHeld` adds a * to one the
// mixer holds.
std::string ControlText(const PartControl& control, bool markHeld = true) {
  // Builds the interface name, then a * if the control is held and markHeld is set, then the level
  // as " <n> dB", then " on" or " off" for a switch, then the bracketed names.
  std::string text = control.interfaceName + (markHeld && control.held ? "*" : "");
  if (control.levelDb) text += " " + Number(*control.levelDb) + " dB";
  if (control.enabled) text += *control.enabled ? " on" : " off";
  return text + NamesText(control);
}

std::string Controls(const TopologyPart& part) {
  if (part.controls.empty()) return "-";
  std::string text;
  for (const PartControl& control : part.controls)
    text += (text.empty() ? "" : ", ") + ControlText(control);
  return text;
}

// Marks `control` held, adding `names` where they are not yet, in table order.
void MarkHeld(PartControl& control, const std::vector<std::string>& names) {
  control.held = true;
  for (const std::string& name : names)
    if (std::find(control.names.begin(), control.names.end(), name) == control.names.end())
      control.names.push_back(name);
  // Names are sorted by their place in ControlNames. A name missing from that table gets the
  // table's size as its place, so it sorts after every listed name.
  const std::vector<std::string>& order = ControlNames();
  const auto place = [&order](const std::string& name) {
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  std::sort(control.names.begin(), control.names.end(),
            [&place](const std::string& a, const std::string& b) { return place(a) < place(b); });
}

// interface, held and names are always written; the level, channel levels, range and value appear
// only when they were read.
nlohmann::json ControlJson(const PartControl& control) {
  nlohmann::json out = {
      {"interface", control.interfaceName}, {"held", control.held}, {"names", control.names}};
  if (control.levelDb) out["levelDb"] = *control.levelDb;
  if (!control.channelsDb.empty()) out["channelsDb"] = control.channelsDb;
  if (control.range)
    out["range"] = {
        {"min", control.range->min}, {"max", control.range->max}, {"step", control.range->step}};
  // A switch's state as show gives it: true for on (a mute muted).
  if (control.enabled) out["value"] = *control.enabled;
  return out;
}

}  // namespace

// Produces one graph per wanted endpoint, in the order defaults, play, mic, line, aux, even when
// the endpoint is missing; the graph's problem then says why. A default's ID comes from the
// record's default IDs, index 0 for playback and 1 for capture. An absent ID becomes an empty
// text, which FindEndpoint refuses, so that graph reads "no such endpoint".
std::vector<EndpointGraph> ReadTopologies(const CardChoice& choice, OpeningRecord& record) {
  struct Wanted {
    const char* role;
    EDataFlow flow;
    const std::string* text;  // null: the default endpoint
  };
  std::vector<Wanted> wanted;
  if (choice.useDefault) {
    wanted.push_back({"playback", eRender, nullptr});
    wanted.push_back({"default capture", eCapture, nullptr});
  }
  if (!choice.play.empty()) wanted.push_back({"playback", eRender, &choice.play});
  if (!choice.mic.empty()) wanted.push_back({"microphone", eCapture, &choice.mic});
  if (!choice.line.empty()) wanted.push_back({"line", eCapture, &choice.line});
  if (choice.aux) wanted.push_back({"aux", eRender, &*choice.aux});

  const std::vector<HeldMark> marks = HeldMarks(record);
  const auto& defaults = record.recorder.defaultIds;

  std::vector<EndpointGraph> graphs;
  // Declared before the enumerator, so the enumerator is destroyed before this object.
  ComApartment com;
  ComPtr<IMMDeviceEnumerator> enumerator;
  const HRESULT created =
      CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                       __uuidof(IMMDeviceEnumerator), enumerator.put_void());
  for (const Wanted& want : wanted) {
    EndpointGraph graph;
    graph.role = want.role;
    ComPtr<IMMDevice> device;
    if (created != S_OK) {
      graph.problem = "the device enumerator is not available";
    } else if (!FindEndpoint(
                   enumerator.get(), want.flow,
                   want.text ? *want.text : defaults[want.flow == eRender ? 0 : 1].value_or(""),
                   device)) {
      graph.problem = "no such endpoint";
    } else {
      ReadGraph(device.get(), graph);
    }
    for (const HeldMark& mark : marks) {
      // A mark of the aux endpoint, whose ID the record does not know, is the aux graph's.
      const bool sameEndpoint =
          mark.role == "aux" ? graph.role == "aux" : mark.endpointId == graph.endpointId;
      // A mark without a part ID belongs to the endpoint volume and is matched by endpoint and
      // interface name.
      if (!mark.partId) {
        if (graph.endpointVolume && sameEndpoint &&
            mark.interfaceName == graph.endpointVolume->interfaceName)
          MarkHeld(*graph.endpointVolume, {mark.control});
        continue;
      }
      // Every endpoint's graph shows its whole adapter; where the adapter could
      // not be read, the parts reached from the endpoint are its own.
      const bool sameAdapter = !mark.adapterId.empty() && mark.adapterId == graph.adapterId;
      const bool adapterUnknown = mark.adapterId.empty() || graph.adapterId.empty();
      if (!sameAdapter && !(adapterUnknown && sameEndpoint)) continue;
      for (TopologyPart& part : graph.parts)
        for (PartControl& control : part.controls)
          if (*mark.partId == part.id && mark.interfaceName == control.interfaceName)
            MarkHeld(control, {mark.control});
    }
    graphs.push_back(std::move(graph));
  }
  return graphs;
}

// For each graph, writes a heading line, the endpoint ID and volume when known, and any problem. A
// table of parts follows unless none were read, and a blank line ends the graph.
std::string FormatTopology(const std::vector<EndpointGraph>& graphs) {
  std::string text;
  for (const EndpointGraph& graph : graphs) {
    text += graph.role + ": " + (graph.endpointName.empty() ? "-" : graph.endpointName) + "\n";
    if (!graph.endpointId.empty()) text += "  endpoint " + graph.endpointId + "\n";
    if (const std::optional<PartControl>& volume = graph.endpointVolume) {
      text += volume->held ? "  volume*  " : "  volume   ";
      text += volume->levelDb ? Number(*volume->levelDb) + " dB" : std::string("unreadable");
      if (volume->range)
        text += " (" + Number(volume->range->min) + ".." + Number(volume->range->max) +
                " dB, step " + Number(volume->range->step) + ")";
      if (volume->enabled) text += *volume->enabled ? ", muted" : ", not muted";
      text += ", " + std::to_string(graph.channels) +
              (graph.channels == 1 ? " channel" : " channels") + NamesText(*volume) + "\n";
    }
    if (!graph.problem.empty()) text += "  " + graph.problem + "\n";
    if (graph.parts.empty()) {
      text += "\n";
      continue;
    }
    text += "  adapter  " + (graph.adapterId.empty() ? std::string("unknown") : graph.adapterId) +
            ", reached at part " + std::to_string(graph.attachedPart) + "\n";
    if (graph.partsStopped)
      text += "  the reading stopped at " + std::to_string(MaxParts) +
              " parts: the parts beyond, and the links to them, are not shown\n";
    // Each column as wide as its widest entry: IDs run to six digits and
    // names and link lists to any length.
    std::vector<std::array<std::string, 7>> rows = {
        {"id", "kind", "name", "incoming", "outgoing", "keywords",
         "controls (* held by the mixer [as vsmix names it])"}};
    for (const TopologyPart& part : graph.parts) {
      std::string keywords;
      for (const std::string& keyword : part.keywords)
        keywords += (keywords.empty() ? "" : " ") + keyword;
      rows.push_back({std::to_string(part.id), part.connector ? "connector" : "subunit",
                      "\"" + part.name + "\"", Ids(part.incoming), Ids(part.outgoing),
                      keywords.empty() ? "-" : keywords, Controls(part)});
    }
    // Every column but the last is padded to its widest entry plus one space, so the last column
    // adds no trailing spaces. With the id column 2 wide, an entry "5" is followed by two spaces.
    std::array<std::size_t, 7> widths = {};
    for (const auto& row : rows)
      for (std::size_t column = 0; column < row.size(); ++column)
        widths[column] = std::max(widths[column], row[column].size());
    for (const auto& row : rows) {
      std::string line = " ";
      for (std::size_t column = 0; column + 1 < row.size(); ++column)
        line += " " + row[column] + std::string(widths[column] - row[column].size() + 1, ' ');
      text += line + " " + row.back() + "\n";
    }
    text += "\n";
  }
  return text;
}

std::string FormatDot(const std::vector<EndpointGraph>& graphs) {
  // Top to bottom, and each endpoint's graph below the one before (invisible
  // edges), so that the picture keeps to a page's width.
  std::string dot =
      "digraph topology {\n  rankdir=TB;\n  nodesep=0.15;\n  ranksep=0.3;\n"
      "  graph [fontname=\"Helvetica\", fontsize=11];\n"
      "  node [fontname=\"Helvetica\", fontsize=10, margin=\"0.08,0.04\"];\n";
  const std::string heldStyle = ", style=\"filled,bold\", fillcolor=\"#ffe08a\"";
  bool anyHeld = false;
  std::string above;  // the lowest node of the graph before
  for (std::size_t g = 0; g < graphs.size(); ++g) {
    const EndpointGraph& graph = graphs[g];
    // Node names carry the graph's index, so the same part ID in two graphs stays two separate
    // nodes.
    const std::string prefix = "g" + std::to_string(g) + "_";
    dot += "  subgraph cluster_" + std::to_string(g) + " {\n    label=\"" +
           Escape(graph.role + ": " + graph.endpointName) + "\";\n";
    const std::string endpointNode = prefix + "endpoint";
    std::string endpointLabel =
        HtmlEscape(graph.endpointName.empty() ? graph.role : graph.endpointName);
    const std::optional<PartControl>& volume = graph.endpointVolume;
    const bool volumeHeld = volume && volume->held;
    if (volume && volume->levelDb) {
      const std::string text =
          HtmlEscape("volume " + Number(*volume->levelDb) + " dB" + NamesText(*volume));
      endpointLabel += volumeHeld ? "<BR/><B>" + text + "</B>" : "<BR/>" + text;
    }
    anyHeld |= volumeHeld;
    dot += "    " + endpointNode + " [shape=note" + (volumeHeld ? heldStyle : "") + ", label=<" +
           endpointLabel + ">];\n";
    std::vector<std::string> tops;  // where the signal starts
    // lowest is the node the next graph is hung under: the endpoint, or the problem node when
    // there is one.
    std::string lowest = endpointNode;
    if (!graph.problem.empty()) {
      lowest = prefix + "problem";
      dot += "    " + lowest + " [shape=plaintext, label=\"" + Escape(graph.problem) + "\"];\n" +
             "    " + endpointNode + " -> " + lowest + " [style=invis];\n";
      // When a problem is shown, the endpoint is among the nodes the graph before points to.
      tops.push_back(endpointNode);
    }
    for (const TopologyPart& part : graph.parts) {
      std::string label = HtmlEscape(part.name);
      bool held = false;
      for (const PartControl& control : part.controls) {
        std::string text = ControlText(control, false);
        if (text.rfind("IAudio", 0) == 0) text.erase(0, 6);  // "Bass 3 dB": narrower nodes
        text = HtmlEscape(text);
        label += control.held ? "<BR/><B>" + text + "</B>" : "<BR/>" + text;
        held |= control.held;
      }
      anyHeld |= held;
      const std::string node = prefix + std::to_string(part.id);
      if (part.incoming.empty()) tops.push_back(node);
      // An ellipse is wider than its text by half again: it gets the least margin.
      dot += "    " + node +
             " [shape=" + (part.connector ? "box" : "ellipse, margin=\"0.02,0.02\"") +
             (held ? heldStyle : "") + ", label=<" + label + ">];\n";
    }
    for (const TopologyPart& part : graph.parts)
      for (unsigned next : part.outgoing)
        dot += "    " + prefix + std::to_string(part.id) + " -> " + prefix + std::to_string(next) +
               ";\n";
    // A dashed edge runs from the attached part to the endpoint's note.
    if (!graph.parts.empty())
      dot += "    " + prefix + std::to_string(graph.attachedPart) + " -> " + endpointNode +
             " [style=dashed];\n";
    dot += "  }\n";
    // When no part lacks incoming links and no problem is shown, the endpoint itself receives the
    // invisible edges.
    if (tops.empty()) tops.push_back(endpointNode);
    if (!above.empty())
      for (const std::string& top : tops) dot += "  " + above + " -> " + top + " [style=invis];\n";
    above = lowest;
  }
  // The legend is added only when some node is filled.
  if (anyHeld)
    dot +=
        "  label=\"Filled: held by the mixer, with the vsmix controls kept there in brackets.\\n"
        "Boxes are connectors, ellipses subunits, notes the endpoints with their own "
        "volume.\";\n"
        "  labelloc=b;\n";
  return dot + "}\n";
}

// Builds one object per graph. adapterId, attachedPart and parts appear only when parts were read,
// and problem only when it is set. partsStoppedAt holds MaxParts when the walk was cut.
nlohmann::json TopologyJson(const std::vector<EndpointGraph>& graphs) {
  nlohmann::json list = nlohmann::json::array();
  for (const EndpointGraph& graph : graphs) {
    nlohmann::json entry = {{"role", graph.role},
                            {"endpointId", graph.endpointId},
                            {"endpointName", graph.endpointName}};
    if (!graph.problem.empty()) entry["problem"] = graph.problem;
    if (graph.partsStopped) entry["partsStoppedAt"] = MaxParts;
    if (graph.endpointVolume) {
      entry["endpointVolume"] = ControlJson(*graph.endpointVolume);
      // The channel count goes inside the volume's own object.
      entry["endpointVolume"]["channels"] = graph.channels;
    }
    if (!graph.parts.empty()) {
      entry["adapterId"] = graph.adapterId;
      entry["attachedPart"] = graph.attachedPart;
      for (const TopologyPart& part : graph.parts) {
        nlohmann::json controls = nlohmann::json::array();
        for (const PartControl& control : part.controls) controls.push_back(ControlJson(control));
        entry["parts"].push_back({{"id", part.id},
                                  {"name", part.name},
                                  {"connector", part.connector},
                                  {"incoming", part.incoming},
                                  {"outgoing", part.outgoing},
                                  {"keywords", part.keywords},
                                  {"controls", controls}});
      }
    }
    list.push_back(entry);
  }
  return list;
}

}  // namespace vsmix
