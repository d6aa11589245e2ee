// vsmix run as a user runs it: a process with arguments, standard input and
// card files, judged by its output and exit code. vsmix checks the simulated
// service's accounting when it ends and exits with 3 on any leak or misuse, so
// every expected exit code here also says that nothing leaked.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "VelmoraSound.h"
#include "vsmix_run.h"

namespace {

using namespace vsmix_run;

using nlohmann::json;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// The controls of a --json answer by name.
std::map<std::string, json> ByName(const json& controls) {
  std::map<std::string, json> byName;
  for (const json& control : controls) byName[control.at("name")] = control;
  return byName;
}

const char* const Speakers = "5f3e1d2a";
const char* const MicArray = "8b1f2c3d";
const char* const LineIn = "d4b2e8f1";

TEST(VsmixDevices, ListsEveryActiveEndpointAsTextAndJson) {
  const Outcome text = Vsmix({"devices"});
  EXPECT_EQ(text.exit, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("Playback endpoints: 2"));
  EXPECT_THAT(text.out, HasSubstr("Record endpoints: 3"));
  EXPECT_THAT(text.out, HasSubstr("Speakers (High Definition Audio Device)"));
  EXPECT_THAT(text.out, Not(HasSubstr("HDMI")));  // disabled

  const Outcome run = Vsmix({"devices", "--json"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json devices = json::parse(run.out);
  ASSERT_EQ(devices.at("playback").at("endpoints").size(), 2u);
  EXPECT_EQ(devices["playback"]["endpoints"][1]["name"], "Headphones (USB Audio Device)");
  EXPECT_EQ(devices["record"]["endpoints"][2]["id"],
            "{0.0.1.00000000}.{d4b2e8f1-6a93-4c57-8b0e-71f3a5c9d268}");
}

TEST(VsmixDevices, MarksTheConsoleDefaults) {
  const Outcome text = Vsmix({"devices"});
  EXPECT_THAT(text.out, HasSubstr("\n * 0   Speakers (High Definition Audio Device)"));
  EXPECT_THAT(text.out, HasSubstr("\n   1   Headphones (USB Audio Device)"));
  EXPECT_THAT(text.out, HasSubstr("\n * 0   Microphone (USB Audio Device)"));
  EXPECT_THAT(text.out, HasSubstr("(* the default endpoint of the console role)"));
  const json listed = json::parse(Vsmix({"devices", "--json"}).out);
  EXPECT_EQ(listed["playback"]["endpoints"][0]["default"], true);
  EXPECT_EQ(listed["playback"]["endpoints"][1]["default"], false);
  EXPECT_EQ(listed["record"]["endpoints"][1]["default"], false);
  // A machine without defaults marks none.
  const std::string path = WriteCard("no-defaults.json", R"({
    "endpoints": [{"key": "out", "id": "{x}.{out}", "flow": "render", "name": "Out"}]})");
  EXPECT_THAT(Vsmix({"--card", path, "devices"}).out, Not(HasSubstr("*")));
}

// The IDs start in one column whatever the names: long ones, ones beyond
// ASCII, and ones the exports garble into control characters (U+2013 becomes
// 0x13, which a terminal does not show).
TEST(VsmixDevices, IdsLineUpWhateverTheNames) {
  const std::string longName = WriteCard("long-name.json", R"({
    "endpoints": [
      {"key": "a", "id": "{0.0.0.1}.{a}", "flow": "render", "name": "Out"},
      {"key": "b", "id": "{0.0.0.1}.{b}", "flow": "render",
       "name": "A very long friendly name that a driver gives, longer than fifty"}]})");
  for (const std::string& card : {longName, CardPath("international-names.json")}) {
    std::istringstream lines(Vsmix({"--card", card, "devices"}).out);
    std::set<std::size_t> columns;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t id = line.find("{0.0.");
      if (id == std::string::npos) continue;
      std::size_t column = 0;  // shown characters before the ID
      for (std::size_t i = 0; i < id; ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        column += (byte & 0xC0) != 0x80 && byte >= 0x20;
      }
      columns.insert(column);
    }
    EXPECT_EQ(columns.size(), 1u) << card;
  }
}

TEST(VsmixShow, DefaultDevicesOfTheEmbeddedCardGiveTheFullTable) {
  const Outcome run = Vsmix({"show", "--default"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("OpenDefaultDevices returned 0"));
  for (const char* row :
       {"master           100 %      0 dB           0..100 %", "line             7 %        -10 dB",
        "mic-record       3 %        0 dB", "mic-boost        off",
        "line-record      -                                                    not found",
        "bass             3 dB                      -12..12 dB, step 1.5",
        "treble           -1.5 dB", "automatic gain switch"})
    EXPECT_THAT(run.out, HasSubstr(row));
}

TEST(VsmixShow, JsonGivesEveryControlWithItsUnitRangeAndStatus) {
  const Outcome run = Vsmix({"show", "--json", "--play", Speakers, "--mic", MicArray, "--line",
                             LineIn, "--aux", "a81b44c0"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json shown = json::parse(run.out);
  EXPECT_EQ(shown["opening"]["function"], "OpenSoundCard");
  EXPECT_EQ(shown["opening"]["result"], 0);
  EXPECT_EQ(shown["opening"]["microphone"], "Microphone Array (Realtek Audio)");
  auto controls = ByName(shown.at("controls"));
  EXPECT_EQ(controls.size(), 16u);
  EXPECT_EQ(controls["line-record"]["value"], 25);  // 0 dB of a 12 dB range
  EXPECT_EQ(controls["mic-boost-level"]["value"], 20);
  EXPECT_EQ(controls["mic-boost-level"]["range"],
            (json{{"min", 0.0}, {"max", 30.0}, {"step", 10.0}}));
  EXPECT_EQ(controls["mic-boost"]["found"], false);
  EXPECT_EQ(controls["mic-boost"]["statusText"], "not found");
  EXPECT_EQ(controls["monitor"]["value"], true);
  EXPECT_EQ(controls["treble"]["value"], -1.5);
  EXPECT_EQ(controls["aux"]["unit"], "percent");
  EXPECT_EQ(controls["aux"]["value"], 100);
  // A percentage's range, as the text gives it.
  EXPECT_EQ(controls["line-record"]["range"], (json{{"min", 0}, {"max", 100}, {"step", 1}}));
  EXPECT_FALSE(controls["mic-boost"].contains("range"));
}

// The opening says per part what happened: opened with its working controls,
// the endpoint reached but its topology walk stopped (the endpoint's own
// controls still work), not opened, or not given. Only a part that did not
// open at all fails the command.
TEST(VsmixShow, ExplainsWhatHappenedToEachPart) {
  const std::string oneOutput = WriteCard("one-output.json", R"({
    "endpoints": [{"key": "out", "id": "{x}.{only-output}", "flow": "render", "name": "Out"}],
    "defaults": {"render": "out"}})");
  // Endpoints that are listed but cannot be reached: each activation fails.
  const std::string unreachable = WriteCard("unreachable.json", R"({
    "endpoints": [{"key": "out", "id": "{x}.{out}", "flow": "render", "name": "Out"},
                  {"key": "mic", "id": "{x}.{mic}", "flow": "capture", "name": "Mic"},
                  {"key": "line", "id": "{x}.{line}", "flow": "capture", "name": "Line"}],
    "defaults": {"render": "out", "capture": "mic"},
    "faults": [{"object": "*", "method": "Activate", "result": "E_FAIL"}]})");
  const struct {
    std::vector<std::string> args;
    int exit;
    std::vector<const char*> explanation;
  } cases[] = {
      {{"--card", unreachable, "--mic", "mic"},
       1,
       {"OpenSoundCard returned 3: microphone could not be opened.\n"
        "  playback:   not given\n"
        "  microphone: not opened: no such endpoint, or it could not be reached\n"
        "  line:       not given\n"}},
      {{"--card", unreachable, "--play", "out", "--line", "line"},
       1,
       {"OpenSoundCard returned 7: playback and line could not be opened."}},
      {{"--play", Speakers, "--mic", LineIn, "--line", MicArray},
       0,
       {"OpenSoundCard returned 0: every device given was opened.",
        "  microphone: \"Line In (High Definition Audio Device)\" opened; working: mic-record\n",
        "  line:       \"Microphone Array (Realtek Audio)\" opened; working: line-record\n"}},
      {{"--card", oneOutput, "--play", "only-output"},
       0,
       {"OpenSoundCard returned 1: playback opened, but the topology walk stopped.\n"
        "  playback:   \"Out\" opened, but the walk through its topology stopped "
        "(IConnector::GetConnectedTo answered E_NOTFOUND (0x80070490)), so the controls behind "
        "it were not found; working: master, master-mute\n"}},
      // OpenDefaultDevices returns 0 for its playback part however its walk
      // went: the walk's own record tells that it stopped.
      {{"--card", oneOutput, "--default"},
       1,
       {"OpenDefaultDevices returned 1: microphone could not be opened; playback opened, but "
        "the topology walk stopped.\n"
        "  playback:   \"Out\" opened, but the walk through its topology stopped "
        "(IConnector::GetConnectedTo answered E_NOTFOUND (0x80070490)), so the controls behind "
        "it were not found; working: master, master-mute\n"
        "  microphone: not opened: there is no default record endpoint, or it could not be "
        "reached\n"}},
      {{"--default"},
       0,
       {"  microphone: \"Microphone (USB Audio Device)\" opened; working: mic-record, mic-boost\n"
        "  line:       none: the default record endpoint is the microphone\n"}},
      {{"--card", unreachable, "--aux", "out"},
       1,
       {"OpenSoundCard returned 0: no card device was given.",
        "OpenVirtual_1 returned 1: no such playback endpoint"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"show"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Vsmix(args);
    for (const char* line : c.explanation) EXPECT_THAT(run.out, HasSubstr(line)) << c.args[0];
    EXPECT_EQ(run.exit, c.exit) << c.args[0] << " " << c.args[1] << run.err;
  }
  const Outcome asJson = Vsmix({"show", "--json", "--card", oneOutput, "--play", "only-output"});
  const json parts = json::parse(asJson.out)["opening"]["parts"];
  EXPECT_EQ(parts["playback"],
            (json{{"outcome", "walk stopped"},
                  {"endpointName", "Out"},
                  {"walkStop", "IConnector::GetConnectedTo answered E_NOTFOUND (0x80070490)"},
                  {"working", {"master", "master-mute"}}}));
  EXPECT_EQ(parts["line"]["outcome"], "not given");
}

// Devices by their place in `vsmix devices`, by text in their friendly name,
// or by ID text; a choice that names none or several is a usage error that
// lists the candidates, and nothing is opened.
// Each percentage comes with the dB its control holds, read where the
// library finds the control; channels that differ are shown one by one.
TEST(VsmixShow, GivesTheDecibelsBesideEachPercentageAndChannelsThatDiffer) {
  const std::string uneven = WriteCard("uneven.json", R"({
    "adapters": [{"key": "codec", "deviceId": "{1}.codec",
      "parts": [{"key": "speaker-jack", "type": "connector", "name": "Speaker"},
                {"key": "sum", "name": "Sum"},
                {"key": "line-jack", "type": "connector", "name": "Line In"},
                {"key": "line-volume", "name": "Line Volume",
                 "volume": {"min": -34.5, "max": 12, "step": 1.5, "level": [-3, 1.5]}},
                {"key": "line-mute", "name": "Line Mute", "mute": false},
                {"key": "mic-jack", "type": "connector", "name": "Mic In"},
                {"key": "mic-volume", "name": "Mic Volume",
                 "volume": {"min": -34.5, "max": 12, "step": 1.5}},
                {"key": "mic-mute", "name": "Mic Mute", "mute": false}],
      "paths": [["line-jack", "line-volume", "line-mute", "sum"],
                ["mic-jack", "mic-volume", "mic-mute", "sum"], ["sum", "speaker-jack"]]}],
    "endpoints": [{"key": "out", "id": "{x}.{out}", "flow": "render", "name": "Out",
                   "volume": {"min": -40, "max": 0, "step": 1, "level": [-6, -12]},
                   "connectedTo": "codec.speaker-jack"}],
    "defaults": {"render": "out"}})");
  const Outcome text = Vsmix({"--card", uneven, "get", "--play", "out", "master", "line", "mic"});
  EXPECT_EQ(text.out,
            "control          value      dB             range                      status\n"
            "master           50 %       -6/-12 dB      0..100 %                   ok, channels "
            "differ\n"
            "line             17 %       -3/1.5 dB      0..100 %                   ok, channels "
            "differ\n"
            "mic              25 %       0 dB           0..100 %                   ok\n");

  const Outcome run = Vsmix({"--card", uneven, "show", "--json", "--play", "out"});
  auto controls = ByName(json::parse(run.out).at("controls"));
  EXPECT_EQ(controls["master"]["channelsDb"], json({-6.0, -12.0}));
  EXPECT_EQ(controls["master"]["channelsDiffer"], true);
  EXPECT_FALSE(controls["master"].contains("levelDb"));  // no one level to give
  EXPECT_EQ(controls["mic"]["levelDb"], 0.0);
  EXPECT_EQ(controls["mic"]["channelsDiffer"], false);
  EXPECT_FALSE(controls["master-mute"].contains("channelsDb"));

  // The reference machine's microphone at 0 dB, which the percent scale reads as 3 %.
  auto reference = ByName(json::parse(Vsmix({"show", "--json", "--default"}).out)["controls"]);
  EXPECT_EQ(reference["mic-record"]["value"], 3);
  EXPECT_EQ(reference["mic-record"]["levelDb"], 0.0);
  EXPECT_EQ(reference["line"]["levelDb"], -10.0);
  EXPECT_EQ(reference["bass"]["levelDb"], 3.0);
  EXPECT_EQ(reference["monitor"]["about"], "automatic gain switch");
}

TEST(VsmixShow, ChoosesDevicesByIndexNameOrIdText) {
  const Outcome byIndexAndName =
      Vsmix({"show", "--play", "index:0", "--mic", "name:ARRAY", "--line", "id:d4b2"});
  EXPECT_EQ(byIndexAndName.exit, 0) << byIndexAndName.err;
  for (const char* part : {"playback:   \"Speakers (High Definition Audio Device)\" opened",
                           "microphone: \"Microphone Array (Realtek Audio)\" opened",
                           "line:       \"Line In (High Definition Audio Device)\" opened"})
    EXPECT_THAT(byIndexAndName.out, HasSubstr(part));

  const Outcome several = Vsmix({"show", "--mic", "name:microphone"});
  EXPECT_EQ(several.exit, 2);
  EXPECT_THAT(several.err, HasSubstr("\"name:microphone\" names several record endpoints "
                                     "(id:TEXT takes the first):\n"
                                     "  index:0  Microphone (USB Audio Device)"));
  EXPECT_THAT(several.err, HasSubstr("  index:1  Microphone Array (Realtek Audio)"));
  EXPECT_THAT(several.err, Not(HasSubstr("Line In")));
  EXPECT_EQ(several.out, "");

  // Every form of a device that names none, several or nothing is a usage
  // error listing the candidates, before anything is opened.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--play", "index:2"},
       "\"index:2\" names no playback endpoint; the playback endpoints are:\n  index:0  Speakers"},
      {{"--play", "name:nomatch"}, "\"name:nomatch\" names no playback endpoint; the playback"},
      {{"--play", "zzzz"}, "\"zzzz\" names no playback endpoint; the playback endpoints are:\n"},
      {{"--play", "id:zzzz"}, "\"id:zzzz\" names no playback endpoint; the playback endpoints"},
      {{"--play", "Headphones"},
       "\"Headphones\" names no playback endpoint by its ID (name:Headphones names by the "
       "friendly name)"},
      {{"--play", "id:"}, "\"id:\" is empty: give the text to look for"},
      {{"--line", "name:"}, "\"name:\" is empty"},
      {{"--mic", "{0.0.1"},
       "\"{0.0.1\" names several record endpoints (id:TEXT takes the first):\n  index:0  "
       "Microphone (USB Audio Device)"}};
  for (const auto& [devices, message] : refused) {
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), devices.begin(), devices.end());
    const Outcome run = Vsmix(args);
    EXPECT_EQ(run.exit, 2) << devices[1];
    EXPECT_THAT(run.err, HasSubstr(message)) << devices[1];
    EXPECT_EQ(run.out, "") << devices[1];
  }
  // id:TEXT alone takes the first of several, as OpenSoundCard does, and says which.
  const Outcome first = Vsmix({"show", "--mic", "id:{0.0.1"});
  EXPECT_EQ(first.exit, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr("vsmix: \"id:{0.0.1\" is in the IDs of 3 record endpoints; "
                                   "the first is taken, as OpenSoundCard takes it: index:0  "
                                   "Microphone (USB Audio Device)  {0.0.1.00000000}.{3e7a9c12"));
  EXPECT_THAT(first.out, HasSubstr("microphone: \"Microphone (USB Audio Device)\" opened"));

  // A name is matched as the exports give it: the low byte of each UTF-16
  // unit, so U+20AC and U+00AC both stand for the byte 0xAC.
  for (const char* text : {"name:B\u00fcro \u20ac5", "name:b\u00fcro \u00ac5"}) {
    const Outcome international =
        Vsmix({"--card", CardPath("international-names.json"), "show", "--play", text});
    EXPECT_THAT(international.out, HasSubstr("every device given was opened")) << text;
  }
}

TEST(VsmixSet, SetsByNameAndShowsTheResult) {
  const Outcome run = Vsmix({"set", "--default", "master=50", "master-mute=on", "bass=4.5",
                             "mic-boost=on", "midrange=-3"});
  EXPECT_EQ(run.exit, 0) << run.err;
  for (const char* line :
       {"set master=50: ok", "set bass=4.5: ok", "master           50 %", "master-mute      on",
        "bass             4.5 dB", "mic-boost        on", "midrange         -3 dB"})
    EXPECT_THAT(run.out, HasSubstr(line));
}

// A level is a 32-bit float: it prints as the shortest text that converts back
// to it. A control that is not there shows no range.
TEST(VsmixSet, LevelsPrintAsTheirShortestTextAndMissingControlsWithoutARange) {
  const Outcome run = Vsmix({"set", "--default", "bass=3.7", "treble=-0.1"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_THAT(
      run.out,
      HasSubstr("\nbass             3.7 dB                    -12..12 dB, step 1.5       ok\n"));
  EXPECT_THAT(run.out, HasSubstr("\ntreble           -0.1 dB    "));
  const Outcome missing =
      Vsmix({"--card", CardPath("international-names.json"), "show", "--default"});
  EXPECT_THAT(missing.out,
              HasSubstr("\nmidrange         -                                                    "
                        "not found\n"));
}

// A set says what the control reads back where that is not what was asked:
// a tone level clamped to its range, a percentage through the scale.
TEST(VsmixSet, SaysWhatTheControlReadsBackWhereItDiffers) {
  const Outcome run = Vsmix({"set", "--default", "bass=100", "treble=3", "master=75"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("set bass=100: ok, reads back 12 dB\n"));
  EXPECT_THAT(run.out, HasSubstr("set treble=3: ok\n"));
  EXPECT_THAT(run.out, HasSubstr("set master=75: ok, reads back 74 %\n"));
  // A switch set to the state it has: the platform answers S_FALSE and the
  // export reports no control, yet the switch is there and as asked.
  const Outcome already = Vsmix({"set", "--default", "master-mute=off"});
  EXPECT_EQ(already.exit, 0) << already.err;
  EXPECT_THAT(already.out, HasSubstr("set master-mute=off: already off\n"));
  const Outcome absent = Vsmix({"set", "--default", "monitor=off"});  // no line input opened
  EXPECT_EQ(absent.exit, 4);
  EXPECT_THAT(absent.out, HasSubstr("set monitor=off: not found\n"));
  // JSON gives numbers in the control's unit, and tells "already" from "not found".
  const Outcome asJson = Vsmix(
      {"set", "--default", "bass=100", "master=+1", "master-mute=off", "monitor=off", "--json"});
  const json settings = json::parse(asJson.out)["settings"];
  EXPECT_EQ(settings[0], json({{"name", "bass"},
                               {"setting", "bass=100"},
                               {"change", "value"},
                               {"unit", "dB"},
                               {"value", 100.0},
                               {"readBack", 12.0},
                               {"status", 0},
                               {"statusText", "ok"},
                               {"already", false}}));
  EXPECT_EQ(settings[1]["change"], "step");
  EXPECT_EQ(settings[1]["value"], 1);
  EXPECT_EQ(settings[1]["from"], 100);
  EXPECT_EQ(settings[1]["to"], 100);
  EXPECT_EQ(settings[2]["value"], false);
  EXPECT_EQ(settings[2]["status"], StatusNoControl);
  EXPECT_EQ(settings[2]["already"], true);
  EXPECT_EQ(settings[3]["status"], StatusNoControl);
  EXPECT_EQ(settings[3]["already"], false);
}

// A relative change or a toggle starts from the value the control reads; a
// percentage stays within 0..100 and the platform clamps a tone level.
TEST(VsmixSet, ChangesByStepsAndToggles) {
  const Outcome run =
      Vsmix({"set", "--default", "master=-5", "bass+=1.5", "bass-=100", "master-mute=toggle",
             "master=+500", "line=-50", "mic-boost-level+=3"});
  EXPECT_EQ(run.exit, 4) << run.err;  // the microphone has no boost level
  for (const char* line :
       {"set master=-5 (100 % to 95 %): ok\n", "set bass+=1.5 (3 dB to 4.5 dB): ok\n",
        "set bass-=100 (4.5 dB to -95.5 dB): ok, reads back -12 dB\n",
        "set master-mute=toggle (off to on): ok\n", "set master=+500 (95 % to 100 %): ok\n",
        "set line=-50 (7 % to 0 %): ok\n", "set mic-boost-level+=3: not found\n",
        "\nmaster-mute      on "})
    EXPECT_THAT(run.out, HasSubstr(line));

  const Outcome toggledBack = Vsmix({"-s"},
                                    "open --default\nset master-mute=toggle\n"
                                    "set master-mute=toggle --json\n");
  EXPECT_EQ(toggledBack.exit, 0) << toggledBack.err;
  const json second = json::parse(toggledBack.out.substr(toggledBack.out.rfind("{\n  \"controls")));
  EXPECT_EQ(second["settings"][0]["change"], "toggle");
  EXPECT_EQ(second["settings"][0]["from"], true);
  EXPECT_EQ(second["settings"][0]["to"], false);
  EXPECT_EQ(ByName(second["controls"])["master-mute"]["value"], false);
}

// A level reads back one below many percentages written; a step of one must
// still move it, every time, in both directions and on every scale.
TEST(VsmixSet, SmallStepsMoveTheLevelEveryTime) {
  const Outcome run = Vsmix({"-s"},
                            "open --default\nset master=30\nset master=+1\nset master=+1\n"
                            "set master+=1\nset master=-1\nset master-=1\nset mic-record=+1\n"
                            "set mic-record=+1\nset mic-record=-1\nset master=100\n"
                            "set master=+1\nset master=0\nset master=-1\n");
  EXPECT_EQ(run.exit, 0) << run.err;
  for (const char* line : {
           "set master=30: ok, reads back 29 %\n",
           // No percentage reads back at 30 %: the next one up is taken.
           "set master=+1 (29 % to 30 %): ok, reads back 31 %\n",
           "set master=+1 (31 % to 32 %): ok\n",
           "set master+=1 (32 % to 33 %): ok\n",
           "set master=-1 (33 % to 32 %): ok\n",
           "set master-=1 (32 % to 31 %): ok\n",
           "set mic-record=+1 (3 % to 4 %): ok, reads back 5 %\n",
           "set mic-record=+1 (5 % to 6 %): ok\n",
           "set mic-record=-1 (6 % to 5 %): ok\n",
           "set master=+1 (100 % to 100 %): ok\n",
           "set master=-1 (0 % to 0 %): ok\n",
       })
    EXPECT_THAT(run.out, HasSubstr(line));
}

TEST(VsmixGet, ReadsTheControlsNamedAndSaysWhichAreMissing) {
  const Outcome run = Vsmix({"get", "--default", "bass", "master"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out,
            "control          value      dB             range                      status\n"
            "bass             3 dB                      -12..12 dB, step 1.5       ok\n"
            "master           100 %      0 dB           0..100 %                   ok\n");

  const Outcome missing = Vsmix({"get", "--json", "--default", "master", "line-record"});
  EXPECT_EQ(missing.exit, 4) << missing.err;
  const json controls = json::parse(missing.out).at("controls");
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[1]["found"], false);
  EXPECT_EQ(controls[1]["statusText"], "not found");

  const Outcome unknown = Vsmix({"get", "--default", "master", "volume"});
  EXPECT_EQ(unknown.exit, 2);
  EXPECT_THAT(unknown.err, HasSubstr("unknown control \"volume\""));
  EXPECT_EQ(unknown.out, "");

  // A device that does not open is told beside the table, not in it.
  const std::string unreachable = WriteCard("unreachable-mic.json", R"({
    "endpoints": [{"key": "mic", "id": "{x}.{mic}", "flow": "capture", "name": "Mic"}],
    "faults": [{"object": "mic", "method": "Activate", "result": "E_FAIL"}]})");
  const Outcome notOpened = Vsmix({"--card", unreachable, "get", "--mic", "mic", "mic-record"});
  EXPECT_EQ(notOpened.exit, 4);
  EXPECT_THAT(notOpened.err, HasSubstr("microphone could not be opened"));
  EXPECT_THAT(notOpened.out, HasSubstr("mic-record       -"));
}

// 0 success, 1 a platform call refused or a device not opened, 2 a usage
// error, 4 a control asked for that is not there or no card open; a command
// or a session that meets several ends with the highest.
TEST(VsmixExit, CodesSayWhatWentWrong) {
  const std::string failingRead = WriteCard("failing-read.json", R"({
    "endpoints": [{"key": "out", "id": "{x}.{out}", "flow": "render", "name": "Out"}],
    "defaults": {"render": "out"},
    "faults": [{"object": "out.volume", "method": "GetMute"}]})");
  const struct {
    std::vector<std::string> args;
    std::string input;
    int exit;
    const char* output;
  } cases[] = {
      {{"show", "--default"}, "", 0, "line-record      -"},
      {{"--card", failingRead, "show", "--play", "out"},
       "",
       1,
       "master-mute      -                                                    the platform call "
       "failed"},
      {{"set", "--default", "monitor=on"}, "", 4, "set monitor=on: not found"},
      {{"set", "--default", "master-mute=off"}, "", 0, "already off"},
      {{"-s"}, "get master\n", 4, ""},
      {{"-s"}, "open --default\nset monitor=on\nset master=300\n", 4, "not found"},
      {{"-s"}, "open --default\nclose\nshow\n", 4, "closed"},
  };
  for (const auto& c : cases) {
    const Outcome run = Vsmix(c.args, c.input);
    EXPECT_EQ(run.exit, c.exit) << c.args[0] << " " << c.input << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.output)) << c.args[0] << " " << c.input;
  }
  const Outcome noCard = Vsmix({"-s"}, "get master\n");
  EXPECT_THAT(noCard.err, HasSubstr("vsmix: line 1: no card is open"));
}

// With --json, an error is a JSON object on the output too.
TEST(VsmixExit, ErrorsComeAsJsonWhenJsonIsAsked) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    int exit;
    const char* message;
  } cases[] = {
      {{"set", "--json", "--default", "master=300"}, "", 2, "master=300: expected a whole"},
      {{"show", "--json", "--bogus"}, "", 2, "--bogus"},
      {{"get", "--json", "master"}, "", 2, "no devices given: a command opens its card"},
      {{"-s"}, "show --json\n", 4, "line 1: no card is open"},
  };
  for (const auto& c : cases) {
    const Outcome run = Vsmix(c.args, c.input);
    EXPECT_EQ(run.exit, c.exit) << c.message << run.err;
    const json answer = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << c.message << ": " << run.out;
    EXPECT_EQ(answer["error"]["exitCode"], c.exit) << c.message;
    EXPECT_THAT(answer["error"]["message"].get<std::string>(), HasSubstr(c.message));
  }
}

TEST(VsmixSet, RestoreShowsWhatTheRestorePutBack) {
  const Outcome run = Vsmix({"set", "--json", "--default", "--restore", "master=20", "line=90",
                             "bass=-6", "mic-boost=on"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json result = json::parse(run.out);
  auto set = ByName(result.at("controls"));
  EXPECT_EQ(set["master"]["value"], 20);
  EXPECT_EQ(set["line"]["value"], 90);
  auto restored = ByName(result.at("restored").at("controls"));
  EXPECT_EQ(restored["master"]["value"], 100);
  // The line's saved level goes back through the percent scale: 7 % read at
  // opening becomes -11.1 dB, which reads as 6 %.
  EXPECT_EQ(restored["line"]["value"], 6);
  EXPECT_EQ(restored["bass"]["value"], 3.0);
  EXPECT_EQ(restored["mic-boost"]["value"], false);
  // Each level at opening and as put back, in percent and dB, marked where it changed.
  std::map<std::string, json> levels;
  for (const json& level : result["restored"]["levels"]) levels[level.at("name")] = level;
  EXPECT_EQ(levels["master"], json({{"name", "master"},
                                    {"atOpening", 100.0},
                                    {"putBack", 100.0},
                                    {"atOpeningDb", {0.0, 0.0}},
                                    {"putBackDb", {0.0, 0.0}},
                                    {"changed", false}}));
  EXPECT_EQ(levels["line"]["atOpening"], 7.0);
  EXPECT_EQ(levels["line"]["putBack"], 6.0);
  EXPECT_EQ(levels["line"]["changed"], true);
  EXPECT_FALSE(levels.count("bass"));  // a tone level is in dB already

  // Told in text too: controls nobody touched come back lower, and why.
  const Outcome text = Vsmix({"set", "--default", "--restore", "master=30"});
  ASSERT_EQ(text.exit, 0) << text.err;
  for (const char* line :
       {"\nLevels at opening and as put back (the restore writes the whole percentage read at "
        "opening through the setters' scale, so a level between two percentages comes back "
        "lower):\n",
        "\n  master           100 % (0 dB)           -> 100 % (0 dB)\n",
        "\n  line             7 % (-10 dB)           -> 6 % (-11.09804 dB)     changed\n",
        "\n  mic-record       3 % (0 dB)             -> 2 % (-0.45757484 dB)   changed\n"})
    EXPECT_THAT(text.out, HasSubstr(line));
}

TEST(VsmixSet, BadSettingsAreUsageErrorsAndNothingIsSet) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"master=101", "expected a whole percentage"},
      {"master=+x", "expected a whole change"},
      {"master=5.5", "expected a whole percentage"},
      {"master= 5", "expected a whole percentage"},
      {"master+=2.5", "expected a whole change"},
      {"bass=loud", "expected a number of decibels"},
      {"bass=nan", "expected a number of decibels"},
      {"bass=inf", "expected a number of decibels"},
      {"bass=0x10", "expected a number of decibels"},  // not 16 dB
      {"bass=1e", "expected a number of decibels"},
      {"bass=", "expected a number of decibels"},
      {"bass=toggle", "only a switch toggles"},
      {"treble+=1e9", "expected a change of at most 1000 decibels"},
      {"mic-boost=maybe", "expected on, off or toggle"},
      {"mic-boost+=1", "a switch takes on, off or toggle"},
      {"mic-boost-level=1.5", "expected a whole number of decibels"},
      {"mic-boost-level=99999999999", "out of range: a level from -2147483648 to 2147483647"},
      {"volume=3", "unknown control"},
      {"volume+=3", "unknown control"},
      {"master", "expected NAME=VALUE"}};
  for (const auto& [setting, message] : cases) {
    const Outcome run = Vsmix({"set", "--default", "line=90", setting});
    EXPECT_EQ(run.exit, 2) << setting;
    EXPECT_THAT(run.err, HasSubstr(message)) << setting;
    EXPECT_THAT(run.out, Not(HasSubstr("set line=90"))) << setting;
  }
  // Words in any case, as yes and 1 are taken; decimal forms of a number.
  const Outcome run =
      Vsmix({"set", "--default", "master-mute=ON", "mic-boost=Toggle", "bass=+.5e1", "treble=-3."});
  EXPECT_EQ(run.exit, 0) << run.err;
  for (const char* line : {"set master-mute=ON: ok\n", "set mic-boost=Toggle (off to on): ok\n",
                           "set bass=+.5e1: ok\n", "set treble=-3.: ok\n"})
    EXPECT_THAT(run.out, HasSubstr(line));
}

TEST(VsmixSet, AFailingPlatformCallIsAMixerFailure) {
  const Outcome run =
      Vsmix({"--card", CardPath("failing-master-volume.json"), "set", "--default", "master=40"});
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_THAT(run.out, HasSubstr("set master=40: the platform call failed"));
}

TEST(VsmixUsage, CommandLineMistakesAreUsageErrorsInClearWords) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"bogus"}, "vsmix: unknown command \"bogus\" (see --help)\n"},
      {{"sett", "--default", "master=30"},
       "vsmix: unknown command \"sett\"; did you mean \"set\"? (see --help)\n"},
      {{"--card", "a.json", "shwo"}, "unknown command \"shwo\"; did you mean \"show\"?"},
      {{"show"}, "no devices given: a command opens its card with --default"},
      {{"set", "master=5"}, "no devices given"},
      {{"devices", "--play", "x"}, "vsmix: "},
      {{"-s", "devices"},
       "vsmix: -s reads the commands from standard input: give it no command (\"devices\" was "
       "given)\n"},
      {{"--save"}, "give one command, or -s to read commands from standard input"},
      {{"--card"}, "vsmix: "},
      {{"topology", "--default", "--dot", "--json"}, "--dot excludes --json"},
      {{"set", "--default", "mic-boost-level=15", "--mic", "index:1"}, "--default excludes --mic"},
      {{"show", "--play", "index:0", "--default"}, "--default excludes --play"},
      {{"get", "--default", "aux"},
       "vsmix: aux is the auxiliary endpoint's, and none is open: give --aux DEVICE"},
      {{"set", "--play", "index:0", "aux-mute=on"}, "aux-mute is the auxiliary endpoint's"},
      {{"open", "--default"}, "vsmix: open is for sessions (vsmix -s)"},
      {{"close", "--restore"}, "vsmix: close is for sessions (vsmix -s)"},
      // The panel needs a terminal, and the tests run vsmix on pipes.
      {{"panel", "--default"},
       "vsmix: the panel reads keys from a terminal: standard input is not one\n"},
      {{"panel"}, "no devices given"}};
  for (const auto& [args, message] : cases) {
    const Outcome run = Vsmix(args);
    EXPECT_EQ(run.exit, 2) << args[0] << run.out;
    EXPECT_THAT(run.err, HasSubstr(message)) << args[0];
    EXPECT_THAT(run.out, Not(HasSubstr("Usage:"))) << args[0];  // the words, not the help
  }
  // In a session, close needs a card, and an open over an open card says what
  // becomes of the values saved.
  const Outcome reopened = Vsmix({"-s"}, "close\nopen --default\nopen --default\nclose\n");
  EXPECT_EQ(reopened.exit, 2);
  EXPECT_THAT(reopened.err, HasSubstr("vsmix: line 1: no card is open to close\n"));
  EXPECT_THAT(reopened.out, HasSubstr("the open card is closed without the restore; the values "
                                      "saved at this opening replace those of the last\n"));
  EXPECT_THAT(reopened.out, EndsWith("closed\n"));

  const Outcome panelInSession = Vsmix({"-s"}, "panel --default\n");
  EXPECT_EQ(panelInSession.exit, 2);
  EXPECT_THAT(panelInSession.err,
              HasSubstr("vsmix: line 1: panel runs on its own, not in a session"));

  // In a session: the same words, and `help` lists the commands.
  const Outcome session = Vsmix({"-s"}, "sett master=30\nhelp\n");
  EXPECT_EQ(session.exit, 2);
  EXPECT_THAT(session.err,
              HasSubstr("vsmix: line 1: unknown command \"sett\"; did you mean \"set\"?"));
  for (const char* line : {"Commands (each takes --help):\n", "\n  set       Set controls",
                           "\n  quit      End a session\n"})
    EXPECT_THAT(session.out, HasSubstr(line));

  const Outcome version = Vsmix({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, "vsmix " VELMORASOUND_VERSION_STRING
                         "\nVelmoraSound " VELMORASOUND_VERSION_STRING " (linked in)\n");
  // A command's help is its own; the values and exit codes are vsmix --help's.
  const Outcome setHelp = Vsmix({"set", "--help"});
  EXPECT_EQ(setHelp.exit, 0);
  EXPECT_THAT(setHelp.out, HasSubstr("--restore"));
  EXPECT_THAT(setHelp.out,
              HasSubstr("Values, devices, exit codes and the environment: vsmix --help"));
  EXPECT_THAT(setHelp.out, Not(HasSubstr("Exit codes:")));
  // vsmix alone, or with --help: the help, and success.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
    const Outcome help = Vsmix(args);
    EXPECT_EQ(help.exit, 0);
    for (const char* part : {"topology", "get", "NAME+=STEP", "toggle", "index:N",
                             "Exit codes:", "4  a control asked for is not on the card",
                             "VELMORA_SIMULATED_CARD", "--save"})
      EXPECT_THAT(help.out, HasSubstr(part));
  }
}

TEST(VsmixSession, KeepsTheCardOpenAndGoesOnAfterAFailedCommand) {
  const Outcome run = Vsmix({"-s"},
                            "# a session\n"
                            "open --play 5f3e --mic 8b1f --line d4b2\n"
                            "set master=30 mic-boost-level=10  # a note: master=99\n"
                            "set master=300\n"
                            "frobnicate\n"
                            "\n"
                            "show --json\n"
                            "close --restore\n"
                            "show\n"
                            "open --default\n"
                            "quit\n"
                            "show\n");
  EXPECT_EQ(run.exit, 4);  // the highest of its commands: a show with no card open
  EXPECT_THAT(run.err, HasSubstr("vsmix: line 4: master=300: expected a whole percentage"));
  EXPECT_THAT(run.err, HasSubstr("vsmix: line 5: "));
  EXPECT_THAT(run.err, HasSubstr("vsmix: line 9: no card is open"));
  EXPECT_THAT(run.out, HasSubstr("set mic-boost-level=10: ok"));
  EXPECT_THAT(run.err, Not(HasSubstr("line 3")));  // the comment after the command
  // The card stayed open between the commands: the JSON table shows the values set.
  const std::size_t start = run.out.find("{\n");
  const std::size_t end = run.out.find("\n}\n", start);
  ASSERT_NE(end, std::string::npos);
  auto controls = ByName(json::parse(run.out.substr(start, end + 2 - start)).at("controls"));
  EXPECT_EQ(controls["master"]["value"], 29);  // read back truncated
  EXPECT_EQ(controls["mic-boost-level"]["value"], 10);
  EXPECT_THAT(run.out, HasSubstr("closed with the restore"));
  EXPECT_THAT(run.out, HasSubstr("OpenDefaultDevices returned 0"));
  EXPECT_EQ(run.out.find("OpenDefaultDevices", run.out.find("OpenDefaultDevices") + 1),
            std::string::npos);  // nothing after quit
}

TEST(VsmixCards, MalformedCardFilesAreRefusedWithThePlace) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"endpoints\": [", ":1:16: "},
      {R"({"endpoints": [{"key": "k", "id": "x", "flow": "sideways"}]})",
       ": /endpoints/0/flow: expected one of \"render\", \"capture\""},
      {R"({"adapters": [{"key": "a", "deviceId": "d", "parts": [], "paths": [["x", "y"]]}]})",
       ": /adapters/0/paths/0/0: no part \"x\""},
      // Two endpoints of one ID would both be found by it.
      {R"({"endpoints": [{"key": "a", "id": "{x}", "flow": "render"},
                          {"key": "b", "id": "{x}", "flow": "capture"}]})",
       ": /endpoints/1/id: the ID of endpoint \"a\" again: every endpoint has an ID of its own"},
  };
  for (const auto& c : cases) {
    const std::string path = WriteCard("bad.json", c.text);
    const Outcome run = Vsmix({"--card", path, "devices"});
    EXPECT_EQ(run.exit, 2) << c.text;
    EXPECT_THAT(run.err, HasSubstr("vsmix: " + path + c.message)) << c.text;
    EXPECT_EQ(run.out, "") << c.text;
  }
  const Outcome missing = Vsmix({"--card", "/nonexistent.json", "devices"});
  EXPECT_EQ(missing.exit, 2);
  EXPECT_EQ(missing.err, "vsmix: /nonexistent.json: cannot be read: No such file or directory\n");
  setenv("VELMORA_SIMULATED_CARD", "/nonexistent.json", 1);
  const Outcome fromEnvironment = Vsmix({"devices"});
  unsetenv("VELMORA_SIMULATED_CARD");
  EXPECT_EQ(fromEnvironment.exit, 2);
  EXPECT_EQ(fromEnvironment.err,
            "vsmix: /nonexistent.json (named by VELMORA_SIMULATED_CARD): cannot be read: No such "
            "file or directory\n");
  const std::string folder = ::testing::TempDir();
  const Outcome aFolder = Vsmix({"--card", folder, "devices"});
  EXPECT_EQ(aFolder.exit, 2);
  EXPECT_EQ(aFolder.err, "vsmix: " + folder + ": is a folder, not a card file\n");
}

TEST(VsmixCards, ACardFromAFileReplacesTheEmbeddedOne) {
  const std::string path = WriteCard("one.json", R"({
    "endpoints": [{"key": "out", "id": "{x}.{only-output}", "flow": "render",
                   "name": "Caf\u00e9 Speakers", "volume": {"level": -20}}],
    "defaults": {"render": "out"}})");
  const Outcome devices = Vsmix({"--card", path, "devices", "--json"});
  ASSERT_EQ(devices.exit, 0) << devices.err;
  const json listed = json::parse(devices.out);
  ASSERT_EQ(listed["playback"]["endpoints"].size(), 1u);
  // The name crosses the exports in the ANSI code page and comes back as UTF-8.
  EXPECT_EQ(listed["playback"]["endpoints"][0]["name"], "Caf\u00e9 Speakers");
  EXPECT_EQ(listed["record"]["endpoints"].size(), 0u);

  // Without --card, the card that VELMORA_SIMULATED_CARD names, as the
  // simulated COM server does on Windows.
  setenv("VELMORA_SIMULATED_CARD", path.c_str(), 1);
  const Outcome fromEnvironment = Vsmix({"devices", "--json"});
  unsetenv("VELMORA_SIMULATED_CARD");
  EXPECT_EQ(fromEnvironment.exit, 0) << fromEnvironment.err;
  EXPECT_EQ(fromEnvironment.out, devices.out);

  // vsmix's own options work after the command too.
  const Outcome after = Vsmix({"devices", "--json", "--card", path});
  EXPECT_EQ(after.exit, 0) << after.err;
  EXPECT_EQ(after.out, devices.out);

  // No topology behind the endpoint: the playback part fails after its lookup,
  // and the master volume still answers through the endpoint.
  const Outcome shown = Vsmix({"--card", path, "show", "--play", "only-output"});
  EXPECT_EQ(shown.exit, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("OpenSoundCard returned 1: playback opened, but the topology "
                                   "walk stopped"));
  EXPECT_THAT(shown.out, HasSubstr("master           10 %"));
}

// A level outside its range loads (drivers report such levels) and is flagged.
TEST(VsmixCards, ALevelOutsideItsRangeIsShownAndFlagged) {
  const std::string path = WriteCard("loud.json", R"({
    "endpoints": [{"key": "out", "id": "{x}.{out}", "flow": "render", "name": "Out",
                   "volume": {"min": -40, "max": 0, "step": 1, "level": 6}}]})");
  const Outcome run = Vsmix({"--card", path, "show", "--play", "out"});
  EXPECT_THAT(run.out,
              HasSubstr("\nmaster           199 %      6 dB           0..100 %                   "
                        "ok, outside its range\n"));
  EXPECT_THAT(
      run.out,
      HasSubstr("\nmaster-mute      off                                                  ok\n"));
  const json shown = json::parse(Vsmix({"--card", path, "show", "--json", "--play", "out"}).out);
  auto controls = ByName(shown["controls"]);
  EXPECT_EQ(controls["master"]["outsideRange"], true);
  EXPECT_FALSE(controls["master-mute"].contains("outsideRange"));
}

// Each run starts from its card; --save writes the machine back to it, faults
// kept, so that the next run starts where this one ended.
TEST(VsmixCards, SaveWritesTheMachineBackToItsCard) {
  const std::string path = TempPath("saved.json");
  std::ofstream(path) << ReadAll(CardPath("reference-machine.json"));
  EXPECT_EQ(Vsmix({"--card", path, "set", "--default", "master=30"}).exit, 0);
  EXPECT_THAT(Vsmix({"--card", path, "get", "--default", "master"}).out, HasSubstr("100 %"));

  const Outcome saved = Vsmix(
      {"set", "--default", "master=30", "bass=-6", "master-mute=on", "--card", path, "--save"});
  EXPECT_EQ(saved.exit, 0) << saved.err;
  const Outcome next =
      Vsmix({"--card", path, "--save", "get", "--default", "master", "bass", "master-mute"});
  EXPECT_EQ(next.exit, 0) << next.err;
  for (const char* row : {"master           29 %", "bass             -6 dB", "master-mute      on"})
    EXPECT_THAT(next.out, HasSubstr(row));
  const json card = json::parse(ReadAll(path));
  EXPECT_EQ(card["endpoints"][0]["key"], "speakers");

  // Faults are part of the card, not of the machine's state: they stay.
  const std::string failing = TempPath("failing-saved.json");
  std::ofstream(failing) << ReadAll(CardPath("failing-master-volume.json"));
  EXPECT_EQ(Vsmix({"--card", failing, "--save", "devices"}).exit, 0);
  EXPECT_EQ(json::parse(ReadAll(failing))["faults"],
            json::parse(ReadAll(CardPath("failing-master-volume.json")))["faults"]);

  const Outcome nowhere = Vsmix({"--save", "show", "--default"});
  EXPECT_EQ(nowhere.exit, 2);
  EXPECT_THAT(nowhere.err, HasSubstr("--save writes the machine back to its card file"));
  EXPECT_EQ(nowhere.out, "");
}

// A saved card differs from the file only where the machine changed: the
// file's order of keys and its layout stay, a changed value takes the old
// one's place, and one the file left to its default joins its object.
TEST(VsmixCards, SaveKeepsTheFilesOwnTextWhereNothingChanged) {
  const std::string original = ReadAll(CardPath("reference-machine.json"));
  const std::string path = TempPath("hand-written.json");
  std::ofstream(path) << original;
  EXPECT_EQ(Vsmix({"--card", path, "--save", "show", "--default"}).exit, 0);
  EXPECT_EQ(ReadAll(path), original);

  const Outcome run = Vsmix({"--card", path, "--save", "-s"},
                            "set --default bass=-6 line-mute=on master-mute=on\n"
                            "state name:Headphones unplugged\n");
  ASSERT_EQ(run.exit, 0) << run.err;
  const auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) all.push_back(line);
    return all;
  };
  const std::vector<std::string> before = lines(original), after = lines(ReadAll(path));
  std::vector<std::string> added, removed;  // in the order of the file
  for (const std::string& line : after)
    if (std::find(before.begin(), before.end(), line) == before.end()) added.push_back(line);
  for (const std::string& line : before)
    if (std::find(after.begin(), after.end(), line) == after.end()) removed.push_back(line);
  EXPECT_THAT(
      added,
      ElementsAre(HasSubstr(R"("bass": {"min": -12, "max": 12, "step": 1.5, "level": -6.0},)"),
                  HasSubstr(R"({"key": "line-mute", "name": "Line Mute", "mute": true},)"),
                  HasSubstr(R"("channels": 2, "mute": true},)"),
                  HasSubstr(R"("volume": {"min": -45, "max": 0, "step": 1.5, "channels": 2},)"),
                  "     \"state\": \"unplugged\"},"));
  EXPECT_EQ(removed.size(), 4u);
  EXPECT_EQ(after.size(), before.size() + 1);

  // Values added to an object the file left empty come without a separator first.
  const std::string empty = WriteCard(
      "empty-volume.json",
      R"({"endpoints": [{"key": "a", "id": "{x}.{a}", "flow": "render", "name": "A", "volume": {}}]})");
  ASSERT_EQ(Vsmix({"--card", empty, "--save", "set", "--play", "a", "master-mute=on"}).exit, 0);
  EXPECT_EQ(ReadAll(empty), R"({"endpoints": [{"key": "a", "id": "{x}.{a}", "flow": "render", )"
                            R"("name": "A", "volume": {"mute": true}}]})");

  // Where the change written in place would not load as the machine (the
  // loader takes the last of two "endpoints"), the whole machine is written.
  const std::string twice = WriteCard("endpoints-twice.json", R"({
    "endpoints": [{"key": "a", "id": "{x}.{a}", "flow": "render", "name": "First"}],
    "endpoints": [{"key": "a", "id": "{x}.{a}", "flow": "render", "name": "A"}]})");
  ASSERT_EQ(Vsmix({"--card", twice, "--save", "set", "--play", "a", "master=30"}).exit, 0);
  const json saved = json::parse(ReadAll(twice));
  ASSERT_EQ(saved["endpoints"].size(), 1u);
  EXPECT_EQ(saved["endpoints"][0]["name"], "A");
  EXPECT_THAT(Vsmix({"--card", twice, "get", "--play", "a", "master"}).out, HasSubstr("29 %"));
}

TEST(VsmixExplain, SaysWhereEachControlIsFoundOrWhyNot) {
  const Outcome run = Vsmix({"explain", "--play", Speakers, "--mic", MicArray, "--line", LineIn});
  EXPECT_EQ(run.exit, 0) << run.err;
  for (const char* line :
       {"  master          found: the endpoint's own volume (IAudioEndpointVolume)\n",
        "  bass            found: part 2 \"Tone\" (IAudioBass), the nearest offering it on the "
        "chain of single-input parts behind connector part 0 \"Speaker\"\n",
        "  mic-boost       not found: the boost found is a level, part 1 \"Mic Boost\"; ",
        "part 1 \"Mic Boost\", named like a boost ('boost' in \"Mic Boost\") but offering no "
        "IAudioAutoGainControl and no IAudioLoudness",
        "  monitor         found: part 2 \"Input Gain Control\" (IAudioAutoGainControl), two parts "
        "downstream of connector part 0 \"Line In\" (the last connector named 'line' decides)\n"})
    EXPECT_THAT(run.out, HasSubstr(line));

  // A render topology without a mixing part, and cards from real drivers.
  const Outcome sysvad = Vsmix(
      {"--card", CardPath("real-drivers/sysvad-virtual.json"), "explain", "--play", "index:0"});
  EXPECT_THAT(sysvad.out,
              HasSubstr("  line            not found: no input was examined: it ended at part "
                        "65536 \"\", which has no incoming part\n"));
  // The call that ended the discovery is in the text, not only in the JSON.
  EXPECT_THAT(sysvad.out,
              HasSubstr("playback: \"Speakers (Virtual Audio Device (WDM) - Tablet "
                        "Sample)\" (the discovery reports a failure: "
                        "IPart::EnumPartsIncoming answered E_NOTFOUND (0x80070490))\n"));
}

// Two connectors named for a line input: the last one decides, and its part
// two steps downstream has no automatic gain control, so there is no monitor
// although the first one's has.
TEST(VsmixExplain, TheLastLineConnectorDecidesTheMonitor) {
  const std::string path = WriteCard("two-lines.json", R"({
    "adapters": [{"key": "a", "deviceId": "adapter", "parts": [
      {"key": "rear", "type": "connector", "name": "Rear Line In"},
      {"key": "front", "type": "connector", "name": "Front Line In"},
      {"key": "v1", "name": "Volume", "volume": {"min": -12, "max": 12, "step": 1}},
      {"key": "agc", "name": "Gain", "autoGain": true},
      {"key": "v2", "name": "Volume", "volume": {"min": -12, "max": 12, "step": 1}},
      {"key": "plain", "name": "Gain", "mute": false},
      {"key": "out", "type": "connector", "name": "Out"}],
      "paths": [["rear", "v1", "agc", "out"], ["front", "v2", "plain", "out"]]}],
    "endpoints": [{"key": "line", "id": "{line}", "flow": "capture", "name": "Line",
                   "connectedTo": "a.out"}]})");
  const Outcome run = Vsmix({"--card", path, "explain", "--line", "index:0"});
  EXPECT_THAT(
      run.out,
      HasSubstr("monitor         not found: the part two steps downstream of connector part "
                "1 \"Front Line In\", part 5 \"Gain\", offers no automatic gain control "
                "(E_NOINTERFACE (0x80004002)); the last connector named 'line' decides; "
                "the nearest part that would match is part 3 \"Gain\", 1 link from the "
                "part the endpoint leads to: the walk from connector part 0 \"Rear Line "
                "In\" reached it, but the last connector named 'line' decides\n"));
  ExpectExplainMatchesTheMixer(path, EveryOpening(path));
}

// Every card in cards/ and its folders, faults and all: explain, show and
// topology tell the one opening the mixer made.
TEST(VsmixExplain, AgreesWithWhatTheMixerHoldsOnEveryCard) {
  std::vector<std::string> cards;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/cards"))
    if (entry.path().extension() == ".json") cards.push_back(entry.path().string());
  ASSERT_GE(cards.size(), 9u);
  for (const std::string& card : cards) ExpectExplainMatchesTheMixer(card, EveryOpening(card));
}

// Generated topologies: names drawn from the keywords and from others, links
// at random (cycles and self-links too), controls at random.
TEST(VsmixExplain, AgreesWithWhatTheMixerHoldsOnGeneratedTopologies) {
  std::mt19937 random(20261212);
  const char* const names[] = {"Line In", "Mic", "Pink Jack", "Green Out", "Sum",  "Mic Boost",
                               "+20 dB",  "AGC", "CD Volume", "Master",    "Tone", "Input Gain"};
  const char* const levels[] = {"volume", "bass", "treble", "midrange"};
  const char* const switches[] = {"mute", "autoGain", "loudness"};
  for (int machine = 0; machine < 60; ++machine) {
    const int partCount = 3 + static_cast<int>(random() % 10);
    json parts = json::array(), paths = json::array();
    for (int i = 0; i < partCount; ++i) {
      json part = {{"key", "p" + std::to_string(i)}, {"name", names[random() % std::size(names)]}};
      if (i < 3 || random() % 4 == 0) part["type"] = "connector";
      for (const char* level : levels)
        if (random() % 4 == 0) part[level] = {{"min", -12}, {"max", 12}, {"step", 1.5}};
      for (const char* toggle : switches)
        if (random() % 3 == 0) part[toggle] = random() % 2 == 0;
      parts.push_back(part);
    }
    const int links = partCount + static_cast<int>(random() % (2 * partCount));
    for (int i = 0; i < links; ++i)
      paths.push_back(
          {"p" + std::to_string(random() % partCount), "p" + std::to_string(random() % partCount)});
    json card = {
        {"adapters", {{{"key", "a"}, {"deviceId", "adapter"}, {"parts", parts}, {"paths", paths}}}},
        {"endpoints",
         {{{"key", "out"},
           {"id", "{out}"},
           {"flow", "render"},
           {"name", "Out"},
           {"connectedTo", "a.p0"}},
          {{"key", "mic"},
           {"id", "{mic}"},
           {"flow", "capture"},
           {"name", "Mic"},
           {"connectedTo", "a.p1"}},
          {{"key", "line"},
           {"id", "{line}"},
           {"flow", "capture"},
           {"name", "Line"},
           {"connectedTo", "a.p2"}}}},
        {"defaults", {{"render", "out"}, {"capture", random() % 2 ? "mic" : "line"}}}};
    const std::string path = WriteCard("generated.json", card.dump());
    SCOPED_TRACE(card.dump());
    // The default devices, and each record endpoint as the microphone and the
    // other as the line input.
    ExpectExplainMatchesTheMixer(path,
                                 {{"--default"},
                                  {"--play", "index:0", "--mic", "index:0", "--line", "index:1"},
                                  {"--play", "index:0", "--mic", "index:1", "--line", "index:0"}});
    if (HasFailure()) break;
  }
}

TEST(VsmixTopology, ShowsPartsLinksKeywordsAndTheControlsTheMixerHolds) {
  const Outcome run = Vsmix({"topology", "--play", Speakers, "--mic", "3e7a9c12"});
  EXPECT_EQ(run.exit, 0) << run.err;
  for (const char* line :
       {"volume*  0 dB (-65.25..0 dB, step 0.75), not muted, 2 channels [master, master-mute]",
        "adapter  {1}.HDAUDIO\\FUNC_01&VEN_10EC&DEV_0887, reached at part 0",
        "\"Tone\"               3           1         -         IAudioBass* 3 dB [bass], "
        "IAudioTreble* -1.5 dB [treble]",
        "\"CD Volume\"          11          13        -         IAudioVolumeLevel -10 dB\n",
        "\"Sum\"                7,10,13,16  3",
        "\"Mic Boost (+20dB)\"   0         2         mic boost +2  IAudioLoudness* off "
        "[mic-boost]"})
    EXPECT_THAT(run.out, HasSubstr(line));
}

// The lines of the text form that hold `text`.
std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);)
    if (line.find(text) != std::string::npos) lines.push_back(line);
  return lines;
}

// Every column is as wide as its widest entry, so each starts at the same
// place in every row, however long the IDs, names and link lists are.
// Where the part the speakers lead to gives no adapter object, the library
// walks on by the parts' links all the same; topology shows those parts, what
// the mixer holds there, and the call that failed.
TEST(VsmixTopology, APartWithoutItsAdapterObjectStillShowsWhatTheLibraryReached) {
  const Outcome run =
      Vsmix({"--card", CardPath("failing-topology-object.json"), "topology", "--play", "index:0"});
  EXPECT_EQ(run.exit, 1) << run.err;  // a call of the reading failed
  EXPECT_THAT(run.out, HasSubstr("  IPart::GetTopologyObject answered E_FAIL (0x80004005) on the "
                                 "part the endpoint leads to: the adapter's ID and connectors are "
                                 "unknown, and the parts shown are those its links reach\n"
                                 "  adapter  unknown, reached at part 0\n"));
  EXPECT_THAT(run.out, HasSubstr("\"Tone\"         2         0         -         IAudioBass* 0 dB "
                                 "[bass], IAudioTreble* 0 dB [treble]\n"));
  EXPECT_THAT(run.out, HasSubstr("\"Mic Mute\"     7         2         mic       IAudioMute* off "
                                 "[mic-mute]\n"));
}

TEST(VsmixTopology, ColumnsLineUpWhateverTheirWidths) {
  const Outcome run = Vsmix(
      {"--card", CardPath("real-drivers/cmi8738-cmidriver.json"), "topology", "--play", "index:0"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const std::vector<std::string> headers = LinesWith(run.out, "  id  ");
  ASSERT_EQ(headers.size(), 1u);
  const std::string& header = headers[0];
  std::istringstream stream(run.out.substr(run.out.find(header) + header.size() + 1));
  std::size_t rows = 0;
  for (std::string line; std::getline(stream, line) && !line.empty(); ++rows) {
    SCOPED_TRACE(line);
    for (const char* column : {"kind", "name", "incoming", "outgoing", "keywords", "controls"}) {
      const std::size_t at = header.find(column);
      ASSERT_LT(at, line.size());
      EXPECT_EQ(line.substr(at - 2, 2), "  ") << column;  // two spaces before each column
      EXPECT_NE(line[at], ' ') << column;
    }
  }
  EXPECT_EQ(rows, 48u);  // every part of the card
}

// Each endpoint's own volume is held where the mixer keeps a control in it,
// and carries the names of those controls: found by the slot that reads it,
// so a capture endpoint opened as both microphone and line carries both.
TEST(VsmixTopology, MarksTheEndpointVolumesTheMixerHoldsWithTheirControls) {
  const struct {
    std::vector<std::string> devices;
    std::vector<std::string> volumes;  // each endpoint's volume line, in order
  } cases[] = {
      {{"--default"},
       {"volume*  0 dB (-65.25..0 dB, step 0.75), not muted, 2 channels [master, master-mute]",
        "volume*  0 dB (-12..30 dB, step 0.1875), not muted, 1 channel [mic-record]"}},
      {{"--line", LineIn, "--aux", "a81b44c0"},
       {"volume*  0 dB (-34.5..12 dB, step 1.5), not muted, 2 channels [line-record]",
        // no topology behind it, but its volume is the mixer's
        "volume*  0 dB (-45..0 dB, step 1.5), not muted, 2 channels [aux, aux-mute]"}},
      {{"--mic", LineIn, "--line", LineIn},
       {"volume*  0 dB (-34.5..12 dB, step 1.5), not muted, 2 channels [mic-record, line-record]",
        "volume*  0 dB (-34.5..12 dB, step 1.5), not muted, 2 channels [mic-record, line-record]"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"topology"};
    args.insert(args.end(), c.devices.begin(), c.devices.end());
    const Outcome run = Vsmix(args);
    const std::vector<std::string> volumes = LinesWith(run.out, "  volume");
    ASSERT_EQ(volumes.size(), c.volumes.size()) << run.out;
    for (std::size_t i = 0; i < volumes.size(); ++i)
      EXPECT_EQ(volumes[i], "  " + c.volumes[i]) << c.devices[0];
  }

  // An endpoint volume the opening could not activate is not the mixer's,
  // though the topology's own activation reads it.
  const std::string path = WriteCard("no-volume.json", R"({
    "endpoints": [{"key": "out", "id": "{x}.{out}", "flow": "render", "topology": false}],
    "faults": [{"object": "out", "method": "Activate", "iid": "IAudioEndpointVolume",
                "times": 1}]})");
  const Outcome refused = Vsmix({"--card", path, "topology", "--play", "out"});
  EXPECT_THAT(refused.out, HasSubstr("playback could not be opened"));
  EXPECT_THAT(LinesWith(refused.out, "  volume"),
              ::testing::ElementsAre("  volume   0 dB (-65.25..0 dB, step 0.75), not muted, "
                                     "2 channels"));
}

// A control the mixer does not hold carries no name, in every form.
TEST(VsmixTopology, AControlNotHeldCarriesNoName) {
  const Outcome text = Vsmix({"topology", "--default"});
  ASSERT_EQ(text.exit, 0) << text.err;
  for (const char* part : {"\"Master Volume\"", "\"CD Mute\"", "\"Mic Capture Volume\""}) {
    const std::vector<std::string> lines = LinesWith(text.out, part);
    ASSERT_EQ(lines.size(), 1u) << part;
    EXPECT_THAT(lines[0], Not(HasSubstr("*"))) << part;
    EXPECT_THAT(lines[0], Not(HasSubstr("["))) << part;
  }

  const Outcome run = Vsmix({"topology", "--default", "--json"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json graph = json::parse(run.out);
  std::size_t held = 0, free = 0;
  for (const json& endpoint : graph.at("endpoints"))
    for (const json& part : endpoint.at("parts"))
      for (const json& control : part.at("controls")) {
        (control.at("held").get<bool>() ? held : free) += 1;
        EXPECT_EQ(control.at("names").empty(), !control.at("held").get<bool>()) << part.at("name");
      }
  EXPECT_GT(held, 0u);
  EXPECT_GT(free, 0u);

  const Outcome dot = Vsmix({"topology", "--default", "--dot"});
  ASSERT_EQ(dot.exit, 0) << dot.err;
  EXPECT_THAT(dot.out, HasSubstr("label=<CD Volume<BR/>VolumeLevel -10 dB>];"));
  EXPECT_THAT(dot.out, HasSubstr("label=<Master Volume<BR/>VolumeLevel -6 dB>];"));
}

// An ID text goes through the ANSI code page as the library reads it: under
// code page 1251 the listed ID of "#\u0434" ends in the byte 0xE4, which is
// "\u0434" again, not "\u00e4" (the other endpoint) as a byte widened would be.
TEST(VsmixTopology, FindsTheEndpointTheLibraryOpensThroughTheCodePage) {
  const std::string card = WriteCard("code-page-1251.json", R"({
    "codePage": "1251",
    "endpoints": [
      {"key": "latin", "id": "{0.0.0.00000000}.{same}#\u00e4", "flow": "render"},
      {"key": "cyrillic", "id": "{0.0.0.00000000}.{same}#\u0434", "flow": "render"}]})");
  // Neither endpoint leads to an adapter, so the opening fails (exit 1).
  const Outcome run = Vsmix({"--card", card, "topology", "--play", "index:1", "--json"});
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_EQ(json::parse(run.out).at("endpoints").at(0).at("endpointId"),
            "{0.0.0.00000000}.{same}#\u0434");
  // explain follows the library's own lookup to the same endpoint.
  const Outcome explained = Vsmix({"--card", card, "explain", "--play", "index:1", "--json"});
  EXPECT_EQ(json::parse(explained.out).at("endpoints").at(0).at("endpointId"),
            "{0.0.0.00000000}.{same}#\u0434");
}

TEST(VsmixTopology, JsonShowsTheLevelsTheExportsWrote) {
  // Set through the exports in a session, then read through the platform.
  const Outcome run = Vsmix({"-s"},
                            "open --play 5f3e\nset master=50 bass=-4.5 line-mute=on\n"
                            "topology --json\n");
  ASSERT_EQ(run.exit, 0) << run.err;
  const json graph = json::parse(run.out.substr(run.out.rfind("{\n  \"endpoints\"")));
  const json& speakers = graph.at("endpoints").at(0);
  // 50 % is 20 log10(0.5) = -6.0206 dB below the top, on every channel.
  EXPECT_FLOAT_EQ(speakers["endpointVolume"]["levelDb"].get<double>(), -6.0206f);
  std::map<std::string, json> parts;
  for (const json& part : speakers.at("parts")) parts[part.at("name")] = part;
  EXPECT_EQ(parts["Tone"]["controls"][0],
            (json{{"interface", "IAudioBass"},
                  {"held", true},
                  {"names", {"bass"}},
                  {"levelDb", -4.5},
                  {"channelsDb", {-4.5, -4.5}},
                  {"range", {{"min", -12.0}, {"max", 12.0}, {"step", 1.5}}}}));
  EXPECT_EQ(parts["Line Mute"]["controls"][0]["value"], true);
  EXPECT_EQ(parts["Line Mute"]["controls"][0]["names"], json::array({"line-mute"}));
  EXPECT_EQ(parts["CD Mute"]["controls"][0]["held"], false);
  EXPECT_EQ(parts["CD Mute"]["controls"][0]["names"], json::array());
  // The endpoint's own volume, where master and master-mute live.
  EXPECT_EQ(speakers["endpointVolume"]["held"], true);
  EXPECT_EQ(speakers["endpointVolume"]["names"], json::array({"master", "master-mute"}));
  EXPECT_EQ(parts["Line In"]["keywords"], json::array({"line"}));
}

TEST(VsmixTopology, DotOutputIsAGraphGraphvizReads) {
  const Outcome run = Vsmix({"topology", "--default", "--dot"});
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("g0_4 -> g0_3;"));  // sum to midrange
  EXPECT_THAT(run.out, HasSubstr("<B>Loudness off [mic-boost]</B>"));
  EXPECT_THAT(run.out, HasSubstr("<B>Bass 3 dB [bass]</B>"));
  // The endpoints' notes, filled where the mixer holds their volume.
  EXPECT_THAT(run.out, HasSubstr("g0_endpoint [shape=note, style=\"filled,bold\", "
                                 "fillcolor=\"#ffe08a\", label=<Speakers (High Definition Audio "
                                 "Device)<BR/><B>volume 0 dB [master, master-mute]</B>>];"));
  EXPECT_THAT(run.out, HasSubstr("<B>volume 0 dB [mic-record]</B>"));
  // The second endpoint's graph starts below the first's.
  EXPECT_THAT(run.out, HasSubstr("g0_endpoint -> g1_0 [style=invis];"));
  const std::string path = WriteCard("graph.dot", run.out);
  if (std::system("command -v dot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Graphviz";
  EXPECT_EQ(std::system(("dot -Tsvg -o /dev/null " + path).c_str()), 0);
}

// Every card in cards/ and its folders without injected faults.
std::vector<std::string> CardsWithoutFaults() {
  std::vector<std::string> cards;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/cards"))
    if (entry.path().extension() == ".json" &&
        !json::parse(ReadAll(entry.path().string())).contains("faults"))
      cards.push_back(entry.path().string());
  std::sort(cards.begin(), cards.end());
  return cards;
}

// The card vsmix capture writes over a card's machine answers vsmix as the
// card itself does, and the capture leaves the card as it was.
// The reference machine with its parts numbered as real drivers number them
// (connectors 0x10000 + pin, subunits 0x20000 + node) and listed backwards:
// the mixer, explain and topology follow the local IDs, and a capture keeps them.
TEST(VsmixCards, TheMixerAndItsViewsFollowLocalIds) {
  json card = json::parse(ReadAll(CardPath("reference-machine.json")));
  std::map<std::string, std::vector<unsigned>> ids;  // by adapter device ID, by place
  for (json& adapter : card["adapters"]) {
    std::vector<unsigned>& numbered = ids[adapter["deviceId"].get<std::string>()];
    json& parts = adapter["parts"];
    for (std::size_t place = 0; place < parts.size(); ++place) {
      const bool connector = parts[place].value("type", "") == "connector";
      numbered.push_back((connector ? 0x10000u : 0x20000u) + static_cast<unsigned>(place));
      parts[place]["localId"] = numbered.back();
    }
    std::reverse(parts.begin(), parts.end());
  }
  const std::string original = CardPath("reference-machine.json");
  const std::string path = WriteCard("local-ids.json", card.dump());
  const auto renumbered = [&](const std::string& adapter, const json& place) {
    return ids.at(adapter).at(place.get<std::size_t>());
  };
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"show", "--default"},
           {"show", "--play", Speakers, "--mic", MicArray, "--line", LineIn, "--json"}}) {
    std::vector<std::string> before{"--card", original}, after{"--card", path};
    before.insert(before.end(), command.begin(), command.end());
    after.insert(after.end(), command.begin(), command.end());
    const Outcome expected = Vsmix(before), run = Vsmix(after);
    EXPECT_EQ(run.exit, expected.exit) << command[1];
    EXPECT_EQ(run.out, expected.out) << command[1];
  }
  ExpectExplainMatchesTheMixer(path, EveryOpening(path));

  // Topology: the same graph, each part under its new ID (the parts listed in
  // the order they are reached, which the connectors' order decides).
  const auto byId = [](json answer) {
    for (json& endpoint : answer["endpoints"])
      std::sort(endpoint["parts"].begin(), endpoint["parts"].end(),
                [](const json& a, const json& b) { return a["id"] < b["id"]; });
    return answer;
  };
  const std::vector<std::string> devices = {"topology", "--play", Speakers, "--mic",
                                            MicArray,   "--line", LineIn,   "--json"};
  std::vector<std::string> before{"--card", original}, after{"--card", path};
  before.insert(before.end(), devices.begin(), devices.end());
  after.insert(after.end(), devices.begin(), devices.end());
  json expected = json::parse(Vsmix(before).out);
  for (json& endpoint : expected["endpoints"]) {
    if (!endpoint.contains("adapterId")) continue;
    const std::string adapter = endpoint["adapterId"];
    endpoint["attachedPart"] = renumbered(adapter, endpoint["attachedPart"]);
    for (json& part : endpoint["parts"]) {
      part["id"] = renumbered(adapter, part["id"]);
      for (const char* list : {"incoming", "outgoing"})
        for (json& linked : part[list]) linked = renumbered(adapter, linked);
    }
  }
  const json topology = byId(json::parse(Vsmix(after).out));
  EXPECT_EQ(topology, byId(expected));

  // A capture writes the IDs, the parts in the order the adapter lists them
  // (its connectors first), and captures as itself.
  const Outcome captured = Vsmix({"--card", path, "capture"});
  ASSERT_EQ(captured.exit, 0) << captured.err;
  const json parts = json::parse(captured.out)["adapters"][0]["parts"];
  ASSERT_GE(parts.size(), 2u);
  EXPECT_EQ(parts[0]["type"], "connector");
  EXPECT_GE(parts[0]["localId"], 0x10000u);
  EXPECT_EQ(parts[0]["key"], "part" + std::to_string(parts[0]["localId"].get<unsigned>()));
  EXPECT_FALSE(parts[parts.size() - 1].contains("type"));  // a subunit
  const std::string again = WriteCard("local-ids-captured.json", captured.out);
  EXPECT_EQ(Vsmix({"--card", again, "capture"}).out, captured.out);
  std::vector<std::string> fromCapture{"--card", again};
  fromCapture.insert(fromCapture.end(), devices.begin(), devices.end());
  EXPECT_EQ(byId(json::parse(Vsmix(fromCapture).out)), topology);
}

TEST(VsmixCapture, ACapturedCardAnswersAsTheOriginal) {
  const std::vector<std::string> cards = CardsWithoutFaults();
  ASSERT_THAT(cards, Contains(EndsWith("/cards/reference-machine.json")));
  const std::vector<std::vector<std::string>> commands = {{"devices", "--json"},
                                                          {"show", "--default"},
                                                          {"show", "--default", "--json"},
                                                          {"explain", "--default", "--json"},
                                                          {"topology", "--default", "--json"}};
  for (const std::string& card : cards) {
    SCOPED_TRACE(card);
    const std::string source = WriteCard("capture-source.json", ReadAll(card));
    const Outcome captured = Vsmix({"--card", source, "capture"});
    ASSERT_EQ(captured.exit, 0) << captured.err;
    EXPECT_EQ(captured.err, "");
    EXPECT_EQ(ReadAll(source), ReadAll(card)) << "the capture wrote to the card";
    EXPECT_EQ(json::parse(captured.out).at("capture"),
              (json{{"by", "vsmix " VELMORASOUND_VERSION_STRING}, {"problems", json::array()}}));
    const std::string path = WriteCard("captured.json", captured.out);
    for (const std::vector<std::string>& command : commands) {
      std::vector<std::string> fromCard{"--card", card}, fromCapture{"--card", path};
      fromCard.insert(fromCard.end(), command.begin(), command.end());
      fromCapture.insert(fromCapture.end(), command.begin(), command.end());
      const Outcome original = Vsmix(fromCard), again = Vsmix(fromCapture);
      EXPECT_EQ(again.exit, original.exit) << command[0];
      EXPECT_EQ(again.out, original.out) << command[0];
    }
  }
}

// A call that fails while capturing is told on standard error and in the
// card, and the capture goes on.
TEST(VsmixCapture, WhatCouldNotBeReadIsToldAndInTheCard) {
  const std::string path = WriteCard("unnamed.json", R"({
    "endpoints": [{"key": "out", "id": "{out}", "flow": "render", "name": "Out"},
                  {"key": "in", "id": "{in}", "flow": "capture", "name": "In"}],
    "faults": [{"object": "out.properties", "method": "GetValue", "result": "E_OUTOFMEMORY",
                "times": 1}]})");
  const Outcome run = Vsmix({"--card", path, "capture"});
  EXPECT_EQ(run.exit, 0) << run.err;
  const std::string problem =
      "endpoint \"endpoint0\"'s friendly name (the card gives none): "
      "IPropertyStore::GetValue(PKEY_Device_FriendlyName) answered 0x8007000E";
  EXPECT_EQ(run.err, "vsmix: capture: " + problem + "\n");
  const json card = json::parse(run.out);
  EXPECT_EQ(card["capture"]["problems"], json::array({problem}));
  const Outcome devices =
      Vsmix({"--card", WriteCard("captured.json", run.out), "devices", "--json"});
  ASSERT_EQ(devices.exit, 0) << devices.err;
  const json listed = json::parse(devices.out);
  EXPECT_EQ(listed["playback"]["endpoints"][0]["name"], "");
  EXPECT_EQ(listed["record"]["endpoints"][0]["name"], "In");

  // --save keeps the note, as it keeps the faults.
  const std::string saved = WriteCard("captured-saved.json", run.out);
  EXPECT_EQ(Vsmix({"--card", saved, "--save", "devices"}).exit, 0);
  EXPECT_EQ(json::parse(ReadAll(saved))["capture"], card["capture"]);
}

}  // namespace
