// vsmix changing the simulated machine under an open card: an endpoint's
// state and the default endpoints, from a session as a host developer
// scripts an unplug.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vsmix_run.h"

namespace {

using namespace vsmix_run;
using nlohmann::json;
using ::testing::EndsWith;
using ::testing::HasSubstr;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The speakers' jack pulled, or the device removed, under the open card: the
// master is refused (the session exits 1: no leak, 3, and no missing control,
// 4); back, a new opening reads it again, and so does a new default opening.
TEST(VsmixMachineChanges, AnEndpointGoneIsRefusedUntilItIsBack) {
  for (const std::string state : {"unplugged", "notpresent"}) {
    SCOPED_TRACE(state);
    const Outcome run = Vsmix({"-s"},
                              "open --play 5f3e1d2a\n"
                              "state 5f3e1d2a " +
                                  state +
                                  "\n"
                                  "get master\n"
                                  "state id:5f3e1d2a active\n"
                                  "open --play 5f3e1d2a\n"
                                  "get master\n"
                                  "open --default\n"
                                  "get master\n"
                                  "events\n"
                                  "events\n");
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\"Speakers (High Definition Audio Device)\" "
                                   "{0.0.0.00000000}.{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}: "
                                   "active -> " +
                                   state + "\n"));
    EXPECT_THAT(run.out,
                HasSubstr("master           -                                                    "
                          "the platform call failed\n"));
    EXPECT_THAT(run.out, HasSubstr(state + " -> active\n"));
    // Read again through the speakers, and through the default that moved to
    // the headphones (at 0 dB too).
    EXPECT_EQ(Count(run.out,
                    "master           100 %      0 dB           0..100 %                   ok\n"),
              2u);
    EXPECT_THAT(run.out, HasSubstr("playback:   \"Headphones (USB Audio Device)\" opened"));
    // The session's notification client was told of both changes, and of the
    // default that moved to the headphones and stayed there.
    const std::string speakers = "{0.0.0.00000000}.{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}";
    const std::string headphones = "{0.0.0.00000000}.{a81b44c0-2f6e-4d1a-b7e3-96d05c2e7f14}";
    EXPECT_THAT(run.out, HasSubstr("state " + speakers + ": " + state +
                                   "\ndefault playback console: " + headphones + "\n"));
    EXPECT_THAT(run.out, HasSubstr("state " + speakers + ": active\n"));
    EXPECT_THAT(run.out, EndsWith("(no notification since the last events)\n"));
  }
}

// A default that moves moves no open card: the controls read, and the dB beside
// them, stay the speakers' the card opened.
TEST(VsmixMachineChanges, TheOpenCardKeepsItsDevicesWhenTheDefaultMoves) {
  const Outcome run = Vsmix({"-s"},
                            "open --default\nset master=50\ndefault name:headphones\n"
                            "get master line mic\nget --json master line mic\n");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("master           50 %       -6.0206 dB     0..100 %"));
  EXPECT_THAT(run.out, HasSubstr("line             7 %        -10 dB         0..100 %"));
  EXPECT_THAT(run.out, HasSubstr("mic              7 %        -10 dB         0..100 %"));
  const json controls = json::parse(run.out.substr(run.out.rfind("\n{") + 1)).at("controls");
  EXPECT_NEAR(controls.at(0).at("levelDb").get<double>(), -6.0206, 1e-4);
  EXPECT_EQ(controls.at(1).at("levelDb"), -10.0);
  EXPECT_EQ(controls.at(2).at("levelDb"), -10.0);
}

// A new default is what the next default opening takes.
TEST(VsmixMachineChanges, ANewDefaultIsWhatTheNextDefaultOpeningTakes) {
  const Outcome run = Vsmix({"-s"}, "default name:headphones\nopen --default\n");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("is the default playback endpoint for console, multimedia and "
                                 "communications\n"));
  EXPECT_THAT(run.out, HasSubstr("playback:   \"Headphones (USB Audio Device)\" opened"));
}

// Words that name no endpoint or several, no state or no role, and an
// endpoint that cannot be a default, are usage errors that say why.
TEST(VsmixMachineChanges, WhatCannotBeDoneIsAUsageError) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"state", "zzzz", "unplugged"}, "\"zzzz\" names no endpoint; the endpoints:"},
      {{"state", "0.0.0", "unplugged"}, "\"0.0.0\" names several endpoints:"},
      {{"state", "id:", "unplugged"}, "the text is empty"},
      {{"state", "5f3e1d2a", "frozen"}, "unknown state \"frozen\""},
      {{"default", "5f3e1d2a", "everyone"}, "unknown role \"everyone\""},
      {{"default", "0c9d7e55"}, "cannot be a default: only an active endpoint can"},
      {{"events"}, "events are read in a session (-s) over the simulated service"},
      {{"watch", "--play", "zzzz"}, "\"id:zzzz\" names no endpoint; the endpoints:"},
  };
  for (const auto& each : cases) {
    const Outcome run = Vsmix(each.args);
    EXPECT_EQ(run.exit, 2) << each.args.front();
    EXPECT_THAT(run.err, HasSubstr(each.message)) << each.args.front();
  }
  const Outcome session = Vsmix({"-s"}, "watch\n");
  EXPECT_EQ(session.exit, 2);
  EXPECT_THAT(session.err, HasSubstr("watch runs on its own, not in a session"));
}

// watch over a card's timeline, for the speakers alone: the headphones' level
// is not shown, the speakers' level, mute and unplug are, in order, as JSON
// lines; the defaults that move with the unplug concern the flow and are
// shown too. It ends after the notifications asked for, with nothing left.
// (The changes come a second after loading, long after watch registered.)
TEST(VsmixMachineChanges, WatchPrintsTheTimelinesChangesAsTheyCome) {
  const std::string path =
      std::string(VELMORA_SOURCE_DIR) + "/tests/vsmix/cards/speakers-changing-later.json";
  const Outcome run =
      Vsmix({"--card", path, "watch", "--play", "id:5f3e1d2a", "--count", "6", "--json"});
  ASSERT_EQ(run.exit, 0) << run.err;
  std::vector<json> events;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
  const std::string speakers = "{0.0.0.00000000}.{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}";
  const std::string headphones = "{0.0.0.00000000}.{a81b44c0-2f6e-4d1a-b7e3-96d05c2e7f14}";
  ASSERT_EQ(events.size(), 6u) << run.out;
  EXPECT_EQ(events[0], json({{"event", "volume"},
                             {"id", speakers},
                             {"scalar", 0.0},
                             {"channels", {0.0, 0.0}},
                             {"mute", false}}));
  EXPECT_EQ(events[1].at("mute"), true);
  EXPECT_EQ(events[2], json({{"event", "state"}, {"id", speakers}, {"state", "unplugged"}}));
  for (int role = 3; role < 6; ++role) {
    EXPECT_EQ(events[role].at("event"), "default");
    EXPECT_EQ(events[role].at("id"), headphones);
  }
}

// A device added while watch runs: its volume is watched from then on.
TEST(VsmixMachineChanges, WatchFollowsTheVolumeOfADeviceAdded) {
  const std::string path =
      std::string(VELMORA_SOURCE_DIR) + "/tests/vsmix/cards/hdmi-added-later.json";
  const Outcome run = Vsmix({"--card", path, "watch", "--play", "id:0c9d7e55", "--count", "2"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const std::string hdmi = "{0.0.0.00000000}.{0c9d7e55-31a8-4f62-8e90-b4d2a71c3e58}";
  EXPECT_THAT(run.out, EndsWith("watching device changes of these endpoints and the defaults; "
                                "Ctrl-C ends\nstate " +
                                hdmi + ": active\nvolume " + hdmi +
                                ": scalar 0.891 (channels 0.891 0.891), mute off\n"));
}

}  // namespace
