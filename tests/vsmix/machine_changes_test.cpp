// vsmix changing the simulated machine under an open card: an endpoint's
// state and the default endpoints, from a session as a host developer
// scripts an unplug.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "vsmix_run.h"

namespace {

using namespace vsmix_run;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// The speakers' jack pulled under the open card: the master is refused (the
// session exits 1: no leak, 3, and no missing control, 4); plugged back in,
// a new opening reads it again.
TEST(VsmixMachineChanges, AnUnpluggedEndpointIsRefusedUntilItIsBack) {
  const Outcome run = Vsmix({"-s"},
                            "open --play 5f3e1d2a\n"
                            "state 5f3e1d2a unplugged\n"
                            "get master\n"
                            "state id:5f3e1d2a active\n"
                            "open --play 5f3e1d2a\n"
                            "get master\n"
                            "events\n"
                            "events\n");
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\"Speakers (High Definition Audio Device)\" "
                                 "{0.0.0.00000000}.{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}: "
                                 "active -> unplugged\n"));
  EXPECT_THAT(run.out, HasSubstr("master           -                                     "
                                 "the platform call failed\n"));
  EXPECT_THAT(run.out, HasSubstr("unplugged -> active\n"));
  EXPECT_THAT(run.out, HasSubstr("master           100 %      0..100 %                   ok\n"));
  // The session's notification client was told of both changes, and of the
  // default that moved to the headphones and stayed there.
  const std::string speakers = "{0.0.0.00000000}.{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}";
  const std::string headphones = "{0.0.0.00000000}.{a81b44c0-2f6e-4d1a-b7e3-96d05c2e7f14}";
  EXPECT_THAT(run.out, HasSubstr("state " + speakers +
                                 ": unplugged\ndefault playback console: " + headphones + "\n"));
  EXPECT_THAT(run.out, HasSubstr("state " + speakers + ": active\n"));
  EXPECT_THAT(run.out, EndsWith("(no notification since the last events)\n"));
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
  };
  for (const auto& each : cases) {
    const Outcome run = Vsmix(each.args);
    EXPECT_EQ(run.exit, 2) << each.args.front();
    EXPECT_THAT(run.err, HasSubstr(each.message)) << each.args.front();
  }
}

}  // namespace
