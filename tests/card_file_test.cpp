// Machines described as card files: the shipped reference machine is the one
// the tests build in code, every field reaches the simulated service, and a
// malformed file is refused with the place of its fault.
#include <cstdio>
#include <fstream>

#include "card_file.h"
#include "mixer_test.h"
#include "reference_cards.h"
#include "service_control.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace {

using ::testing::HasSubstr;

class CardFileTest : public MixerTest {};

// A card with every field, links whose incoming order differs from the order
// of the parts, and per-channel levels.
const char* const EveryField = R"({
    "codePage": "1251",
    "adapters": [{
      "key": "a", "deviceId": "adapter-\u00e9",
      "parts": [
        {"key": "jack", "type": "connector", "name": "Line \u0416", "localId": 65539,
         "subType": "line-connector", "connectorType": "physicalInternal",
         "jacks": [{"channelMapping": 3, "color": 255, "connectionType": 1, "geoLocation": 2,
                    "genLocation": 0, "portConnection": 0, "connected": true}, {}]},
        {"key": "gain", "name": "Gain", "localId": 131077, "subType": "volume",
         "inputSelector": 65539, "peakMeter": {"channels": 1},
         "volume": {"min": -10, "max": 10, "step": 0.5, "level": [1.5, -2]},
         "bass": {"min": -6, "max": 6, "step": 1, "level": 2, "channels": 1},
         "treble": {"min": -6, "max": 6, "step": 1}, "midrange": {"min": -3, "max": 3, "step": 1},
         "mute": true, "autoGain": false, "loudness": true},
        {"key": "out", "type": "connector", "name": "Out",
         "subType": "{0a1B2c3D-4e5F-6789-abCD-ef0123456789}"}
      ],
      "paths": [["jack", "gain", "out"], ["jack", "out"]]
    }],
    "endpoints": [
      {"key": "play", "id": "{p}", "flow": "render", "name": "P", "nameValue": "number",
       "properties": {"deviceDescription": "Speakers", "interfaceName": "HD \u00c9",
                      "formFactor": "headphones", "guid": "{0f}"},
       "state": "unplugged", "topology": false,
       "volume": {"min": -20, "max": 6, "step": 2, "channels": 3, "level": [-1, -3, -2],
                  "mute": true}},
      {"key": "rec", "id": "{r}", "flow": "capture", "connectedTo": "a.out",
       "properties": {"formFactor": 12},
       "nameValue": {"type": "ui8", "value": 18446744073709551615}},
      {"key": "rec2", "id": "{r2}", "flow": "capture", "nameValue": "null-bstr"}
    ],
    "defaults": {"render": {"communications": "play"}, "capture": "rec"}
  })";

TEST_F(CardFileTest, ShippedReferenceMachineIsTheOneBuiltInCode) {
  sim::InstallReferenceMachine(world());
  const nlohmann::json built = sim::DescribeMachine(world());
  sim::LoadCardFile(world(), VELMORA_SOURCE_DIR "/cards/reference-machine.json");
  EXPECT_EQ(sim::DescribeMachine(world()), built);
}

TEST_F(CardFileTest, EveryFieldReachesTheService) {
  sim::LoadCard(world(), EveryField, "inline");
  EXPECT_EQ(world().AnsiCodePage(), 1251u);
  const sim::Adapter& adapter = *world().Adapters().at(0);
  EXPECT_EQ(adapter.deviceId, u"adapter-\u00e9");
  ASSERT_EQ(adapter.parts.size(), 3u);
  const sim::Part& jack = *adapter.parts[0];
  const sim::Part& gain = *adapter.parts[1];
  const sim::Part& out = *adapter.parts[2];
  EXPECT_EQ(jack.name, u"Line \u0416");
  EXPECT_EQ(jack.localId, 0x10003u);
  EXPECT_EQ(gain.localId, 0x20005u);
  EXPECT_EQ(out.localId, 2u);  // its place
  EXPECT_EQ(sim::SubTypeText(jack.subType), "line-connector");
  EXPECT_EQ(jack.subType.Data1, 0xDFF21FE3u);  // KSNODETYPE_LINE_CONNECTOR
  EXPECT_EQ(gain.subType.Data1, 0x3A5ACC00u);  // KSNODETYPE_VOLUME
  EXPECT_EQ(sim::SubTypeText(out.subType), "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}");
  EXPECT_EQ(out.subType.Data4[7], 0x89);
  EXPECT_EQ(gain.inputSelector, std::optional<UINT>(0x10003));
  EXPECT_EQ(gain.peakMeter, std::optional<UINT>(1));
  EXPECT_EQ(jack.inputSelector, std::nullopt);
  EXPECT_EQ(jack.peakMeter, std::nullopt);
  EXPECT_EQ(jack.connectorType, Physical_Internal);
  EXPECT_EQ(out.connectorType, Physical_External);  // by default
  ASSERT_TRUE(jack.jacks && jack.jacks->size() == 2);
  const KSJACK_DESCRIPTION& first = jack.jacks->front();
  EXPECT_EQ(first.ChannelMapping, 3u);
  EXPECT_EQ(first.Color, 255u);
  EXPECT_EQ(static_cast<DWORD>(first.ConnectionType), 1u);
  EXPECT_EQ(static_cast<DWORD>(first.GeoLocation), 2u);
  EXPECT_EQ(first.IsConnected, TRUE);
  EXPECT_EQ(jack.jacks->back().IsConnected, FALSE);
  EXPECT_FALSE(out.jacks);
  EXPECT_EQ(adapter.connectors,
            (std::vector<sim::Part*>{adapter.parts[0].get(), adapter.parts[2].get()}));
  EXPECT_EQ(jack.outgoing,
            (std::vector<sim::Part*>{adapter.parts[1].get(), adapter.parts[2].get()}));
  EXPECT_EQ(out.incoming,
            (std::vector<sim::Part*>{adapter.parts[1].get(), adapter.parts[0].get()}));
  ASSERT_TRUE(gain.volume && gain.volume->channels.size() == 2);
  EXPECT_EQ(gain.volume->channels[1].levelDb, -2.0f);
  EXPECT_EQ(gain.volume->channels[0].stepDb, 0.5f);
  ASSERT_TRUE(gain.bass && gain.bass->channels.size() == 1);
  EXPECT_EQ(gain.bass->channels[0].levelDb, 2.0f);
  EXPECT_EQ(gain.treble->channels.size(), 2u);
  EXPECT_EQ(gain.mute, std::optional<BOOL>(TRUE));
  EXPECT_EQ(gain.autoGain, std::optional<BOOL>(FALSE));
  EXPECT_EQ(gain.loudness, std::optional<BOOL>(TRUE));

  const sim::Endpoint& play = *world().FindEndpoint("play");
  EXPECT_EQ(play.properties.description, std::optional<std::u16string>(u"Speakers"));
  EXPECT_EQ(play.properties.interfaceName, std::optional<std::u16string>(u"HD \u00c9"));
  EXPECT_EQ(play.properties.formFactor, std::optional<UINT>(Headphones));
  EXPECT_EQ(play.properties.guid, std::optional<std::u16string>(u"{0f}"));
  const sim::EndpointProperties& recorded = world().FindEndpoint("rec")->properties;
  EXPECT_EQ(recorded.formFactor, std::optional<UINT>(12));  // beyond the known ones
  EXPECT_FALSE(recorded.description || recorded.interfaceName || recorded.guid);
  EXPECT_EQ(play.nameValue.type, VT_UI4);
  EXPECT_EQ(play.nameValue.number, 42);
  EXPECT_EQ(world().FindEndpoint("rec")->nameValue.type, VT_UI8);
  EXPECT_EQ(world().FindEndpoint("rec")->nameValue.number, -1);  // all 64 bits set
  EXPECT_EQ(world().FindEndpoint("rec2")->nameValue.type, VT_BSTR);
  EXPECT_TRUE(world().FindEndpoint("rec2")->nameValue.nullText);
  EXPECT_EQ(play.state, DEVICE_STATE_UNPLUGGED);
  EXPECT_FALSE(play.offersTopology);
  EXPECT_EQ(play.volume.channelDb, (std::vector<float>{-1, -3, -2}));
  EXPECT_EQ(play.volume.masterDb, -1.0f);
  EXPECT_EQ(play.volume.mute, TRUE);
  EXPECT_EQ(world().FindEndpoint("rec")->connectedTo, &out);
  EXPECT_EQ(world().DefaultKey(eRender, eConsole), nullptr);
  EXPECT_EQ(*world().DefaultKey(eRender, eCommunications), "play");
  EXPECT_EQ(*world().DefaultKey(eCapture, eMultimedia), "rec");
}

// A machine written as a card loads as the same machine: the shipped cards,
// the card with every field, the machine built in code, and a machine whose
// levels the exports changed.
TEST_F(CardFileTest, AMachineWrittenAsACardLoadsAsTheSameMachine) {
  const std::function<void()> machines[] = {
      [&] { sim::LoadCardFile(world(), VELMORA_SOURCE_DIR "/cards/reference-machine.json"); },
      [&] { sim::LoadCardFile(world(), VELMORA_SOURCE_DIR "/cards/international-names.json"); },
      [&] { sim::LoadCardFile(world(), VELMORA_SOURCE_DIR "/cards/failing-master-volume.json"); },
      [&] { sim::LoadCard(world(), EveryField, "inline"); },
      [&] {
        world().Reset();
        sim::InstallReferenceMachine(world());
      },
      [&] {
        world().Reset();
        sim::InstallReferenceMachine(world());
        ASSERT_EQ(OpenDefaultDevices(), 0);
        int status = -1;
        SetMasterVolume(37, &status);
        SetBass(-4.5, &status);
        SetMasterMute(1, &status);
        CloseSoundCard(0);
      },
  };
  for (std::size_t i = 0; i < std::size(machines); ++i) {
    machines[i]();
    const nlohmann::json before = sim::DescribeMachine(world());
    const std::string card = sim::CardOf(world()).dump(2);
    world().ClearCalls();
    sim::LoadCard(world(), card, "written");
    EXPECT_EQ(sim::DescribeMachine(world()), before) << "machine " << i << "\n" << card;
  }
  // Levels are written as the shortest text of their float.
  sim::LoadCard(world(), R"({"endpoints": [{"key": "e", "id": "i", "flow": "render",
                                            "volume": {"level": -0.1}}]})",
                "short");
  EXPECT_THAT(sim::CardOf(world()).dump(), HasSubstr("\"level\":-0.1,"));
}

TEST_F(CardFileTest, InjectedFaultsAnswerThroughTheExports) {
  sim::LoadCardFile(world(), VELMORA_SOURCE_DIR "/cards/failing-master-volume.json");
  // The card fails the second channel's write once, then lets it through.
  EXPECT_EQ(OpenDefaultDevices(), 1);  // no default capture endpoint
  int status = -1;
  EXPECT_EQ(SetMasterVolume(50, &status), 50);
  EXPECT_EQ(status, StatusFailed);
  EXPECT_EQ(SetMasterVolume(50, &status), 50);
  EXPECT_EQ(status, StatusOk);
  EXPECT_EQ(world().FaultsInjected(), 1u);
  EXPECT_EQ(CloseSoundCard(0), 0);
}

struct MalformedCard {
  const char* text;
  const char* message;  // what the error must say, with its place
};

TEST_F(CardFileTest, MalformedCardsAreRefusedWithThePlaceOfTheFault) {
  const MalformedCard cases[] = {
      {"{\n  \"endpoints\": [\n    {\"key\": \"a\",, }\n  ]\n}", "card.json:3:17: syntax error"},
      {"", "card.json:1:1: "},
      {"{\"endpoints\": [{\"key\": \"k\", \"id\": \"x\", \"flow\": \"render\",\n"
       "  \"volume\": {\"min\": -11e392}}]}",
       "card.json:2:21: number overflow parsing '-11e392'"},
      {"[]", "card.json: /: expected an object, found array"},
      {R"({"endpoint": []})", "card.json: /endpoint: unknown field"},
      {R"({"endpoints": [{"id": "x", "flow": "render"}]})",
       "card.json: /endpoints/0: missing field \"key\""},
      {R"({"endpoints": [{"key": "k", "id": 7, "flow": "render"}]})",
       "card.json: /endpoints/0/id: expected a string, found number"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "output"}]})",
       "card.json: /endpoints/0/flow: expected one of \"render\", \"capture\", found \"output\""},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render"},
                         {"key": "k", "id": "y", "flow": "render"}]})",
       "card.json: /endpoints/1/key: \"k\" again"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render",
                          "volume": {"min": 5, "max": 0}}]})",
       "card.json: /endpoints/0/volume/min: above the maximum"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [{"key": "s", "name": "S",
                          "bass": {"min": -6, "max": 6, "step": -1}}]}]})",
       "card.json: /adapters/0/parts/0/bass/step: negative"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render",
                          "nameValue": {"type": "i1", "value": -129}}]})",
       "card.json: /endpoints/0/nameValue/value: out of the type's range, found -129"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render",
                          "nameValue": {"type": "ui2", "value": 1.5}}]})",
       "card.json: /endpoints/0/nameValue/value: expected a whole number, found 1.5"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render", "nameValue": {"type": "r4"}}]})",
       "card.json: /endpoints/0/nameValue/type: expected one of \"i1\""},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render", "connectedTo": "a.b"}]})",
       "card.json: /endpoints/0/connectedTo: no part \"a.b\""},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [{"key": "s", "name": "S"}]}],
           "endpoints": [{"key": "k", "id": "x", "flow": "render", "connectedTo": "a.s"}]})",
       "card.json: /endpoints/0/connectedTo: \"a.s\" is not a connector"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render",
                          "volume": {"channels": 2, "level": [1, 2, 3]}}]})",
       "card.json: /endpoints/0/volume/level: gives 3 levels for 2 channels"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render",
                          "volume": {"channels": -1}}]})",
       "card.json: /endpoints/0/volume/channels: expected a whole number of 0 or more"},
      {R"({"adapters": [{"key": "a", "deviceId": "d",
                        "parts": [{"key": "s", "name": "S", "volume": {"min": 0, "max": 1}}]}]})",
       "card.json: /adapters/0/parts/0/volume: missing field \"step\""},
      {R"({"adapters": [{"key": "a", "deviceId": "d",
                        "parts": [{"key": "s", "name": "S", "bass": {"min": 0, "max": 1e39, "step": 1}}]}]})",
       "card.json: /adapters/0/parts/0/bass/max: out of the float range"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "localId": 65536},
             {"key": "t", "name": "T", "localId": 65536}]}]})",
       "card.json: /adapters/0/parts/1/localId: local ID 65536 is part \"s\"'s already"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S"}, {"key": "t", "name": "T", "localId": 0}]}]})",
       "card.json: /adapters/0/parts/1/localId: local ID 0 is part \"s\"'s already"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "localId": 1}, {"key": "t", "name": "T"}]}]})",
       "card.json: /adapters/0/parts/1: local ID 1 (its place) is part \"s\"'s already"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "localId": -1}]}]})",
       "card.json: /adapters/0/parts/0/localId: expected a whole number of 0 or more, found -1"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "localId": 4294967296}]}]})",
       "card.json: /adapters/0/parts/0/localId: at most 4294967295, found 4294967296"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "localId": "0x10000"}]}]})",
       "card.json: /adapters/0/parts/0/localId: expected a whole number of 0 or more"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "subType": "volumes"}]}]})",
       "card.json: /adapters/0/parts/0/subType: expected one of volume, mute"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "subType": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AC}"}]}]})",
       "card.json: /adapters/0/parts/0/subType: expected one of"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "subType": "{3A5ACC00-C557-11D0-8A2B-00A0C9255AG1}"}]}]})",
       "card.json: /adapters/0/parts/0/subType: expected one of"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "inputSelector": 65536}, {"key": "t", "name": "T"}]}]})",
       "card.json: /adapters/0/parts/0/inputSelector: no part has local ID 65536 in adapter \"a\""},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "inputSelector": true}]}]})",
       "card.json: /adapters/0/parts/0/inputSelector: expected a whole number of 0 or more"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "peakMeter": {"channels": 1025}}]}]})",
       "card.json: /adapters/0/parts/0/peakMeter/channels: at most 1024, found 1025"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "peakMeter": {"channel": 2}}]}]})",
       "card.json: /adapters/0/parts/0/peakMeter/channel: unknown field"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "peakMeter": 2}]}]})",
       "card.json: /adapters/0/parts/0/peakMeter: expected an object, found number"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "connectorType": "softwareIO"}]}]})",
       "card.json: /adapters/0/parts/0/connectorType: only a connector has connectorType"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "type": "connector", "name": "S", "connectorType": "jack"}]}]})",
       "card.json: /adapters/0/parts/0/connectorType: expected one of \"unknown\""},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "jacks": []}]}]})",
       "card.json: /adapters/0/parts/0/jacks: only a connector has jacks"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "type": "connector", "name": "S", "jacks": {}}]}]})",
       "card.json: /adapters/0/parts/0/jacks: expected a list of jacks, found object"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "type": "connector", "name": "S",
              "jacks": [{"color": -1}]}]}]})",
       "card.json: /adapters/0/parts/0/jacks/0/color: expected a whole number of 0 or more"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "type": "connector", "name": "S",
              "jacks": [{"connected": true, "colour": 1}]}]}]})",
       "card.json: /adapters/0/parts/0/jacks/0/colour: unknown field"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render",
                          "properties": {"formFactor": "loudspeaker"}}]})",
       "card.json: /endpoints/0/properties/formFactor: expected one of \"remoteNetworkDevice\""},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render",
                          "properties": {"description": "x"}}]})",
       "card.json: /endpoints/0/properties/description: unknown field"},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "render",
                          "properties": {"guid": 7}}]})",
       "card.json: /endpoints/0/properties/guid: expected a string, found number"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "subType": 3}]}]})",
       "card.json: /adapters/0/parts/0/subType: expected a string, found number"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [{"key": "s", "name": "S"}],
                        "paths": [["s", "t"]]}]})",
       "card.json: /adapters/0/paths/0/1: no part \"t\" in adapter \"a\""},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [{"key": "s", "name": "S"}],
                        "paths": [["s"]]}]})",
       "card.json: /adapters/0/paths/0: a path links two parts or more"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S"}, {"key": "t", "name": "T", "incoming": ["s", "s"]}],
                        "paths": [["s", "t"]]}]})",
       "card.json: /adapters/0/parts/1/incoming: names other links than the paths give the part "
       "(1 incoming)"},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [
             {"key": "s", "name": "S", "incoming": ["u"]}]}]})",
       "card.json: /adapters/0/parts/0/incoming/0: no part \"u\" in adapter \"a\""},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "capture"}], "defaults": {"render": "k"}})",
       "card.json: /defaults/render: \"k\" is not a render endpoint"},
      {R"({"defaults": {"capture": {"console": "nobody"}}})",
       "card.json: /defaults/capture/console: no endpoint \"nobody\""},
      {R"({"faults": [{"result": "E_SOMETIMES"}]})",
       "card.json: /faults/0/result: unknown result \"E_SOMETIMES\""},
      {R"({"faults": [{"iid": "IAudioVolume"}]})",
       "card.json: /faults/0/iid: unknown interface \"IAudioVolume\""},
      {"{\"endpoints\": [{\"key\": \"k\", \"id\": \"\xC3\x28\", \"flow\": \"render\"}]}",
       "card.json:1:"},  // the parser refuses text that is not UTF-8
      {R"({"endpoints": [{"key": "k", "id": "\ud800", "flow": "render"}]})", "card.json:1:"},
      {R"({"capture": {"by": 1}})", "card.json: /capture/by: expected a string, found number"},
      {R"({"capture": {"problems": []}})", "card.json: /capture: missing field \"by\""},
      {R"({"capture": {"by": "x", "problems": ["a", 2]}})",
       "card.json: /capture/problems/1: expected a string, found number"},
      {R"({"capture": {"by": "x", "problem": []}})", "card.json: /capture/problem: unknown field"},
      {R"({"capture": []})", "card.json: /capture: expected an object, found array"},
  };
  for (const MalformedCard& card : cases) {
    try {
      sim::LoadCard(world(), card.text, "card.json");
      ADD_FAILURE() << "accepted: " << card.text;
    } catch (const sim::CardError& error) {
      EXPECT_THAT(error.what(), HasSubstr(card.message)) << card.text;
    }
    // Nothing of a refused card stays behind.
    EXPECT_TRUE(world().Endpoints().empty() && world().Adapters().empty()) << card.text;
  }
}

// How a card was captured, and what the capture could not read, says nothing
// about the machine.
TEST_F(CardFileTest, ACaptureNoteLeavesTheMachineAsItIs) {
  std::ifstream file(VELMORA_SOURCE_DIR "/cards/reference-machine.json");
  nlohmann::json card = nlohmann::json::parse(file);
  sim::LoadCard(world(), card.dump(), "plain");
  const nlohmann::json plain = sim::DescribeMachine(world());
  card["capture"] = {{"by", "vsmix 1.0.0"}, {"problems", {"a call failed"}}};
  sim::LoadCard(world(), card.dump(), "noted");
  EXPECT_EQ(sim::DescribeMachine(world()), plain);
}

// A file that cannot be read, or a folder, is refused with the system's
// reason, naming the variable that gave the path where one did.
TEST_F(CardFileTest, AFileThatCannotBeReadIsRefusedWithTheReason) {
  const std::string folder = ::testing::TempDir();
  const struct {
    std::string path, namedBy, message;
  } cases[] = {
      {"/nonexistent/card.json", "",
       "/nonexistent/card.json: cannot be read: No such file or directory"},
      {"/nonexistent/card.json", "VELMORA_SIMULATED_CARD",
       "/nonexistent/card.json (named by VELMORA_SIMULATED_CARD): cannot be read: No such file "
       "or directory"},
      {folder, "", folder + ": is a folder, not a card file"},
  };
  for (const auto& c : cases) {
    std::string message;
    try {
      sim::LoadCardFile(world(), c.path, c.namedBy);
    } catch (const sim::CardError& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

// A host that knows nothing of the service (an unmodified application on
// Windows) must not be handed an empty machine for a card that did not load:
// creating the enumerator fails, and the reason goes to standard error once.
TEST_F(CardFileTest, ACardThatCannotBeLoadedFailsTheEnumeratorsCreation) {
  const std::string folder = ::testing::TempDir();
  const struct {
    const char* file;
    const char* text;  // null: no such file
    const char* place;
  } cases[] = {
      {"syntax.json", "{\"endpoints\": [", ":1:16: syntax error"},
      {"value.json", R"({"endpoints": [{"key": "k", "id": "x", "flow": "sideways"}]})",
       ": /endpoints/0/flow: expected one of"},
      {"absent.json", nullptr, ": cannot be read"},
  };
  for (const auto& c : cases) {
    const std::string path = folder + c.file;
    std::remove(path.c_str());
    if (c.text != nullptr) std::ofstream(path) << c.text;
    std::string reader;  // what the card reader itself says
    try {
      sim::LoadCardFile(world(), path);
    } catch (const sim::CardError& error) {
      reader = error.what();
    }
    ASSERT_THAT(reader, HasSubstr(path + c.place)) << c.file;

    char answered[1024];
    EXPECT_EQ(VelmoraSimLoadCard(path.c_str(), answered, sizeof answered), 1) << c.file;
    EXPECT_EQ(answered, reader);
    EXPECT_EQ(sim::ReadServiceText(VelmoraSimCardError), reader);

    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ::testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 2; ++attempt) {
      void* enumerator = &attempt;
      EXPECT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                 __uuidof(IMMDeviceEnumerator), &enumerator),
                sim::CardNotLoaded)
          << c.file;
      EXPECT_EQ(enumerator, nullptr);
    }
    unsigned count = 7;
    EXPECT_EQ(GetNumberPlayDevices(&count), 1) << c.file;  // the export's failure
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "simulated Core Audio service: " + reader + "\n");
    CoUninitialize();
  }

  // A card that loads puts the enumerator back.
  EXPECT_EQ(VelmoraSimLoadCard(VELMORA_SOURCE_DIR "/cards/reference-machine.json", nullptr, 0), 0);
  EXPECT_EQ(sim::ReadServiceText(VelmoraSimCardError), "");
  unsigned count = 0;
  EXPECT_EQ(GetNumberPlayDevices(&count), 0);
  unsigned active = 0;
  for (const auto& endpoint : world().Endpoints())
    active += endpoint->flow == eRender && endpoint->state == DEVICE_STATE_ACTIVE;
  EXPECT_GT(active, 0u);
  EXPECT_EQ(count, active);
}

TEST(Utf8Test, RoundTripsAndRefusesMalformedSequences) {
  const std::u16string wide = u"A\u00e9\u0416\u20ac\U0001F3B5";
  EXPECT_EQ(sim::ToUtf8(wide), "A\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x8E\xB5");
  EXPECT_EQ(sim::FromUtf8(sim::ToUtf8(wide), "/x"), wide);
  for (const char* bad :
       {"\xC3", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"})
    EXPECT_THROW(sim::FromUtf8(bad, "/x"), sim::CardError) << bad;
}

}  // namespace
