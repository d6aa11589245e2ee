// vsmix capture: the machine vsmix runs on as a card file, read through the
// platform's interfaces alone, so that the Linux build can load what a user's
// Windows machine shows and the mixer can be watched on it.
#pragma once

#include <cstddef>

#include "machine_card.h"

namespace vsmix {

// Where the reading of one adapter stops: more than any real adapter has.
struct CaptureBounds {
  std::size_t parts = 100000;
  std::size_t linkEntries = 1000000;  // entries of the parts' incoming and outgoing lists
};

// Every endpoint (ID, flow, state, friendly name), the volume and topology of
// each active one, the defaults of every flow and role, and every part of each
// adapter an endpoint's connector leads to, with its links and controls. It
// only reads. What it could not read, or a card cannot say, is in
// `capture->problems`, and the capture goes on.
sim::MachineCard CaptureMachine(const CaptureBounds& bounds = {});

}  // namespace vsmix
