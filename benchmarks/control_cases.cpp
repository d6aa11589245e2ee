/*
 * Builds the table of control cases, which pairs each VelmoraSound export with a baseline that
 * makes the export's platform calls directly on the control the mixer holds, and provides helpers
 * to open and close the reference machine's cards. Each case's library lambda calls its export
 * once, mostly through StatusOf, and getters with several outputs write into the shared `out`
 * buffers. Each baseline fetches the control for the case's slot with Held and runs a Read or
 * Write helper that repeats the range, channel-count and conversion calls in the export's order.
 * Setters take their value from the step through Percent, Switch, SwitchFromOn, Tone or
 * BoostDecibels. On Windows the held controls sit in a local array filled through SetHeldControl;
 * elsewhere they are read from the mixer state that OpenCard resets before each opening.
 */
#include "control_cases.h"

#include <initializer_list>
#include <utility>

#include "VelmoraSound.h"
#include "controls/level_mapping.h"
#include "reference_ids.h"
#if !defined(_WIN32)
#include "reference_cards.h"
#include "simulated_audio.h"
#include "state/endpoint_lookup.h"
#include "state/mixer_state.h"
#endif

namespace control_cases {

namespace {

// The two values each kind of setter alternates; the first differs from what
// the reference machine holds at opening, so every call is a change.
int Percent(unsigned step) { return step % 2 == 0 ? 40 : 60; }
// Step 0 gives 1 and step 1 gives 0, so a run starting on an even step switches the control on
// first and then back off.
int Switch(unsigned step) { return step % 2 == 0 ? 1 : 0; }           // starts off
int SwitchFromOn(unsigned step) { return step % 2 == 0 ? 0 : 1; }     // the gain control starts on
double Tone(unsigned step) { return step % 2 == 0 ? 6.0 : -6.0; }     // bass 3, treble -1.5, mid 0
int BoostDecibels(unsigned step) { return step % 2 == 0 ? 10 : 30; }  // starts at 20

// Where getters with several outputs write, as a host's variables would be.
struct Outputs {
  // low, high and step receive GetEQRange's range and tone receives the tone getters' level, so
  // both sides of a case write to the same place.
  double low, high, step, tone;
  // Filled by GetMicSliderDetails and by its baseline from the boost level's range.
  int boostLow, boostHigh, boostStep;
  // Name buffers for GetDeviceNames; NamesStatus looks only at their first characters.
  char playback[256], line[256], mic[256];
} out;

#if !defined(_WIN32)
int NamesStatus() {
  // A name counts as present when its first character is not zero, so StatusOk needs all three
  // buffers non-empty.
  return out.playback[0] != 0 && out.line[0] != 0 && out.mic[0] != 0 ? StatusOk : StatusNoControl;
}
#endif

template <class Interface>
Interface* Held(Slot slot) {
  // The void pointer is cast straight back, so the slot must hold a pointer of exactly this
  // interface; on Windows SetHeldControl stores what QueryInterface returned for
  // InterfaceOf(slot), which keeps the two in step.
  return static_cast<Interface*>(HeldControl(slot));
}

// --- the baselines' platform calls ---

int ReadEndpointVolume(IAudioEndpointVolume* endpoint) {
  // The range is fetched even though only `top` is used, so that the sequence of platform calls
  // matches the export's, which the check compares call by call.
  float bottom = 0.0f, top = 0.0f, step = 0.0f;
  endpoint->GetVolumeRange(&bottom, &top, &step);
  float level = 0.0f;
  endpoint->GetChannelVolumeLevel(0, &level);
  // Only channel 0's level is read and converted against the top of the range.
  return DecibelsToPercent(level, top);
}

// Writes the same converted level to every channel the endpoint reports and returns the last
// channel's result; with zero channels the loop never runs and E_FAIL comes back.
int WriteEndpointVolume(IAudioEndpointVolume* endpoint, int percent) {
  float bottom = 0.0f, top = 0.0f, step = 0.0f;
  endpoint->GetVolumeRange(&bottom, &top, &step);
  UINT channels = 0;
  endpoint->GetChannelCount(&channels);
  const float level = PercentToDecibels(percent, bottom, top);
  HRESULT last = E_FAIL;
  for (UINT channel = 0; channel < channels; ++channel)
    last = endpoint->SetChannelVolumeLevel(channel, level, nullptr);
  return last;
}

int ReadEndpointMute(IAudioEndpointVolume* endpoint) {
  BOOL muted = FALSE;
  endpoint->GetMute(&muted);
  // Returns the mute flag rather than the HRESULT, as a value the caller keeps alive.
  return muted;
}

int WriteEndpointMute(IAudioEndpointVolume* endpoint, BOOL mute) {
  return endpoint->SetMute(mute, nullptr);
}

// Record levels read the master level instead of channel 0, unlike the playback endpoints.
int ReadRecordLevel(IAudioEndpointVolume* endpoint) {
  float bottom = 0.0f, top = 0.0f, step = 0.0f;
  endpoint->GetVolumeRange(&bottom, &top, &step);
  float level = 0.0f;
  endpoint->GetMasterVolumeLevel(&level);
  return DecibelsToPercent(level, top);
}

// `lowestPercent` stands in for 0 %, as in the record setters.
int WriteRecordLevel(IAudioEndpointVolume* endpoint, int percent, int lowestPercent) {
  // The mic case passes 0 and the line case passes 1, so 0 % stays 0 for the mic and becomes 1 %
  // for the line; Percent only yields 40 or 60, so the substitution is checked but never taken
  // here.
  const int mapped = percent == 0 ? lowestPercent : percent;
  float bottom = 0.0f, top = 0.0f, step = 0.0f;
  endpoint->GetVolumeRange(&bottom, &top, &step);
  return endpoint->SetMasterVolumeLevel(PercentToDecibels(mapped, bottom, top), nullptr);
}

int ReadInputLevel(IAudioVolumeLevel* control) {
  float bottom = 0.0f, top = 0.0f, step = 0.0f;
  // Range and level are both taken from channel 0, and only `top` feeds the conversion.
  control->GetLevelRange(0, &bottom, &top, &step);
  float level = 0.0f;
  control->GetLevel(0, &level);
  return DecibelsToPercent(level, top);
}

// The line input asks for its range, then its channel count.
int WriteLineInputLevel(IAudioVolumeLevel* control, int percent) {
  float bottom = 0.0f, top = 0.0f, step = 0.0f;
  control->GetLevelRange(0, &bottom, &top, &step);
  UINT channels = 0;
  control->GetChannelCount(&channels);
  const float level = PercentToDecibels(percent, bottom, top);
  HRESULT last = E_FAIL;
  for (UINT channel = 0; channel < channels; ++channel)
    last = control->SetLevel(channel, level, nullptr);
  return last;
}

// The microphone input asks for its channel count, then its range.
int WriteMicInputLevel(IAudioVolumeLevel* control, int percent) {
  // Reversing these two queries would make the call log differ from the microphone export's and
  // fail the comparison.
  UINT channels = 0;
  control->GetChannelCount(&channels);
  float bottom = 0.0f, top = 0.0f, step = 0.0f;
  control->GetLevelRange(0, &bottom, &top, &step);
  const float level = PercentToDecibels(percent, bottom, top);
  HRESULT last = E_FAIL;
  for (UINT channel = 0; channel < channels; ++channel)
    last = control->SetLevel(channel, level, nullptr);
  return last;
}

int ReadMute(IAudioMute* control) {
  BOOL muted = FALSE;
  control->GetMute(&muted);
  return muted;
}

int WriteMute(IAudioMute* control, BOOL mute) { return control->SetMute(mute, nullptr); }

int ReadTone(IPerChannelDbLevel* control) {
  float level = 0.0f;
  const HRESULT result = control->GetLevel(0, &level);
  // The float level is widened into out.tone, matching the export that writes a double through its
  // pointer; the GetLevel result is what gets returned.
  out.tone = WidenedLevel(level);
  return result;
}

int WriteTone(IPerChannelDbLevel* control, double decibels) {
  // The double is narrowed once, before the loop, so every channel receives the same float.
  const float level = NearestFloat(decibels);
  UINT channels = 0;
  // `last` starts as GetChannelCount's result, so with zero channels that result is returned
  // rather than E_FAIL.
  HRESULT last = control->GetChannelCount(&channels);
  for (UINT channel = 0; channel < channels; ++channel)
    last = control->SetLevel(channel, level, nullptr);
  return last;
}

// --- one call of each export, reporting its status ---

template <class Export, class... Args>
int StatusOf(Export function, Args... args) {
  // Preset to -1, so an export that never writes its status shows -1 instead of a leftover value;
  // the status pointer always goes last, after the forwarded arguments.
  int status = -1;
  function(args..., &status);
  return status;
}

}  // namespace

const std::vector<ControlCase>& ControlCases() {
  // A function-local static, built on the first call and shared by every later one, so the lambdas
  // and their order stay fixed for the program's life.
  static const std::vector<ControlCase> cases = {
    {"GetMasterVolume", Card::Speakers, Slot::PlaybackEndpointVolume,
     [](unsigned) { return StatusOf(GetMasterVolume); },
     [](unsigned) {
       // Held reads the slot on every call, so the baseline works on whatever control the
       // currently open card put there.
       return ReadEndpointVolume(Held<IAudioEndpointVolume>(Slot::PlaybackEndpointVolume));
     }},
    {"SetMasterVolume", Card::Speakers, Slot::PlaybackEndpointVolume,
     [](unsigned step) { return StatusOf(SetMasterVolume, Percent(step)); },
     [](unsigned step) {
       return WriteEndpointVolume(Held<IAudioEndpointVolume>(Slot::PlaybackEndpointVolume),
                                  Percent(step));
     }},
    {"GetMasterMute", Card::Speakers, Slot::PlaybackEndpointVolume,
     [](unsigned) { return StatusOf(GetMasterMute); },
     [](unsigned) {
       return ReadEndpointMute(Held<IAudioEndpointVolume>(Slot::PlaybackEndpointVolume));
     }},
    {"SetMasterMute", Card::Speakers, Slot::PlaybackEndpointVolume,
     [](unsigned step) {
       // SetMasterMute takes an unsigned char, unlike the other mute setters, hence the narrowing
       // of the 0 or 1 from Switch.
       return StatusOf(SetMasterMute, static_cast<unsigned char>(Switch(step)));
     },
     [](unsigned step) {
       return WriteEndpointMute(Held<IAudioEndpointVolume>(Slot::PlaybackEndpointVolume),
                                Switch(step));
     }},

    {"GetLinePlayBack", Card::Speakers, Slot::LinePlaybackLevel,
     [](unsigned) { return StatusOf(GetLinePlayBack); },
     [](unsigned) { return ReadInputLevel(Held<IAudioVolumeLevel>(Slot::LinePlaybackLevel)); }},
    {"SetLinePlayBack", Card::Speakers, Slot::LinePlaybackLevel,
     [](unsigned step) { return StatusOf(SetLinePlayBack, Percent(step)); },
     [](unsigned step) {
       return WriteLineInputLevel(Held<IAudioVolumeLevel>(Slot::LinePlaybackLevel), Percent(step));
     }},
    {"GetLinePlayBackMute", Card::Speakers, Slot::LinePlaybackMute,
     [](unsigned) { return StatusOf(GetLinePlayBackMute); },
     [](unsigned) { return ReadMute(Held<IAudioMute>(Slot::LinePlaybackMute)); }},
    {"SetLinePlayBackMute", Card::Speakers, Slot::LinePlaybackMute,
     [](unsigned step) { return StatusOf(SetLinePlayBackMute, Switch(step)); },
     [](unsigned step) {
       return WriteMute(Held<IAudioMute>(Slot::LinePlaybackMute), Switch(step));
     }},

    {"GetMicPlayBack", Card::Speakers, Slot::MicPlaybackLevel,
     [](unsigned) { return StatusOf(GetMicPlayBack); },
     [](unsigned) { return ReadInputLevel(Held<IAudioVolumeLevel>(Slot::MicPlaybackLevel)); }},
    {"SetMicPlayBack", Card::Speakers, Slot::MicPlaybackLevel,
     [](unsigned step) { return StatusOf(SetMicPlayBack, Percent(step)); },
     [](unsigned step) {
       return WriteMicInputLevel(Held<IAudioVolumeLevel>(Slot::MicPlaybackLevel), Percent(step));
     }},
    {"GetMicPlayBackMute", Card::Speakers, Slot::MicPlaybackMute,
     [](unsigned) { return StatusOf(GetMicPlayBackMute); },
     [](unsigned) { return ReadMute(Held<IAudioMute>(Slot::MicPlaybackMute)); }},
    {"SetMicPlayBackMute", Card::Speakers, Slot::MicPlaybackMute,
     [](unsigned step) { return StatusOf(SetMicPlayBackMute, Switch(step)); },
     [](unsigned step) {
       return WriteMute(Held<IAudioMute>(Slot::MicPlaybackMute), Switch(step));
     }},

    {"GetMicRecordVolume", Card::UsbMicrophone, Slot::MicEndpointVolume,
     [](unsigned) { return StatusOf(GetMicRecordVolume); },
     [](unsigned) { return ReadRecordLevel(Held<IAudioEndpointVolume>(Slot::MicEndpointVolume)); }},
    {"SetMicRecordVolume", Card::UsbMicrophone, Slot::MicEndpointVolume,
     [](unsigned step) { return StatusOf(SetMicRecordVolume, Percent(step)); },
     [](unsigned step) {
       // 0 is the lowest percent passed for the microphone record level, so 0 % would be written
       // as 0 %.
       return WriteRecordLevel(Held<IAudioEndpointVolume>(Slot::MicEndpointVolume), Percent(step),
                               0);
     }},
    {"GetLineRecordVolume", Card::LineInput, Slot::LineEndpointVolume,
     [](unsigned) { return StatusOf(GetLineRecordVolume); },
     [](unsigned) {
       return ReadRecordLevel(Held<IAudioEndpointVolume>(Slot::LineEndpointVolume));
     }},
    {"SetLineRecordVolume", Card::LineInput, Slot::LineEndpointVolume,
     [](unsigned step) { return StatusOf(SetLineRecordVolume, Percent(step)); },
     [](unsigned step) {
       // The line record level passes 1, so a request for 0 % would be written as 1 %.
       return WriteRecordLevel(Held<IAudioEndpointVolume>(Slot::LineEndpointVolume), Percent(step),
                               1);
     }},

    {"GetVirtualVolume", Card::Headphones, Slot::VirtualEndpointVolume,
     [](unsigned) { return StatusOf(GetVirtualVolume); },
     [](unsigned) {
       return ReadEndpointVolume(Held<IAudioEndpointVolume>(Slot::VirtualEndpointVolume));
     }},
    {"SetVirtualVolume", Card::Headphones, Slot::VirtualEndpointVolume,
     [](unsigned step) { return StatusOf(SetVirtualVolume, Percent(step)); },
     [](unsigned step) {
       return WriteEndpointVolume(Held<IAudioEndpointVolume>(Slot::VirtualEndpointVolume),
                                  Percent(step));
     }},
    {"GetVirtualMute", Card::Headphones, Slot::VirtualEndpointVolume,
     [](unsigned) { return StatusOf(GetVirtualMute); },
     [](unsigned) {
       return ReadEndpointMute(Held<IAudioEndpointVolume>(Slot::VirtualEndpointVolume));
     }},
    {"SetVirtualMute", Card::Headphones, Slot::VirtualEndpointVolume,
     [](unsigned step) { return StatusOf(SetVirtualMute, Switch(step)); },
     [](unsigned step) {
       return WriteEndpointMute(Held<IAudioEndpointVolume>(Slot::VirtualEndpointVolume),
                                Switch(step));
     }},

    // The reference machine's only boost switch is the USB microphone's
    // loudness control; no microphone there has an automatic gain control
    // as its boost.
    {"GetMicBoost.loudness", Card::UsbMicrophone, Slot::MicBoostSwitch,
     [](unsigned) { return StatusOf(GetMicBoost); },
     [](unsigned) {
       BOOL enabled = FALSE;
       // The slot holds the USB microphone's loudness control; its enabled flag is returned as the
       // value to keep alive.
       Held<IAudioLoudness>(Slot::MicBoostSwitch)->GetEnabled(&enabled);
       return static_cast<int>(enabled);
     }},
    {"SetMicBoost.loudness", Card::UsbMicrophone, Slot::MicBoostSwitch,
     [](unsigned step) { return StatusOf(SetMicBoost, Switch(step)); },
     [](unsigned step) {
       // The HRESULT of SetEnabled is returned as an int.
       return static_cast<int>(
           Held<IAudioLoudness>(Slot::MicBoostSwitch)->SetEnabled(Switch(step), nullptr));
     }},

    {"GetMicSliderDetails", Card::MicArray, Slot::MicBoostLevel,
     [](unsigned) {
       int status = -1;
       // The status comes first, then the three integers, which land in the shared boost fields.
       GetMicSliderDetails(&status, &out.boostLow, &out.boostHigh, &out.boostStep);
       return status;
     },
     [](unsigned) {
       float bottom = 0.0f, top = 0.0f, step = 0.0f;
       const HRESULT result =
           Held<IAudioVolumeLevel>(Slot::MicBoostLevel)->GetLevelRange(0, &bottom, &top, &step);
       // The float range is converted with the same truncation applied to the level getter below,
       // so both sides hand back integers.
       out.boostLow = TruncateToInt(bottom);
       out.boostHigh = TruncateToInt(top);
       out.boostStep = TruncateToInt(step);
       return static_cast<int>(result);
     }},
    {"GetMicSliderBoost", Card::MicArray, Slot::MicBoostLevel,
     [](unsigned) { return StatusOf(GetMicSliderBoost); },
     [](unsigned) {
       float level = 0.0f;
       Held<IAudioVolumeLevel>(Slot::MicBoostLevel)->GetLevel(0, &level);
       // Returns the truncated channel 0 level itself, not the HRESULT of GetLevel.
       return TruncateToInt(level);
     }},
    {"SetMicSliderBoost", Card::MicArray, Slot::MicBoostLevel,
     [](unsigned step) { return StatusOf(SetMicSliderBoost, BoostDecibels(step)); },
     [](unsigned step) {
       // Only channel 0 is written, with the whole decibels from BoostDecibels converted to a
       // level: 10 on even steps, 30 on odd ones.
       return static_cast<int>(
           Held<IAudioVolumeLevel>(Slot::MicBoostLevel)
               ->SetLevel(0, LevelOfWholeDecibels(BoostDecibels(step)), nullptr));
     }},

    {"GetNoMonitor", Card::LineInput, Slot::LineMonitorSwitch,
     [](unsigned) { return StatusOf(GetNoMonitor); },
     [](unsigned) {
       BOOL enabled = FALSE;
       // On the line input this slot is an automatic gain control; its enabled flag is what the
       // monitor export reads.
       Held<IAudioAutoGainControl>(Slot::LineMonitorSwitch)->GetEnabled(&enabled);
       return static_cast<int>(enabled);
     }},
    {"SetNoMonitor", Card::LineInput, Slot::LineMonitorSwitch,
     [](unsigned step) { return StatusOf(SetNoMonitor, SwitchFromOn(step)); },
     [](unsigned step) {
       // SwitchFromOn is used because this control starts on, so step 0 switches it off and every
       // step changes it.
       return static_cast<int>(Held<IAudioAutoGainControl>(Slot::LineMonitorSwitch)
                                   ->SetEnabled(SwitchFromOn(step), nullptr));
     }},

    // The range of the first tone control held: the bass on the reference machine.
    {"GetEQRange", Card::Speakers, Slot::Bass,
     [](unsigned) { return GetEQRange(&out.low, &out.high, &out.step); },
     [](unsigned) {
       float bottom = 0.0f, top = 0.0f, step = 0.0f;
       const HRESULT result = Held<IAudioBass>(Slot::Bass)->GetLevelRange(0, &bottom, &top, &step);
       // Each float bound is widened into the double fields that the export fills.
       out.low = WidenedLevel(bottom);
       out.high = WidenedLevel(top);
       out.step = WidenedLevel(step);
       return static_cast<int>(result);
     }},
    {"GetBass", Card::Speakers, Slot::Bass, [](unsigned) { return StatusOf(GetBass, &out.tone); },
     [](unsigned) { return ReadTone(Held<IAudioBass>(Slot::Bass)); }},
    {"SetBass", Card::Speakers, Slot::Bass,
     [](unsigned step) { return StatusOf(SetBass, Tone(step)); },
     [](unsigned step) { return WriteTone(Held<IAudioBass>(Slot::Bass), Tone(step)); }},
    {"GetTreble", Card::Speakers, Slot::Treble,
     [](unsigned) { return StatusOf(GetTreble, &out.tone); },
     [](unsigned) { return ReadTone(Held<IAudioTreble>(Slot::Treble)); }},
    {"SetTreble", Card::Speakers, Slot::Treble,
     [](unsigned step) { return StatusOf(SetTreble, Tone(step)); },
     [](unsigned step) { return WriteTone(Held<IAudioTreble>(Slot::Treble), Tone(step)); }},
    {"GetMidRange", Card::Speakers, Slot::Midrange,
     [](unsigned) { return StatusOf(GetMidRange, &out.tone); },
     [](unsigned) { return ReadTone(Held<IAudioMidrange>(Slot::Midrange)); }},
    {"SetMidRange", Card::Speakers, Slot::Midrange,
     [](unsigned step) { return StatusOf(SetMidRange, Tone(step)); },
     [](unsigned step) { return WriteTone(Held<IAudioMidrange>(Slot::Midrange), Tone(step)); }},

#if !defined(_WIN32)
    // No platform calls: the names kept at opening are copied out.
    {"GetDeviceNames", Card::WholeCard, Slot::PlaybackName,
     [](unsigned) {
       // The export copies the three names into the 256-byte buffers; success is then judged by
       // NamesStatus, as in the baseline.
       GetDeviceNames(out.playback, out.line, out.mic);
       return NamesStatus();
     },
     [](unsigned) {
       // Copies the names the mixer state kept at opening, with no platform calls in between.
       CopyNameOut(out.playback, Mixer.PlaybackDeviceName);
       CopyNameOut(out.line, Mixer.LineDeviceName);
       CopyNameOut(out.mic, Mixer.MicDeviceName);
       return NamesStatus();
     }},
#endif
  };
  return cases;
}

namespace {

// An empty string means success; result 5, for example, gives "OpenSoundCard of the speakers
// returned 5".
std::string Opened(int result, const char* what) {
  if (result == 0) return {};
  return std::string(what) + " returned " + std::to_string(result);
}

}  // namespace

// OpenSoundCard takes the playback, microphone and line ids in that order, as the whole-card call
// shows; single-device cards fill one position and pass empty strings in the others.
std::string OpenThroughExports(Card card) {
  switch (card) {
    case Card::Speakers:
      return Opened(OpenSoundCard(sim::reference_ids::Speakers, "", ""),
                    "OpenSoundCard of the speakers");
    case Card::UsbMicrophone:
      return Opened(OpenSoundCard("", sim::reference_ids::UsbMicrophone, ""),
                    "OpenSoundCard of the USB microphone");
    case Card::MicArray:
      return Opened(OpenSoundCard("", sim::reference_ids::MicArray, ""),
                    "OpenSoundCard of the microphone array");
    case Card::LineInput:
      return Opened(OpenSoundCard("", "", sim::reference_ids::LineInput),
                    "OpenSoundCard of the line input");
    case Card::WholeCard:
      return Opened(OpenSoundCard(sim::reference_ids::Speakers, sim::reference_ids::UsbMicrophone,
                                  sim::reference_ids::LineInput),
                    "OpenSoundCard of the whole card");
    case Card::Headphones:
      // The headphones are opened as the auxiliary endpoint through OpenVirtual_1 rather than
      // through OpenSoundCard.
      return Opened(OpenVirtual_1(sim::reference_ids::Headphones),
                    "OpenVirtual_1 of the headphones");
  }
  // Reached only for a value outside the enumerators handled by the switch.
  return "no such card";
}

void CloseCard() {
  // Both close calls run whichever card was opened, so a single CloseCard suits every kind of
  // opening.
  CloseVirtual_1();
  // Also ends what the auxiliary endpoint's lookup leaves counting as an open card.
  CloseSoundCard(0);
}

// The Windows benchmark calls QueryInterface with this IID before storing a control, so it must
// name the interface that Held casts to for the same slot.
const IID& InterfaceOf(Slot slot) {
  switch (slot) {
    case Slot::PlaybackEndpointVolume:
    case Slot::MicEndpointVolume:
    case Slot::LineEndpointVolume:
    case Slot::VirtualEndpointVolume:
      return __uuidof(IAudioEndpointVolume);
    case Slot::LinePlaybackLevel:
    case Slot::MicPlaybackLevel:
    case Slot::MicBoostLevel:
      return __uuidof(IAudioVolumeLevel);
    case Slot::LinePlaybackMute:
    case Slot::MicPlaybackMute:
      return __uuidof(IAudioMute);
    case Slot::MicBoostSwitch:
      return __uuidof(IAudioLoudness);
    case Slot::LineMonitorSwitch:
      return __uuidof(IAudioAutoGainControl);
    case Slot::Bass:
      return __uuidof(IAudioBass);
    case Slot::Treble:
      return __uuidof(IAudioTreble);
    case Slot::Midrange:
      return __uuidof(IAudioMidrange);
    // Card and PlaybackName have no control interface, so they fall through to IUnknown.
    case Slot::Card:
    case Slot::PlaybackName:
      break;
  }
  return __uuidof(IUnknown);
}

#if defined(_WIN32)

namespace {
// Indexed by the slot's underlying value, so any slot passed must have a value no greater than
// VirtualEndpointVolume's.
void* heldControls[static_cast<int>(Slot::VirtualEndpointVolume) + 1] = {};
}  // namespace

// Null until SetHeldControl stores a control for the slot.
void* HeldControl(Slot slot) { return heldControls[static_cast<int>(slot)]; }

// The Windows benchmark stores here what QueryInterface returned and sets null again once it
// releases it.
void SetHeldControl(Slot slot, void* control) { heldControls[static_cast<int>(slot)] = control; }

#else

void* HeldControl(Slot slot) {
  // The boost switch is kept as IUnknown; its cases call the loudness control it is.
  if (slot == Slot::MicBoostSwitch)
    return static_cast<IAudioLoudness*>(static_cast<IUnknown*>(HeldInMixer(slot)));
  // All other slots hand back the mixer state's pointer unchanged.
  return HeldInMixer(slot);
}

namespace {

// Pairs a control pointer from the mixer state with the name given in the message when it is
// missing.
struct SlotHeld {
  const void* held;
  const char* name;
};

// Empty when every slot is held, else the first one missing.
std::string Missing(std::initializer_list<SlotHeld> slots) {
  // Slots are checked in list order, so only the first missing one is reported.
  for (const SlotHeld& slot : slots)
    if (slot.held == nullptr) return std::string("no ") + slot.name + " was found";
  return {};
}

// Empty when the mixer holds the controls of `card` that its cases use.
std::string MissingControls(Card card) {
  // Each card lists the controls its cases call; WholeCard needs none because its one case reads
  // only the names.
  switch (card) {
    case Card::Speakers:
      return Missing({{Mixer.PlaybackEndpointVolume, "master volume"},
                      {Mixer.LinePlaybackLevel, "line input level"},
                      {Mixer.LinePlaybackMute, "line input mute"},
                      {Mixer.MicPlaybackLevel, "microphone input level"},
                      {Mixer.MicPlaybackMute, "microphone input mute"},
                      {Mixer.BassControl, "bass control"},
                      {Mixer.TrebleControl, "treble control"},
                      {Mixer.MidrangeControl, "midrange control"}});
    case Card::UsbMicrophone: {
      std::string problem = Missing({{Mixer.MicEndpointVolume, "microphone record level"},
                                     {Mixer.MicBoostSwitch, "microphone boost switch"}});
      // The loudness flag is checked only after both controls are found, so a missing control is
      // reported first.
      if (problem.empty() && !Mixer.MicBoostSwitchIsLoudness)
        problem = "the USB microphone's boost switch is not a loudness control";
      return problem;
    }
    case Card::MicArray:
      return Missing({{Mixer.MicBoostLevel, "microphone boost level"}});
    case Card::LineInput:
      return Missing({{Mixer.LineEndpointVolume, "line record level"},
                      {Mixer.LineMonitorSwitch, "line monitor switch"}});
    case Card::WholeCard:
      return {};
    case Card::Headphones:
      return Missing({{Mixer.VirtualEndpointVolume, "auxiliary endpoint volume"}});
  }
  return {};
}

}  // namespace

// The steps run in this order so that each opening starts from an empty mixer and a reference
// machine freshly installed into a reset world.
std::string OpenCard(Card card, CallLog log) {
  Mixer = MixerState{};
  sim::World& world = sim::World::Get();
  world.Reset();
  sim::InstallReferenceMachine(world);
  // Recording is turned off before opening, so the opening's own calls stay out of the log as
  // well.
  if (log == CallLog::Off) world.SetRecording(false);

  std::string problem = OpenThroughExports(card);
  // Controls are checked only once the opening has succeeded, so an export failure is the message
  // reported.
  if (problem.empty()) problem = MissingControls(card);
  return problem;
}

#endif

}  // namespace control_cases
