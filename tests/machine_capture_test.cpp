// vsmix capture read through the platform's interfaces over the simulated
// service: every card comes back as the same machine, as the platform shows it;
// so do generated topologies with cycles and self-links; a call that fails is
// a problem in the card and the capture goes on; and it only reads.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "card_file.h"
#include "mixer_test.h"

namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Adds two helpers to the MixerTest fixture, and most tests here use both. CaptureReadingOnly
// captures the machine and checks that the capture only read it. LoadCaptured turns a capture back
// into a loaded card, so a test can compare the machine's visible form before and after the round
// trip.
class MachineCaptureTest : public MixerTest {
 protected:
  // Captures the machine in the World and expects the capture to have read it
  // only and to have left nothing behind.
  static sim::MachineCard CaptureReadingOnly(const vsmix::CaptureBounds& bounds = {}) {
    // This uses the full description rather than the visible form the round trips compare, so a
    // change the capture makes to anything in the world fails the check at the end.
    const json before = sim::DescribeMachine(world());
    // The call log is cleared after describing and before capturing, so the Set check below sees
    // only the capture's own calls and not those made when the card was loaded.
    world().ClearCalls();
    sim::MachineCard machine = vsmix::CaptureMachine(bounds);
    EXPECT_EQ(sim::DescribeMachine(world()), before) << "the capture changed the machine";
    // rfind("Set", 0) is 0 only when the method name starts with Set: "SetMute" gives 0 and fails,
    // while "GetMute" gives npos and passes.
    for (const sim::CallRecord& call : world().Calls())
      EXPECT_NE(call.method.rfind("Set", 0), 0u) << call.object << "." << call.method;
    // The world's own problem list must stay empty. This is separate from the capture's problems,
    // which each test checks on the returned card.
    EXPECT_THAT(world().Problems(), IsEmpty());
    return machine;
  }

  // Loads the card written from `machine` and describes what the platform shows of it.
  static json LoadCaptured(const sim::MachineCard& machine) {
    // The card goes through its JSON text, as a written file would. What is compared is what a
    // written card loads as, not the MachineCard in memory.
    sim::LoadCard(world(), sim::WriteMachineCard(machine).dump(2), "captured");
    return sim::DescribeVisibleMachine(world());
  }
};

// Every .json file under the cards directory, at any depth, except those whose top-level object
// has a faults key.
std::vector<std::string> CardsWithoutFaults() {
  std::vector<std::string> cards;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(VELMORA_SOURCE_DIR "/cards")) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream file(entry.path());
    // nlohmann's parse throws on a file that is not JSON, which ends the test rather than skipping
    // the card.
    if (!json::parse(file).contains("faults")) cards.push_back(entry.path().string());
  }
  // Directory iteration order is unspecified, so the cards are sorted to run and trace in the same
  // order on every machine.
  std::sort(cards.begin(), cards.end());
  return cards;
}

// For each card: its visible form, a capture that must raise no problems, the written card loaded
// back to the same visible form, and a second capture of the reloaded card writing the same card.
TEST_F(MachineCaptureTest, EveryCardWithoutFaultsComesBackAsTheSameMachine) {
  const std::vector<std::string> cards = CardsWithoutFaults();
  // With these two checks, an empty or misplaced cards directory fails instead of passing with
  // zero iterations.
  ASSERT_THAT(cards, Contains(EndsWith("/cards/reference-machine.json")));
  ASSERT_THAT(cards, Contains(EndsWith("/cards/real-drivers/sb16-wdk-sample.json")));
  for (const std::string& card : cards) {
    SCOPED_TRACE(card);
    sim::LoadCardFile(world(), card);
    const json original = sim::DescribeVisibleMachine(world());
    const sim::MachineCard machine = CaptureReadingOnly();
    EXPECT_THAT(machine.capture->problems, IsEmpty());
    const json written = sim::WriteMachineCard(machine);
    EXPECT_EQ(LoadCaptured(machine), original);
    // Local IDs are the parts' places, so the captured card captures as itself.
    EXPECT_EQ(sim::WriteMachineCard(CaptureReadingOnly()), written);
  }
}

// Machines at random: several adapters, parts never linked, links in cycles,
// self-links and the same link twice, channels of different levels, every
// form of friendly name, endpoints of every state and without a topology,
// parts numbered as real drivers number them (in no order) and subtypes.
json GeneratedCard(std::mt19937& random) {
  // chance(in) is true when the draw is a multiple of in: about half the time for chance(2) and a
  // third for chance(3).
  const auto chance = [&](unsigned in) { return random() % in == 0; };
  const char* const levels[] = {"volume", "bass", "treble", "midrange"};
  const char* const switches[] = {"mute", "autoGain", "loudness"};
  const json names[] = {"text",
                        "bstr",
                        "empty",
                        "null",
                        "null-bstr",
                        "double",
                        "number",
                        {{"type", "i1"}, {"value", -5}},
                        {{"type", "ui8"}, {"value", 18446744073709551615u}},
                        {{"type", "int"}, {"value", -7}}};
  // "active" appears twice, so it is drawn two times in five and each other state one time in
  // five.
  const char* const states[] = {"active", "active", "disabled", "notpresent", "unplugged"};
  const char* const subTypes[] = {"volume",
                                  "mute",
                                  "sum",
                                  "mux",
                                  "speaker",
                                  "line-connector",
                                  "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}"};
  json card = {{"adapters", json::array()}, {"endpoints", json::array()}};
  // Holds "adapter.part" keys of connectors across every adapter, for endpoints to pick from. It
  // is never empty: there is at least one adapter, and its part 0 is always a connector.
  std::vector<std::string> connectors;
  const int adapters = 1 + static_cast<int>(random() % 3);
  for (int a = 0; a < adapters; ++a) {
    const std::string key = "a" + std::to_string(a);
    json parts = json::array(), paths = json::array();
    // Each adapter has 1 to 12 parts; half of the adapters get local IDs.
    const int partCount = 1 + static_cast<int>(random() % 12);
    const bool numbered = chance(2);
    for (int p = 0; p < partCount; ++p) {
      json part = {{"key", "p" + std::to_string(p)}, {"name", "Part \u00e9" + std::to_string(p)}};
      if (p == 0 || chance(3)) {
        part["type"] = "connector";
        connectors.push_back(key + ".p" + std::to_string(p));
      }
      // Unique, and against the order of the list: the last part gets the smallest.
      if (numbered) part["localId"] = (part.contains("type") ? 0x10000 : 0x20000) + partCount - p;
      if (chance(3)) part["subType"] = subTypes[random() % std::size(subTypes)];
      // The first part, a connector, is always in the capture.
      if (chance(4)) part["inputSelector"] = numbered ? 0x10000 + partCount : 0;
      if (chance(4)) part["peakMeter"] = {{"channels", random() % 3}};
      for (const char* level : levels) {
        if (!chance(3)) continue;
        // random() % 96 halved gives a minimum from 0 down to -47.5 in half-decibel steps; the
        // maximum lies 0 to 39 dB above it.
        const double bottom = -static_cast<double>(random() % 96) / 2;
        part[level] = {{"min", bottom}, {"max", bottom + random() % 40}, {"step", 0.25}};
        // Half of these controls get three explicit channel levels, the middle one a whole number
        // from -3 to 3; the rest get only a channel count of 0 to 2.
        if (chance(2))
          part[level]["level"] = {-1.5, static_cast<double>(random() % 7) - 3, 0.1};
        else
          part[level]["channels"] = random() % 3;
      }
      for (const char* toggle : switches)
        if (chance(3)) part[toggle] = chance(2);
      parts.push_back(part);
    }
    // Up to 3 × partCount - 1 paths.
    const int links = static_cast<int>(random() % (3 * partCount));
    for (int i = 0; i < links; ++i) {
      json path = json::array();
      // Each path has 2 to 4 keys drawn with replacement. A path like ["p1", "p1"] is a self-link,
      // a repeated pair duplicates a link, and longer draws close cycles.
      for (int length = 2 + static_cast<int>(random() % 3); length > 0; --length)
        path.push_back("p" + std::to_string(random() % partCount));
      paths.push_back(path);
    }
    // The key suffix keeps device IDs distinct even when two adapters draw the same number.
    card["adapters"].push_back(
        {{"key", key},
         // Not in the order of the card.
         {"deviceId", "{" + std::to_string(random() % 100) + "-" + key + "}"},
         {"parts", parts},
         {"paths", paths}});
  }
  const int endpoints = 1 + static_cast<int>(random() % 6);
  for (int e = 0; e < endpoints; ++e) {
    // One endpoint in five has no topology. Every endpoint has a three-channel volume with its own
    // level list and a random mute.
    json endpoint = {{"key", "e" + std::to_string(e)},
                     {"id", "{endpoint-" + std::to_string(e) + "}"},
                     {"flow", chance(2) ? "render" : "capture"},
                     {"name", "Endpoint \u0416" + std::to_string(e)},
                     {"nameValue", names[random() % std::size(names)]},
                     {"state", states[random() % std::size(states)]},
                     {"topology", !chance(5)},
                     {"volume",
                      {{"channels", 3},
                       {"level", {-3.0, static_cast<double>(random() % 5) - 4, -1.25}},
                       {"mute", chance(2)}}}};
    // Three endpoints in four lead to a random connector, which may belong to any adapter.
    if (!chance(4)) endpoint["connectedTo"] = connectors[random() % connectors.size()];
    card["endpoints"].push_back(endpoint);
  }
  // Defaults of any flow and role, of endpoints of that flow.
  for (const char* flow : {"render", "capture"})
    for (const char* role : {"console", "multimedia", "communications"}) {
      // A random endpoint is drawn for each flow and role, and the default is set only if that
      // endpoint has this flow. Some roles stay without a default, and the defaults key exists
      // only after a first match.
      const json& endpoint = card["endpoints"][random() % endpoints];
      if (endpoint["flow"] == flow) card["defaults"][flow][role] = endpoint["key"];
    }
  return card;
}

// The fixed seed yields the same 150 machines on every run, so a failure reproduces. The trace
// prints the full card that caused it.
TEST_F(MachineCaptureTest, GeneratedTopologiesComeBackAsTheSameMachine) {
  std::mt19937 random(20261213);
  for (int machine = 0; machine < 150; ++machine) {
    const json card = GeneratedCard(random);
    SCOPED_TRACE(card.dump());
    sim::LoadCard(world(), card.dump(), "generated");
    const json original = sim::DescribeVisibleMachine(world());
    const sim::MachineCard captured = CaptureReadingOnly();
    EXPECT_THAT(captured.capture->problems, IsEmpty());
    EXPECT_EQ(LoadCaptured(captured), original);
    // Stops at the first failing machine, so the output holds one card's dump instead of a
    // cascade.
    if (HasFailure()) break;
  }
}

// Local IDs, subtypes, input selectors and peak meters come back as the card
// gave them: parts in the order the adapter lists them (its connectors, then
// its subunits), keyed by local ID, with the ID written where it is not the place.
TEST_F(MachineCaptureTest, LocalIdsSubtypesSelectorsAndMetersComeBack) {
  // Local IDs here are not in list order, and the connectors "out" and "in" come after the subunit
  // "sum" in the card.
  sim::LoadCard(world(), R"({
    "adapters": [{"key": "a", "deviceId": "adapter", "parts": [
      {"key": "sum", "name": "Sum", "localId": 131074, "subType": "mux", "inputSelector": 65536,
       "peakMeter": {"channels": 6}},
      {"key": "out", "type": "connector", "name": "Out", "localId": 65537, "subType": "speaker"},
      {"key": "in", "type": "connector", "name": "In", "localId": 65536,
       "subType": "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}"},
      {"key": "plain", "name": "Plain", "localId": 0}],
      "paths": [["in", "sum", "out"], ["plain", "sum"]]}],
    "endpoints": [{"key": "e", "id": "{e}", "flow": "render", "connectedTo": "a.out"}]})",
                "numbered");
  const json original = sim::DescribeVisibleMachine(world());
  const sim::MachineCard captured = CaptureReadingOnly();
  EXPECT_THAT(captured.capture->problems, IsEmpty());
  const json card = sim::WriteMachineCard(captured);
  const json& parts = card["adapters"][0]["parts"];
  ASSERT_EQ(parts.size(), 4u);
  // The captured order is connectors first as the card lists them ("out" 65537 before "in" 65536,
  // not sorted by ID), then the subunits "sum" and "plain". Each key is "part" followed by the
  // local ID. Plain's ID 0 is written because its place is 3.
  const struct {
    const char* key;
    json localId;  // null: not written, the place is the ID
    json subType;
  } expected[] = {{"part65537", 65537, "speaker"},
                  {"part65536", 65536, "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}"},
                  {"part131074", 131074, "mux"},
                  {"part0", 0, nullptr}};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i]["key"], expected[i].key);
    EXPECT_EQ(parts[i].contains("localId") ? parts[i]["localId"] : json(), expected[i].localId);
    EXPECT_EQ(parts[i].contains("subType") ? parts[i]["subType"] : json(), expected[i].subType);
  }
  // The adapter's key becomes "adapter0" from its captured place, and the connector's key is taken
  // from its local ID.
  EXPECT_EQ(card["endpoints"][0]["connectedTo"], "adapter0.part65537");
  // The selector still names "in" by local ID, not by place.
  EXPECT_EQ(parts[2]["inputSelector"], 65536);
  EXPECT_EQ(parts[2]["peakMeter"], (json{{"channels", 6}}));
  EXPECT_FALSE(parts[3].contains("inputSelector") || parts[3].contains("peakMeter"));
  EXPECT_EQ(LoadCaptured(captured), original);
  EXPECT_EQ(sim::WriteMachineCard(CaptureReadingOnly()), card);
}

// Connector types, jacks and the endpoint's properties come back as the card
// gave them; a jack that cannot be read is a problem and the rest come back.
TEST_F(MachineCaptureTest, ConnectorTypesJacksAndPropertiesComeBack) {
  // "Wave" has no jacks and a softwareIO type. "Out" has two jacks and the default type. One
  // endpoint's properties give names; the other's form factor is a bare number.
  const char* const card = R"({
    "adapters": [{"key": "a", "deviceId": "adapter", "parts": [
      {"key": "wave", "type": "connector", "name": "Wave", "connectorType": "softwareIO"},
      {"key": "out", "type": "connector", "name": "Out",
       "jacks": [{"channelMapping": 3, "color": 65280, "connectionType": 1, "geoLocation": 1,
                  "connected": true},
                 {"channelMapping": 48, "color": 16711680, "connectionType": 7, "genLocation": 1,
                  "portConnection": 1}]}],
      "paths": [["wave", "out"]]}],
    "endpoints": [{"key": "e", "id": "{e}", "flow": "render", "connectedTo": "a.out",
                   "properties": {"deviceDescription": "Speakers", "formFactor": "speakers",
                                  "interfaceName": "Realtek(R) Audio", "guid": "{e}"}},
                  {"key": "m", "id": "{m}", "flow": "capture",
                   "properties": {"formFactor": 42}}]})";
  sim::LoadCard(world(), card, "jacks");
  const json original = sim::DescribeVisibleMachine(world());
  const sim::MachineCard captured = CaptureReadingOnly();
  EXPECT_THAT(captured.capture->problems, IsEmpty());
  const json written = sim::WriteMachineCard(captured);
  const json& parts = written["adapters"][0]["parts"];
  EXPECT_EQ(parts[0]["connectorType"], "softwareIO");
  EXPECT_FALSE(parts[1].contains("connectorType"));  // physicalExternal, the default
  EXPECT_FALSE(parts[0].contains("jacks"));
  EXPECT_EQ(parts[1]["jacks"].size(), 2u);
  EXPECT_EQ(written["endpoints"][0]["properties"], (json{{"deviceDescription", "Speakers"},
                                                         {"formFactor", "speakers"},
                                                         {"interfaceName", "Realtek(R) Audio"},
                                                         {"guid", "{e}"}}));
  // A form factor given as the number 42 comes back as that number.
  EXPECT_EQ(written["endpoints"][1]["properties"], (json{{"formFactor", 42}}));
  EXPECT_EQ(LoadCaptured(captured), original);

  // GetJackCount failing leaves no jacks. With skip 1, GetJackDescription lets jack 0 through and
  // fails on jack 1, so one jack is left.
  const struct {
    const char* method;
    std::uint32_t skip;
    std::string problem;
    std::size_t jacksLeft;
  } faults[] = {
      {"GetJackCount", 0,
       "adapter \"adapter0\"'s part 1 (the card gives no jacks): "
       "IKsJackDescription::GetJackCount answered 0x80004005",
       0},
      {"GetJackDescription", 1,
       "adapter \"adapter0\"'s part 1's jack 1 (left out of the card): "
       "IKsJackDescription::GetJackDescription answered 0x80004005",
       1},
  };
  // Each fault starts from the card loaded again before its rule is injected.
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.method);
    sim::LoadCard(world(), card, "jacks");
    sim::FaultRule rule;
    // The fault object names the jacks of connector "out" on adapter "a".
    rule.object = "a.out.jacks";
    rule.method = fault.method;
    rule.skip = fault.skip;
    world().Inject(rule);
    const sim::MachineCard failed = CaptureReadingOnly();
    EXPECT_THAT(failed.capture->problems, ElementsAre(fault.problem));
    // Jacks are absent when the count itself failed, and the comparison takes that as zero.
    const std::optional<std::vector<KSJACK_DESCRIPTION>>& jacks =
        failed.adapters.at(0).parts.at(1).jacks;
    EXPECT_EQ(jacks ? jacks->size() : 0, fault.jacksLeft);
  }
}

// A part linked to itself and a cycle through three parts: each part is read
// once, and the links come back in their order.
TEST_F(MachineCaptureTest, CyclesAndSelfLinksEnd) {
  // Places are out 0, x 1, y 2, z 3. The paths give x→x, x→y, y→z, z→x, z→out and y→y.
  sim::LoadCard(world(), R"({
    "adapters": [{"key": "a", "deviceId": "adapter", "parts": [
      {"key": "out", "type": "connector", "name": "Out"},
      {"key": "x", "name": "X", "mute": true},
      {"key": "y", "name": "Y"},
      {"key": "z", "name": "Z"}],
      "paths": [["x", "x"], ["x", "y", "z", "x"], ["z", "out"], ["y", "y"]]}],
    "endpoints": [{"key": "e", "id": "{e}", "flow": "render", "connectedTo": "a.out"}]})",
                "cyclic");
  const json original = sim::DescribeVisibleMachine(world());
  const sim::MachineCard captured = CaptureReadingOnly();
  ASSERT_EQ(captured.adapters.size(), 1u);
  const std::vector<sim::PartCard>& parts = captured.adapters[0].parts;
  ASSERT_EQ(parts.size(), 4u);
  // x's outgoing list is x (from ["x","x"]) then y, and its incoming list is x then z. y's
  // incoming list is x then y, and its outgoing list is z then y (the self-link comes from the
  // last path). Lists follow the order of the paths.
  EXPECT_THAT(parts[1].outgoing, ElementsAre(1, 2));
  EXPECT_THAT(parts[1].incoming, ElementsAre(1, 3));
  EXPECT_THAT(parts[2].incoming, ElementsAre(1, 2));
  EXPECT_THAT(parts[2].outgoing, ElementsAre(3, 2));
  // x is reached by its self-link and by the cycle, but its name is read once.
  EXPECT_EQ(world().CallsTo("a.x", "GetName").size(), 1u);
  EXPECT_EQ(LoadCaptured(captured), original);
}

// The visible form names nothing by key, yet tells different machines apart.
TEST_F(MachineCaptureTest, TheVisibleFormIgnoresKeysAndSeesEverythingElse) {
  // Two inputs are summed into one output with a volume control, plus a separate capture endpoint
  // and defaults for both flows.
  const std::string card = R"({
    "adapters": [{"key": "a", "deviceId": "adapter", "parts": [
      {"key": "in", "type": "connector", "name": "In"},
      {"key": "in2", "type": "connector", "name": "In 2"},
      {"key": "sum", "name": "Sum", "volume": {"min": -10, "max": 0, "step": 1, "level": -2}},
      {"key": "out", "type": "connector", "name": "Out"}],
      "paths": [["in", "sum", "out"], ["in2", "sum"]]}],
    "endpoints": [{"key": "e", "id": "{e}", "flow": "render", "connectedTo": "a.out"},
                  {"key": "m", "id": "{m}", "flow": "capture", "name": "M"}],
    "defaults": {"render": "e", "capture": "m"}})";
  sim::LoadCard(world(), card, "original");
  const json original = sim::DescribeVisibleMachine(world());
  using Edits = std::vector<std::pair<std::string, std::string>>;
  const struct {
    Edits edits;
    bool same;
  } changes[] = {
      {{{R"("key": "a")", R"("key": "b")"}, {"a.out", "b.out"}}, true},
      {{{R"("key": "sum")", R"("key": "mix")"},
        {R"(["in", "sum", "out"], ["in2", "sum"])", R"(["in", "mix", "out"], ["in2", "mix"])"}},
       true},
      {{{R"("key": "e")", R"("key": "f")"}, {R"("render": "e")", R"("render": "f")"}}, true},
      {{{R"(["in", "sum", "out"], ["in2", "sum"])", R"(["in2", "sum"], ["in", "sum", "out"])"}},
       false},
      {{{R"("name": "Sum")", R"("name": "Sum ")"}}, false},
      {{{R"("level": -2)", R"("level": -2.5)"}}, false},
      {{{R"("capture": "m")", R"("capture": {"console": "m"})"}}, false},
      {{{R"("name": "M")", R"("name": "M", "state": "disabled")"}}, false},
      {{{R"("deviceId": "adapter")", R"("deviceId": "adapter2")"}}, false},
      {{{R"("name": "In 2")", R"("name": "In 2", "connectorType": "softwareIO")"}}, false},
      {{{R"("name": "In 2")", R"("name": "In 2", "jacks": [])"}}, false},
      {{{R"("name": "M")", R"("name": "M", "properties": {"formFactor": "microphone"})"}}, false},
  };
  for (const auto& change : changes) {
    std::string text = card;
    // Only the first occurrence is replaced. The assertion makes sure every edit found its text;
    // otherwise an unchanged card would pass a "same" case for nothing.
    for (const auto& [from, to] : change.edits) {
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    SCOPED_TRACE(text);
    sim::LoadCard(world(), text, "changed");
    EXPECT_EQ(sim::DescribeVisibleMachine(world()) == original, change.same);
  }
}

// One injected failure for the capture test: which object and method fail, with what result, the
// exact problem text expected, and how many endpoints the loaded card then lacks.
struct CaptureFault {
  const char* object;
  const char* method;
  HRESULT result;
  const char* iid;     // the interface asked for, or null for any
  std::uint32_t skip;  // calls let through first
  std::string problem;
  std::size_t endpointsLost;  // AllEndpoints: every one
};

// SIZE_MAX can never be a real loss, so it marks the case where the card keeps no endpoint at all.
constexpr std::size_t AllEndpoints = SIZE_MAX;

// Each call fails once: the problem says which and what it answered, the card
// still loads, and every endpoint the failure does not hide is in it.
TEST_F(MachineCaptureTest, AFailingCallIsAProblemInTheCardAndTheCaptureGoesOn) {
  // Item with skip 1 lets render endpoint 0 through and fails on endpoint 1, losing one. S_FALSE
  // counts as success yet is still reported. GetValue with skip 1 lets the friendly name through
  // and fails the device description.
  const CaptureFault faults[] = {
      {"runtime", "CoCreateInstance", E_FAIL, nullptr, 0,
       "the device enumerator: CoCreateInstance(MMDeviceEnumerator) answered 0x80004005",
       AllEndpoints},
      {"collection", "Item", E_OUTOFMEMORY, nullptr, 1,
       "render endpoint 1 (left out of the card): IMMDeviceCollection::Item answered 0x8007000E",
       1},
      {"speakers.properties", "GetValue", E_FAIL, nullptr, 0,
       "endpoint \"endpoint0\"'s friendly name (the card gives none): "
       "IPropertyStore::GetValue(PKEY_Device_FriendlyName) answered 0x80004005",
       0},
      {"speakers.properties", "GetValue", S_FALSE, nullptr, 0,
       "endpoint \"endpoint0\"'s friendly name: IPropertyStore::GetValue(PKEY_Device_FriendlyName) "
       "answered 0x00000001 with its value; the card gives the value alone",
       0},
      {"usb-mic", "OpenPropertyStore", E_INVALIDARG, nullptr, 0,
       "endpoint \"endpoint3\"'s friendly name and other properties (the card gives none): "
       "IMMDevice::OpenPropertyStore answered 0x80070057",
       0},
      {"speakers.properties", "GetValue", E_FAIL, nullptr, 1,
       "endpoint \"endpoint0\" (the card leaves the property out): "
       "IPropertyStore::GetValue(PKEY_Device_DeviceDesc) answered 0x80004005",
       0},
      {"hda.speaker-jack", "GetType", E_FAIL, nullptr, 0,
       "adapter \"adapter0\"'s part 0 (the card says physicalExternal): IConnector::GetType "
       "answered 0x80004005",
       0},
      {"usb-mic", "Activate", E_FAIL, "IAudioEndpointVolume", 0,
       "endpoint \"endpoint3\"'s volume (the card gives the default): "
       "IMMDevice::Activate(IAudioEndpointVolume) answered 0x80004005",
       0},
      {"mic-array.volume", "GetChannelCount", E_NOTIMPL, nullptr, 0,
       "endpoint \"endpoint4\"'s volume (the card gives it no channels): "
       "IAudioEndpointVolume::GetChannelCount answered 0x80004001",
       0},
      {"line-in", "Activate", E_OUTOFMEMORY, "IDeviceTopology", 0,
       "endpoint \"endpoint5\"'s topology (the card says it has none): "
       "IMMDevice::Activate(IDeviceTopology) answered 0x8007000E",
       0},
      {"speakers.connector0", "GetConnectedTo", E_FAIL, nullptr, 0,
       "endpoint \"endpoint0\"'s connector: IConnector::GetConnectedTo answered 0x80004005", 0},
      {"hda.speaker-jack", "GetTopologyObject", E_FAIL, nullptr, 0,
       "endpoint \"endpoint0\"'s connector (the card gives the parts its links reach, under the "
       "adapter ID \"{unknown adapter of endpoint0}\"): IPart::GetTopologyObject answered "
       "0x80004005",
       0},
      {"hda", "GetSubunitCount", E_FAIL, nullptr, 0,
       "adapter \"adapter0\": IDeviceTopology::GetSubunitCount answered 0x80004005", 0},
      {"hda.master", "GetName", E_FAIL, nullptr, 0,
       "adapter \"adapter0\"'s part 1 (the card names it \"\"): IPart::GetName answered 0x80004005",
       0},
      {"hda.tone", "Activate", E_NOTIMPL, "IAudioBass", 0,
       "adapter \"adapter0\"'s part 2 (the card leaves the control out): "
       "IPart::Activate(IAudioBass) answered 0x80004001",
       0},
      {"hda.tone.bass", "GetLevel", E_FAIL, nullptr, 0,
       "adapter \"adapter0\"'s part 2's IAudioBass's channel 0 (the card says 0 dB): "
       "IPerChannelDbLevel::GetLevel answered 0x80004005",
       0},
      {"hda.tone", "GetSubType", E_FAIL, nullptr, 0,
       "adapter \"adapter0\"'s part 2 (the card gives no subtype): IPart::GetSubType answered "
       "0x80004005",
       0},
      {"hda.sum", "EnumPartsIncoming", E_FAIL, nullptr, 0,
       "adapter \"adapter0\"'s part 4: IPart::EnumPartsIncoming answered 0x80004005", 0},
      {"enumerator", "GetDefaultAudioEndpoint", E_FAIL, nullptr, 0,
       "the default render endpoint of the console role: "
       "IMMDeviceEnumerator::GetDefaultAudioEndpoint answered 0x80004005",
       0},
  };
  for (const CaptureFault& fault : faults) {
    SCOPED_TRACE(std::string(fault.object) + "." + fault.method);
    sim::LoadCardFile(world(), VELMORA_SOURCE_DIR "/cards/reference-machine.json");
    // The endpoint count is taken from the freshly loaded reference machine, so losses are
    // measured against it.
    const std::size_t endpoints = world().Endpoints().size();
    sim::FaultRule rule;
    rule.object = fault.object;
    rule.method = fault.method;
    rule.result = fault.result;
    // The rule matches only an Activate that asks for the named interface. The name must be one
    // the simulator knows, since the lookup's result is dereferenced.
    if (fault.iid != nullptr) rule.iid = *sim::InterfaceByName(fault.iid);
    rule.skip = fault.skip;
    // times 1 fails a single call. The next check confirms the rule actually matched one.
    rule.times = 1;
    world().Inject(rule);
    const sim::MachineCard captured = CaptureReadingOnly();
    EXPECT_EQ(world().FaultsInjected(), 1u);
    EXPECT_THAT(captured.capture->problems, ElementsAre(fault.problem));
    const json card = sim::WriteMachineCard(captured);
    EXPECT_EQ(card["capture"]["problems"][0], fault.problem);
    // The written card records the capturing tool and the library's version string.
    EXPECT_EQ(card["capture"]["by"], "vsmix " VELMORASOUND_VERSION_STRING);
    // The returned form is not needed here. What matters is that the card loads and which
    // endpoints the world then has.
    LoadCaptured(captured);
    // For CoCreateInstance the card keeps no endpoint, so 0 is expected; for Item, one fewer than
    // before.
    EXPECT_EQ(world().Endpoints().size(),
              fault.endpointsLost == AllEndpoints ? 0 : endpoints - fault.endpointsLost);
  }
}

// Where the part an endpoint leads to gives no adapter object, the capture
// keeps every part its links reach, as the library walks them, and the
// endpoint leads to it in the card.
TEST_F(MachineCaptureTest, APartWithoutItsAdapterObjectKeepsThePartsItsLinksReach) {
  sim::LoadCardFile(world(), VELMORA_SOURCE_DIR "/cards/failing-topology-object.json");
  const sim::MachineCard captured = CaptureReadingOnly();
  ASSERT_EQ(captured.adapters.size(), 1u);
  // The placeholder adapter ID is the one the problem text names for this case.
  EXPECT_EQ(captured.adapters[0].deviceId, "{unknown adapter of endpoint0}");
  EXPECT_EQ(captured.adapters[0].parts.size(), 9u);
  ASSERT_TRUE(captured.endpoints[0].connectedTo);
  // connectedTo holds the part's place in the adapter's captured list.
  EXPECT_EQ(captured.adapters[0].parts[captured.endpoints[0].connectedTo->part].name, "Speaker");
  LoadCaptured(captured);  // the card loads
}

// A part beyond the bound is not read, nor is a link beyond it; the problem
// says where the capture stopped and the card loads.
TEST_F(MachineCaptureTest, StopsAtItsBoundsAndSaysWhere) {
  // Forty parts in one path. The final p0 added below closes the ring from p39 back to p0.
  json parts = json::array(), path = json::array();
  for (int i = 0; i < 40; ++i) {
    parts.push_back({{"key", "p" + std::to_string(i)}, {"name", "P"}});
    path.push_back("p" + std::to_string(i));
  }
  parts[0]["type"] = "connector";
  path.push_back("p0");  // a ring
  const json card = {
      {"adapters", {{{"key", "a"}, {"deviceId", "adapter"}, {"parts", parts}, {"paths", {path}}}}},
      {"endpoints", {{{"key", "e"}, {"id", "{e}"}, {"flow", "render"}, {"connectedTo", "a.p0"}}}}};
  sim::LoadCard(world(), card.dump(), "ring");
  // Bounds are parts first, then list entries. Each ring part has one incoming and one outgoing
  // link, so 40 parts make 80 entries and {40, 80} is just enough to need no problem. {10, 100000}
  // keeps ten parts; {10000, 7} keeps all 40 parts but cuts their links.
  const struct {
    vsmix::CaptureBounds bounds;
    std::size_t parts;
    std::string problem;
  } cases[] = {
      {{10, 100000},
       10,
       "adapter \"adapter0\": the capture stopped at 10 parts; the parts beyond, and the links "
       "to them, are not in the card"},
      {{10000, 7},
       40,
       "adapter \"adapter0\": the capture stopped at 7 entries of incoming and outgoing lists; "
       "the links beyond are not in the card"},
      {{40, 80}, 40, ""},
  };
  for (const auto& bound : cases) {
    SCOPED_TRACE(bound.problem);
    sim::LoadCard(world(), card.dump(), "ring");
    const sim::MachineCard captured = CaptureReadingOnly(bound.bounds);
    ASSERT_EQ(captured.adapters.size(), 1u);
    EXPECT_EQ(captured.adapters[0].parts.size(), bound.parts);
    if (bound.problem.empty())
      EXPECT_THAT(captured.capture->problems, IsEmpty());
    else
      EXPECT_THAT(captured.capture->problems, Contains(bound.problem));
    LoadCaptured(captured);
    // The reloaded world holds exactly the captured parts, so the cut card loads as a smaller
    // machine.
    EXPECT_EQ(world().Adapters().at(0)->parts.size(), bound.parts);
  }
}

// A selection of a part beyond the capture's bound would not load: the card
// leaves the selector out and says so.
TEST_F(MachineCaptureTest, ASelectionBeyondTheBoundIsLeftOut) {
  // The mux selects place 3, "in", the last part listed.
  const char* const card = R"({
    "adapters": [{"key": "a", "deviceId": "adapter", "parts": [
      {"key": "out", "type": "connector", "name": "Out"},
      {"key": "mux", "name": "Mux", "inputSelector": 3},
      {"key": "x", "name": "X"},
      {"key": "in", "name": "In"}],
      "paths": [["in", "mux", "out"], ["x", "mux"]]}],
    "endpoints": [{"key": "e", "id": "{e}", "flow": "render", "connectedTo": "a.out"}]})";
  // A bound of 2 keeps only "out" and "mux", so the selected part is outside the card. A bound of
  // 4 keeps all four.
  for (const std::size_t bound : {2u, 4u}) {
    SCOPED_TRACE(bound);
    sim::LoadCard(world(), card, "muxed");
    const sim::MachineCard captured = CaptureReadingOnly({bound, 100000});
    const std::vector<sim::PartCard>& parts = captured.adapters.at(0).parts;
    ASSERT_EQ(parts.size(), bound);
    if (bound == 2) {
      EXPECT_THAT(captured.capture->problems,
                  Contains("adapter \"adapter0\"'s part 1's input selector selects part 3, which "
                           "is not in the card; the card leaves it out"));
      EXPECT_EQ(parts[1].inputSelector, std::nullopt);
    } else {
      EXPECT_THAT(captured.capture->problems, IsEmpty());
      EXPECT_EQ(parts[1].inputSelector, std::optional<UINT>(3));
    }
    LoadCaptured(captured);  // loads
    // Loading the written card again checks that the card text itself, not just the MachineCard,
    // carries the selector or leaves it out.
    sim::LoadCard(world(), sim::WriteMachineCard(captured).dump(), "again");
    EXPECT_EQ(world().Adapters().at(0)->parts.at(1)->inputSelector, parts[1].inputSelector);
  }
}

// What a card cannot say is said as a problem: channels of one control with
// different ranges.
TEST_F(MachineCaptureTest, WhatACardCannotSayIsAProblem) {
  // Built directly in the world, since a card cannot give channels different ranges. Channel 1's
  // minimum becomes -20 while channel 0's stays -10.
  sim::Adapter& adapter = world().AddAdapter("a", u"adapter");
  sim::Part& jack = adapter.Connector("jack", u"Jack");
  adapter.Subunit("gain", u"Gain").Volume(-10, 10, 1).volume->channels[1].minDb = -20;
  AddPlayback("out", u"{out}").connectedTo = &jack;
  const sim::MachineCard captured = CaptureReadingOnly();
  EXPECT_THAT(captured.capture->problems,
              ElementsAre("adapter \"adapter0\"'s part 1's IAudioVolumeLevel: the channels' ranges "
                          "differ; the card gives every channel the first one's"));
  ASSERT_TRUE(captured.adapters.at(0).parts.at(1).volume);
  // The captured range is channel 0's, so the minimum is -10.
  EXPECT_EQ(captured.adapters[0].parts[1].volume->minDb, -10.0f);
}

// Links whose incoming and outgoing lists no sequence of paths gives: the
// paths follow the outgoing lists, and the parts name their incoming order.
TEST_F(MachineCaptureTest, ListsThatNoOrderOfPathsKeepsComeBackInTheirOrder) {
  // x and y both lead to u and v, in orders that no sequence of links gives.
  sim::MachineCard crossed;
  // The card is built in memory, since no sequence of paths yields these crossed lists.
  crossed.adapters.push_back({"a", "adapter", {}});
  std::vector<sim::PartCard>& parts = crossed.adapters[0].parts;
  for (const char* key : {"x", "y", "u", "v"}) {
    sim::PartCard part;
    part.key = part.name = key;
    parts.push_back(part);
  }
  parts[0].outgoing = {2, 3};
  parts[1].outgoing = {3, 2};
  // u is listed first by x, yet names y before x as its inputs; v is the reverse.
  parts[2].incoming = {1, 0};
  parts[3].incoming = {0, 1};
  const json card = sim::WriteMachineCard(crossed);
  // The written card names u's incoming parts by key, y then x, keeping the order no path sequence
  // would give.
  EXPECT_EQ(card["adapters"][0]["parts"][2]["incoming"], (json{"y", "x"}));
  sim::LoadCard(world(), card.dump(), "crossed");
  // Keys of loaded parts carry their adapter's key, as in "a.u".
  const auto keys = [](const std::vector<sim::Part*>& list) {
    std::vector<std::string> named;
    for (const sim::Part* part : list) named.push_back(part->key);
    return named;
  };
  const auto& loaded = world().Adapters().at(0)->parts;
  EXPECT_THAT(keys(loaded[0]->outgoing), ElementsAre("a.u", "a.v"));
  EXPECT_THAT(keys(loaded[1]->outgoing), ElementsAre("a.v", "a.u"));
  EXPECT_THAT(keys(loaded[2]->incoming), ElementsAre("a.y", "a.x"));
  EXPECT_THAT(keys(loaded[3]->incoming), ElementsAre("a.x", "a.y"));
}

// The connectors in an order other than their local IDs' (a card modelled on a
// codec that lists Mic A, Mic B, Line A, Line B): the capture keeps the order,
// and the mixer finds on the captured card what it finds on the original.
TEST_F(MachineCaptureTest, TheConnectorOrderComesBackAndTheMixerFindsTheSameControls) {
  const char* const card = R"({
    "adapters": [{"key": "codec", "deviceId": "codec", "parts": [
      {"key": "mic-a", "type": "connector", "name": "Mic A", "localId": 200},
      {"key": "mic-b", "type": "connector", "name": "Mic B", "localId": 100},
      {"key": "line-a", "type": "connector", "name": "Line A", "localId": 300},
      {"key": "line-b", "type": "connector", "name": "Line B", "localId": 250},
      {"key": "boost-a", "name": "Mic Boost", "localId": 1,
       "volume": {"min": 0, "max": 30, "step": 10, "level": 20}},
      {"key": "boost-b", "name": "Mic Boost", "localId": 2, "loudness": true},
      {"key": "step-a", "name": "Step", "localId": 3}, {"key": "agc-a", "name": "AGC",
       "localId": 4, "autoGain": true},
      {"key": "step-b", "name": "Step", "localId": 5}, {"key": "plain-b", "name": "Plain",
       "localId": 6},
      {"key": "out", "type": "connector", "name": "Capture", "localId": 400}],
      "paths": [["mic-a", "boost-a", "out"], ["mic-b", "boost-b", "out"],
                ["line-a", "step-a", "agc-a", "out"], ["line-b", "step-b", "plain-b", "out"]]}],
    "endpoints": [{"key": "rec", "id": "{rec}", "flow": "capture", "connectedTo": "codec.out"}]})";
  // Opens the mixer on the capture endpoint and notes which of three controls it found, then
  // closes it again. It is run against both the original card and the captured one.
  const auto found = [this] {
    EXPECT_EQ(OpenSoundCard(nullptr, "{rec}", "{rec}"), 0);
    const std::vector<bool> held = {Mixer.MicBoostLevel != nullptr, Mixer.MicBoostSwitch != nullptr,
                                    Mixer.LineMonitorSwitch != nullptr};
    CloseSoundCard(0);
    return held;
  };
  sim::LoadCard(world(), card, "ordered");
  const json original = sim::DescribeVisibleMachine(world());
  // The visible form lists connectors in the card's order, with local IDs 200, 100, 300, 250 and
  // 400, not sorted.
  EXPECT_THAT(original["adapters"][0]["connectors"], ElementsAre(200, 100, 300, 250, 400));
  // The first microphone connector's boost level; the last line connector has no gain control.
  EXPECT_THAT(found(), ElementsAre(true, false, false));
  const sim::MachineCard captured = CaptureReadingOnly();
  // After the round trip, both the visible form and the controls the mixer finds must match the
  // original.
  EXPECT_EQ(LoadCaptured(captured), original);
  EXPECT_THAT(found(), ElementsAre(true, false, false));
}

}  // namespace
