// Running vsmix as a process in the tests, and the checks its explain and
// the mixer share.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vsmix_run {

struct Outcome {
  int exit = -1;
  std::string out, err;
};

std::string ReadAll(const std::string& path);
std::string TempPath(const char* name);
// Runs vsmix with `args`, feeding it `input` on standard input.
Outcome Vsmix(std::vector<std::string> args, const std::string& input = "");
std::string WriteCard(const char* name, const std::string& text);
// A card of the source tree's cards folder.
std::string CardPath(const char* name);

// Every way of opening `card`: the default devices, and every playback
// endpoint with every record endpoint as the microphone and as the line input.
std::vector<std::vector<std::string>> EveryOpening(const std::string& card);
// What explain says the mixer finds is what it holds, for each opening of `card`.
void ExpectExplainMatchesTheMixer(const std::string& card,
                                  const std::vector<std::vector<std::string>>& openings);

}  // namespace vsmix_run
