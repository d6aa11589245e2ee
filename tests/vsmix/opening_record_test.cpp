// vsmix's record of a card's opening, in-process over the simulated service:
// keeping it, and reading the levels of what the opening holds, adds no call
// to those the exports make, so a card's faults and changes keyed by call
// count fall on the same calls with vsmix as with any host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VelmoraSound.h"
#include "mixer.h"
#include "opening_record.h"
#include "service.h"
#include "service_control.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The counted calls `run` makes on the reference machine, loaded afresh, and
// their number: AddRef and Release, which the record makes to keep the parts
// it is told of, count for no fault or change.
std::string CallsOf(const std::function<void()>& run) {
  vsmix::LoadCard("");
  VelmoraSimSetRecording(1);
  run();
  std::string calls;
  for (const std::string& call : sim::ReadServiceLines(VelmoraSimCallLog))
    if (call.find(".AddRef()") == std::string::npos && call.find(".Release()") == std::string::npos)
      calls += call + "\n";
  EXPECT_THAT(vsmix::ServiceProblems(), IsEmpty());
  return calls + std::to_string(VelmoraSimInjectableCalls()) + " calls counted\n";
}

TEST(OpeningRecord, RecordingAnOpeningAndReadingItsLevelsMakeNoCallOfTheirOwn) {
  vsmix::CardChoice byIds;
  byIds.play = "5f3e";
  byIds.mic = "8b1f";
  byIds.line = "d4b2";
  vsmix::CardChoice defaults;
  defaults.useDefault = true;
  for (const vsmix::CardChoice& choice : {byIds, defaults}) {
    const auto open = [&choice] {
      if (choice.useDefault)
        OpenDefaultDevices();
      else
        OpenSoundCard(choice.play.c_str(), choice.mic.c_str(), choice.line.c_str());
    };
    const std::string bare = CallsOf([&] {
      open();
      CloseSoundCard(0);
    });
    std::map<std::string, std::vector<double>> levels;
    const std::string recorded = CallsOf([&] {
      vsmix::BeginRecord();
      open();
      vsmix::EndRecord(choice);
      ASSERT_NE(vsmix::CardRecord(), nullptr);
      EXPECT_FALSE(vsmix::CardRecord()->recorder.discoveries.empty());
      levels = vsmix::HeldLevelsDb();
      vsmix::DropRecord();
      CloseSoundCard(0);
    });
    EXPECT_FALSE(bare.empty());
    EXPECT_EQ(recorded, bare) << choice.useDefault;
    // The reference machine's levels, read all the same.
    EXPECT_THAT(levels["master"], ElementsAre(0.0, 0.0));
    EXPECT_THAT(levels["line"], ElementsAre(-10.0, -10.0));
    EXPECT_THAT(levels["bass"], ElementsAre(3.0, 3.0));
  }
}

}  // namespace
