// What vsmix does to the mixer, through the library's exports alone: opening
// a card, reading every control into a table, and setting controls by name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vsmix {

// The devices to open: the default ones, or ID texts for each part.
struct CardChoice {
  bool useDefault = false;
  std::string play, mic, line;  // empty: that part is not opened
  std::optional<std::string> aux;
  // Whether any device, the auxiliary endpoint included, is named.
  bool Any() const {
    return useDefault || !play.empty() || !mic.empty() || !line.empty() || aux.has_value();
  }
};

// What became of one part of the card (playback, microphone or line) at
// opening, told from the library's answers: the name GetDeviceNames gives and
// the part's controls that answer.
enum class PartOutcome {
  NotGiven,     // no device was named for it
  Opened,       // the endpoint opened and its topology walk succeeded
  WalkStopped,  // the endpoint opened, but the walk through its topology stopped
  NotOpened,    // no such endpoint, or it could not be reached
};

struct PartReport {
  std::string role;  // "playback", "microphone", "line"
  PartOutcome outcome = PartOutcome::NotGiven;
  // As GetDeviceNames gives it, in UTF-8; for a walk that stopped, as the lookup found it.
  std::string name;
  std::vector<std::string> working;  // its controls that answer, by vsmix name
  std::vector<std::string> held;     // its controls the card holds: they answer, or fail
  std::string note;                  // what the outcome means here, for the user
  std::string stop;                  // for a walk that stopped: the call or bound that stopped it
};

// The outcome of opening a card, as the library reported it.
struct Opening {
  std::string function;  // "OpenSoundCard" or "OpenDefaultDevices"
  int result = 0;
  std::vector<std::string> failedParts;  // "playback", "microphone", "line"
  std::string playbackName, micName, lineName;
  std::vector<PartReport> parts;  // playback, microphone, line
  std::optional<int> auxResult;   // OpenVirtual_1's result when --aux was given
  // Where the record's opening holds other controls than the exports answer
  // for (on Windows, vsmix.exe's own opening beside the DLL's), one text each.
  std::vector<std::string> disagreements;
  // A device given that did not open at all; a walk that stopped is no failure.
  bool Failed() const;
};

// A device as the user names it: "index:N" (its place in `vsmix devices`),
// "name:TEXT" (text in its friendly name, the letters A to Z in any case), or
// ID text ("id:TEXT", or TEXT alone), as OpenSoundCard takes it. An index or a
// name resolves to the endpoint's ID through the enumeration exports. Throws
// std::invalid_argument, listing the candidates, when the text is empty, names
// no endpoint of the flow, or names several; only "id:TEXT" takes the first of
// several, as OpenSoundCard does, and says which in `note`.
std::string DeviceIdText(const std::string& choice, bool playback, std::string* note = nullptr);

Opening OpenCard(const CardChoice& choice);
void CloseCard(bool restore);

enum class Unit { Percent, OnOff, Decibels, WholeDecibels };

struct Range {
  double min = 0, max = 0, step = 0;
};

// One control as read through its export.
struct Reading {
  std::string name;
  Unit unit = Unit::Percent;
  int status = 0;  // the export's status code
  double value = 0;
  std::optional<Range> range;
  // The level each channel holds, in dB, where vsmix can tell it (a level
  // control found by the library's opening).
  std::vector<double> channelsDb;
  bool Found() const { return status == 0; }
  bool ChannelsDiffer() const;
  // A level outside its range: drivers report such levels.
  bool OutsideRange() const;
};

std::vector<Reading> ReadControls(bool withAux);
// Throws std::invalid_argument naming the first unknown control.
void RequireKnownControls(const std::vector<std::string>& names);
// The controls named, in the order given. Throws std::invalid_argument for an
// unknown name, before any is read.
std::vector<Reading> ReadNamedControls(const std::vector<std::string>& names);

// The controls `set` knows, in table order.
const std::vector<std::string>& ControlNames();

// A control to set, from "NAME=VALUE" (VALUE "toggle" for a switch, a signed
// whole number for a percentage change), "NAME+=STEP" or "NAME-=STEP".
enum class Change { Absolute, Relative, Toggle };
struct Setting {
  std::string name, text;  // text: as written after the name
  Change change = Change::Absolute;
  double value = 0;           // the value, or the step of a relative change
  Unit unit = Unit::Percent;  // the control's
};
// Throws std::invalid_argument with a message for the user when the name or
// the value is not one the control takes.
Setting ParseSetting(const std::string& assignment);

// What setting a control did.
struct SetOutcome {
  int status = 0;        // the export's status code (of the read, when that failed)
  bool already = false;  // a switch already as asked: no failure
  std::string from, to;  // a relative change or a toggle: the values it went between
  std::string readBack;  // the value read back where it differs from the one asked
  std::optional<double> fromValue, toValue, readBackValue;  // the same as numbers
  std::string text;                                         // "ok", "already off", "not found", ...
};
// Sets the control through its export; a relative change or a toggle reads
// the control first. A switch that the platform answers with S_FALSE (no
// change) reports StatusNoControl, yet is there and already as asked.
SetOutcome ApplySetting(const Setting& setting);

// A reading as the table shows its value: "94 %", "on", "-4.5 dB", "-".
std::string ValueText(const Reading& reading);

// The channels' level beside a reading: "-6 dB" for a percentage, each
// channel's ("-6/-12 dB") where they differ, and "" otherwise.
std::string DecibelText(const Reading& reading);

// The range a control reads in, as the table shows it ("0..100 %",
// "-12..12 dB, step 1.5"), or what a switch is for where its name does not
// tell it; "" for a control that is not there.
std::string RangeText(const Reading& reading);

// "percent", "on/off" or "dB".
const char* UnitName(Unit unit);

// A value in JSON as the control's unit gives it: true or false for a switch,
// a number of decibels, or a whole number.
nlohmann::json ValueJson(Unit unit, double value);

// The shortest decimal text that reads back as the same double.
std::string Number(double value);

// A control as the card keeps it: the mixer-state slot that holds its object
// (its address, and whether it holds one now) and, for a level, how the dB of
// each channel of that object is read.
struct KeptControl {
  const char* name;
  const void* slot;
  bool held;
  std::vector<double> (*levelsDb)();  // null for a switch
};
// The controls of a part ("playback", "microphone", "line" or "aux"), in the
// table's order.
std::vector<KeptControl> KeptControls(const std::string& part);

std::string StatusText(int status);
std::string DescribeOpening(const Opening& opening);
// The controls that live in each part of the card, by vsmix name.
const std::vector<std::string>& ControlsOfPart(const std::string& role);
std::string FormatTable(const std::vector<Reading>& readings);
nlohmann::json OpeningJson(const Opening& opening);
nlohmann::json ReadingsJson(const std::vector<Reading>& readings);

// The playback and record endpoint lists; false when the device enumerator is
// not available.
struct EndpointEntry {
  unsigned index = 0;
  bool consoleDefault = false;  // the console role's default endpoint of its flow
  std::string name, id;         // as UTF-8
  std::string rawName, rawId;   // as the describing export wrote them
  int result = 0;               // the describing export's result
};
struct EndpointLists {
  int playResult = 0, recordResult = 0;  // the counting exports' results
  std::vector<EndpointEntry> play, record;
};
EndpointLists ListEndpoints();
// Marks the console role's default endpoint of each flow, which vsmix asks the
// platform for (the exports do not tell it).
void MarkConsoleDefaults(EndpointLists& lists);
std::string FormatEndpoints(const EndpointLists& lists);
nlohmann::json EndpointsJson(const EndpointLists& lists);

}  // namespace vsmix
