// Cards modelled on the topologies that public Windows audio drivers declare
// (cards/real-drivers/SOURCES.md names each source): what the mixer finds on
// each, so that a change in discovery fails here with a real card's name on it.
#include <map>
#include <string>
#include <vector>

#include "card_file.h"
#include "com_object.h"
#include "mixer_test.h"

namespace {

using ::testing::UnorderedElementsAreArray;

// Each control as the exports read it: "ok VALUE" or the status.
std::map<std::string, std::string> ReadEveryControl() {
  std::map<std::string, std::string> found;
  const auto note = [&found](const char* name, int status, const std::string& value) {
    found[name] = status == StatusOk          ? "ok " + value
                  : status == StatusNoControl ? "not found"
                                              : "status " + std::to_string(status);
  };
  const struct {
    const char* name;
    int(VELMORA_API* read)(int*);
  } levels[] = {{"master", GetMasterVolume},
                {"master-mute", GetMasterMute},
                {"line", GetLinePlayBack},
                {"line-mute", GetLinePlayBackMute},
                {"mic", GetMicPlayBack},
                {"mic-mute", GetMicPlayBackMute},
                {"mic-record", GetMicRecordVolume},
                {"line-record", GetLineRecordVolume},
                {"mic-boost", GetMicBoost},
                {"mic-boost-level", GetMicSliderBoost},
                {"monitor", GetNoMonitor}};
  for (const auto& level : levels) {
    int status = -1;
    const int value = level.read(&status);
    note(level.name, status, std::to_string(value));
  }
  const struct {
    const char* name;
    int(VELMORA_API* read)(double*, int*);
  } tones[] = {{"bass", GetBass}, {"treble", GetTreble}, {"midrange", GetMidRange}};
  for (const auto& tone : tones) {
    int status = -1;
    double value = 0;
    tone.read(&value, &status);
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    note(tone.name, status, text);
  }
  return found;
}

// The card opened with its first playback endpoint, its first record endpoint
// as the microphone and its second as the line input.
int OpenFirstEndpoints() {
  std::string ids[3];
  int captures = 0;
  for (const auto& endpoint : sim::World::Get().Endpoints()) {
    const std::string id = sim::ToUtf8(endpoint->id);
    if (endpoint->flow == eRender && ids[0].empty()) ids[0] = id;
    if (endpoint->flow == eCapture && captures < 2) ids[1 + captures++] = id;
  }
  return OpenSoundCard(ids[0].c_str(), ids[1].c_str(), ids[2].c_str());
}

struct RealCard {
  const char* file;
  int openResult;
  std::vector<std::string> held;  // the objects the mixer holds once open
  std::map<std::string, std::string> controls;
};

const RealCard RealCards[] = {
    // Every playback-path input, bass and treble, and an AGC node as the boost.
    {"ac97-ich-wdk-sample.json",
     0,
     {"speakers.volume", "ac97.treble.treble", "ac97.bass.bass", "ac97.mic-vol.volume",
      "ac97.mic-mute.mute", "ac97.line-vol.volume", "ac97.line-mute.mute", "mic.volume",
      "ac97.mic-boost.agc", "line.volume"},
     {{"master", "ok 25"},
      {"master-mute", "ok 0"},
      {"line", "ok 25"},
      {"line-mute", "ok 0"},
      {"mic", "ok 7"},
      {"mic-mute", "ok 1"},
      {"mic-record", "ok 7"},
      {"line-record", "ok 7"},
      {"mic-boost", "ok 0"},
      {"mic-boost-level", "not found"},
      {"monitor", "not found"},
      {"bass", "ok 0"},
      {"treble", "ok 0"},
      {"midrange", "not found"}}},
    // The boost is a loudness switch named "Microphone Boost"; the option
    // switches named after jacks sit on the DAC path, which comes after the
    // line and microphone links at the sum, so they are never taken.
    {"cmi8738-cmidriver.json",
     0,
     {"speakers.volume", "cmi.linein-vol.volume", "cmi.linein-mute.mute", "cmi.micout-vol.volume",
      "cmi.micout-mute.mute", "mic.volume", "cmi.micout-loud.loudness", "line.volume"},
     {{"master", "ok 31"},
      {"master-mute", "ok 0"},
      {"line", "ok 31"},
      {"line-mute", "ok 0"},
      {"mic", "ok 10"},
      {"mic-mute", "ok 1"},
      {"mic-record", "ok 100"},
      {"line-record", "ok 31"},
      {"mic-boost", "ok 0"},
      {"mic-boost-level", "not found"},
      {"monitor", "not found"},
      {"bass", "not found"},
      {"treble", "not found"},
      {"midrange", "not found"}}},
    // The line's "mute" is a supermix node without a mute interface; the
    // microphone's AGC node has no name of its own.
    {"sb16-wdk-sample.json",
     0,
     {"speakers.volume", "sb16.treble.treble", "sb16.bass.bass", "sb16.line-vol.volume",
      "sb16.mic-vol.volume", "sb16.mic-out-mute.mute", "mic.volume", "sb16.mic-agc.agc",
      "line.volume"},
     {{"master", "ok 25"},
      {"master-mute", "ok 0"},
      {"line", "ok 25"},
      {"line-mute", "not found"},
      {"mic", "ok 25"},
      {"mic-mute", "ok 0"},
      {"mic-record", "ok 12"},
      {"line-record", "ok 12"},
      {"mic-boost", "ok 0"},
      {"mic-boost-level", "not found"},
      {"monitor", "not found"},
      {"bass", "ok 0"},
      {"treble", "ok 0"},
      {"midrange", "not found"}}},
    // Pin to pin with no subunit: the playback walk reaches a connector with
    // no incoming part and the part fails, while the master still answers.
    {"sysvad-virtual.json",
     1,
     {"speakers.volume", "micin.volume", "array.volume"},
     {{"master", "ok 50"},
      {"master-mute", "ok 0"},
      {"line", "not found"},
      {"line-mute", "not found"},
      {"mic", "not found"},
      {"mic-mute", "not found"},
      {"mic-record", "ok 100"},
      {"line-record", "ok 100"},
      {"mic-boost", "not found"},
      {"mic-boost-level", "not found"},
      {"monitor", "not found"},
      {"bass", "not found"},
      {"treble", "not found"},
      {"midrange", "not found"}}},
};

class RealDriverCardTest : public MixerTest {};

TEST_F(RealDriverCardTest, TheMixerFindsWhatEachCardOffers) {
  for (const RealCard& card : RealCards) {
    SCOPED_TRACE(card.file);
    sim::LoadCardFile(world(), std::string(VELMORA_SOURCE_DIR "/cards/real-drivers/") + card.file);
    EXPECT_EQ(OpenFirstEndpoints(), card.openResult);
    std::vector<std::string> held;
    for (const sim::SimObject* object : world().LiveObjectList()) held.push_back(object->label());
    EXPECT_THAT(held, UnorderedElementsAreArray(card.held));
    EXPECT_EQ(ReadEveryControl(), card.controls);
    StartOver(card.file);
  }
}

}  // namespace
