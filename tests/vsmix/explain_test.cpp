// vsmix explain on small cards, each built for one way a reading of the
// library's rules can go wrong: what explain says must be what the library
// did, and its reasons must name the parts a support engineer needs to see.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vsmix_run.h"

namespace {

using namespace vsmix_run;
using nlohmann::json;
using ::testing::HasSubstr;

// The explanation of the discovery in `role`; fails the test when there is none.
json Discovery(const json& answer, const std::string& role) {
  for (const json& endpoint : answer.at("endpoints"))
    if (endpoint.at("role") == role) return endpoint;
  ADD_FAILURE() << "no " << role << " discovery in " << answer.dump(1);
  return json::object({{"controls", json::array()}, {"notes", json::array()}});
}

json Control(const json& discovery, const std::string& name) {
  for (const json& control : discovery.at("controls"))
    if (control.at("name") == name) return control;
  ADD_FAILURE() << "no " << name << " in " << discovery.dump(1);
  return json::object({{"found", false}, {"text", ""}});
}

// explain --json on `card` with `devices`, which must succeed, and the agreement
// of its found controls with what the mixer holds.
json ExplainJson(const std::string& card, const std::vector<std::string>& devices) {
  std::vector<std::string> args{"--card", card, "explain", "--json"};
  args.insert(args.end(), devices.begin(), devices.end());
  const Outcome run = Vsmix(args);
  EXPECT_EQ(run.exit, 0) << run.err;
  ExpectExplainMatchesTheMixer(card, {devices});
  return json::parse(run.out);
}

// A playback adapter: the speaker connector, a tone part, and a sum of inputs
// given as paths that end in "sum".
json PlaybackAdapter(json extraParts, json extraPaths) {
  json parts = {
      {{"key", "speaker"}, {"type", "connector"}, {"name", "Speaker"}},
      {{"key", "tone"}, {"name", "Tone"}, {"bass", {{"min", -12}, {"max", 12}, {"step", 1}}}},
      {{"key", "sum"}, {"name", "Sum"}}};
  for (const json& part : extraParts) parts.push_back(part);
  json paths = {{"sum", "tone", "speaker"}};
  for (const json& path : extraPaths) paths.push_back(path);
  return {{"key", "hda"}, {"deviceId", "{hda}"}, {"parts", parts}, {"paths", paths}};
}

json Level(const char* key, const char* name) {
  return {{"key", key}, {"name", name}, {"volume", {{"min", -30}, {"max", 10}, {"step", 1}}}};
}
json Mute(const char* key, const char* name) {
  return {{"key", key}, {"name", name}, {"mute", false}};
}
json Connector(const char* key, const char* name) {
  return {{"key", key}, {"type", "connector"}, {"name", name}};
}
json Endpoint(const char* key, const char* id, const char* flow, const char* name,
              const char* connectedTo) {
  return {{"key", key}, {"id", id}, {"flow", flow}, {"name", name}, {"connectedTo", connectedTo}};
}

// The inputs of a playback card: line and microphone chains into the sum.
const json LineAndMicParts = {Connector("linejack", "Line In"), Level("linevol", "Line Volume"),
                              Mute("linemute", "Line Mute"),    Connector("micjack", "Mic In"),
                              Level("micvol", "Mic Volume"),    Mute("micmute", "Mic Mute")};
const json LineAndMicPaths = {{"linejack", "linevol", "linemute", "sum"},
                              {"micjack", "micvol", "micmute", "sum"}};

// A USB microphone: its jack, a boost switch, and the connector its endpoint is attached to.
json UsbMicAdapter() {
  return {{"key", "usb"},
          {"deviceId", "{usb}"},
          {"parts",
           {Connector("mic", "Microphone"),
            {{"key", "boost"}, {"name", "Mic Boost"}, {"autoGain", true}},
            Connector("capture", "USB Capture")}},
          {"paths", {{"mic", "boost", "capture"}}}};
}

std::string PlaybackCard(const char* name, json adapter, json extra = json::object()) {
  json card = {{"adapters", {adapter}},
               {"endpoints", {Endpoint("out", "{out}", "render", "Speakers", "hda.speaker")}}};
  card.update(extra);
  return WriteCard(name, card.dump());
}

// A capture endpoint whose friendly name comes as a BSTR is read as the
// library reads it: the default capture endpoint "USB Microphone" opens as
// the microphone, and topology gives its name.
TEST(VsmixExplainCases, ANameOfAnyTextTypeIsReadAsTheLibraryReadsIt) {
  const json usb = UsbMicAdapter();
  json card = {{"adapters", {PlaybackAdapter(LineAndMicParts, LineAndMicPaths), usb}},
               {"endpoints",
                {Endpoint("out", "{out}", "render", "Speakers", "hda.speaker"),
                 Endpoint("usbmic", "{usbmic}", "capture", "USB Microphone", "usb.capture")}},
               {"defaults", {{"render", "out"}, {"capture", "usbmic"}}}};
  card["endpoints"][1]["nameValue"] = "bstr";
  const std::string path = WriteCard("bstr-name.json", card.dump());
  const json answer = ExplainJson(path, {"--default"});
  const json mic = Discovery(answer, "microphone");
  EXPECT_EQ(mic.at("endpointName"), "USB Microphone");
  EXPECT_THAT(mic.at("notes").dump(), HasSubstr("its name has \\\"MIC\\\""));
  EXPECT_EQ(Control(mic, "mic-boost").at("found"), true);
  EXPECT_EQ(Control(mic, "mic-boost").at("partId"), 1);
  const Outcome topology = Vsmix({"--card", path, "topology", "--default"});
  EXPECT_THAT(topology.out, HasSubstr("default capture: USB Microphone\n"));
}

// Two playback endpoints whose IDs differ only in case, the second the
// default: the library finds the default by its ID text, case folded, and
// opens the first, which has no tone part. explain and topology follow it.
TEST(VsmixExplainCases, TheDefaultIsFoundByItsIdTextAsTheLibraryFindsIt) {
  json plain = {{"key", "plain"},
                {"deviceId", "{plain}"},
                {"parts", {Connector("speaker", "Speaker"), Connector("dac", "DAC")}},
                {"paths", json::array({json::array({"dac", "speaker"})})}};
  json card = {{"adapters", {PlaybackAdapter(LineAndMicParts, LineAndMicPaths), plain}},
               {"endpoints",
                {Endpoint("first", "{out}.ABC", "render", "First", "plain.speaker"),
                 Endpoint("second", "{out}.abc", "render", "Second", "hda.speaker")}},
               {"defaults", {{"render", "second"}}}};
  const std::string path = WriteCard("case-ids.json", card.dump());
  const json answer = ExplainJson(path, {"--default"});
  const json playback = Discovery(answer, "playback");
  EXPECT_EQ(playback.at("endpointId"), "{out}.ABC");
  EXPECT_EQ(Control(playback, "bass").at("found"), false);
  const Outcome topology = Vsmix({"--card", path, "topology", "--default"});
  EXPECT_THAT(topology.out, HasSubstr("endpoint {out}.ABC\n"));
}

// A line level whose GetLevel fails stays in the mixer, and explain says so
// and why the input was not taken; a failing GetTopologyObject on the
// playback connector changes nothing, as the playback discovery never calls it.
TEST(VsmixExplainCases, FailingCallsAreToldAsTheLibraryMetThem) {
  const json faults = {
      {"faults",
       {{{"object", "hda.linevol.volume"}, {"method", "GetLevel"}, {"result", "E_FAIL"}},
        {{"object", "hda.speaker"}, {"method", "GetTopologyObject"}}}}};
  const std::string path =
      PlaybackCard("failing-calls.json", PlaybackAdapter(LineAndMicParts, LineAndMicPaths), faults);
  const json playback = Discovery(ExplainJson(path, {"--play", "index:0"}), "playback");
  EXPECT_EQ(playback.at("fails"), false);
  const json line = Control(playback, "line");
  EXPECT_EQ(line.at("found"), true);
  EXPECT_EQ(line.at("partId"), 4);
  EXPECT_THAT(line.at("text").get<std::string>(),
              HasSubstr("its level could not be read (IAudioVolumeLevel::GetLevel answered E_FAIL "
                        "(0x80004005)), so the input was not taken as the line, but the mixer "
                        "keeps the level"));
  for (const char* control : {"master", "bass", "mic", "mic-mute"})
    EXPECT_EQ(Control(playback, control).at("found"), true) << control;
  EXPECT_EQ(Control(playback, "bass").at("partId"), 1);
  const Outcome show = Vsmix({"--card", path, "show", "--play", "index:0", "--json"});
  EXPECT_EQ(json::parse(show.out).at("controls").at(2).at("status"), 2) << show.out;
}

// An adapter of more parts than the readers once stopped at: the line input
// lies beyond the first 10,000 parts read, and topology shows the mixer
// holding it.
TEST(VsmixExplainCases, ALargeAdapterIsReadInFull) {
  json parts = LineAndMicParts;
  parts.push_back(Connector("wide", "Wide"));
  json paths = LineAndMicPaths;
  for (int i = 0; i < 10050; ++i) {
    const std::string key = "s" + std::to_string(i);
    parts.push_back({{"key", key}, {"name", "Node"}});
    paths.push_back(json::array({"wide", key}));
  }
  const std::string path = PlaybackCard("large.json", PlaybackAdapter(parts, paths));
  const Outcome topology = Vsmix({"--card", path, "topology", "--play", "index:0", "--json"});
  ASSERT_EQ(topology.exit, 0) << topology.err;
  const json graph = json::parse(topology.out).at("endpoints").at(0);
  EXPECT_FALSE(graph.contains("partsStoppedAt"));
  EXPECT_EQ(graph.at("parts").size(), 10050u + 10u);
  EXPECT_THAT(graph.at("parts").dump(), HasSubstr("\"names\":[\"line\"]"));
  const json playback = Discovery(ExplainJson(path, {"--play", "index:0"}), "playback");
  EXPECT_EQ(Control(playback, "line").at("found"), true);
}

// A USB headset: the ADC's outgoing list is [capture mute, sidetone mute],
// and the AGC part lies behind the first member, where the search never goes.
TEST(VsmixExplainCases, APartBehindAnEarlierListMemberIsNamedWithItsReason) {
  json usb = {{"key", "usb"},
              {"deviceId", "{usb}"},
              {"parts",
               {Connector("mic", "Microphone"),
                Level("adc", "ADC"),
                Mute("capmute", "Capture Mute"),
                {{"key", "agc"}, {"name", "AGC"}, {"autoGain", false}},
                Connector("capture", "USB Capture"),
                Mute("sidetone", "Sidetone Mute"),
                Connector("spk", "Headset Speaker")}},
              {"paths", {{"mic", "adc", "capmute", "agc", "capture"}, {"adc", "sidetone", "spk"}}}};
  json card = {
      {"adapters", {usb}},
      {"endpoints",
       {Endpoint("headset", "{headset}", "capture", "Headset Microphone", "usb.capture")}}};
  const std::string path = WriteCard("headset.json", card.dump());
  const json mic = Discovery(ExplainJson(path, {"--mic", "index:0"}), "microphone");
  const json boost = Control(mic, "mic-boost");
  EXPECT_EQ(boost.at("found"), false);
  EXPECT_EQ(boost.at("nearest").at("partId"), 3);
  EXPECT_THAT(boost.at("nearest").at("reason").get<std::string>(),
              HasSubstr("behind an earlier member of a list"));
  EXPECT_THAT(boost.at("text").get<std::string>(), HasSubstr("part 5 \"Sidetone Mute\""));
}

// An HD Audio line input named for its jack's colour in another language of
// colours: the reason lists the names the walk read, "Rear Blue In" among them.
TEST(VsmixExplainCases, AMissingInputsReasonNamesThePartsExamined) {
  const json parts = {Connector("blue", "Rear Blue In"),
                      Level("vol", "Volume"),
                      Mute("mute", "Mute"),
                      Connector("micjack", "Mic In"),
                      Level("micvol", "Mic Volume"),
                      Mute("micmute", "Mic Mute")};
  const json paths = {{"blue", "vol", "mute", "sum"}, {"micjack", "micvol", "micmute", "sum"}};
  const std::string path = PlaybackCard("rear-blue.json", PlaybackAdapter(parts, paths));
  const json playback = Discovery(ExplainJson(path, {"--play", "index:0"}), "playback");
  const std::string why = Control(playback, "line").at("text");
  EXPECT_THAT(why, HasSubstr("no part upstream of input part 5 \"Mute\" has 'line' or 'gree' in "
                             "its name (examined part 4 \"Volume\", part 3 \"Rear Blue In\""));
}

// A connector whose name cannot be read matches nothing, and the reason says
// the name could not be read rather than that there is no microphone pin.
TEST(VsmixExplainCases, ANameThatCannotBeReadIsSaid) {
  const json usb = UsbMicAdapter();
  json card = {
      {"adapters", {usb}},
      {"endpoints", {Endpoint("m", "{m}", "capture", "Microphone", "usb.capture")}},
      {"faults", {{{"object", "usb.mic"}, {"method", "GetName"}, {"result", "E_NOTFOUND"}}}}};
  const std::string path = WriteCard("unreadable-name.json", card.dump());
  const json mic = Discovery(ExplainJson(path, {"--mic", "index:0"}), "microphone");
  EXPECT_THAT(Control(mic, "mic-boost").at("text").get<std::string>(),
              HasSubstr("connector part 0 (its name could not be read: E_NOTFOUND (0x80070490)): "
                        "a name that cannot be read matches no 'mic'"));
  EXPECT_THAT(Control(mic, "mic-boost").at("nearest").at("reason").get<std::string>(),
              HasSubstr("its name could not be read"));
}

// After OpenDefaultDevices, whose result does not tell it, explain's summary
// still says that the playback walk stopped.
TEST(VsmixExplainCases, AWalkThatStoppedIsToldAfterTheDefaultOpening) {
  const Outcome run = Vsmix(
      {"--card", CardPath("real-drivers/sysvad-virtual.json"), "explain", "--default", "--json"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json answer = json::parse(run.out);
  EXPECT_EQ(answer.at("opening").at("parts").at("playback").at("outcome"), "walk stopped");
  EXPECT_EQ(Discovery(answer, "playback").at("fails"), true);
}

// A boost level's verdict names the keyword that matched, the part passed
// over first, and the part named like a boost that the switch search refused.
TEST(VsmixExplainCases, ABoostVerdictNamesItsKeywordAndWhatWasPassedOver) {
  json adapter = {{"key", "hda"},
                  {"deviceId", "{hda}"},
                  {"parts",
                   {Connector("mic", "Mic Jack"), Level("micvol", "Mic Volume"),
                    Mute("boostname", "Microphone Boost"), Level("gain", "+20dB Gain"),
                    Connector("adc", "ADC")}},
                  {"paths", {{"mic", "micvol", "boostname", "gain", "adc"}}}};
  json card = {{"adapters", {adapter}},
               {"endpoints", {Endpoint("m", "{m}", "capture", "Microphone", "hda.adc")}}};
  const std::string path = WriteCard("plus-two.json", card.dump());
  const json mic = Discovery(ExplainJson(path, {"--mic", "index:0"}), "microphone");
  const json level = Control(mic, "mic-boost-level");
  EXPECT_EQ(level.at("partId"), 3);
  const std::string text = level.at("text");
  EXPECT_THAT(text, HasSubstr("('+2' in \"+20dB Gain\")"));
  EXPECT_THAT(text, HasSubstr("passed over first: part 1 \"Mic Volume\", not named like a boost"));
  EXPECT_THAT(text, HasSubstr("in the search for a switch, part 2 \"Microphone Boost\", named like "
                              "a boost ('boost' in \"Microphone Boost\") but offering no "
                              "IAudioAutoGainControl and no IAudioLoudness"));
}

// The capture searches go over every connector of the adapter: the line
// endpoint opened as the microphone takes the boost behind the microphone's
// jack, and the reason says that connector is another jack's.
TEST(VsmixExplainCases, AnotherJacksConnectorIsSaidToBeSo) {
  json adapter = {{"key", "hda"},
                  {"deviceId", "{hda}"},
                  {"parts",
                   {Connector("micjack", "Mic In"),
                    {{"key", "boost"}, {"name", "Mic Boost"}, {"autoGain", true}},
                    Connector("micadc", "Mic ADC"),
                    Connector("linejack", "Line In"),
                    Level("linevol", "Line Volume"),
                    Connector("lineadc", "Line ADC")}},
                  {"paths", {{"micjack", "boost", "micadc"}, {"linejack", "linevol", "lineadc"}}}};
  json card = {{"adapters", {adapter}},
               {"endpoints",
                {Endpoint("m", "{m}", "capture", "Microphone", "hda.micadc"),
                 Endpoint("l", "{l}", "capture", "Line", "hda.lineadc")}}};
  const std::string path = WriteCard("two-jacks.json", card.dump());
  const json mic = Discovery(ExplainJson(path, {"--mic", "index:1"}), "microphone");
  const json boost = Control(mic, "mic-boost");
  EXPECT_EQ(boost.at("found"), true);
  EXPECT_THAT(boost.at("text").get<std::string>(),
              HasSubstr("downstream of connector part 0 \"Mic In\" (another jack's: no path from "
                        "it leads to part 5, where the endpoint is attached)"));
}

}  // namespace

// The other reasons a nearest part was never reached: it lies upstream
// through a second incoming link, and a bound was reached first.
TEST(VsmixExplainCases, TheNearestPartsReasonTellsWhichRuleKeptTheWalkAway) {
  // The line's level is the line mute's second incoming part.
  const json secondLink = {
      {"adapters",
       {PlaybackAdapter({Connector("cd", "CD In"), Connector("linejack", "Line In"),
                         Level("linevol", "Line Volume"), Mute("linemute", "Input Mute")},
                        {{"cd", "linemute", "sum"},
                         json::array({"linejack", "linevol"}),
                         json::array({"linevol", "linemute"})})}},
      {"endpoints", {Endpoint("out", "{out}", "render", "Speakers", "hda.speaker")}}};
  // A boost 300 parts downstream of the microphone's jack, past the walk's bound.
  json chain = {"mic"};
  json parts = {Connector("mic", "Mic In")};
  for (int i = 0; i < 300; ++i) {
    chain.push_back("p" + std::to_string(i));
    parts.push_back({{"key", "p" + std::to_string(i)}, {"name", "Stage"}});
  }
  chain.push_back("boost");
  chain.push_back("adc");
  parts.push_back({{"key", "boost"}, {"name", "Mic Boost"}, {"autoGain", true}});
  parts.push_back(Connector("adc", "ADC"));
  const json far = {
      {"adapters", {{{"key", "hda"}, {"deviceId", "{hda}"}, {"parts", parts}, {"paths", {chain}}}}},
      {"endpoints", {Endpoint("m", "{m}", "capture", "Microphone", "hda.adc")}}};
  const struct {
    const char* name;
    json card;
    std::vector<std::string> devices;
    const char *role, *control;
    unsigned nearest;
    const char* reason;
  } cases[] = {
      {"second-link.json",
       secondLink,
       {"--play", "index:0"},
       "playback",
       "line",
       5,
       "it lies upstream through a second incoming link"},
      {"far-boost.json",
       far,
       {"--mic", "index:0"},
       "microphone",
       "mic-boost",
       301,
       "a bound was reached first"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string path = WriteCard(each.name, each.card.dump());
    const json control =
        Control(Discovery(ExplainJson(path, each.devices), each.role), each.control);
    EXPECT_EQ(control.at("found"), false);
    EXPECT_EQ(control.at("nearest").at("partId"), each.nearest);
    EXPECT_THAT(control.at("nearest").at("reason").get<std::string>(), HasSubstr(each.reason));
  }
}
