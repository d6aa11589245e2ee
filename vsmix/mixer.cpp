/*
 * Wraps the sound library's exports as a fixed table of named mixer controls, each with a unit, a
 * part, a read function, a write function and the mixer-state slot that keeps it. Text settings of
 * the form NAME=VALUE are parsed into absolute, relative or toggle changes. They are applied
 * through the table and then read back to check the level the card reports. OpenCard opens the
 * card, or the default devices, and reads each part's controls to judge what opened; the reads and
 * writes assume that opening has happened and that CloseCard comes last. Readings, openings and
 * endpoint lists are then formatted as aligned text or as JSON.
 */
#include "mixer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>

#include "VelmoraSound.h"
#include "opening_record.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "state/mixer_state.h"
#include "wide_text.h"

namespace vsmix {

namespace {

using nlohmann::json;

// Hosts give the library 256-byte text buffers.
constexpr std::size_t TextBufferSize = 256;

// The mixer-state slot that keeps a control's object, and for a level how
// the dB of each channel of that object is read.
struct SlotAccess {
  // Returns the address of the control's field inside the global Mixer, read at each call rather
  // than when the table is built.
  const void* (*address)();
  // True when that field currently holds a non-null pointer.
  bool (*held)();
  std::vector<double> (*levelsDb)();  // null for a switch
};

// Field is a pointer to a MixerState member, so the lambdas capture nothing and convert to the
// plain function pointers that SlotAccess holds.
template <auto Field>
SlotAccess SwitchSlot() {
  return {[] { return static_cast<const void*>(&(Mixer.*Field)); },
          [] { return Mixer.*Field != nullptr; }, nullptr};
}

template <auto Field>
SlotAccess LevelSlot() {
  // A level reuses the switch's address and held functions and adds the dB reader for the same
  // field.
  SlotAccess slot = SwitchSlot<Field>();
  slot.levelsDb = [] { return HeldChannelsDb(Mixer.*Field); };
  return slot;
}

// One row of the table of controls: how to read the control and how to set
// it (both return the export's status code), and the slot that keeps it.
struct ControlDef {
  // The key matched exactly and case-sensitively by FindControl, and so by ParseSetting and
  // ReadNamedControls.
  const char* name;
  // Chooses how a value is parsed (ParseValue, ParseStep), compared (ReadsAsAsked), clamped
  // (ApplySetting) and printed.
  Unit unit;
  // ReadControls compares this pointer with Aux rather than comparing the text, so an aux entry
  // must use the Aux constant below.
  const char* part;  // "playback", "microphone", "line" or "aux"
  // Fills value and, for tone and boost-level controls only, range; returns the export's status.
  int (*read)(double& value, std::optional<Range>& range);
  // Takes the target value as a double; integer controls truncate it in WriteInt.
  int (*write)(double value);
  SlotAccess slot;
};

// The export's int result becomes the value; status is preset to -1 and then carries whatever the
// export stores. An int control leaves range empty.
template <int(VELMORA_API* Get)(int*)>
int ReadInt(double& value, std::optional<Range>&) {
  int status = -1;
  value = Get(&status);
  return status;
}

// The cast truncates toward zero, but callers pass whole values for percentages and whole decibels
// and 0 or 1 for switches.
template <int(VELMORA_API* Set)(int, int*)>
int WriteInt(double value) {
  int status = -1;
  Set(static_cast<int>(value), &status);
  return status;
}

// Any nonzero request is written as 1, so a mute of 2 or -1 still means muted.
int WriteMasterMute(double value) {
  int status = -1;
  SetMasterMute(value != 0 ? 1 : 0, &status);
  return status;
}

template <int(VELMORA_API* Get)(double*, int*)>
int ReadTone(double& value, std::optional<Range>& range) {
  int status = -1;
  Get(&value, &status);
  Range eq;
  // Bass, treble and midrange share one equaliser range, attached only when that query succeeds,
  // even if the level read itself failed.
  if (GetEQRange(&eq.min, &eq.max, &eq.step) == StatusOk) range = eq;
  return status;
}

template <int(VELMORA_API* Set)(double, int*)>
int WriteTone(double value) {
  int status = -1;
  Set(value, &status);
  return status;
}

int ReadBoostLevel(double& value, std::optional<Range>& range) {
  int status = -1;
  value = GetMicSliderBoost(&status);
  int detailsStatus = -1, min = 0, max = 0, step = 0;
  GetMicSliderDetails(&detailsStatus, &min, &max, &step);  // status comes first
  // The details come back as ints and are widened to doubles; a failed details query leaves the
  // range empty.
  if (detailsStatus == StatusOk) range = Range{double(min), double(max), double(step)};
  return status;
}

const char* const Playback = "playback";
const char* const Microphone = "microphone";
const char* const Line = "line";
const char* const Aux = "aux";

// Table order is the order of ControlNames, ReadControls, ControlsOfPart and KeptControls. master
// and master-mute share one slot, as do aux and aux-mute.
const ControlDef Controls[] = {
    {"master", Unit::Percent, Playback, ReadInt<GetMasterVolume>, WriteInt<SetMasterVolume>,
     LevelSlot<&MixerState::PlaybackEndpointVolume>()},
    {"master-mute", Unit::OnOff, Playback, ReadInt<GetMasterMute>, WriteMasterMute,
     SwitchSlot<&MixerState::PlaybackEndpointVolume>()},
    {"line", Unit::Percent, Playback, ReadInt<GetLinePlayBack>, WriteInt<SetLinePlayBack>,
     LevelSlot<&MixerState::LinePlaybackLevel>()},
    {"line-mute", Unit::OnOff, Playback, ReadInt<GetLinePlayBackMute>,
     WriteInt<SetLinePlayBackMute>, SwitchSlot<&MixerState::LinePlaybackMute>()},
    {"mic", Unit::Percent, Playback, ReadInt<GetMicPlayBack>, WriteInt<SetMicPlayBack>,
     LevelSlot<&MixerState::MicPlaybackLevel>()},
    {"mic-mute", Unit::OnOff, Playback, ReadInt<GetMicPlayBackMute>, WriteInt<SetMicPlayBackMute>,
     SwitchSlot<&MixerState::MicPlaybackMute>()},
    {"mic-record", Unit::Percent, Microphone, ReadInt<GetMicRecordVolume>,
     WriteInt<SetMicRecordVolume>, LevelSlot<&MixerState::MicEndpointVolume>()},
    {"line-record", Unit::Percent, Line, ReadInt<GetLineRecordVolume>,
     WriteInt<SetLineRecordVolume>, LevelSlot<&MixerState::LineEndpointVolume>()},
    {"mic-boost", Unit::OnOff, Microphone, ReadInt<GetMicBoost>, WriteInt<SetMicBoost>,
     SwitchSlot<&MixerState::MicBoostSwitch>()},
    {"mic-boost-level", Unit::WholeDecibels, Microphone, ReadBoostLevel,
     WriteInt<SetMicSliderBoost>, LevelSlot<&MixerState::MicBoostLevel>()},
    {"monitor", Unit::OnOff, Line, ReadInt<GetNoMonitor>, WriteInt<SetNoMonitor>,
     SwitchSlot<&MixerState::LineMonitorSwitch>()},
    {"bass", Unit::Decibels, Playback, ReadTone<GetBass>, WriteTone<SetBass>,
     LevelSlot<&MixerState::BassControl>()},
    {"treble", Unit::Decibels, Playback, ReadTone<GetTreble>, WriteTone<SetTreble>,
     LevelSlot<&MixerState::TrebleControl>()},
    {"midrange", Unit::Decibels, Playback, ReadTone<GetMidRange>, WriteTone<SetMidRange>,
     LevelSlot<&MixerState::MidrangeControl>()},
    {"aux", Unit::Percent, Aux, ReadInt<GetVirtualVolume>, WriteInt<SetVirtualVolume>,
     LevelSlot<&MixerState::VirtualEndpointVolume>()},
    {"aux-mute", Unit::OnOff, Aux, ReadInt<GetVirtualMute>, WriteInt<SetVirtualMute>,
     SwitchSlot<&MixerState::VirtualEndpointVolume>()},
};

}  // namespace

// Both decibel units print as dB; the trailing empty string covers an enumerator value outside the
// four listed.
const char* UnitName(Unit unit) {
  switch (unit) {
    case Unit::Percent:
      return "percent";
    case Unit::OnOff:
      return "on/off";
    case Unit::Decibels:
    case Unit::WholeDecibels:
      return "dB";
  }
  return "";
}

// A switch becomes a JSON boolean and a tone level a JSON number with its fraction. Percentages
// and whole decibels become integers, so 42.0 is written as 42.
json ValueJson(Unit unit, double value) {
  if (unit == Unit::OnOff) return value != 0;
  if (unit == Unit::Decibels) return value;
  return static_cast<long long>(value);  // whole by the export's type
}

// A reading that was not found shows as "-". Otherwise a percentage of 42 shows as "42 %" and a
// switch value of 1 as "on".
std::string ValueText(const Reading& reading) {
  if (!reading.Found()) return "-";
  switch (reading.unit) {
    case Unit::Percent:
      return Number(reading.value) + " %";
    case Unit::OnOff:
      return reading.value != 0 ? "on" : "off";
    case Unit::Decibels:
    case Unit::WholeDecibels:
      return Number(reading.value) + " dB";
  }
  return "";
}

// adjacent_find with not_equal_to stops at the first neighbouring pair that differs, and any
// difference among the channels implies one such pair. For {-3, -3, -6} the result is true; an
// empty list or one channel gives false.
bool Reading::ChannelsDiffer() const {
  return std::adjacent_find(channelsDb.begin(), channelsDb.end(), std::not_equal_to<>()) !=
         channelsDb.end();
}

std::string DecibelText(const Reading& reading) {
  if (!reading.Found() || reading.channelsDb.empty()) return "";
  // Equal channels add a dB column only for percentages, because a decibel control's value column
  // already shows dB.
  if (!reading.ChannelsDiffer())
    return reading.unit == Unit::Percent ? Number(reading.channelsDb.front()) + " dB" : "";
  std::string text;
  // Differing channels are joined with slashes for any unit; {-3.5, -6} gives "-3.5/-6 dB".
  for (double level : reading.channelsDb) text += (text.empty() ? "" : "/") + Number(level);
  return text + " dB";
}

namespace {

// What a switch is for, where its name does not tell it.
const char* AboutControl(const std::string& name) {
  // Only monitor has such a text; every other name gives null.
  return name == "monitor" ? "automatic gain switch" : nullptr;
}

}  // namespace

std::string RangeText(const Reading& reading) {
  // The description replaces the range column even when the control was not found.
  if (const char* about = AboutControl(reading.name)) return about;
  // A control that is not there has no range.
  if (!reading.Found()) return "";
  // Percentages have a fixed 0..100 range that is not read from the card.
  if (reading.unit == Unit::Percent) return "0..100 %";
  // Decibel ranges come only from the read, so a control without a reported range shows an empty
  // column. A range of -12 to 12 with step 0.5 prints as "-12..12 dB, step 0.5".
  if (!reading.range) return "";
  return Number(reading.range->min) + ".." + Number(reading.range->max) + " dB, step " +
         Number(reading.range->step);
}

namespace {

// The parts that failed, from OpenSoundCard's result: each failed part XORs
// its code (playback 1, microphone 3, line 6) into it, and every combination
// gives a different number.
std::vector<std::string> FailedParts(int result) {
  // The eight XOR combinations of 1, 3 and 6 are 0, 1, 3, 2, 6, 7, 5 and 4, all distinct. Each
  // result from 0 to 7 therefore maps to exactly one set of parts; 5, for example, is microphone
  // and line.
  const struct {
    int code;
    const char* part;
  } parts[] = {{1, "playback"}, {3, "microphone"}, {6, "line"}};
  // Each subset is a three-bit mask, and bit i selects parts[i].
  for (int subset = 0; subset < 8; ++subset) {
    int combined = 0;
    for (int i = 0; i < 3; ++i)
      if (subset & (1 << i)) combined ^= parts[i].code;
    // A result of 0 matches the empty subset first and returns an empty list.
    if (combined != result) continue;
    std::vector<std::string> failed;
    for (int i = 0; i < 3; ++i)
      if (subset & (1 << i)) failed.push_back(parts[i].part);
    return failed;
  }
  // Results outside 0 to 7 match no subset.
  return {"unknown result"};
}

// A to Z folded to lower case; nothing else changes.
std::string LowerAToZ(std::string bytes) {
  // Works byte by byte with no locale, so UTF-8 multibyte sequences pass unchanged.
  for (char& byte : bytes)
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  return bytes;
}

// Decimal digits with an optional sign, and nothing else (no spaces, no 0x).
bool IsWholeNumberText(const std::string& text) {
  // One leading sign is allowed. "+12" passes, while "", "-" and " 5" fail, because at least one
  // digit must follow the sign.
  const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// strtol sets ERANGE when the text overflows long. The bounds check then limits the value to 32
// bits where long is wider, so "3000000000" is refused.
bool ParseWhole(const std::string& text, long& value) {
  if (!IsWholeNumberText(text)) return false;
  errno = 0;
  value = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

// A decimal number: 3, -4.5, .5, 1e2; not 0x10, inf or nan, which strtod takes.
bool ParseDecibels(const std::string& text, double& value) {
  // The text is scanned first so that strtod sees only a plain decimal form. A sign, integer
  // digits and an optional fraction come first, and at least one digit is needed overall, so ".5"
  // and "5." pass but "." fails.
  std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const std::size_t mantissa = at;
  bool digits = false;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    ++at, digits = true;
  if (at < text.size() && text[at] == '.')
    for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));)
      ++at, digits = true;
  if (!digits || at == mantissa) return false;
  // An exponent needs at least one digit after its optional sign. "1e" and "1e+" fail at the end
  // check, and "1e+x" fails at the full-consumption check below.
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at == text.size()) return false;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  }
  // Trailing text of any kind, including spaces, rejects the whole number.
  if (at != text.size()) return false;
  value = std::strtod(text.c_str(), nullptr);
  // A well-formed text can still overflow, for example 1e400, and strtod returns infinity; that
  // case is refused here.
  return std::isfinite(value);
}

// An absolute value: a whole percentage from 0 to 100, on or off, decibels.
double ParseValue(const ControlDef& control, const std::string& text, const std::string& where) {
  // Only absolute texts reach here. ParseSetting treats a percentage starting with + or - as a
  // change, which is why the percentage error names +5 and -5.
  switch (control.unit) {
    case Unit::Percent: {
      long percent = 0;
      if (!ParseWhole(text, percent) || percent < 0 || percent > 100)
        throw std::invalid_argument(
            where + "expected a whole percentage from 0 to 100, or a change such as +5 or -5");
      return double(percent);
    }
    case Unit::OnOff: {
      // The accepted words are matched after folding, so TRUE, Yes and OFF work, but text with
      // spaces around it does not.
      const std::string word = LowerAToZ(text);  // ON, On and on alike
      for (const char* on : {"on", "1", "true", "yes"})
        if (word == on) return 1;
      for (const char* off : {"off", "0", "false", "no"})
        if (word == off) return 0;
      throw std::invalid_argument(where + "expected on, off or toggle");
    }
    case Unit::WholeDecibels: {
      long decibels = 0;
      // A text that is a well-formed whole number but fails ParseWhole can only be out of 32-bit
      // range, so the error names that range.
      if (!ParseWhole(text, decibels))
        throw std::invalid_argument(
            where + (IsWholeNumberText(text)
                         ? "out of range: a level from -2147483648 to 2147483647 decibels"
                         : "expected a whole number of decibels"));
      return double(decibels);
    }
    case Unit::Decibels: {
      double decibels = 0;
      if (!ParseDecibels(text, decibels))
        throw std::invalid_argument(where + "expected a number of decibels");
      return decibels;
    }
  }
  // Reached only for a unit value outside the four enumerators.
  return 0;
}

// The step of a relative change: whole for percentages and the boost level.
double ParseStep(const ControlDef& control, const std::string& text, const std::string& where) {
  // Switches take only absolute words or toggle, so any step on a switch fails here.
  if (control.unit == Unit::OnOff)
    throw std::invalid_argument(where + "a switch takes on, off or toggle, not a change");
  // Tone steps may have fractions but are bounded to 1000 dB either way; the level they produce is
  // not clamped later.
  if (control.unit == Unit::Decibels) {
    double step = 0;
    if (!ParseDecibels(text, step) || std::fabs(step) > 1000)
      throw std::invalid_argument(where + "expected a change of at most 1000 decibels");
    return step;
  }
  // Percentages and boost levels take whole 32-bit steps. The text may carry its own sign, which
  // the caller multiplies by the operator's sign, so mic+=-3 gives -3.
  long step = 0;
  if (!ParseWhole(text, step)) throw std::invalid_argument(where + "expected a whole change");
  return double(step);
}

}  // namespace

// Whole values print with no decimals, so 42.0 gives "42". The 1e15 bound keeps %.0f to whole
// numbers that a double holds exactly.
std::string Number(double value) {
  char text[32];
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Levels are 32-bit floats on the platform: a value that is one prints as
  // the shortest text that converts back to the same float (3.7, not
  // 3.700000047683716).
  const bool isFloat = static_cast<double>(static_cast<float>(value)) == value;
  // Precision rises until the printed text converts back to the same value. If none matches, text
  // keeps the precision-17 form, which fits the 32-byte buffer.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    const double parsed = std::strtod(text, nullptr);
    if (isFloat ? static_cast<float>(parsed) == static_cast<float>(value) : parsed == value) break;
  }
  return text;
}

namespace {

// The friendly names the exports give keep the low byte of each UTF-16 unit;
// the user's text is made the same way (LowerAToZ above).
std::string AsExportedName(const std::u16string& units) {
  // Masking each UTF-16 unit to its low byte maps, for example, U+2013 to 0x13, matching the names
  // as the exports give them before both sides are folded.
  std::string bytes;
  for (const char16_t unit : units) bytes += static_cast<char>(unit & 0xFF);
  return LowerAToZ(bytes);
}

// Each candidate starts on its own indented line; an empty list gives " none" after the message's
// colon.
std::string Candidates(const std::vector<EndpointEntry>& entries) {
  std::string text;
  for (const EndpointEntry& entry : entries)
    text += "\n  index:" + std::to_string(entry.index) + "  " + entry.name + "  " + entry.id;
  return entries.empty() ? std::string(" none") : text;
}

}  // namespace

namespace {

// Text through the ANSI code page, with A-Z folded: how the library's lookup
// compares an ID text with each endpoint's ID (FindEndpointById), through the
// library's own text functions.
std::vector<WCHAR> FoldedWide(const std::string& narrow) {
  // The length counts the terminating NUL, so the converted buffer ends in one. A failed
  // conversion yields an empty vector, which the caller treats as no match.
  const int length = static_cast<int>(narrow.size()) + 1;
  std::vector<WCHAR> wide(static_cast<std::size_t>(length));
  if (MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), length, wide.data(), length) == 0) return {};
  LowerAsciiInPlace(wide.data());
  return wide;
}

}  // namespace

// Resolves a playback or record choice to the text that is passed on as the endpoint ID. index:
// and name: return the matching endpoint's raw ID, while id: and unprefixed text return the user's
// own text. A text without a known prefix is matched against the IDs.
std::string DeviceIdText(const std::string& choice, bool playback, std::string* note) {
  const auto starts = [&choice](const char* prefix) { return choice.rfind(prefix, 0) == 0; };
  const bool byIndex = starts("index:"), byName = starts("name:"), byId = starts("id:");
  // The prefix lengths are 6 for "index:", 5 for "name:" and 3 for "id:"; with no prefix the whole
  // choice is the text.
  const std::string wanted = choice.substr(byIndex ? 6 : byName ? 5 : byId ? 3 : 0);
  if (wanted.empty())
    throw std::invalid_argument("\"" + choice + "\" is empty: give the text to look for");
  const char* const flow = playback ? "playback" : "record";
  // The endpoints are listed afresh on each call, so indices reflect the devices present now.
  const EndpointLists lists = ListEndpoints();
  const std::vector<EndpointEntry>& entries = playback ? lists.play : lists.record;
  // Both lookup forms are built once, outside the loop: the folded wide ID text and the low-byte,
  // folded form of the name.
  const std::vector<WCHAR> idText = FoldedWide(wanted);
  const std::string nameText = AsExportedName(Utf8ToUtf16(wanted));
  const auto nameHolds = [&nameText](const EndpointEntry& entry) {
    return LowerAToZ(entry.rawName).find(nameText) != std::string::npos;
  };
  std::vector<EndpointEntry> matches;
  for (const EndpointEntry& entry : entries) {
    // Endpoints whose description could not be read are never matched, though they still appear in
    // the candidate list.
    if (entry.result != 0) continue;
    bool match = false;
    if (byIndex) {
      // The index is compared as text, so "index:01" does not match endpoint 1.
      match = wanted == std::to_string(entry.index);
    } else if (byName) {
      match = nameHolds(entry);
    } else {
      const std::vector<WCHAR> id = FoldedWide(entry.rawId);
      // An ID side that fails to convert gives no match instead of matching everything.
      match = !idText.empty() && !id.empty() && FindWideText(id.data(), idText.data()) != nullptr;
    }
    if (match) matches.push_back(entry);
  }
  // One match is unambiguous. For ID matching, the user's text is returned so that the later
  // lookup finds the same endpoint.
  if (matches.size() == 1) return byIndex || byName ? matches.front().rawId : wanted;
  // id:TEXT alone takes the first of several, as OpenSoundCard does.
  if (byId && !matches.empty()) {
    // The note is optional; a null pointer skips it and the first match is still taken.
    if (note != nullptr)
      *note = "\"" + choice + "\" is in the IDs of " + std::to_string(matches.size()) + " " + flow +
              " endpoints; the first is taken, as OpenSoundCard takes it: index:" +
              std::to_string(matches.front().index) + "  " + matches.front().name + "  " +
              matches.front().id;
    return wanted;
  }
  // Several name or index matches, or no match at all, are errors that list the matches, or every
  // endpoint when there are none.
  std::string what = matches.empty()
                         ? std::string("no ") + flow + " endpoint; the " + flow + " endpoints are:"
                         : std::string("several ") + flow + " endpoints (id:TEXT takes the first):";
  // When an ID search finds nothing but some friendly name contains the text, the message points
  // to name: instead.
  if (matches.empty() && !byIndex && !byName &&
      std::any_of(entries.begin(), entries.end(), nameHolds))
    what = std::string("no ") + flow + " endpoint by its ID (name:" + wanted +
           " names by the friendly name); the " + flow + " endpoints are:";
  throw std::invalid_argument("\"" + choice + "\" names " + what +
                              Candidates(matches.empty() ? entries : matches));
}

namespace {

// Declared ahead because ReadPartControls uses them before their definitions further down.
const ControlDef* FindControl(const std::string& name);
Reading ReadControl(const ControlDef& control);

// The controls of a part that answer now, and those the card holds (that
// answer, or whose platform call fails).
void ReadPartControls(PartReport& report) {
  // Names come from ControlsOfPart, which is built from the same table, so FindControl never
  // returns null here.
  for (const std::string& name : ControlsOfPart(report.role)) {
    const Reading reading = ReadControl(*FindControl(name));
    if (reading.Found()) report.working.push_back(name);
    // held counts every control that answered with ok or with a failed platform call, not only the
    // working ones.
    if (reading.status == StatusOk || reading.status == StatusFailed) report.held.push_back(name);
  }
}

// Gives the role, the endpoint name and which of the part's controls answer, and classifies the
// part. With failed set but some control working, for example master, the part is WalkStopped;
// with nothing working it is NotOpened.
PartReport ReportPart(const std::string& role, bool given, bool failed, const std::string& name) {
  PartReport report;
  report.role = role;
  // A part that was not asked for keeps PartReport's default outcome and lists no controls.
  if (!given) return report;
  report.name = name;
  ReadPartControls(report);
  // Only a walk that succeeded names the part; the endpoint's own volume
  // answers once the endpoint is reached, whatever the walk then does.
  report.outcome = !failed && !name.empty()  ? PartOutcome::Opened
                   : !report.working.empty() ? PartOutcome::WalkStopped
                                             : PartOutcome::NotOpened;
  // The outcome is Opened only for a walk that succeeded and named the endpoint.
  return report;
}

// OpenDefaultDevices tries the default record endpoint as the microphone when
// its name says so, else as the line input; only one of the two is its part.
void ReportDefaultRecord(Opening& opening) {
  // The microphone counts as failed exactly when no microphone name came back, and the same goes
  // for the line.
  const bool asMic = !opening.micName.empty(), asLine = !opening.lineName.empty();
  PartReport mic = ReportPart("microphone", true, !asMic, opening.micName);
  PartReport line = ReportPart("line", true, !asLine, opening.lineName);
  // The default record endpoint counts as reached when either name came back or either part has a
  // working control.
  const bool reached = asMic || asLine || !mic.working.empty() || !line.working.empty();
  for (PartReport* report : {&mic, &line}) {
    // Only the NotOpened parts are rewritten, as NotGiven with a note on why the other part holds
    // the endpoint.
    if (report->outcome != PartOutcome::NotOpened) continue;
    report->outcome = PartOutcome::NotGiven;
    report->note = asMic     ? "the default record endpoint is the microphone"
                   : asLine  ? "the default record endpoint is the line input"
                   : reached ? "the default record endpoint did not open as the " +
                                   std::string(report == &mic ? "microphone" : "line input")
                   : report == &mic
                       ? "there is no default record endpoint, or it could not be reached"
                       : "the default record endpoint is either the microphone or the line input";
  }
  // When nothing was reached, the microphone alone reverts to NotOpened, so Opening::Failed
  // reports the failure once rather than for both parts.
  if (!reached) mic.outcome = PartOutcome::NotOpened;
  opening.parts.push_back(mic);
  opening.parts.push_back(line);
}

}  // namespace

// Fails on any NotOpened part or on a nonzero auxiliary result. NotGiven and WalkStopped parts do
// not count as failures.
bool Opening::Failed() const {
  for (const PartReport& part : parts)
    if (part.outcome == PartOutcome::NotOpened) return true;
  return auxResult && *auxResult != 0;
}

// Opens the card, collects the three device names and builds the per-part report. Only after that
// are the auxiliary endpoint opened, the walk stops marked and the disagreements derived, since
// the last two steps read the finished report.
Opening OpenCard(const CardChoice& choice) {
  Opening opening;
  // The open call runs between BeginRecord and EndRecord; MarkWalksStopped later reads
  // CardRecord().
  BeginRecord();
  if (choice.useDefault) {
    opening.function = "OpenDefaultDevices";
    opening.result = OpenDefaultDevices();
  } else {
    opening.function = "OpenSoundCard";
    opening.result = OpenSoundCard(choice.play.c_str(), choice.mic.c_str(), choice.line.c_str());
    // Only OpenSoundCard's result is decoded into parts; the default path leaves failedParts
    // empty.
    if (opening.result != 0) opening.failedParts = FailedParts(opening.result);
  }
  EndRecord(choice);
  char playback[TextBufferSize] = {}, line[TextBufferSize] = {}, mic[TextBufferSize] = {};
  // Names are fetched after opening, into zeroed buffers, then converted from the ANSI code page
  // to UTF-8.
  GetDeviceNames(playback, line, mic);  // line before microphone
  opening.playbackName = AnsiToUtf8(playback);
  opening.lineName = AnsiToUtf8(line);
  opening.micName = AnsiToUtf8(mic);
  const auto failed = [&opening](const char* part) {
    return std::find(opening.failedParts.begin(), opening.failedParts.end(), part) !=
           opening.failedParts.end();
  };
  // On the default path, playback is always treated as given and not failed, and the record side
  // is split by ReportDefaultRecord.
  if (choice.useDefault) {
    opening.parts.push_back(ReportPart("playback", true, false, opening.playbackName));
    ReportDefaultRecord(opening);
  } else {
    // A part counts as given when its choice text is non-empty. An "unknown result" from
    // FailedParts matches no part name, so the names alone then decide.
    opening.parts.push_back(
        ReportPart("playback", !choice.play.empty(), failed("playback"), opening.playbackName));
    opening.parts.push_back(
        ReportPart("microphone", !choice.mic.empty(), failed("microphone"), opening.micName));
    opening.parts.push_back(
        ReportPart("line", !choice.line.empty(), failed("line"), opening.lineName));
  }
  // The auxiliary result is stored only when one was asked for; Opening::Failed and
  // DescribeOpening test whether it is present.
  if (choice.aux) opening.auxResult = OpenVirtual_1(choice.aux->c_str());
  MarkWalksStopped(*CardRecord(), opening);
  opening.disagreements = Disagreements(opening);
  return opening;
}

void CloseCard(bool restore) {
  // The record is dropped before the card is closed. The virtual endpoint is closed in every case,
  // whether or not it was opened.
  DropRecord();
  CloseSoundCard(restore ? 1 : 0);
  CloseVirtual_1();
}

namespace {

// Name and unit come from the table; the status returned by the read function decides what Found()
// reports.
Reading ReadControl(const ControlDef& control) {
  Reading reading;
  reading.name = control.name;
  reading.unit = control.unit;
  // range stays empty unless the read function fills it.
  reading.status = control.read(reading.value, reading.range);
  return reading;
}

// Linear scan of the table; the returned pointer is to static storage and stays valid for the
// whole program.
const ControlDef* FindControl(const std::string& name) {
  for (const ControlDef& control : Controls)
    if (name == control.name) return &control;
  return nullptr;
}

// Lists every known name, in table order, in the error.
[[noreturn]] void UnknownControl(const std::string& name) {
  std::string known;
  for (const std::string& control : ControlNames()) known += (known.empty() ? "" : ", ") + control;
  throw std::invalid_argument("unknown control \"" + name + "\" (controls: " + known + ")");
}

// The control a setting names (ParseSetting admits only known names).
const ControlDef& ControlOf(const Setting& setting) {
  // ParseSetting has already rejected unknown names, so only a Setting built some other way can
  // reach the throw.
  if (const ControlDef* control = FindControl(setting.name)) return *control;
  throw std::logic_error("no control " + setting.name);
}

// Whether a control read successfully shows the value asked: a switch by
// on or off, a tone level as the float the platform keeps.
bool ReadsAsAsked(const Reading& reading, double asked) {
  // Any nonzero value counts as on for both sides.
  if (reading.unit == Unit::OnOff) return (reading.value != 0) == (asked != 0);
  // Tone levels are compared after rounding both sides to float. An asked 3.7 then equals a
  // read-back 3.700000047683716.
  if (reading.unit == Unit::Decibels)
    return static_cast<float>(reading.value) == static_cast<float>(asked);
  return reading.value == asked;
}

}  // namespace

// Reads every control in table order. Aux controls are skipped unless withAux is set, since they
// answer only once OpenVirtual_1 has opened an endpoint.
std::vector<Reading> ReadControls(bool withAux) {
  std::vector<Reading> readings;
  for (const ControlDef& control : Controls)
    if (control.part != Aux || withAux) readings.push_back(ReadControl(control));
  return readings;
}

const std::vector<std::string>& ControlNames() {
  // Built once on first use from the table; later calls return the same vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const ControlDef& control : Controls) list.push_back(control.name);
    return list;
  }();
  return names;
}

// Throws on the first unknown name before anything is read.
void RequireKnownControls(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (FindControl(name) == nullptr) UnknownControl(name);
}

// Because all names are checked first, either every control is read or none is; the order and any
// duplicates of names are kept.
std::vector<Reading> ReadNamedControls(const std::vector<std::string>& names) {
  RequireKnownControls(names);
  std::vector<Reading> readings;
  for (const std::string& name : names) readings.push_back(ReadControl(*FindControl(name)));
  return readings;
}

Setting ParseSetting(const std::string& assignment) {
  // The split is at the first '=', so the value text may itself contain '='.
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos)
    throw std::invalid_argument("\"" + assignment + "\": expected NAME=VALUE");
  // A name ending in + or - marks a relative change, so "master-=5" becomes master with sign -1.
  // "master-mute" is unaffected because it does not end in a sign.
  Setting setting{assignment.substr(0, equals), assignment.substr(equals + 1)};
  double sign = 0;  // NAME+=STEP, NAME-=STEP
  if (!setting.name.empty() && (setting.name.back() == '+' || setting.name.back() == '-')) {
    sign = setting.name.back() == '+' ? 1 : -1;
    setting.name.pop_back();
  }
  const ControlDef* control = FindControl(setting.name);
  if (control == nullptr) UnknownControl(setting.name);
  setting.unit = control->unit;
  const std::string where = assignment + ": ";
  // A signed percentage is a change: "master=-5" is relative by -5, while "bass=-3" is an absolute
  // -3 dB.
  const bool signedPercent = control->unit == Unit::Percent && !setting.text.empty() &&
                             (setting.text[0] == '+' || setting.text[0] == '-');
  // The relative forms are checked before toggle, so "master+=toggle" fails in ParseStep.
  if (sign != 0 || signedPercent) {
    setting.change = Change::Relative;
    // With no operator, the multiplier is 1 and the sign comes from the text itself.
    setting.value = (sign != 0 ? sign : 1) * ParseStep(*control, setting.text, where);
  } else if (LowerAToZ(setting.text) == "toggle") {
    // The word toggle is matched after folding, and any control that is not a switch refuses it.
    if (control->unit != Unit::OnOff) throw std::invalid_argument(where + "only a switch toggles");
    setting.change = Change::Toggle;
  } else {
    // Absolute values are fully checked here, so ApplySetting writes them unchanged.
    setting.value = ParseValue(*control, setting.text, where);
  }
  return setting;
}

namespace {

// A level reads back truncated, often one below the percentage written, so a
// step of one written as such would read back where it started. This writes
// the smallest percentage from the goal up that reads back at the goal; where
// none does, upwards the first that reads back above it (or 100), downwards
// the last that reads back below it, so that the level always moves.
void WriteReadingBackAt(const ControlDef& control, double goal, bool up, SetOutcome& outcome) {
  // Stays -1 until some write reads back below the goal; -1 means there is nothing to restore.
  double below = -1;  // downwards: the last percentage written that read back below the goal
  // Tries at most from the goal to 100. For example, going up with goal 51: writing 51 reads 50,
  // so 52 is written and reads 51, which stops the loop.
  for (double written = goal;; ++written) {
    outcome.status = control.write(written);
    // A failed write ends the search with that status.
    if (outcome.status != StatusOk) break;
    const Reading reading = ReadControl(control);
    if (!reading.Found()) break;
    // Going up, a read-back above the goal is accepted too, and at 100 the search stops wherever
    // the level is.
    if (reading.value == goal || (up && (reading.value > goal || written >= 100))) break;
    // Going down, overshooting means the previous write was the last one below the goal, so it is
    // written again. If the first write already overshoots, there is nothing to restore.
    if (!up && reading.value > goal) {
      if (below >= 0) outcome.status = control.write(below);
      break;
    }
    // Going down, the search also stops at 100 without rewriting below.
    if (written >= 100) break;
    below = written;
  }
  outcome.text = StatusText(outcome.status);
  // After a successful write, any difference from the goal is reported as the read-back.
  if (outcome.status == StatusOk) {
    const Reading reading = ReadControl(control);
    if (reading.Found() && reading.value != goal) {
      outcome.readBack = ValueText(reading);
      outcome.readBackValue = reading.value;
    }
  }
}

}  // namespace

// Absolute settings are written as parsed. Toggles and relative changes first read the control,
// derive a target, clamp it and record the from and to values. Every successful write is read
// back, and readBack is set when the card shows something else.
SetOutcome ApplySetting(const Setting& setting) {
  const ControlDef& control = ControlOf(setting);
  SetOutcome outcome;
  double target = setting.value;
  if (setting.change != Change::Absolute) {
    const Reading current = ReadControl(control);
    // A control that cannot be read cannot be changed relatively, so its status is returned
    // without writing.
    if (!current.Found()) {
      outcome.status = current.status;
      outcome.text = StatusText(current.status);
      return outcome;
    }
    // For example, master at 98 with += 5 gives 103, which the percentage clamp makes 100.
    target = setting.change == Change::Toggle ? (current.value != 0 ? 0 : 1)
                                              : current.value + setting.value;
    // Decibel tone levels are not clamped here; they were bounded by the 1000 dB step only.
    if (control.unit == Unit::Percent) target = std::clamp(target, 0.0, 100.0);
    if (control.unit == Unit::WholeDecibels)
      target = std::clamp(target, double(INT32_MIN), double(INT32_MAX));
    // The target is shown through a copy of the reading, so it is formatted in the control's own
    // unit.
    Reading next = current;
    next.value = target;
    outcome.from = ValueText(current);
    outcome.to = ValueText(next);
    outcome.fromValue = current.value;
    outcome.toValue = target;
  }
  // Only nonzero percentage steps use the read-back search; a zero step writes the current value
  // once.
  if (setting.change == Change::Relative && control.unit == Unit::Percent && setting.value != 0) {
    WriteReadingBackAt(control, target, setting.value > 0, outcome);
    return outcome;
  }
  // The int controls truncate the target, which by this point is whole for them.
  outcome.status = control.write(target);
  outcome.text = StatusText(outcome.status);
  // A switch write that reports not found is checked against the current reading; if the switch
  // already shows the asked state, the outcome says so.
  if (outcome.status == StatusNoControl && control.unit == Unit::OnOff) {
    const Reading reading = ReadControl(control);
    outcome.already = reading.Found() && ReadsAsAsked(reading, target);
    if (outcome.already) outcome.text = target != 0 ? "already on" : "already off";
  }
  // Read-back is compared after the write; when it matches the request, readBack stays empty.
  if (outcome.status == StatusOk) {
    const Reading reading = ReadControl(control);
    if (reading.Found() && !ReadsAsAsked(reading, target)) {
      outcome.readBack = ValueText(reading);
      outcome.readBackValue = reading.value;
    }
  }
  return outcome;
}

// Unknown codes are shown numerically, so 7 gives "status 7".
std::string StatusText(int status) {
  switch (status) {
    case StatusOk:
      return "ok";
    case StatusNoControl:
      return "not found";
    case StatusFailed:
      return "the platform call failed";
    case StatusNotOpen:
      return "no sound card open";
  }
  return "status " + std::to_string(status);
}

// Groups table names by part on first use. An unknown role returns a static empty list, so the
// returned reference is always valid.
const std::vector<std::string>& ControlsOfPart(const std::string& role) {
  static const std::map<std::string, std::vector<std::string>> byPart = [] {
    std::map<std::string, std::vector<std::string>> parts;
    for (const ControlDef& control : Controls) parts[control.part].push_back(control.name);
    return parts;
  }();
  static const std::vector<std::string> none;
  const auto found = byPart.find(role);
  return found == byPart.end() ? none : found->second;
}

// address and held are evaluated now, from the current Mixer; levelsDb is passed on as a function
// pointer (null for switches) to be called later.
std::vector<KeptControl> KeptControls(const std::string& part) {
  std::vector<KeptControl> kept;
  for (const ControlDef& control : Controls)
    if (part == control.part)
      kept.push_back(
          {control.name, control.slot.address(), control.slot.held(), control.slot.levelsDb});
  return kept;
}

namespace {

// An empty list prints as "none" rather than an empty string.
std::string List(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

// defaults changes only the NotOpened text, naming the default endpoint of the role.
std::string DescribePart(const PartReport& part, bool defaults) {
  switch (part.outcome) {
    case PartOutcome::NotGiven:
      // NotGiven parts on the default path carry a note from ReportDefaultRecord.
      return part.note.empty() ? "not given" : "none: " + part.note;
    case PartOutcome::Opened:
      return "\"" + part.name + "\" opened; working: " + List(part.working);
    case PartOutcome::WalkStopped:
      // The walk-stop reason is shown in brackets only when part.stop is set.
      return (part.name.empty() ? std::string("the endpoint") : "\"" + part.name + "\"") +
             " opened, but the walk through its topology stopped" +
             (part.stop.empty() ? std::string() : " (" + part.stop + ")") +
             ", so the controls behind it were not found; working: " + List(part.working);
    case PartOutcome::NotOpened:
      // A note from ReportDefaultRecord takes precedence over the generic text.
      if (!part.note.empty()) return "not opened: " + part.note;
      return defaults ? "not opened: there is no default " + part.role +
                            " endpoint, or it could not be reached"
                      : "not opened: no such endpoint, or it could not be reached";
  }
  return "";
}

}  // namespace

// The first line gives the call, its result and a summary clause; then one line per part, the
// disagreements and the auxiliary result follow.
std::string DescribeOpening(const Opening& opening) {
  const bool defaults = opening.function == "OpenDefaultDevices";
  std::string text = opening.function + " returned " + std::to_string(opening.result) + ": ";
  std::vector<std::string> opened, stopped, notOpened;
  for (const PartReport& part : opening.parts) {
    if (part.outcome == PartOutcome::Opened) opened.push_back(part.role);
    if (part.outcome == PartOutcome::WalkStopped) stopped.push_back(part.role);
    if (part.outcome == PartOutcome::NotOpened) notOpened.push_back(part.role);
  }
  // Joins roles as "a", "a and b" or "a, b and c".
  const auto join = [](const std::vector<std::string>& roles) {
    std::string joined;
    for (std::size_t i = 0; i < roles.size(); ++i)
      joined += (i == 0 ? "" : i + 1 == roles.size() ? " and " : ", ") + roles[i];
    return joined;
  };
  std::vector<std::string> clauses;
  // Parts that could not be opened are named before those whose walk stopped, separated by "; ".
  if (!notOpened.empty()) clauses.push_back(join(notOpened) + " could not be opened");
  if (!stopped.empty()) clauses.push_back(join(stopped) + " opened, but the topology walk stopped");
  // The summary clause appears only when no part failed and no walk stopped.
  if (clauses.empty())
    clauses.push_back(opened.empty() ? "no card device was given"
                      : defaults     ? "the default devices were opened"
                                     : "every device given was opened");
  for (std::size_t i = 0; i < clauses.size(); ++i) text += (i == 0 ? "" : "; ") + clauses[i];
  text += ".\n";
  for (const PartReport& part : opening.parts) {
    const std::string label = part.role + ":";
    char padded[16];
    // Labels are padded to 11 columns, the length of "microphone:", so the descriptions line up.
    std::snprintf(padded, sizeof padded, "%-11s", label.c_str());
    text += "  " + std::string(padded) + " " + DescribePart(part, defaults) + "\n";
  }
  for (const std::string& disagreement : opening.disagreements)
    text += "  differs:    " + disagreement + "\n";
  // A zero auxiliary result means the endpoint opened; any other value is reported as no such
  // playback endpoint.
  if (opening.auxResult)
    text += "OpenVirtual_1 returned " + std::to_string(*opening.auxResult) +
            (*opening.auxResult == 0 ? ": the auxiliary endpoint was opened.\n"
                                     : ": no such playback endpoint.\n");
  return text;
}

// Only found readings can be outside their range. Percentages are checked against 0..100, and
// other units only when a range was reported.
bool Reading::OutsideRange() const {
  if (!Found()) return false;
  if (unit == Unit::Percent) return value < 0 || value > 100;
  // Without a range, a decibel value is never flagged.
  return range && (value < range->min || value > range->max);
}

namespace {

// The range and channel warnings are appended to the status text in that order.
std::string StatusColumn(const Reading& reading) {
  return StatusText(reading.status) + (reading.OutsideRange() ? ", outside its range" : "") +
         (reading.Found() && reading.ChannelsDiffer() ? ", channels differ" : "");
}

std::string TableRow(const std::string& name, const std::string& value, const std::string& level,
                     const std::string& range, const std::string& status) {
  // The columns are 16, 10 and 14 wide plus a 26-wide range; snprintf cuts a row start longer than
  // 63 bytes.
  char start[64];
  std::snprintf(start, sizeof start, "%-16s %-10s %-14s ", name.c_str(), value.c_str(),
                level.c_str());
  char end[64];
  std::snprintf(end, sizeof end, "%-26s ", range.c_str());
  std::string row = std::string(start) + end + status;
  // Trailing spaces are trimmed so that a row with a short status has no padding at its end.
  row.erase(row.find_last_not_of(' ') + 1);
  return row + "\n";
}

}  // namespace

// The header row uses the same widths as the data rows.
std::string FormatTable(const std::vector<Reading>& readings) {
  std::string table = TableRow("control", "value", "dB", "range", "status");
  for (const Reading& reading : readings)
    table += TableRow(reading.name, ValueText(reading), DecibelText(reading), RangeText(reading),
                      StatusColumn(reading));
  return table;
}

// Names, the raw result and the failed parts are always present; the other keys appear only when
// they hold something.
json OpeningJson(const Opening& opening) {
  json result = {{"function", opening.function},  {"result", opening.result},
                 {"failed", opening.failedParts}, {"playback", opening.playbackName},
                 {"microphone", opening.micName}, {"line", opening.lineName}};
  for (const PartReport& part : opening.parts) {
    // Indexed by the enumerator's value, so this order must follow PartOutcome's.
    static const char* const outcomes[] = {"not given", "opened", "walk stopped", "not opened"};
    json entry = {{"outcome", outcomes[static_cast<int>(part.outcome)]}, {"working", part.working}};
    if (!part.name.empty()) entry["endpointName"] = part.name;
    if (!part.note.empty()) entry["note"] = part.note;
    if (!part.stop.empty()) entry["walkStop"] = part.stop;
    // Parts are keyed by role, so a second report with the same role replaces the first.
    result["parts"][part.role] = entry;
  }
  if (opening.auxResult) result["auxResult"] = *opening.auxResult;
  if (!opening.disagreements.empty()) result["disagreements"] = opening.disagreements;
  return result;
}

// Every reading gives an object with name, found, unit and status. Value, levels and range are
// added only when they were read.
json ReadingsJson(const std::vector<Reading>& readings) {
  json controls = json::array();
  for (const Reading& reading : readings) {
    json control = {{"name", reading.name},
                    {"found", reading.Found()},
                    {"unit", UnitName(reading.unit)},
                    {"status", reading.status},
                    {"statusText", StatusText(reading.status)}};
    // The value is written in the unit's JSON form by ValueJson.
    if (reading.Found()) control["value"] = ValueJson(reading.unit, reading.value);
    if (reading.OutsideRange()) control["outsideRange"] = true;
    if (reading.Found() && !reading.channelsDb.empty()) {
      // A single levelDb appears only when all channels agree; channelsDb is always given when
      // there are levels.
      if (!reading.ChannelsDiffer()) control["levelDb"] = reading.channelsDb.front();
      control["channelsDb"] = reading.channelsDb;
      control["channelsDiffer"] = reading.ChannelsDiffer();
    }
    if (const char* about = AboutControl(reading.name)) control["about"] = about;
    // A percentage without a reported range gets the fixed 0 to 100 in steps of 1 that the text
    // table prints.
    if (reading.range)
      control["range"] = {
          {"min", reading.range->min}, {"max", reading.range->max}, {"step", reading.range->step}};
    else if (reading.Found() && reading.unit == Unit::Percent)
      control["range"] = {{"min", 0}, {"max", 100}, {"step", 1}};  // as the text shows it
    controls.push_back(control);
  }
  return controls;
}

// Lists playback and record endpoints. A failed count leaves that list empty with its result kept,
// and each endpoint is kept even when its description fails.
EndpointLists ListEndpoints() {
  EndpointLists lists;
  // The helper takes the count and describe exports as plain function pointers; the lambdas below
  // adapt the exports to those types.
  auto list = [](int (*count)(unsigned*), int (*describe)(unsigned, char*, char*), int& countResult,
                 std::vector<EndpointEntry>& entries) {
    unsigned endpoints = 0;
    countResult = count(&endpoints);
    if (countResult != 0) return;
    for (unsigned index = 0; index < endpoints; ++index) {
      char name[TextBufferSize] = {}, id[TextBufferSize] = {};
      EndpointEntry entry;
      entry.index = index;
      // The describe result is stored per entry; the matching and display code treat nonzero as
      // unreadable.
      entry.result = describe(index, name, id);
      entry.rawName = name;
      entry.rawId = id;
      // Raw ANSI bytes are kept for matching in DeviceIdText, and UTF-8 copies for display and
      // JSON.
      entry.name = AnsiToUtf8(name);
      entry.id = AnsiToUtf8(id);
      entries.push_back(entry);
    }
  };
  list([](unsigned* n) { return GetNumberPlayDevices(n); },
       [](unsigned i, char* n, char* id) { return GetPlayBackDevice(i, n, id); }, lists.playResult,
       lists.play);
  list([](unsigned* n) { return GetNumberRecordDevices(n); },
       [](unsigned i, char* n, char* id) { return GetRecordDevice(i, n, id); }, lists.recordResult,
       lists.record);
  return lists;
}

namespace {

// The columns a UTF-8 text takes: one for each character but the control
// characters, which a terminal does not show (names garbled by the exports
// hold some: U+2013 becomes 0x13).
std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    // Only lead bytes count, so each multibyte character counts once.
    if ((byte & 0xC0) != 0x80 && byte >= 0x20 && byte != 0x7F && !c1) ++columns;
  }
  return columns;
}

}  // namespace

// Shows each list with its count, one row per endpoint with the IDs aligned after the names, and
// the default-endpoint footnote when one is marked.
std::string FormatEndpoints(const EndpointLists& lists) {
  std::string text;
  // The names' column is as wide as the longest name, and at least 44.
  std::size_t width = 44;
  // The width is taken over both lists, so playback and record IDs start in the same column.
  for (const auto* entries : {&lists.play, &lists.record})
    for (const EndpointEntry& entry : *entries) width = std::max(width, Columns(entry.name));
  // A list whose count failed prints only its result.
  auto section = [&text, width](const char* title, int result,
                                const std::vector<EndpointEntry>& entries) {
    if (result != 0) {
      text += std::string(title) + ": the device list is not available (result " +
              std::to_string(result) + ")\n";
      return;
    }
    text += std::string(title) + " endpoints: " + std::to_string(entries.size()) + "\n";
    for (const EndpointEntry& entry : entries) {
      char line[64];
      // Readable entries show an asterisk mark for the console default, the index, the name and
      // the ID; unreadable ones show only their result.
      if (entry.result == 0) {
        std::snprintf(line, sizeof line, "%s %-3u ", entry.consoleDefault ? " *" : "  ",
                      entry.index);
        // width is at least each name's column count, so the padding is always one space or more.
        text +=
            line + entry.name + std::string(width - Columns(entry.name) + 1, ' ') + entry.id + "\n";
      } else {
        std::snprintf(line, sizeof line, "  %-3u (cannot be read: result %d)\n", entry.index,
                      entry.result);
        text += line;
      }
    }
  };
  section("Playback", lists.playResult, lists.play);
  section("Record", lists.recordResult, lists.record);
  // The footnote is added once, and only if some entry is marked as the console default.
  for (const auto* entries : {&lists.play, &lists.record})
    for (const EndpointEntry& entry : *entries)
      if (entry.consoleDefault) return text + "(* the default endpoint of the console role)\n";
  return text;
}

// Each list keeps its count result and every entry's index and result. Name, ID and default are
// added only for entries that were read.
json EndpointsJson(const EndpointLists& lists) {
  auto entries = [](int result, const std::vector<EndpointEntry>& list) {
    json items = json::array();
    for (const EndpointEntry& entry : list) {
      json item = {{"index", entry.index}, {"result", entry.result}};
      if (entry.result == 0) {
        item["name"] = entry.name;
        item["id"] = entry.id;
        item["default"] = entry.consoleDefault;
      }
      items.push_back(item);
    }
    return json{{"result", result}, {"endpoints", items}};
  };
  return {{"playback", entries(lists.playResult, lists.play)},
          {"record", entries(lists.recordResult, lists.record)}};
}

}  // namespace vsmix
