// Simulated machines as files: a JSON description of endpoints, adapter
// topologies, console defaults and injected faults, loaded into the World.
// The format is written down in docs/card-files.md.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "machine_card.h"
#include "simulated_audio.h"

namespace sim {

// Resets the World and builds the machine that `text` describes. On a
// CardError the World is left empty.
void LoadCard(World& world, const std::string& text, const std::string& sourceName);
// Loads the card file at `path`; `namedBy` is the environment variable that
// gave the path, named in the messages. A folder, or a file that cannot be
// read, is refused with the operating system's reason.
void LoadCardFile(World& world, const std::string& path, const std::string& namedBy = "");
// Adds to the machine's timeline the change that `text` gives, written as an
// entry of a card's "timeline"; throws CardError saying what is wrong with it.
void ScheduleChange(World& world, const std::string& text);

// The machine in the World as a card file that loads into the same machine
// (the same canonical form below). Faults are not part of it: they describe a
// run, not the machine, and a caller keeps them from the card it loaded.
nlohmann::json CardOf(const World& world);

// The machine in the World in a canonical form (every field, every link in
// both directions, in order): two machines are the same when these are equal.
nlohmann::json DescribeMachine(const World& world);

// What of the machine the platform's interfaces show, in a canonical form that
// names nothing by its key: endpoints by flow in their order, adapters by
// device ID (those an active endpoint's connector leads to), parts by their
// local IDs, in the order of those. A machine and its capture (vsmix capture)
// give the same.
nlohmann::json DescribeVisibleMachine(const World& world);

// Refuses a card with a CardError naming the JSON pointer `place` of the fault.
[[noreturn]] void FailAt(const std::string& place, const std::string& what);

// UTF-8 and UTF-16 conversions of names and IDs. FromUtf8 throws CardError
// naming `place` on a malformed sequence.
std::u16string FromUtf8(const std::string& text, const std::string& place);
std::string ToUtf8(const std::u16string& text);

// The interface an interface name such as "IAudioMute" stands for, and back;
// an interface without a name is null.
const IID* InterfaceByName(const std::string& name);
const char* InterfaceName(const IID& iid);

}  // namespace sim
