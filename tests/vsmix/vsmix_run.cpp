/*
 * Runs vsmix as a child process with files standing in for its standard streams, and checks that
 * explain, show and topology agree on each opening of a card. Vsmix writes the input to a
 * temporary file, forks, redirects the child's streams to the files, runs the binary, waits for
 * it, then reads the output files back. EveryOpening asks `devices` how many endpoints there are
 * and builds the argument lists that ExpectExplainMatchesTheMixer runs explain, show and topology
 * over. Every call in one process reuses the same in, out and err paths, so calls must not
 * overlap.
 */
#include "vsmix_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace vsmix_run {

using nlohmann::json;

std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string TempPath(const char* name) {
  // The process ID keeps test processes apart; within one process the same name always gives the
  // same path, so a later write replaces an earlier one. For example, pid 4242 and "in" give
  // TempDir() + "vsmix-4242-in".
  return std::string(::testing::TempDir()) + "vsmix-" + std::to_string(getpid()) + "-" + name;
}

Outcome Vsmix(std::vector<std::string> args, const std::string& input) {
  const std::string in = TempPath("in"), out = TempPath("out"), err = TempPath("err");
  // The temporary stream is flushed and closed at the end of this statement, so the child finds
  // the whole input.
  std::ofstream(in) << input;
  const pid_t child = fork();
  if (child == 0) {
    auto redirect = [](const std::string& path, int flags, int target) {
      const int fd = open(path.c_str(), flags, 0600);
      // Exit 125 means a stream could not be redirected and 126 means execv failed. _exit leaves
      // the parent's copied stdio buffers and exit handlers alone.
      if (fd < 0 || dup2(fd, target) < 0) _exit(125);
      close(fd);
    };
    redirect(in, O_RDONLY, 0);
    redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2);
    std::vector<char*> argv{const_cast<char*>(VSMIX_PATH)};
    // `args` is taken by value, so data() gives the non-const pointers that execv needs.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(VSMIX_PATH, argv.data());
    _exit(126);
  }
  int status = 0;
  waitpid(child, &status, 0);
  Outcome run;
  // A child killed by a signal reports 128 plus the signal, as a shell does; SIGSEGV (11) gives
  // 139.
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

std::string WriteCard(const char* name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path) << text;
  return path;
}

std::string CardPath(const char* name) {
  return std::string(VELMORA_SOURCE_DIR) + "/cards/" + name;
}

namespace {

// The objects explain says the mixer finds: "DEVICE PART INTERFACE" for a
// part's control, "ENDPOINT IAudioEndpointVolume" for an endpoint's volume.
std::set<std::string> Explained(const json& answer) {
  std::set<std::string> found;
  for (const json& endpoint : answer.at("endpoints"))
    for (const json& control : endpoint.at("controls")) {
      if (!control.at("found")) continue;
      // A part's control is keyed by adapter, part and interface, and an endpoint's own control by
      // endpoint and interface. Held builds the same strings from deviceId, so the two sets can be
      // compared.
      if (control.contains("partId"))
        found.insert(endpoint.at("adapterId").get<std::string>() + " " +
                     std::to_string(control.at("partId").get<unsigned>()) + " " +
                     control.at("interface").get<std::string>());
      else
        found.insert(endpoint.at("endpointId").get<std::string>() + " " +
                     control.at("interface").get<std::string>());
    }
  return found;
}

std::set<std::string> Held(const json& answer) {
  std::set<std::string> held;
  for (const json& control : answer.at("held"))
    held.insert(control.at("deviceId").get<std::string>() + " " +
                (control.contains("partId")
                     ? std::to_string(control.at("partId").get<unsigned>()) + " "
                     : std::string()) +
                control.at("interface").get<std::string>());
  return held;
}

// Each control explain tells of, found or not, by name.
std::map<std::string, bool> ExplainedControls(const json& answer) {
  std::map<std::string, bool> found;
  for (const json& endpoint : answer.at("endpoints"))
    for (const json& control : endpoint.at("controls"))
      found[control.at("name")] = found[control.at("name")] || control.at("found").get<bool>();
  return found;
}

// The parts whose discovery explain says reports a failure once its endpoint
// was reached: the walks that stopped.
std::set<std::string> ExplainedStops(const json& answer) {
  std::set<std::string> stopped;
  for (const json& endpoint : answer.at("endpoints"))
    if (endpoint.at("fails") == true && !endpoint.value("endpointId", "").empty())
      stopped.insert(endpoint.at("role").get<std::string>());
  return stopped;
}

std::set<std::string> ShownStops(const json& opening) {
  std::set<std::string> stopped;
  for (const auto& [role, part] : opening.at("parts").items())
    if (part.at("outcome") == "walk stopped") stopped.insert(role);
  return stopped;
}

}  // namespace

std::vector<std::vector<std::string>> EveryOpening(const std::string& card) {
  const json devices = json::parse(Vsmix({"--card", card, "devices", "--json"}).out);
  std::vector<std::vector<std::string>> openings = {{"--default"}};
  const std::size_t plays = devices["playback"]["endpoints"].size();
  const std::size_t records = devices["record"]["endpoints"].size();
  // Each loop runs one past its count; that extra value means the option is left out. With 2
  // playback and 3 record endpoints this gives 3×4×4 = 48 combinations. The empty one is skipped,
  // and --default is added, so there are 48 lists.
  for (std::size_t play = 0; play <= plays; ++play)
    for (std::size_t mic = 0; mic <= records; ++mic)
      for (std::size_t line = 0; line <= records; ++line) {
        std::vector<std::string> args;
        if (play < plays) args.insert(args.end(), {"--play", "index:" + std::to_string(play)});
        if (mic < records) args.insert(args.end(), {"--mic", "index:" + std::to_string(mic)});
        if (line < records) args.insert(args.end(), {"--line", "index:" + std::to_string(line)});
        if (!args.empty()) openings.push_back(args);
      }
  return openings;
}

void ExpectExplainMatchesTheMixer(const std::string& card,
                                  const std::vector<std::vector<std::string>>& openings) {
  for (const auto& opening : openings) {
    // args[2] is the command slot; it is later replaced with show and then topology, so every run
    // sees the same opening.
    std::vector<std::string> args{"--card", card, "explain", "--json"};
    args.insert(args.end(), opening.begin(), opening.end());
    const Outcome run = Vsmix(args);
    std::string described = card;
    for (const std::string& arg : opening) described += " " + arg;
    // ASSERT returns from the whole function, so a failing opening ends the check for all openings
    // after it.
    ASSERT_EQ(run.exit, 0) << described << run.err;
    const json answer = json::parse(run.out);
    EXPECT_EQ(Explained(answer), Held(answer)) << described;

    // show, run on its own, tells the same opening: each control held or
    // not alike (held: it answers, or the platform refuses its call), and
    // each walk that stopped.
    args[2] = "show";
    const Outcome shown = Vsmix(args);
    const json table = json::parse(shown.out);
    // Status 0 or 2 counts as held. The aux and aux-mute controls are left out of this comparison.
    std::map<std::string, bool> found;
    for (const json& control : table.at("controls"))
      if (control.at("name") != "aux" && control.at("name") != "aux-mute")
        found[control.at("name")] = control.at("status") == 0 || control.at("status") == 2;
    std::map<std::string, bool> explained = ExplainedControls(answer);
    for (auto& [name, held] : found)
      if (!explained.count(name)) explained[name] = false;  // no discovery tells of it
    // A control that show lists but explain does not mention has already been added to explained
    // as not found.
    EXPECT_EQ(found, explained) << described;
    EXPECT_EQ(ShownStops(table.at("opening")), ExplainedStops(answer)) << described;

    // So does topology: it marks held the controls explain finds.
    args[2] = "topology";
    std::set<std::string> marked, explainedFound;
    const json topology = json::parse(Vsmix(args).out);
    for (const json& graph : topology.at("endpoints")) {
      std::vector<json> controls;
      // The endpoint's own volume is gathered together with every part's controls, and each name
      // they carry is marked.
      if (graph.contains("endpointVolume")) controls.push_back(graph.at("endpointVolume"));
      for (const json& part : graph.value("parts", json::array()))
        for (const json& control : part.at("controls")) controls.push_back(control);
      for (const json& control : controls)
        for (const json& name : control.at("names")) marked.insert(name.get<std::string>());
    }
    // Only the controls that explain says were found are expected to be marked.
    for (const auto& [name, held] : ExplainedControls(answer))
      if (held) explainedFound.insert(name);
    EXPECT_EQ(marked, explainedFound) << described;
  }
}

}  // namespace vsmix_run
