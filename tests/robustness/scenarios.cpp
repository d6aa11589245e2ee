/*
 * Host sessions as a table of functions, each driving the exports through a HostContract that
 * checks and notes every result. Per-scenario flags choose which scenarios the fault sweep and the
 * machine-change sweep repeat; SweptScenarios filters on the first. EndHostSession is the common
 * last step: it closes whatever a scenario left open, then gathers contract violations and
 * platform accounting problems into one list.
 */
#include "scenarios.h"

#include <iterator>

#include "VelmoraSound.h"
#include "bad_input.h"
#include "reference_ids.h"

namespace {

// ID texts of the reference machine's endpoints, as a host would keep them.
constexpr const char* kSpeakers = sim::reference_ids::whole_ids::Speakers;
// Literal ID texts of the other reference endpoints, kept exactly as they are compared.
constexpr const char* kHeadphones = "A81B44C0";
constexpr const char* kUsbMic = "3e7a9c12";
constexpr const char* kMicArray = "8b1f2c3d";
constexpr const char* kLineIn = "d4b2e8f1";

void EnumerateEverything(HostContract& host) {
  // Enumerate is called with both values of its flag, so nothing depends on which list comes
  // first.
  host.Enumerate(true);
  host.Enumerate(false);
}

// Two rounds with different values make the second round's writes differ from the first's. Device
// names are read again after a close with the restore, when no card is open.
void CardSession(HostContract& host) {
  host.OpenSoundCard(kSpeakers, kMicArray, kLineIn);
  host.GetDeviceNames();
  host.ExerciseEveryControl(50, 1, 3.0, 10);
  host.ExerciseEveryControl(0, 0, -1.5, 20);
  host.CloseSoundCard(1);
  host.GetDeviceNames();
}

void SwitchCardSession(HostContract& host) {
  // The USB microphone takes the microphone slot, so this opening finds different controls than
  // CardSession.
  host.OpenSoundCard(kSpeakers, kUsbMic, kLineIn);
  host.ExerciseEveryControl(75, 2, 6.0, 0);
  host.CloseSoundCard(1);
}

void DefaultsTwice(HostContract& host) {
  host.OpenDefaultDevices();
  // A second opening while the first is still open.
  host.OpenDefaultDevices();
  host.GetDeviceNames();
  host.ExerciseEveryControl(30, 1, 1.5, 10);
  host.CloseSoundCard(0);
}

void AuxiliaryAroundACard(HostContract& host) {
  host.OpenVirtual(kHeadphones);
  host.ExerciseVirtual(40, 1);
  // The microphone slot gets an empty text. The auxiliary endpoint opened before the card has to
  // outlive the card's close, and is then opened again on the speakers while still open.
  host.OpenSoundCard(kSpeakers, "", kLineIn);
  host.ExerciseEveryControl(60, 0, 0.0, 0);
  host.CloseSoundCard(1);
  host.ExerciseVirtual(70, 0);
  host.OpenVirtual(kSpeakers);
  host.CloseVirtual();
}

void RestoreRoundTrip(HostContract& host) {
  host.OpenSoundCard(kSpeakers, kMicArray, kLineIn);
  host.ExerciseEveryControl(7, 1, -4.5, 30);
  host.CloseSoundCard(1);
  // The reads that open the second round show what the restore put back.
  host.OpenSoundCard(kSpeakers, kMicArray, kLineIn);
  host.ExerciseEveryControl(100, 0, 4.5, 0);
  // The second round closes with 0, so its writes are not restored.
  host.CloseSoundCard(0);
}

void TextsThatMatchNothing(HostContract& host) {
  // Every export still goes through the contract when no text matches an endpoint.
  host.OpenSoundCard("no such playback", "no such microphone", "no such line");
  host.OpenVirtual("no such endpoint");
  host.ExerciseEveryControl(50, 1, 3.0, 10);
  host.ExerciseVirtual(50, 1);
  host.CloseSoundCard(1);
  host.CloseVirtual();
}

// What hosts get wrong, on every build: the results are the transcript's.
void WhatHostsGetWrong(HostContract& host) {
  // The card must be open for the null-pointer table's `acceptable` results to hold.
  host.OpenSoundCard(kSpeakers, kMicArray, kLineIn);
  for (const BadInput& input : NullPointers()) host.Note(input.description, input.call());

  // Opened again because the last-but-one null-pointer entry closes the card's controls.
  host.OpenSoundCard(kSpeakers, kMicArray, kLineIn);
  host.OpenVirtual(kHeadphones);
  // 7 percentages through 7 setters give 49 notes, the auxiliary level included.
  for (const int percent : kAwkwardPercentages)
    for (std::size_t setter = 0; setter < std::size(kPercentSetters); ++setter) {
      // -1 is preset so that a status the export never wrote still shows in the note.
      int status = -1;
      const int result = kPercentSetters[setter](percent, &status);
      host.Note("percentage setter " + std::to_string(setter) + "(" + std::to_string(percent) + ")",
                result, status);
    }
  for (const unsigned int index : kAwkwardIndices) {
    // Both buffers are 255 bytes, whatever index is asked for.
    char name[255], id[255];
    host.Note("GetRecordDevice " + std::to_string(index), GetRecordDevice(index, name, id));
    host.Note("GetPlayBackDevice " + std::to_string(index), GetPlayBackDevice(index, name, id));
  }
  for (const double level : kAwkwardToneLevels) {
    // Each result is kept before its status is read: the export writes it.
    int status = -1;
    const int set = SetBass(level, &status);
    host.Note("SetBass", set, status);
    // The 9.0 preset shows whether GetBass wrote the level at all.
    double read = 9.0;
    const int got = GetBass(&read, &status);
    host.Note("GetBass", got, status);
    // read == read is false only for NaN, so this notes whether a tone level that is not a number
    // came back as one.
    host.Note("bass level is a number", read == read);
  }
  host.CloseSoundCard(1);
  host.CloseVirtual();

  // Each awkward text fills all three card slots and the auxiliary endpoint at once.
  for (const std::string& text : AwkwardIdTexts()) {
    host.OpenSoundCard(text.c_str(), text.c_str(), text.c_str());
    host.OpenVirtual(text.c_str());
    host.GetDeviceNames();
    host.CloseSoundCard(1);
    host.CloseVirtual();
  }
}

// Every percentage through every level and back: the levels written and the
// percentages read back must be the same bits on every build.
void EveryPercentage(HostContract& host) {
  // The getters are in the same order as kPercentSetters, so index `level` pairs a setter with its
  // own getter; the static_assert checks only that the counts match.
  int(VELMORA_API* const getters[])(int*) = {
      GetMasterVolume,     GetLinePlayBack,  GetMicPlayBack,   GetMicRecordVolume,
      GetLineRecordVolume, GetVirtualVolume, GetMicSliderBoost};
  static_assert(std::size(getters) == std::size(kPercentSetters));
  host.OpenSoundCard(kSpeakers, kMicArray, kLineIn);
  host.OpenVirtual(kHeadphones);
  // 101 percentages times 7 levels gives 707 set-and-read pairs, each noted with its status.
  for (int percent = 0; percent <= 100; ++percent)
    for (std::size_t level = 0; level < std::size(getters); ++level) {
      int status = -1;
      const std::string name = "level " + std::to_string(level);
      const int set = kPercentSetters[level](percent, &status);
      host.Note(name + " set " + std::to_string(percent), set, status);
      const int read = getters[level](&status);
      host.Note(name + " read", read, status);
    }
  host.CloseSoundCard(1);
  host.CloseVirtual();
}

}  // namespace

std::vector<Scenario> SweptScenarios() {
  std::vector<Scenario> swept;
  for (const Scenario& scenario : HostScenarios())
    if (scenario.swept) swept.push_back(scenario);
  return swept;
}

const std::vector<Scenario>& HostScenarios() {
  // Five scenarios carry both flags and are the ones the machine-change sweep uses. "The same with
  // a boost switch", the two that follow it and "what hosts get wrong" keep the swept default.
  // EveryPercentage is too long and is left out of the fault sweep.
  static const std::vector<Scenario> scenarios = {
      {"enumerate and describe every endpoint", EnumerateEverything, true, true},
      {"open three devices, every control, close with restore", CardSession, true, true},
      {"the same with a boost switch", SwitchCardSession},
      {"default devices twice, then close", DefaultsTwice, true, true},
      {"auxiliary endpoint around a card session", AuxiliaryAroundACard, true, true},
      {"close with the restore, open again", RestoreRoundTrip, true, true},
      {"texts that match nothing", TextsThatMatchNothing},
      {"what hosts get wrong", WhatHostsGetWrong},
      {"every percentage through every level", EveryPercentage, false},
  };
  return scenarios;
}

std::vector<std::string> EndHostSession(const HostContract& host) {
  // The auxiliary endpoint is closed before the card, and the card closes with 0, so nothing is
  // restored. The accounting is only read after both closes, so their calls are counted too.
  CloseVirtual_1();
  CloseSoundCard(0);
  std::vector<std::string> problems = host.Violations();
  for (std::string& problem : PlatformProblems()) problems.push_back(std::move(problem));
  return problems;
}
