/*
 * Turns the record of a card opening into explanations, one per discovery, saying for each control
 * slot where it was found or why it was not, and renders them as text or JSON. Teller reads a
 * Discovery's walks and their steps. A held slot is traced to the walk and activation step that
 * filled it. A missing one is explained from the walks of its kind, and Nearest searches the
 * endpoint's topology graph for the closest part that would have matched, then says why no walk
 * reached it. Explain goes through the recorder's discoveries in order, adds notes on how the
 * default endpoints were tried, and adds an auxiliary entry from the mixer's state.
 */
#include "explain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "VelmoraSound.h"
#include "opening_record.h"
#include "platform/com_holders.h"
#include "state/card_opening.h"
#include "state/mixer_state.h"
#include "topology/discovery_observer.h"
#include "topology/part_keywords.h"
#include "topology/part_search.h"

namespace vsmix {

namespace {

// The separator goes only between items: {"a", "b"} gives "a, b", and an empty list gives "".
std::string Joined(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

std::string PartsText(const std::vector<const SeenPart*>& parts) {
  std::vector<std::string> texts;
  for (const SeenPart* part : parts) texts.push_back(part->Text());
  return texts.empty() ? std::string("no part") : Joined(texts);
}

// How a walk ended when it took nothing: the failing call, the bound, or the
// end of its links.
std::string EndText(const Walk& walk) {
  const Step* end = walk.Ending();
  const std::vector<const SeenPart*> examined = walk.Examined();
  const std::string last = examined.empty() ? std::string() : examined.back()->Text();
  // With no ending step, the walk simply ran out of links.
  if (end == nullptr) return examined.empty() ? "it examined no part" : "it ended at " + last;
  // Tells one walk's step bound, which a cycle reaches, apart from the bound shared by all of a
  // discovery's walks.
  if (end->kind == Step::Kind::Bound)
    return end->bound == WalkBound::WalkSteps
               ? "it reached the walk's bound of " + std::to_string(MaxWalkSteps) +
                     " parts (the links go round a cycle)"
               : std::string("the discovery's walks reached their bound of parts in all");
  // E_NOTFOUND from a part enumeration means there is no link that way: the chain ends rather than
  // fails.
  if (end->result == E_NOTFOUND &&
      (end->what == "IPart::EnumPartsIncoming" || end->what == "IPart::EnumPartsOutgoing"))
    return "it ended at " + (last.empty() ? std::string("the first part") : last) +
           ", which has no " + (end->what == "IPart::EnumPartsIncoming" ? "incoming" : "outgoing") +
           " part";
  return "it ended where " + end->what + " answered " + ResultText(end->result) +
         (last.empty() ? "" : " after " + last);
}

// A name test as "'boost' in \"Mic Boost\"" or "no 'mic' in \"Line In\"".
std::string NameTestText(const Step& test) {
  // A part whose name could not be read matches no keyword, so that alone explains its test.
  if (test.part->nameRead != S_OK) return "a name that cannot be read matches no " + test.what;
  if (test.matched != nullptr)
    return std::string("'") + test.matched + "' in \"" + test.part->name + "\"";
  return "no " + test.what + " in \"" + test.part->name + "\"";
}

// Whether `target` is reached from `starts` along incoming (upstream) or outgoing links.
bool Reaches(const EndpointGraph& graph, const std::vector<unsigned>& starts, bool upstream,
             unsigned target) {
  // A breadth-first search over links in one direction. A part missing from the graph is reached
  // but not expanded, and a target among the starts answers true at once.
  std::map<unsigned, const TopologyPart*> parts;
  for (const TopologyPart& part : graph.parts) parts[part.id] = &part;
  // Seeding seen with the starts keeps a cycle back to them from queueing them again.
  std::set<unsigned> seen(starts.begin(), starts.end());
  std::deque<unsigned> queue(starts.begin(), starts.end());
  while (!queue.empty()) {
    const unsigned id = queue.front();
    queue.pop_front();
    if (id == target) return true;
    const auto found = parts.find(id);
    if (found == parts.end()) continue;
    for (unsigned each : upstream ? found->second->incoming : found->second->outgoing)
      if (seen.insert(each).second) queue.push_back(each);
  }
  return false;
}

// The explanation of one discovery, read off its record and the slots.
class Teller {
 public:
  Teller(const Discovery& discovery, Explanation& out, const std::vector<EndpointGraph>& graphs)
      : discovery_(discovery), out_(out) {
    // Picks the graph with this endpoint's ID, the last if there are several. An empty ID never
    // matches, so graph_ can stay null and the graph-based notes are then left out.
    for (const EndpointGraph& graph : graphs)
      if (graph.endpointId == discovery.endpointId && !graph.endpointId.empty()) graph_ = &graph;
  }

  void Tell() {
    out_.role = RoleOf(discovery_.kind);
    out_.idText = discovery_.idText;
    out_.endpointId = discovery_.endpointId;
    out_.endpointName = discovery_.endpointName;
    out_.adapterId = discovery_.adapterId;
    // Any nonzero result counts as failure, S_FALSE included.
    out_.fails = discovery_.result != 0;
    if (out_.fails) out_.stop = StopText(discovery_);
    for (const Walk& walk : discovery_.walks) {
      // Each walk's steps go into the record as JSON; the walk with no kind is labelled as the
      // opening.
      nlohmann::json steps = nlohmann::json::array();
      for (const Step& step : walk.steps) steps.push_back(step.Json());
      nlohmann::json entry = {{"walk", walk.kind ? WalkName(*walk.kind) : "opening"},
                              {"steps", steps}};
      if (walk.from) entry["from"] = walk.from->Json();
      out_.record.push_back(entry);
    }
    // One finding per slot, in the order SlotsOf gives for the discovery's kind.
    for (const ControlSlot& slot : SlotsOf(discovery_.kind)) Explain(slot);
  }

 private:
  // The walk and activation step that filled the slot, looked up by the slot's address; either may
  // be null.
  std::pair<const Walk*, const Step*> Holder(const void* slot) const {
    return HolderOf(discovery_, slot);
  }

  std::vector<const Walk*> WalksOf(DiscoveryWalk kind) const {
    std::vector<const Walk*> walks;
    for (const Walk& walk : discovery_.walks)
      if (walk.Is(kind)) walks.push_back(&walk);
    return walks;
  }

  // Why nothing was walked: the discovery stopped before its walks.
  std::optional<std::string> NotStarted() const {
    // If the endpoint was never found, there are no walks to read.
    if (!discovery_.endpointFound)
      return "no active endpoint's ID contains \"" + discovery_.idText + "\"";
    // More than the opening walk means the walks started, so each control is explained on its own
    // instead.
    if (discovery_.walks.size() > 1) return std::nullopt;
    const Walk& opening = discovery_.walks.front();
    if (const Step* failed = opening.Ending())
      return "the discovery stopped before its walks: " + failed->what + " answered " +
             ResultText(failed->result);
    // An activation with no part is one on the endpoint itself.
    if (const Step* endpoint = opening.Find([](const Step& step) {
          return step.kind == Step::Kind::Activation && !step.part && step.result != S_OK;
        }))
      return "the discovery stopped before its walks: the endpoint's " + endpoint->what +
             " could not be activated (" + ResultText(endpoint->result) + ")";
    return std::string("the discovery stopped before its walks");
  }

  // A connector none of whose paths downstream reach the part the endpoint
  // leads to belongs to another jack.
  std::string ConnectorText(const SeenPart& connector) const {
    std::string text = "connector " + connector.Text();
    // The attached part is never flagged. A connector from which no downstream path reaches it is
    // marked as another jack's. Without a graph, the text stays plain.
    if (graph_ != nullptr && connector.id != graph_->attachedPart &&
        !Reaches(*graph_, {connector.id}, false, graph_->attachedPart))
      text += " (another jack's: no path from it leads to part " +
              std::to_string(graph_->attachedPart) + ", where the endpoint is attached)";
    return text;
  }

  void Explain(const ControlSlot& slot) {
    Finding finding;
    finding.control = slot.control;
    finding.found = slot.held;
    const auto [walk, activation] = Holder(slot.slot);
    const std::string control = slot.control;
    // An activation with no part means the slot holds the endpoint's own volume.
    if (slot.held && activation != nullptr && !activation->part) {
      finding.text = "the endpoint's own volume (IAudioEndpointVolume)";
    } else if (slot.held && activation != nullptr) {
      finding.partId = activation->part->id;
      finding.interfaceName = activation->what;
      finding.text =
          activation->part->Text() + " (" + activation->what + "), " + Where(*walk, control);
    } else if (const std::optional<std::string> why = NotStarted()) {
      finding.text = *why;
    } else {
      // Otherwise the walks of the control's kind give the reason, and Nearest adds the closest
      // part that would match.
      finding.text = WhyNot(control);
      finding.nearest = Nearest(control);
      if (finding.nearest)
        finding.text += "; the nearest part that would match is part " +
                        std::to_string(finding.nearest->id) + " \"" + finding.nearest->name +
                        "\", " + std::to_string(finding.nearest->links) +
                        (finding.nearest->links == 1 ? " link" : " links") +
                        " from the part the endpoint leads to: " + finding.nearest->reason;
    }
    out_.findings.push_back(finding);
  }

  // Where a found control was, told from the walk that took it.
  std::string Where(const Walk& walk, const std::string& control) const {
    const std::string from = walk.from ? walk.from->Text() : std::string("?");
    if (walk.Is(DiscoveryWalk::ToneChain))
      return "the nearest offering it on the chain of single-input parts behind connector " + from;
    if (walk.Is(DiscoveryWalk::LineLevel) || walk.Is(DiscoveryWalk::MicLevel)) {
      const bool line = walk.Is(DiscoveryWalk::LineLevel);
      // The mutes are taken from the input itself; the level is searched upstream of it.
      if (control == "line-mute" || control == "mic-mute")
        return "input " + from + " itself, taken as the " + (line ? "line" : "microphone");
      const DiscoveryWalk nameKind = line ? DiscoveryWalk::LineName : DiscoveryWalk::MicName;
      std::string text = "the nearest level upstream of input " + from;
      // The latest name walk of the matching kind recorded before this level walk is the one whose
      // match chose this input.
      if (const Walk* named = NameWalkBefore(walk, nameKind))
        if (const Step* test = named->Find([](const Step& step) {
              return step.kind == Step::Kind::Name && step.matched != nullptr;
            }))
          text += "; the input is taken as the " + std::string(line ? "line" : "microphone") +
                  " for " + test->part->Text() + " on its chain (" + NameTestText(*test) + ")";
      const Step* read = walk.Find([](const Step& step) { return step.kind == Step::Kind::Value; });
      // A level that was found but could not be read still fills its slot; for the line, the text
      // says the input was not taken as the line.
      if (read != nullptr && read->result != S_OK)
        text += "; its level could not be read (" + read->what + " answered " +
                ResultText(read->result) + ")" +
                (control == "line"
                     ? ", so the input was not taken as the line, but the mixer keeps the level"
                     : "");
      return text;
    }
    if (walk.Is(DiscoveryWalk::Input)) return "input " + from + " itself";
    if (walk.Is(DiscoveryWalk::BoostSwitch) || walk.Is(DiscoveryWalk::BoostLevel)) {
      std::string text = "the first part downstream of " +
                         (walk.from ? ConnectorText(*walk.from) : std::string("the connector")) +
                         " named like a boost with " +
                         (walk.Is(DiscoveryWalk::BoostSwitch) ? "a switch" : "a level");
      const Step* test = LastNameTest(walk);
      if (test != nullptr) text += " (" + NameTestText(*test) + ")";
      // The parts this search refused before it took one.
      std::vector<std::string> passed = PassedOver(walk);
      // The level search follows the switch search from the same connector, so only the
      // boost-named parts the switch search refused are added from it.
      if (walk.Is(DiscoveryWalk::BoostLevel))
        for (const Walk* before : WalksOf(DiscoveryWalk::BoostSwitch))
          if (before->from && walk.from && before->from->id == walk.from->id)
            for (const std::string& each : PassedOver(*before, true))
              passed.push_back("in the search for a switch, " + each);
      if (!passed.empty()) text += "; passed over first: " + Joined(passed, "; ");
      return text;
    }
    if (walk.Is(DiscoveryWalk::LineMonitor))
      return "two parts downstream of " +
             (walk.from ? ConnectorText(*walk.from) : std::string("the connector")) +
             " (the last connector named 'line' decides)";
    return "found by the " + std::string(walk.kind ? WalkName(*walk.kind) : "opening") + " walk";
  }

  static const Step* LastNameTest(const Walk& walk) {
    // The walk's last name test, or null when it tested no name.
    const Step* last = nullptr;
    for (const Step& step : walk.steps)
      if (step.kind == Step::Kind::Name) last = &step;
    return last;
  }

  // The parts a downstream search examined and did not take, with why; with
  // `namedOnly`, those named like a boost alone.
  static std::vector<std::string> PassedOver(const Walk& walk, bool namedOnly = false) {
    std::vector<std::string> passed;
    const Step* test = nullptr;
    std::vector<std::string> refused;
    // Reports the pending part only when it was not taken: an unnamed part unless namedOnly is
    // set, and a boost-named part only when some interface was refused.
    const auto flush = [&]() {
      if (test == nullptr) return;
      if (test->matched == nullptr && !namedOnly)
        passed.push_back(test->part->Text() + ", not named like a boost (" + NameTestText(*test) +
                         ")");
      else if (test->matched != nullptr && !refused.empty())
        passed.push_back(test->part->Text() + ", named like a boost (" + NameTestText(*test) +
                         ") but offering no " + Joined(refused, " and no "));
      test = nullptr;
      refused.clear();
    };
    // Steps come in order: a name test opens a part, failed activations collect the interfaces it
    // lacks, and a successful activation means the part was taken and is dropped. Example: "Mic
    // Boost" matched, then IAudioAutoGainControl and IAudioLoudness failed, giving "named like a
    // boost ('boost' in "Mic Boost") but offering no IAudioAutoGainControl and no IAudioLoudness".
    for (const Step& step : walk.steps) {
      if (step.kind == Step::Kind::Name) {
        flush();
        test = &step;
      } else if (step.kind == Step::Kind::Activation && step.result != S_OK) {
        refused.push_back(step.what);
      } else if (step.kind == Step::Kind::Activation) {
        test = nullptr;  // taken
        refused.clear();
      }
    }
    // Flushes the last part tested, which no later name test closed.
    flush();
    return passed;
  }

  const Walk* NameWalkBefore(const Walk& level, DiscoveryWalk nameKind) const {
    const Walk* named = nullptr;
    for (const Walk& walk : discovery_.walks) {
      // Only walks recorded before `level` count, and the last one of nameKind wins.
      if (&walk == &level) break;
      if (walk.Is(nameKind)) named = &walk;
    }
    return named;
  }

  std::string WhyNot(const std::string& control) const {
    if (control == "bass" || control == "treble" || control == "midrange")
      return WhyNoTone(control);
    if (control == "line" || control == "mic") return WhyNoInput(control);
    if (control == "line-mute" || control == "mic-mute") return WhyNoMute(control);
    if (control == "mic-boost" || control == "mic-boost-level") return WhyNoBoost(control);
    if (control == "monitor") return WhyNoMonitor();
    // Any other control is the endpoint's own volume.
    return "the endpoint's own volume could not be activated";
  }

  std::string WhyNoTone(const std::string& control) const {
    const std::vector<const Walk*> chains = WalksOf(DiscoveryWalk::ToneChain);
    if (chains.empty()) return "the discovery stopped before the chain behind the connector";
    // Only the first chain walk is told.
    const Walk& chain = *chains.front();
    const std::string interfaceName = control == "bass"     ? "IAudioBass"
                                      : control == "treble" ? "IAudioTreble"
                                                            : "IAudioMidrange";
    return "no part on the chain of single-input parts behind connector " +
           (chain.from ? chain.from->Text() : std::string("?")) + " offers " + interfaceName +
           "; the chain: " + PartsText(chain.Examined()) + "; " + ChainEnd(chain);
  }

  std::string ChainEnd(const Walk& chain) const {
    // A chain that ended on a step is told by EndText. Otherwise it stopped at a part whose
    // incoming links are the inputs, counted by the Input walks; none means it had no incoming
    // part.
    if (chain.Ending() != nullptr) return EndText(chain);
    const std::size_t inputs = WalksOf(DiscoveryWalk::Input).size();
    const std::vector<const SeenPart*> examined = chain.Examined();
    const std::string last = examined.empty() ? (chain.from ? chain.from->Text() : std::string("?"))
                                              : examined.back()->Text();
    return inputs == 0 ? "it ended at " + last + ", which has no incoming part"
                       : "it ended at " + last + ", whose " + std::to_string(inputs) +
                             " incoming parts are the inputs";
  }

  std::string WhyNoInput(const std::string& control) const {
    const bool line = control == "line";
    const DiscoveryWalk nameKind = line ? DiscoveryWalk::LineName : DiscoveryWalk::MicName;
    const DiscoveryWalk levelKind = line ? DiscoveryWalk::LineLevel : DiscoveryWalk::MicLevel;
    const KeywordList keywords = line ? part_keywords::LineInput : part_keywords::MicInput;
    std::vector<std::string> reasons;
    const Walk* input = nullptr;
    // Reasons are gathered across all the inputs: an input walk that failed, a name walk that
    // matched no keyword, and a level walk that read no value because it found no level upstream.
    for (const Walk& walk : discovery_.walks) {
      if (walk.Is(DiscoveryWalk::Input)) {
        input = &walk;
        if (const Step* failed = walk.Ending())
          reasons.push_back("input " + walk.from->Text() + " was passed over: " + failed->what +
                            " answered " + ResultText(failed->result));
      } else if (walk.Is(nameKind) && WalkNamedNothing(walk)) {
        reasons.push_back("no part upstream of input " + walk.from->Text() + " has " +
                          Words(keywords) + " in its name (examined " + NamesTested(walk) + "; " +
                          EndText(walk) + ")");
      } else if (walk.Is(levelKind)) {
        const Step* read =
            walk.Find([](const Step& step) { return step.kind == Step::Kind::Value; });
        if (read == nullptr)
          reasons.push_back("input " + walk.from->Text() +
                            " is named so, but no part upstream of it offers IAudioVolumeLevel (" +
                            PartsText(walk.Examined()) + "; " + EndText(walk) + ")");
      }
    }
    // With no Input walk, the inputs were never reached, so the chain's end explains why.
    if (input == nullptr) {
      const std::vector<const Walk*> chains = WalksOf(DiscoveryWalk::ToneChain);
      return "no input was examined: " +
             (chains.empty() ? std::string("the discovery stopped before the chain")
                             : ChainEnd(*chains.front()));
    }
    return reasons.empty() ? std::string("no input was taken") : Joined(reasons, "; ");
  }

  static bool WalkNamedNothing(const Walk& walk) {
    return walk.Find([](const Step& step) {
      return step.kind == Step::Kind::Name && step.matched != nullptr;
    }) == nullptr;
  }

  static std::string NamesTested(const Walk& walk) {
    std::vector<std::string> names;
    for (const Step& step : walk.steps)
      if (step.kind == Step::Kind::Name)
        names.push_back(step.part->nameRead == S_OK
                            ? step.part->Text()
                            : step.part->Text() + ", which matches nothing");
    return names.empty() ? std::string("no part") : Joined(names);
  }

  std::string WhyNoMute(const std::string& control) const {
    const bool line = control == "line-mute";
    // The mute slots are compared by address with the slot each activation step aimed at.
    const void* muteSlot = line ? static_cast<const void*>(&Mixer.LinePlaybackMute)
                                : static_cast<const void*>(&Mixer.MicPlaybackMute);
    // The first activation aimed at the mute slot names the input taken and the result it got.
    for (const Walk& walk : discovery_.walks)
      for (const Step& step : walk.steps)
        if (step.kind == Step::Kind::Activation && step.slot == muteSlot)
          return "input " + step.part->Text() + ", taken as the " + (line ? "line" : "microphone") +
                 ", offers no IAudioMute (" + ResultText(step.result) + ")";
    return std::string("no input was taken as the ") + (line ? "line" : "microphone");
  }

  std::string WhyNoBoost(const std::string& control) const {
    std::vector<std::string> reasons;
    bool micConnector = false;
    std::vector<std::string> unnamed;
    const Walk* connector = nullptr;
    for (const Walk& walk : discovery_.walks) {
      if (walk.Is(DiscoveryWalk::Connector)) {
        connector = &walk;
        // A connector's last name test decides whether it counts as a microphone connector.
        const Step* test = LastNameTest(walk);
        if (test == nullptr) continue;
        if (test->matched == nullptr) {
          unnamed.push_back(ConnectorText(*test->part) + ": " + NameTestText(*test));
        } else {
          micConnector = true;
          if (const Step* failed = walk.Ending())
            reasons.push_back(ConnectorText(*walk.from) + " was passed over: " + failed->what +
                              " answered " + ResultText(failed->result));
        }
      } else if ((walk.Is(DiscoveryWalk::BoostSwitch) && control == "mic-boost") ||
                 (walk.Is(DiscoveryWalk::BoostLevel) && control == "mic-boost-level")) {
        std::vector<std::string> passed = PassedOver(walk);
        reasons.push_back("downstream of " +
                          (connector != nullptr && connector->from ? ConnectorText(*connector->from)
                                                                   : std::string("the connector")) +
                          " no part named like a boost offers " +
                          (control == "mic-boost" ? "IAudioAutoGainControl or IAudioLoudness"
                                                  : "IAudioVolumeLevel") +
                          " (examined " +
                          (passed.empty() ? std::string("no part") : Joined(passed, "; ")) + "; " +
                          EndText(walk) + ")");
      }
    }
    // The other boost slot: the level for mic-boost, the switch for mic-boost-level.
    const Step* other =
        Holder(control == "mic-boost" ? static_cast<const void*>(&Mixer.MicBoostLevel)
                                      : static_cast<const void*>(&Mixer.MicBoostSwitch))
            .second;
    // When a switch was found, a missing level is explained as that.
    if (other != nullptr && control == "mic-boost-level")
      return "the boost found is a switch, " + other->part->Text();
    // With no connector named like a microphone, the connectors' name tests are listed instead of
    // the boost walks.
    if (!micConnector)
      return "no connector of the adapter has " + Words(part_keywords::MicConnector) +
             " in its name (" +
             (unnamed.empty() ? std::string("none was read") : Joined(unnamed, "; ")) + ")";
    std::string text = Joined(reasons, "; ");
    // For mic-boost, a level that was found is named before the reasons.
    if (other != nullptr) text = "the boost found is a level, " + other->part->Text() + "; " + text;
    return text;
  }

  std::string WhyNoMonitor() const {
    const std::vector<const Walk*> monitors = WalksOf(DiscoveryWalk::LineMonitor);
    if (monitors.empty()) {
      std::vector<std::string> unnamed;
      for (const Walk* walk : WalksOf(DiscoveryWalk::Connector))
        if (const Step* test = LastNameTest(*walk))
          unnamed.push_back(ConnectorText(*test->part) + ": " + NameTestText(*test));
      return "no connector of the adapter has " + Words(part_keywords::LineConnector) +
             " in its name (" +
             (unnamed.empty() ? std::string("none was read") : Joined(unnamed, "; ")) + ")";
    }
    // Only the last monitor walk is told, since the last connector named 'line' decides.
    const Walk& last = *monitors.back();
    const std::string from = ConnectorText(*last.from);
    if (const Step* failed = last.Ending())
      return "the walk from " + from + " ended where " + failed->what + " answered " +
             ResultText(failed->result);
    const std::vector<const SeenPart*> examined = last.Examined();
    // The result of the walk's first activation, or "not tried" if it had none.
    const Step* tried =
        last.Find([](const Step& step) { return step.kind == Step::Kind::Activation; });
    return "the part two steps downstream of " + from + ", " +
           (examined.empty() ? std::string("?") : examined.back()->Text()) +
           ", offers no automatic gain control (" +
           (tried != nullptr ? ResultText(tried->result) : std::string("not tried")) +
           "); the last connector named 'line' decides";
  }

  // A connector as the record has it, with its name test when it had one.
  std::string ConnectorTested(unsigned id) const {
    // Prefers the record's name test, then the name in the graph, then the bare ID; graph_ is set,
    // since only Nearest calls this, after it checks graph_.
    for (const Walk* walk : WalksOf(DiscoveryWalk::Connector))
      if (walk->from && walk->from->id == id)
        if (const Step* test = LastNameTest(*walk))
          return test->part->Text() + " (" + NameTestText(*test) + ")";
    for (const TopologyPart& part : graph_->parts)
      if (part.id == id) return "part " + std::to_string(id) + " \"" + part.name + "\"";
    return "part " + std::to_string(id);
  }

  // The nearest part of the adapter that would match `control`, and why no walk reached it.
  std::optional<NearestPart> Nearest(const std::string& control) const;

  const Discovery& discovery_;
  Explanation& out_;
  const EndpointGraph* graph_ = nullptr;
};

// The control's test on a part of the graph: its name test and its interface.
bool Matches(const TopologyPart& part, const std::string& control) {
  // offers compares interface names as strings; named checks whether the part's keywords include
  // any in the list.
  const auto offers = [&part](const char* interfaceName) {
    return std::any_of(part.controls.begin(), part.controls.end(), [&](const PartControl& each) {
      return each.interfaceName == interfaceName;
    });
  };
  const auto named = [&part](KeywordList keywords) {
    return std::any_of(keywords.begin(), keywords.end(), [&](const char* keyword) {
      return std::find(part.keywords.begin(), part.keywords.end(), keyword) != part.keywords.end();
    });
  };
  if (control == "bass") return offers("IAudioBass");
  if (control == "treble") return offers("IAudioTreble");
  if (control == "midrange") return offers("IAudioMidrange");
  if (control == "line") return named(part_keywords::LineInput) && offers("IAudioVolumeLevel");
  if (control == "mic") return named(part_keywords::MicInput) && offers("IAudioVolumeLevel");
  if (control == "mic-boost")
    return named(part_keywords::Boost) &&
           (offers("IAudioAutoGainControl") || offers("IAudioLoudness"));
  if (control == "mic-boost-level")
    return named(part_keywords::Boost) && offers("IAudioVolumeLevel");
  // The mutes and unknown controls match nothing.
  if (control == "monitor") return offers("IAudioAutoGainControl");
  return false;
}

std::optional<NearestPart> Teller::Nearest(const std::string& control) const {
  // Mutes come from the inputs rather than from a search, so they have no nearest part.
  if (graph_ == nullptr || control == "line-mute" || control == "mic-mute") return std::nullopt;
  std::map<unsigned, const TopologyPart*> parts;
  for (const TopologyPart& part : graph_->parts) parts[part.id] = &part;
  // Links either way from the part the endpoint leads to, ties to the lower ID.
  std::map<unsigned, unsigned> distance{{graph_->attachedPart, 0}};
  // A breadth-first search both ways from the attached part; distance keeps the first, and so
  // shortest, link count to each ID.
  std::deque<unsigned> pending{graph_->attachedPart};
  std::optional<NearestPart> nearest;
  while (!pending.empty()) {
    const unsigned id = pending.front();
    pending.pop_front();
    const auto found = parts.find(id);
    if (found == parts.end()) continue;
    const TopologyPart& part = *found->second;
    // Example: attached part 3 has incoming {7, 2} and nothing outgoing; next sorts to {2, 7} and
    // both get 1 link; if both match, part 2 is kept, since ties go to the lower ID.
    if (Matches(part, control) && (!nearest || distance[id] < nearest->links ||
                                   (distance[id] == nearest->links && id < nearest->id)))
      nearest = NearestPart{id, part.name, distance[id], ""};
    std::vector<unsigned> next = part.incoming;
    next.insert(next.end(), part.outgoing.begin(), part.outgoing.end());
    std::sort(next.begin(), next.end());
    for (unsigned each : next)
      if (distance.emplace(each, distance[id] + 1).second) pending.push_back(each);
  }
  if (!nearest) return std::nullopt;

  const auto reaches = [this](const std::vector<unsigned>& starts, bool upstream, unsigned target) {
    return Reaches(*graph_, starts, upstream, target);
  };
  bool bound = false;
  // If any walk ended at a bound, that bound is the reason whenever the part is reachable from the
  // walks' starts.
  for (const Walk& walk : discovery_.walks)
    if (const Step* end = walk.Ending(); end != nullptr && end->kind == Step::Kind::Bound)
      bound = true;
  // Playback walks search upstream from the attached part. The others start at the connectors
  // their LineMonitor or BoostSwitch walks began from and search downstream.
  const bool upstreamSearch = discovery_.kind == DiscoveryKind::Playback;
  std::vector<unsigned> starts;
  if (upstreamSearch) {
    starts.push_back(graph_->attachedPart);
  } else {
    const DiscoveryWalk kind =
        control == "monitor" ? DiscoveryWalk::LineMonitor : DiscoveryWalk::BoostSwitch;
    for (const Walk* walk : WalksOf(kind))
      if (walk->from) starts.push_back(walk->from->id);
  }
  NearestPart& verdict = *nearest;
  if (control == "monitor") {
    const std::vector<const Walk*> monitors = WalksOf(DiscoveryWalk::LineMonitor);
    // The last monitor walk is skipped: an earlier walk that reached the part was overruled by the
    // last.
    for (std::size_t index = 0; index + 1 < monitors.size(); ++index) {
      const std::vector<const SeenPart*> examined = monitors[index]->Examined();
      if (!examined.empty() && examined.back()->id == verdict.id) {
        verdict.reason = "the walk from " + ConnectorText(*monitors[index]->from) +
                         " reached it, but the last connector named 'line' decides";
        return nearest;
      }
    }
  }
  // If the part is reachable from where the walks started, the walks' own limits explain the miss.
  if (!starts.empty() && reaches(starts, upstreamSearch, verdict.id)) {
    verdict.reason = bound ? "a bound was reached first"
                     : upstreamSearch
                         ? "it lies upstream through a second incoming link, and each walk up "
                           "follows the first incoming part alone"
                         : "it lies behind an earlier member of a list, and the search goes on "
                           "only from the last member of each list";
    return nearest;
  }
  // Otherwise, a connector the walks did not start from that leads to the part is named.
  for (unsigned connector : graph_->connectors)
    if (std::find(starts.begin(), starts.end(), connector) == starts.end() &&
        reaches({connector}, upstreamSearch, verdict.id)) {
      verdict.reason = "it is on another connector, " + ConnectorTested(connector) +
                       ", which the walks do not go through";
      return nearest;
    }
  // Failing both, the part lies against the walks' direction.
  verdict.reason = std::string("no walk goes that way: the walks go ") +
                   (upstreamSearch ? "upstream" : "downstream") + " from their start";
  return nearest;
}

}  // namespace

std::vector<Explanation> Explain(const CardChoice& choice,
                                 const std::vector<EndpointGraph>& graphs) {
  std::vector<Explanation> explanations;
  // With no record, the result holds at most the auxiliary entry.
  OpeningRecord* record = CardRecord();
  if (record != nullptr) {
    // Resolved before its recorder is read.
    record->Resolve();
    const Recorder& recorder = record->recorder;
    // In a default opening, defaultIds hold the ID text of the playback default and the capture
    // default; empty text means that default was absent.
    if (recorder.defaultOpening) {
      if (recorder.defaultIds[0]->empty()) {
        Explanation none;
        none.role = "playback";
        none.fails = true;
        none.notes.push_back("there is no default playback endpoint whose ID is such text");
        explanations.push_back(none);
      }
      if (recorder.defaultIds[1]->empty()) {
        Explanation none;
        none.role = "default capture";
        none.fails = true;
        none.notes.push_back("there is no default capture endpoint whose ID is such text");
        explanations.push_back(none);
      }
    }
    for (std::size_t index = 0; index < recorder.discoveries.size(); ++index) {
      const Discovery& discovery = recorder.discoveries[index];
      Explanation explanation;
      Teller(discovery, explanation, graphs).Tell();
      // In a default opening, the non-playback discoveries come from the default capture endpoint;
      // namedMic tells whether it was tried as the microphone first.
      if (recorder.defaultOpening && discovery.kind != DiscoveryKind::Playback) {
        const bool tried = recorder.namedMic.value_or(false);
        if (discovery.kind == DiscoveryKind::Microphone)
          explanation.notes.push_back(
              "the default capture endpoint: its name has \"MIC\" (letters a-z upper-cased), so "
              "it is tried as the microphone first");
        else if (tried)
          explanation.notes.push_back(
              "the default capture endpoint: its discovery as the microphone failed, so it is "
              "tried as the line input");
        else
          explanation.notes.push_back(
              "the default capture endpoint: its name has no \"MIC\" (letters a-z upper-cased), "
              "so it is tried as the line input");
      }
      explanations.push_back(std::move(explanation));
    }
    // A capture default with ID text but no capture discovery means no active capture endpoint's
    // ID contained that text.
    if (recorder.defaultOpening && !recorder.defaultIds[1]->empty() &&
        std::none_of(recorder.discoveries.begin(), recorder.discoveries.end(),
                     [](const Discovery& each) { return each.kind != DiscoveryKind::Playback; })) {
      Explanation none;
      none.role = "default capture";
      none.fails = true;
      none.idText = *recorder.defaultIds[1];
      none.notes.push_back("no active capture endpoint's ID contains \"" + none.idText + "\"");
      explanations.push_back(none);
    }
  }
  if (choice.aux) {
    // The auxiliary endpoint has no walk: its volume answers through the
    // exports, or does not.
    Explanation aux;
    aux.role = "aux";
    aux.idText = *choice.aux;
    // The aux and aux-mute findings share one verdict, held when Mixer.VirtualEndpointVolume is
    // set, and carry no part, interface or nearest part.
    const bool held = Mixer.VirtualEndpointVolume != nullptr;
    for (const char* control : {"aux", "aux-mute"})
      aux.findings.push_back(Finding{control, held,
                                     held ? "the endpoint's own volume (IAudioEndpointVolume)"
                                          : "the endpoint's volume could not be activated",
                                     std::nullopt, "", std::nullopt});
    aux.fails = !held;
    explanations.push_back(aux);
  }
  return explanations;
}

std::string FormatExplanations(const std::vector<Explanation>& explanations) {
  std::string text;
  for (const Explanation& explanation : explanations) {
    // The header holds the role, the quoted endpoint name or "-", and the stop text when the
    // discovery reports a failure.
    text += explanation.role + ": " +
            (explanation.endpointName.empty() ? std::string("-")
                                              : "\"" + explanation.endpointName + "\"") +
            (!explanation.fails ? std::string()
             : explanation.stop.empty()
                 ? std::string(" (the discovery reports a failure)")
                 : " (the discovery reports a failure: " + explanation.stop + ")") +
            "\n";
    if (!explanation.endpointId.empty()) text += "  endpoint " + explanation.endpointId + "\n";
    for (const std::string& note : explanation.notes) text += "  " + note + "\n";
    for (const Finding& finding : explanation.findings) {
      char name[24];
      // Control names are padded to 16 columns so the verdicts line up, e.g. "mic" plus 13 spaces;
      // the buffer cuts names longer than 23 characters.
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
          {"name", finding.control}, {"found", finding.found}, {"text", finding.text}};
      if (finding.found) {
        // A found control with no part ID is the endpoint's own volume.
        if (finding.partId) {
          entry["partId"] = *finding.partId;
          entry["interface"] = finding.interfaceName;
        } else {
          entry["interface"] = "IAudioEndpointVolume";
        }
      }
      if (finding.nearest)
        entry["nearest"] = {{"partId", finding.nearest->id},
                            {"name", finding.nearest->name},
                            {"links", finding.nearest->links},
                            {"reason", finding.nearest->reason}};
      findings.push_back(entry);
    }
    // A null record is written as an empty array, so "record" is always a list.
    list.push_back(
        {{"role", explanation.role},
         {"idText", explanation.idText},
         {"endpointName", explanation.endpointName},
         {"endpointId", explanation.endpointId},
         {"adapterId", explanation.adapterId},
         {"fails", explanation.fails},
         {"stop", explanation.stop},
         {"notes", explanation.notes},
         {"controls", findings},
         {"record", explanation.record.is_null() ? nlohmann::json::array() : explanation.record}});
  }
  return list;
}

}  // namespace vsmix
