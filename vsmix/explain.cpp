#include "explain.h"

#include <algorithm>
#include <map>

#include "topology/part_keywords.h"
#include "topology/part_search.h"

namespace vsmix {

namespace {

using Ids = std::vector<unsigned>;

const char* const EndpointVolume = "the endpoint's own volume (IAudioEndpointVolume)";

std::string Words(KeywordList keywords) {
  std::string text;
  const std::size_t count = static_cast<std::size_t>(keywords.end() - keywords.begin());
  std::size_t index = 0;
  for (const char* keyword : keywords) {
    text += (index == 0           ? ""
             : index + 1 == count ? " or "
                                  : ", ") +
            std::string("'") + keyword + "'";
    ++index;
  }
  return text;
}

// The discoveries' walks over one endpoint's graph, with the library's bounds:
// each walk stops after MaxWalkSteps parts, and all the walks of a discovery
// together after BaseDiscoverySteps plus StepsPerListedPart for each input or
// connector gone through.
class Walks {
 public:
  explicit Walks(const EndpointGraph& graph) : graph_(graph) {
    for (const TopologyPart& part : graph.parts) byId_[part.id] = &part;
  }

  const EndpointGraph& Graph() const { return graph_; }

  const TopologyPart* Part(unsigned id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
  }

  static std::string Describe(const TopologyPart& part) {
    return "part " + std::to_string(part.id) + " \"" + part.name + "\"";
  }

  static bool Offers(const TopologyPart& part, const char* interfaceName) {
    return std::any_of(part.controls.begin(), part.controls.end(), [&](const PartControl& control) {
      return control.interfaceName == interfaceName;
    });
  }

  static bool Readable(const TopologyPart& part, const char* interfaceName) {
    return std::any_of(part.controls.begin(), part.controls.end(), [&](const PartControl& control) {
      return control.interfaceName == interfaceName && control.levelDb;
    });
  }

  static bool Named(const TopologyPart& part, KeywordList keywords) {
    return std::any_of(keywords.begin(), keywords.end(), [&](const char* keyword) {
      return std::find(part.keywords.begin(), part.keywords.end(), keyword) != part.keywords.end();
    });
  }

  void Start() { taken_ = 0, allowance_ = 0; }
  void Allow(std::size_t listed) {
    allowance_ += StepsPerListedPart * static_cast<long long>(listed);
  }
  bool TakeStep() { return taken_++ < BaseDiscoverySteps + allowance_; }

  // The first part of `list`, then the first incoming part of each, until
  // `visit` accepts one. `end` says how a walk that found nothing ended.
  template <class Visit>
  const TopologyPart* Upstream(const Ids& list, Visit visit, std::string& end) {
    const Ids* current = &list;
    for (int step = 0; step < MaxWalkSteps && TakeStep(); ++step) {
      const TopologyPart* part = current->empty() ? nullptr : Part(current->front());
      if (part == nullptr) {
        end = "a part of the chain could not be read";
        return nullptr;
      }
      if (visit(*part)) return part;
      if (part->incoming.empty()) {
        end = "the chain ends at " + Describe(*part) + ", which has no incoming part";
        return nullptr;
      }
      current = &part->incoming;
    }
    end = "the walk reached its bound of steps (the chain goes round a cycle)";
    return nullptr;
  }

  // The parts of `list` in order, then those of the outgoing list of its last
  // part, and so on, until `take` accepts one.
  template <class Take>
  const TopologyPart* Downstream(const Ids& list, Take take) {
    const Ids* current = &list;
    int examined = 0;
    while (examined < MaxWalkSteps) {
      if (current->empty()) return nullptr;
      const TopologyPart* last = nullptr;
      for (std::size_t index = 0; index < current->size(); ++index) {
        if (examined++ == MaxWalkSteps || !TakeStep()) return nullptr;
        const TopologyPart* part = Part((*current)[index]);
        if (part == nullptr) continue;
        if (take(*part)) return part;
        if (index + 1 == current->size()) last = part;
      }
      if (last == nullptr || last->outgoing.empty()) return nullptr;
      current = &last->outgoing;
    }
    return nullptr;
  }

 private:
  const EndpointGraph& graph_;
  std::map<unsigned, const TopologyPart*> byId_;
  long long taken_ = 0, allowance_ = 0;
};

class Explainer {
 public:
  Explainer(const EndpointGraph& graph, Explanation& out) : walks_(graph), out_(out) {}

  void Found(const std::string& control, const std::string& text,
             const TopologyPart* part = nullptr, const std::string& interfaceName = "") {
    Finding finding{control, true, text, std::nullopt, interfaceName};
    if (part != nullptr) finding.partId = part->id;
    Set(finding);
  }

  void Missing(const std::string& control, const std::string& why) {
    Set(Finding{control, false, why, std::nullopt, ""});
  }

  // Controls not settled by the end keep the reason the walk gives them.
  void MissingUnlessSettled(const std::vector<std::string>& controls, const std::string& why) {
    for (const std::string& control : controls)
      if (!Settled(control)) Missing(control, why);
  }

  void Note(const std::string& note) { out_.notes.push_back(note); }

  // The endpoint's own volume opens the part; the walk needs the adapter.
  bool OpenEndpoint(const std::vector<std::string>& ownControls,
                    const std::vector<std::string>& walkControls) {
    const EndpointGraph& graph = walks_.Graph();
    if (!graph.endpointVolume) {
      out_.fails = true;
      MissingUnlessSettled(ownControls, "the endpoint's volume could not be activated");
      MissingUnlessSettled(walkControls,
                           "the endpoint's volume could not be activated, so no walk started");
      return false;
    }
    for (const std::string& control : ownControls) Found(control, EndpointVolume);
    if (!graph.problem.empty()) {
      out_.fails = true;
      MissingUnlessSettled(walkControls, graph.problem + ", so no walk started");
      return false;
    }
    return true;
  }

  void Playback();
  void Microphone();
  // False when the discovery reports a failure.
  bool Line();
  void DefaultCapture();

  Walks& walks() { return walks_; }

 private:
  bool Settled(const std::string& control) const {
    return std::any_of(out_.findings.begin(), out_.findings.end(),
                       [&](const Finding& finding) { return finding.control == control; });
  }

  void Set(Finding finding) {
    for (Finding& existing : out_.findings)
      if (existing.control == finding.control) {
        existing = std::move(finding);
        return;
      }
    out_.findings.push_back(std::move(finding));
  }

  Walks walks_;
  Explanation& out_;
};

struct PlaybackInput {
  const char* level;
  const char* mute;
  KeywordList keywords;
  bool levelReadDecides;  // the line's level must read; the microphone's need not
};

void Explainer::Playback() {
  const std::vector<std::string> walked = {"bass",      "treble", "midrange", "line",
                                           "line-mute", "mic",    "mic-mute"};
  walks_.Start();
  if (!OpenEndpoint({"master", "master-mute"}, walked)) return;
  const EndpointGraph& graph = walks_.Graph();
  const TopologyPart* connector = walks_.Part(graph.attachedPart);
  if (connector == nullptr || connector->incoming.empty()) {
    out_.fails = true;
    const std::string why = "the adapter connector the endpoint leads to has no incoming part";
    Note(why + ": no walk");
    MissingUnlessSettled(walked, why);
    return;
  }

  // Up the chain of parts with exactly one incoming part: the tone controls.
  const TopologyPart* branch = connector;
  std::string chain = Walks::Describe(*connector);
  const char* const tones[][2] = {
      {"bass", "IAudioBass"}, {"treble", "IAudioTreble"}, {"midrange", "IAudioMidrange"}};
  for (int step = 0; branch->incoming.size() == 1; ++step) {
    const TopologyPart* part = nullptr;
    std::string stopped;
    if (step == MaxWalkSteps || !walks_.TakeStep())
      stopped = "the walk up the chain reached its bound of steps (the chain goes round a cycle)";
    else if ((part = walks_.Part(branch->incoming.front())) == nullptr)
      stopped = "a part of the chain could not be read";
    else if (part->incoming.empty())
      stopped = "the walk up from " + Walks::Describe(*connector) + " reached " +
                Walks::Describe(*part) +
                ", which has no incoming part, so no input was examined (the master controls "
                "still work)";
    if (!stopped.empty()) {
      out_.fails = true;
      Note("walk: " + chain + (part != nullptr ? ", " + Walks::Describe(*part) : ""));
      Note(stopped);
      for (const auto& tone : tones)
        MissingUnlessSettled({tone[0]}, std::string("no part on the chain walked offers ") +
                                            tone[1] + " (the walk stopped)");
      MissingUnlessSettled({"line", "line-mute", "mic", "mic-mute"},
                           "the walk stopped before the inputs");
      return;
    }
    chain += ", " + Walks::Describe(*part);
    for (const auto& tone : tones)
      if (!Settled(tone[0]) && Walks::Offers(*part, tone[1]))
        Found(tone[0],
              Walks::Describe(*part) + " (" + tone[1] +
                  "), the nearest on the chain of single-input parts behind the connector",
              part, tone[1]);
    branch = part;
  }
  Note("walk: " + chain);
  for (const auto& tone : tones)
    MissingUnlessSettled({tone[0]}, std::string("no part on the chain of single-input parts "
                                                "behind the connector offers ") +
                                        tone[1]);

  // The inputs of the first part with several.
  const Ids& inputs = branch->incoming;
  walks_.Allow(inputs.size());
  if (inputs.empty()) {
    MissingUnlessSettled({"line", "line-mute", "mic", "mic-mute"},
                         "the chain ends at " + Walks::Describe(*branch) + " without inputs");
    return;
  }
  Note("inputs: those of " + Walks::Describe(*branch) + ", " + std::to_string(inputs.size()) +
       " in all");
  const PlaybackInput kinds[] = {{"line", "line-mute", part_keywords::LineInput, true},
                                 {"mic", "mic-mute", part_keywords::MicInput, false}};
  std::map<std::string, std::vector<std::string>> reasons;
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    const TopologyPart* input = walks_.Part(inputs[index]);
    if (input == nullptr) {
      out_.fails = true;
      Note("input " + std::to_string(index) + " could not be read: the discovery stops");
      break;
    }
    const std::string inputText = "input " + std::to_string(index) + ", " + Walks::Describe(*input);
    if (input->incoming.empty()) {
      for (const PlaybackInput& kind : kinds)
        reasons[kind.level].push_back(inputText + ", has no incoming part and is passed over");
      continue;
    }
    for (const PlaybackInput& kind : kinds) {
      if (Settled(kind.level)) continue;
      std::string end;
      const TopologyPart* named = walks_.Upstream(
          input->incoming,
          [&](const TopologyPart& part) { return Walks::Named(part, kind.keywords); }, end);
      if (named == nullptr) {
        reasons[kind.level].push_back(inputText + ": no part upstream of it has " +
                                      Words(kind.keywords) + " in its name (" + end + ")");
        continue;
      }
      const TopologyPart* level = walks_.Upstream(
          input->incoming,
          [](const TopologyPart& part) { return Walks::Offers(part, "IAudioVolumeLevel"); }, end);
      if (level == nullptr) {
        reasons[kind.level].push_back(inputText + " is named by " + Walks::Describe(*named) +
                                      ", but no part upstream of it offers a volume level (" + end +
                                      ")");
        continue;
      }
      if (kind.levelReadDecides && !Walks::Readable(*level, "IAudioVolumeLevel")) {
        reasons[kind.level].push_back(inputText + ": the level of " + Walks::Describe(*level) +
                                      " cannot be read");
        continue;
      }
      Found(kind.level,
            Walks::Describe(*level) + " (IAudioVolumeLevel), the nearest level upstream of " +
                inputText + ", named by " + Walks::Describe(*named),
            level, "IAudioVolumeLevel");
      if (Walks::Offers(*input, "IAudioMute"))
        Found(kind.mute, Walks::Describe(*input) + " (IAudioMute), " + inputText + " itself", input,
              "IAudioMute");
      else
        Missing(kind.mute, inputText + " itself offers no IAudioMute");
    }
  }
  for (const PlaybackInput& kind : kinds) {
    std::string why;
    for (const std::string& reason : reasons[kind.level]) why += (why.empty() ? "" : "; ") + reason;
    MissingUnlessSettled({kind.level}, why.empty() ? "no input was examined" : why);
    MissingUnlessSettled({kind.mute}, std::string("no ") + kind.level + " input was taken");
  }
}

void Explainer::Microphone() {
  walks_.Start();
  if (!OpenEndpoint({"mic-record"}, {"mic-boost", "mic-boost-level"})) return;
  const Ids& connectors = walks_.Graph().connectors;
  walks_.Allow(connectors.size());
  std::vector<std::string> reasons;
  for (unsigned id : connectors) {
    const TopologyPart* connector = walks_.Part(id);
    if (connector == nullptr || !Walks::Named(*connector, part_keywords::MicConnector)) continue;
    const std::string connectorText = "connector " + Walks::Describe(*connector);
    if (connector->outgoing.empty()) {
      reasons.push_back(connectorText + " has no outgoing part");
      continue;
    }
    const auto boostNamed = [](const TopologyPart& part) {
      return Walks::Named(part, part_keywords::Boost);
    };
    const TopologyPart* boost =
        walks_.Downstream(connector->outgoing, [&](const TopologyPart& part) {
          return boostNamed(part) && (Walks::Offers(part, "IAudioAutoGainControl") ||
                                      Walks::Offers(part, "IAudioLoudness"));
        });
    if (boost != nullptr) {
      const char* kind = Walks::Offers(*boost, "IAudioAutoGainControl") ? "IAudioAutoGainControl"
                                                                        : "IAudioLoudness";
      Found("mic-boost",
            Walks::Describe(*boost) + " (" + kind + "), the first part downstream of " +
                connectorText + " named like a boost with a switch",
            boost, kind);
      Missing("mic-boost-level", "the boost found is a switch");
      return;
    }
    const TopologyPart* level =
        walks_.Downstream(connector->outgoing, [&](const TopologyPart& part) {
          return boostNamed(part) && Walks::Offers(part, "IAudioVolumeLevel");
        });
    if (level != nullptr) {
      Missing("mic-boost", "the boost found is a level");
      Found("mic-boost-level",
            Walks::Describe(*level) + " (IAudioVolumeLevel), the first part downstream of " +
                connectorText + " named like a boost with a level",
            level, "IAudioVolumeLevel");
      return;
    }
    reasons.push_back("downstream of " + connectorText + " no part named " +
                      Words(part_keywords::Boost) + " offers a switch or a level");
  }
  std::string why;
  for (const std::string& reason : reasons) why += (why.empty() ? "" : "; ") + reason;
  if (why.empty())
    why = "no connector of the adapter has " + Words(part_keywords::MicConnector) + " in its name";
  MissingUnlessSettled({"mic-boost", "mic-boost-level"}, why);
}

bool Explainer::Line() {
  walks_.Start();
  if (!OpenEndpoint({"line-record"}, {"monitor"})) return false;
  // Every connector named for a line input decides in turn: the last one wins.
  std::optional<Finding> monitor;
  std::string why =
      "no connector of the adapter has " + Words(part_keywords::LineConnector) + " in its name";
  for (unsigned id : walks_.Graph().connectors) {
    const TopologyPart* connector = walks_.Part(id);
    if (connector == nullptr || !Walks::Named(*connector, part_keywords::LineConnector)) continue;
    const std::string connectorText = "connector " + Walks::Describe(*connector);
    if (connector->outgoing.empty()) continue;
    const TopologyPart* first = walks_.Part(connector->outgoing.front());
    if (first == nullptr || first->outgoing.empty()) {
      Note("the part after " + connectorText + " has no outgoing part: the discovery stops");
      if (monitor)
        Found(monitor->control, monitor->text, walks_.Part(*monitor->partId),
              monitor->interfaceName);
      else
        Missing("monitor", "the walk from " + connectorText + " stopped");
      return false;
    }
    const TopologyPart* second = walks_.Part(first->outgoing.front());
    if (second != nullptr && Walks::Offers(*second, "IAudioAutoGainControl")) {
      monitor = Finding{"monitor", true,
                        Walks::Describe(*second) +
                            " (IAudioAutoGainControl), two parts downstream of " + connectorText,
                        second->id, "IAudioAutoGainControl"};
    } else {
      monitor.reset();
      why = "the part two steps downstream of " + connectorText +
            (second != nullptr ? ", " + Walks::Describe(*second) + "," : "") +
            " offers no automatic gain control (the last connector named 'line' decides)";
    }
  }
  if (monitor)
    Found(monitor->control, monitor->text, walks_.Part(*monitor->partId), monitor->interfaceName);
  else
    Missing("monitor", why);
  return true;
}

// The default record endpoint is the microphone when its name says so and
// that discovery succeeds; otherwise it is tried as the line input.
void Explainer::DefaultCapture() {
  std::string upper = walks_.Graph().endpointName;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper.find("MIC") != std::string::npos) {
    Note("its name contains \"mic\": tried as the microphone first");
    Microphone();
    if (!out_.fails) {
      MissingUnlessSettled({"line-record", "monitor"}, "the endpoint opened as the microphone");
      return;
    }
    Note("the microphone's discovery failed: tried as the line input");
    out_.fails = false;
  } else {
    Note("its name has no \"mic\": tried as the line input");
    MissingUnlessSettled({"mic-record", "mic-boost", "mic-boost-level"},
                         "the endpoint is not tried as the microphone");
  }
  out_.fails = !Line();
}

}  // namespace

std::vector<Explanation> Explain(const std::vector<EndpointGraph>& graphs) {
  std::vector<Explanation> explanations;
  for (const EndpointGraph& graph : graphs) {
    Explanation explanation;
    explanation.role = graph.role;
    explanation.endpointName = graph.endpointName;
    explanation.endpointId = graph.endpointId;
    explanation.adapterId = graph.adapterId;
    Explainer explainer(graph, explanation);
    if (graph.endpointId.empty()) {
      explanation.fails = true;
      explanation.notes.push_back(graph.problem.empty() ? "no such endpoint" : graph.problem);
    } else if (graph.role == "playback") {
      explainer.Playback();
    } else if (graph.role == "microphone") {
      explainer.Microphone();
    } else if (graph.role == "line") {
      explanation.fails = !explainer.Line();
    } else if (graph.role == "default capture") {
      explainer.DefaultCapture();
    } else if (graph.role == "aux") {
      if (graph.endpointVolume) {
        explainer.Found("aux", EndpointVolume);
        explainer.Found("aux-mute", EndpointVolume);
      } else {
        explanation.fails = true;
        explainer.Missing("aux", "the endpoint's volume could not be activated");
        explainer.Missing("aux-mute", "the endpoint's volume could not be activated");
      }
    }
    explanations.push_back(std::move(explanation));
  }
  return explanations;
}

std::string FormatExplanations(const std::vector<Explanation>& explanations) {
  std::string text;
  for (const Explanation& explanation : explanations) {
    text += explanation.role + ": " +
            (explanation.endpointName.empty() ? std::string("-")
                                              : "\"" + explanation.endpointName + "\"") +
            (explanation.fails ? " (the discovery reports a failure)" : "") + "\n";
    if (!explanation.endpointId.empty()) text += "  endpoint " + explanation.endpointId + "\n";
    for (const std::string& note : explanation.notes) text += "  " + note + "\n";
    for (const Finding& finding : explanation.findings) {
      char name[24];
      std::snprintf(name, sizeof name, "%-16s", finding.control.c_str());
      text += "  " + std::string(name) + (finding.found ? "found: " : "not found: ") +
              finding.text + "\n";
    }
    text += "\n";
  }
  return text;
}

nlohmann::json ExplanationsJson(const std::vector<Explanation>& explanations) {
  nlohmann::json list = nlohmann::json::array();
  for (const Explanation& explanation : explanations) {
    nlohmann::json findings = nlohmann::json::array();
    for (const Finding& finding : explanation.findings) {
      nlohmann::json entry = {
          {"control", finding.control}, {"found", finding.found}, {"text", finding.text}};
      if (finding.found) {
        if (finding.partId) {
          entry["partId"] = *finding.partId;
          entry["interface"] = finding.interfaceName;
        } else {
          entry["interface"] = "IAudioEndpointVolume";
        }
      }
      findings.push_back(entry);
    }
    list.push_back({{"role", explanation.role},
                    {"endpointName", explanation.endpointName},
                    {"endpointId", explanation.endpointId},
                    {"adapterId", explanation.adapterId},
                    {"fails", explanation.fails},
                    {"notes", explanation.notes},
                    {"controls", findings}});
  }
  return list;
}

}  // namespace vsmix
