// The control exports side by side with baselines: for each export, one call
// of it, and the same platform calls made directly on the controls the mixer
// holds, with the same percent and decibel conversions. A baseline differs
// from its export only by the export's frame (guards, status writes,
// dispatch). Shared by the benchmarks, the instruction counts and the test
// that holds every baseline to its export's calls.
#pragma once

#include <string>
#include <vector>

#include "mixer_slots.h"
#include "platform/platform.h"

namespace control_cases {

// The devices a case needs, all from the simulated reference machine.
enum class Card {
  Speakers,       // the HD-audio speakers as the playback device
  UsbMicrophone,  // the USB microphone (a loudness boost switch) as the microphone
  MicArray,       // the microphone array (a boost level) as the microphone
  LineInput,      // the line input (an automatic gain control) as the line device
  WholeCard,      // the speakers, the USB microphone and the line input together
  Headphones,     // the headphones as the auxiliary endpoint
};

// The interface a baseline calls the slot's control through (the boost
// switch: the loudness control it is on the reference machine).
const IID& InterfaceOf(Slot slot);

// The control a baseline calls. On Linux it is read from the mixer state; a
// Windows host cannot see the DLL's state, so it finds the object through the
// simulated service and stores it here with SetHeldControl.
void* HeldControl(Slot slot);
#if defined(_WIN32)
void SetHeldControl(Slot slot, void* control);
#endif

// One call. `step` picks between the two values a setter alternates (even
// steps the first, odd steps the second), so that each call of a run that
// starts on an even step changes what the control holds; getters ignore it.
using CaseCall = int (*)(unsigned step);

struct ControlCase {
  const char* name;  // the export's name, with the kind of control where it matters
  Card card;
  Slot slot;  // the control the export uses (GetDeviceNames: the names)
  // One call of the export; returns the status it reported (GetEQRange: its
  // result; GetDeviceNames: StatusOk when all three names came out non-empty).
  CaseCall library;
  // The export's platform calls and conversions, made directly; returns a
  // value derived from what they gave, for the caller to keep alive.
  CaseCall baseline;
};

// Every case, in the order of the exports' table. GetDeviceNames, whose
// baseline copies the mixer state's names, only where that state is in reach.
const std::vector<ControlCase>& ControlCases();

// Opens `card` of the reference machine through the exports; an empty text
// when the export reported success, otherwise what it returned.
std::string OpenThroughExports(Card card);

// Closes through the exports whatever an opening opened.
void CloseCard();

#if !defined(_WIN32)
enum class CallLog { Kept, Off };

// Starts from an empty mixer state and a fresh simulated world holding the
// reference machine, without fault rules, and opens `card` through the
// exports. With CallLog::Off the simulated service records no calls from then
// on, as for measurement. Returns an empty text when the card opened with the
// controls its cases need, otherwise what went wrong.
std::string OpenCard(Card card, CallLog log);
#endif

}  // namespace control_cases
