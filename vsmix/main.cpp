// vsmix: a mixer host over the VelmoraSound exports. It lists endpoints, opens
// a card and shows every control, sets controls by name, closes with or
// without the restore, and shows the hardware topology behind each endpoint.
// `vsmix -s` reads such commands from standard input, one per line, in one
// process, so the library's state lives from one command to the next.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelmoraSound.h"
#include "capture.h"
#include "events.h"
#include "explain.h"
#include "machine_changes.h"
#include "mixer.h"
#include "opening_record.h"
#include "panel.h"
#include "service.h"
#include "terminal.h"
#include "topology.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#endif

namespace vsmix {
namespace {

// Exit codes. A command that meets several outcomes ends with the highest.
enum Exit : int {
  Success = 0,
  MixerFailure = 1,    // the platform refused a call, or a device given did not open
  UsageError = 2,      // a bad command line, setting or card file; nothing is done
  ServiceProblem = 3,  // the simulated service found a leak or a misuse
  NoControl = 4        // a control asked for is not on the card, or no card is open
};

// The exit code of a control export's status.
int ExitOf(int status) {
  switch (status) {
    case StatusOk:
      return Success;
    case StatusNoControl:
    case StatusNotOpen:
      return NoControl;
  }
  return MixerFailure;
}

const char* const HelpFooter = R"(Values:
  percentages (master, line, mic, mic-record, line-record, aux)
      a whole number from 0 to 100, or a change: +5, -5 (kept within 0..100);
      a change writes what reads back that far from the level read, not less
  switches (master-mute, line-mute, mic-mute, mic-boost, monitor, aux-mute);
  monitor is the line input's automatic gain control
      on, off (also 1/0, true/false, yes/no) or toggle
  tone levels (bass, treble, midrange), in decibels
      a number such as -4.5; the control keeps the nearest level its range allows
  mic-boost-level, in whole decibels
  a change in decibels (or of any level): NAME+=STEP, NAME-=STEP

Devices: index:N (its place in `vsmix devices`), name:TEXT (text in its friendly
name, A-Z in any case; each character counts by the low byte of its UTF-16 unit,
as the exports give names), id:TEXT or TEXT (text in its endpoint ID).

Exit codes:
  0  success (a switch already as asked is no failure)
  1  the platform refused a call, or a device given did not open
  2  usage error: a bad command line, setting or card file; nothing is done
  3  the simulated service found a leak or a misuse when vsmix ended
  4  a control asked for is not on the card, or no card is open
  A command, or a session, that meets several ends with the highest.

Environment:
  VELMORA_SIMULATED_CARD  the card file the simulated service starts with when
                          --card is not given (the built-in reference machine
                          otherwise)

Each run starts from its card; --save writes the machine back to the card file
after the command, so that the next run starts where this one ended.)";

struct Command {
  std::string name;
  CardChoice card;
  std::string aux;
  std::vector<std::string> settings;  // set: NAME=VALUE; get: NAME
  bool restore = false;
  bool json = false;
  bool dot = false;
  unsigned count = 0;        // watch: the notifications to wait for; 0, until interrupted
  unsigned seconds = 0;      // watch: how long; 0, until interrupted
  std::string device, word;  // state and default: the endpoint, and the state or role
};

// A command that cannot be carried out as given.
class UsageFailure : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A command of a session that needs a card when none is open.
class NoCardOpen : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What lives from one command to the next.
struct Session {
  bool fromInput = false;            // vsmix -s
  std::optional<CardChoice> opened;  // the devices of the card open now
  EventLog* events = nullptr;        // a session's notifications over the simulated service
};

void AddCardOptions(CLI::App* command, Command& parsed) {
  CLI::Option* byDefault = command->add_flag(
      "--default", parsed.card.useDefault,
      "Open the default devices (with --aux if wanted; --play, --mic and --line name the "
      "devices instead)");
  const std::string choice =
      ": index:N (its place in `vsmix devices`), name:TEXT (text in its friendly name, A-Z "
      "in any case; each character counts by the low byte of its UTF-16 unit, as the exports "
      "give names), or text in its endpoint ID (id:TEXT, or TEXT alone)";
  byDefault->excludes(command->add_option("--play", parsed.card.play, "Playback device" + choice));
  byDefault->excludes(
      command->add_option("--mic", parsed.card.mic, "Microphone (a record device)" + choice));
  byDefault->excludes(
      command->add_option("--line", parsed.card.line, "Line input (a record device)" + choice));
  command->add_option("--aux", parsed.aux, "Auxiliary playback endpoint" + choice);
}

void BuildCommands(CLI::App& app, Command& parsed) {
  app.require_subcommand(1);
  app.footer("Values, devices, exit codes and the environment: vsmix --help");
  app.add_subcommand("devices", "List the playback and record endpoints")
      ->add_flag("--json", parsed.json, "Print JSON");

  CLI::App* show =
      app.add_subcommand("show", "Open the card (when devices are given) and show every control");
  AddCardOptions(show, parsed);
  show->add_flag("--json", parsed.json, "Print JSON");

  CLI::App* get = app.add_subcommand("get", "Read controls by name");
  AddCardOptions(get, parsed);
  get->add_option("names", parsed.settings, "NAME ...")->required();
  get->add_flag("--json", parsed.json, "Print JSON");

  CLI::App* set = app.add_subcommand("set", "Set controls by name, then show every control");
  AddCardOptions(set, parsed);
  std::string names;
  for (const std::string& name : ControlNames()) names += (names.empty() ? "" : ", ") + name;
  set->add_option("settings", parsed.settings,
                  "NAME=VALUE, NAME+=STEP or NAME-=STEP ..., NAME one of: " + names)
      ->required();
  set->add_flag("--restore", parsed.restore,
                "Then close with the restore of the values saved at opening, and show them");
  set->add_flag("--json", parsed.json, "Print JSON");

  CLI::App* open = app.add_subcommand("open", "Open the card and keep it open");
  AddCardOptions(open, parsed);

  app.add_subcommand("close", "Close the card")
      ->add_flag("--restore", parsed.restore, "Put back the values saved at opening");

  CLI::App* topology =
      app.add_subcommand("topology", "Show the hardware topology behind each endpoint");
  AddCardOptions(topology, parsed);
  CLI::Option* dot = topology->add_flag("--dot", parsed.dot, "Print a Graphviz graph");
  dot->excludes(topology->add_flag("--json", parsed.json, "Print JSON"));

  CLI::App* explain = app.add_subcommand(
      "explain", "For every control of the card, where the mixer finds it, or why it does not");
  AddCardOptions(explain, parsed);
  explain->add_flag("--json", parsed.json, "Print JSON");

  app.add_subcommand("capture",
                     "Print the machine as a card file, read through the platform's interfaces; "
                     "what could not be read is listed in it");

  CLI::App* state = app.add_subcommand(
      "state", "Move an endpoint of the simulated machine to a state, as an unplug or a removal");
  const std::string device =
      "The endpoint: id:TEXT or TEXT (text in its ID) or name:TEXT (text in its friendly name), "
      "over the endpoints of both flows in every state";
  state->add_option("device", parsed.device, device)->required();
  state->add_option("state", parsed.word, "active, disabled, notpresent or unplugged")->required();
  CLI::App* byDefault = app.add_subcommand(
      "default", "Make an active endpoint of the simulated machine the default of its flow");
  byDefault->add_option("device", parsed.device, device)->required();
  byDefault->add_option("role", parsed.word,
                        "console, multimedia or communications; all three when none is given");

  app.add_subcommand("events",
                     "In a session over the simulated service: the device notifications "
                     "received since the last events");

  CLI::App* watch = app.add_subcommand(
      "watch",
      "Print each device change and each change of an endpoint's volume or mute as it is "
      "notified, until interrupted (Ctrl-C); with devices, only those endpoints' changes");
  AddCardOptions(watch, parsed);
  watch->add_option("--count", parsed.count, "End after this many notifications");
  watch->add_option("--seconds", parsed.seconds, "End after this many seconds");
  watch->add_flag("--json", parsed.json, "Print one JSON object per line");

  CLI::App* panel = app.add_subcommand(
      "panel",
      "A full-screen mixer in the terminal: Up/Down choose a control, Left/Right step it "
      "(PgUp/PgDn ten steps), m or Space toggle a switch, r put back the values saved at "
      "opening, q or Esc quit");
  AddCardOptions(panel, parsed);
  panel->add_flag("--restore", parsed.restore,
                  "On quitting, close with the restore of the values saved at opening");

  app.add_subcommand("quit", "End a session");
}

// The command's name and its --aux text, once CLI11 has parsed it.
void Complete(const CLI::App& app, Command& parsed) {
  const auto commands = app.get_subcommands();
  if (commands.empty()) return;
  parsed.name = commands.front()->get_name();
  if (const CLI::Option* aux = commands.front()->get_option_no_throw("--aux");
      aux != nullptr && aux->count() > 0)
    parsed.card.aux = parsed.aux;
}

void PrintJson(const nlohmann::json& value) {
  std::cout << value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// A single command without devices is a usage error (exit 2); in a session,
// a command that needs the card when none is open finds no card (exit 4).
const char* const NoDevicesGiven =
    "no devices given: a command opens its card with --default, or with devices given by "
    "--play, --mic, --line or --aux";
const char* const NothingOpen =
    "no card is open: open one first (open DEVICES), or give the command devices with "
    "--default, --play, --mic, --line or --aux";

// Opens the card when the command names devices.
std::optional<Opening> OpenIfGiven(const Command& command, Session& session) {
  if (!command.card.Any()) {
    if (session.opened) return std::nullopt;
    // On the command line the devices are missing; in a session the card is.
    if (session.fromInput) throw NoCardOpen(NothingOpen);
    throw UsageFailure(NoDevicesGiven);
  }
  CardChoice devices = command.card;  // indices and names become ID texts
  const auto resolve = [](std::string& text, bool playback) {
    std::string note;  // which of several id:TEXT took
    text = DeviceIdText(text, playback, &note);
    if (!note.empty()) std::cerr << "vsmix: " << note << "\n";
  };
  for (auto [text, playback] :
       {std::pair{&devices.play, true}, {&devices.mic, false}, {&devices.line, false}})
    if (!text->empty()) resolve(*text, playback);
  if (devices.aux) resolve(*devices.aux, true);
  CloseCard(false);  // the auxiliary endpoint of an earlier opening too
  session.opened = devices;
  return OpenCard(devices);
}

int RunDevices(const Command& command) {
  EndpointLists lists = ListEndpoints();
  MarkConsoleDefaults(lists);
  if (command.json)
    PrintJson(EndpointsJson(lists));
  else
    std::cout << FormatEndpoints(lists);
  return lists.playResult == 0 && lists.recordResult == 0 ? Success : MixerFailure;
}

// The worst outcome of the controls read: a platform call that failed.
int ExitOfReadings(const std::vector<Reading>& readings) {
  for (const Reading& reading : readings)
    if (reading.status == StatusFailed) return MixerFailure;
  return Success;
}

// aux and aux-mute are the auxiliary endpoint's, which only --aux opens.
void RequireAuxFor(const std::vector<std::string>& names, const Command& command,
                   const Session& session) {
  const bool given = command.card.Any();
  if (!given && !session.opened) return;  // no card at all is said as such
  if (given ? command.card.aux.has_value() : session.opened->aux.has_value()) return;
  for (const std::string& name : names)
    if (name == "aux" || name == "aux-mute")
      throw UsageFailure(name +
                         " is the auxiliary endpoint's, and none is open: give --aux DEVICE");
}

// Gives each level reading the dB its channels hold, read through the objects
// the card's opening holds.
void AddChannelLevels(std::vector<Reading>& readings) {
  const std::map<std::string, std::vector<double>> levels = HeldLevelsDb();
  for (Reading& reading : readings)
    if (const auto found = levels.find(reading.name);
        found != levels.end() && reading.unit != Unit::OnOff)
      reading.channelsDb = found->second;
}

// get: open when devices are given and read the controls named.
int RunGet(const Command& command, Session& session) {
  RequireKnownControls(command.settings);
  RequireAuxFor(command.settings, command, session);
  int exit = Success;
  nlohmann::json json;
  if (const std::optional<Opening> opening = OpenIfGiven(command, session)) {
    // The table alone goes to the output; a failed opening is told beside it.
    if (opening->Failed()) {
      exit = MixerFailure;
      if (!command.json) std::cerr << DescribeOpening(*opening);
    }
    json["opening"] = OpeningJson(*opening);
  }
  std::vector<Reading> readings = ReadNamedControls(command.settings);
  AddChannelLevels(readings);
  for (const Reading& reading : readings) exit = std::max(exit, ExitOf(reading.status));
  if (command.json) {
    json["controls"] = ReadingsJson(readings);
    PrintJson(json);
  } else {
    std::cout << FormatTable(readings);
  }
  return exit;
}

// What the restore put back of each level: the library writes back the whole
// percentage read at opening, through the setters' scale, so a level that lay
// between two percentages comes back lower than it was.
struct RestoredLevel {
  Reading atOpening, putBack;
  bool Changed() const {
    return atOpening.value != putBack.value || atOpening.channelsDb != putBack.channelsDb;
  }
};

std::vector<RestoredLevel> CompareLevels(const std::vector<Reading>& atOpening,
                                         const std::vector<Reading>& putBack) {
  std::vector<RestoredLevel> levels;
  for (std::size_t i = 0; i < atOpening.size() && i < putBack.size(); ++i)
    if (atOpening[i].unit == Unit::Percent && atOpening[i].Found() && putBack[i].Found())
      levels.push_back({atOpening[i], putBack[i]});
  return levels;
}

std::string LevelText(const Reading& reading) {
  const std::string decibels = DecibelText(reading);
  return ValueText(reading) + (decibels.empty() ? "" : " (" + decibels + ")");
}

// show and set: open when devices are given, set, show every control, and
// with --restore close with the restore and show what it put back.
int RunControls(const Command& command, Session& session) {
  std::vector<Setting> settings;
  std::vector<std::string> names;
  for (const std::string& assignment : command.settings) {
    settings.push_back(ParseSetting(assignment));  // all checked before any is set
    names.push_back(settings.back().name);
  }
  RequireAuxFor(names, command, session);
  int exit = Success;
  nlohmann::json json;
  if (const std::optional<Opening> opening = OpenIfGiven(command, session)) {
    if (opening->Failed()) exit = MixerFailure;
    if (command.json)
      json["opening"] = OpeningJson(*opening);
    else
      std::cout << DescribeOpening(*opening);
  }
  // The levels before any setting, to tell what the restore gives back.
  std::vector<Reading> atOpening;
  if (command.restore) {
    atOpening = ReadControls(session.opened->aux.has_value());
    AddChannelLevels(atOpening);
  }
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const Setting& setting = settings[i];
    const SetOutcome outcome = ApplySetting(setting);
    if (!outcome.already) exit = std::max(exit, ExitOf(outcome.status));
    if (command.json) {
      // Numbers in the control's unit; "change" says how "value" is meant.
      const char* change = setting.change == Change::Relative ? "step"
                           : setting.change == Change::Toggle ? "toggle"
                                                              : "value";
      nlohmann::json entry = {{"name", setting.name},      {"setting", command.settings[i]},
                              {"change", change},          {"unit", UnitName(setting.unit)},
                              {"status", outcome.status},  {"statusText", outcome.text},
                              {"already", outcome.already}};
      if (setting.change != Change::Toggle)
        entry["value"] = setting.change == Change::Relative && setting.unit == Unit::Decibels
                             ? nlohmann::json(setting.value)
                             : ValueJson(setting.unit, setting.value);
      if (outcome.fromValue) entry["from"] = ValueJson(setting.unit, *outcome.fromValue);
      if (outcome.toValue) entry["to"] = ValueJson(setting.unit, *outcome.toValue);
      if (outcome.readBackValue)
        entry["readBack"] = ValueJson(setting.unit, *outcome.readBackValue);
      json["settings"].push_back(entry);
    } else {
      std::cout << "set " << command.settings[i]
                << (outcome.from.empty() ? "" : " (" + outcome.from + " to " + outcome.to + ")")
                << ": " << outcome.text
                << (outcome.readBack.empty() ? "" : ", reads back " + outcome.readBack) << "\n";
    }
  }
  const bool withAux = session.opened->aux.has_value();
  std::vector<Reading> readings = ReadControls(withAux);
  AddChannelLevels(readings);
  exit = std::max(exit, ExitOfReadings(readings));
  if (command.json)
    json["controls"] = ReadingsJson(readings);
  else
    std::cout << FormatTable(readings);

  if (command.restore) {
    // The restore's values, read back through a fresh opening of the same devices.
    const CardChoice devices = *session.opened;
    CloseCard(true);
    session.opened.reset();
    const Opening reopened = OpenCard(devices);
    std::vector<Reading> restored = ReadControls(withAux);
    AddChannelLevels(restored);
    const std::vector<RestoredLevel> levels = CompareLevels(atOpening, restored);
    CloseCard(false);
    if (command.json) {
      nlohmann::json compared = nlohmann::json::array();
      for (const RestoredLevel& level : levels) {
        nlohmann::json entry = {{"name", level.atOpening.name},
                                {"atOpening", level.atOpening.value},
                                {"putBack", level.putBack.value},
                                {"changed", level.Changed()}};
        // Each channel's level, in dB.
        if (!level.atOpening.channelsDb.empty()) entry["atOpeningDb"] = level.atOpening.channelsDb;
        if (!level.putBack.channelsDb.empty()) entry["putBackDb"] = level.putBack.channelsDb;
        compared.push_back(entry);
      }
      json["restored"] = {{"opening", OpeningJson(reopened)},
                          {"controls", ReadingsJson(restored)},
                          {"levels", compared}};
    } else {
      std::cout << "\nClosed with the restore. Opened again, the card reads:\n"
                << FormatTable(restored)
                << "\nLevels at opening and as put back (the restore writes the whole "
                   "percentage read at opening through the setters' scale, so a level between "
                   "two percentages comes back lower):\n";
      for (const RestoredLevel& level : levels) {
        const std::string opening = LevelText(level.atOpening);
        char line[160];
        std::snprintf(line, sizeof line, "  %-16s %-22s -> %-22s %s", level.atOpening.name.c_str(),
                      opening.c_str(), LevelText(level.putBack).c_str(),
                      level.Changed() ? "changed" : "");
        std::string text = line;
        text.erase(text.find_last_not_of(' ') + 1);
        std::cout << text << "\n";
      }
    }
  }
  if (command.json) PrintJson(json);
  return exit;
}

int RunTopology(const Command& command, Session& session) {
  const std::optional<Opening> opening = OpenIfGiven(command, session);
  const std::vector<EndpointGraph> graphs = ReadTopologies(*session.opened, *CardRecord());
  if (command.dot) {
    std::cout << FormatDot(graphs);
  } else if (command.json) {
    nlohmann::json json = {{"endpoints", TopologyJson(graphs)}};
    if (opening) json["opening"] = OpeningJson(*opening);
    PrintJson(json);
  } else {
    if (opening) std::cout << DescribeOpening(*opening) << "\n";
    std::cout << FormatTopology(graphs);
  }
  for (const EndpointGraph& graph : graphs)
    if (!graph.problem.empty()) return MixerFailure;
  return Success;
}

// capture: the card on the output, its problems on standard error too.
int RunCapture() {
  const sim::MachineCard machine = CaptureMachine();
  PrintJson(sim::WriteMachineCard(machine));
  for (const std::string& problem : machine.capture->problems)
    std::cerr << "vsmix: capture: " << problem << "\n";
  return Success;
}

// state: an endpoint of the simulated machine moves to another state.
int RunState(const Command& command) {
  if (!ServiceIsSimulated()) throw UsageFailure(RealMachineUnchanged);
  const std::uint32_t state = StateNamed(command.word);
  const MachineEndpoint endpoint = FindMachineEndpoint(command.device);
  SetEndpointState(endpoint.id, state);
  std::cout << "\"" << endpoint.name << "\" " << endpoint.id << ": " << StateName(endpoint.state)
            << " -> " << StateName(state) << "\n";
  return Success;
}

// default: an active endpoint becomes the default of its flow for a role, or all three.
int RunDefault(const Command& command) {
  if (!ServiceIsSimulated()) throw UsageFailure(RealMachineUnchanged);
  const int role = RoleNamed(command.word);
  const MachineEndpoint endpoint = FindMachineEndpoint(command.device);
  SetDefaultEndpoint(endpoint.id, role);
  std::cout << "\"" << endpoint.name << "\" " << endpoint.id << " is the default "
            << (endpoint.capture ? "record" : "playback") << " endpoint for "
            << (role == -1 ? std::string("console, multimedia and communications") : command.word)
            << "\n";
  return Success;
}

// events: what the session's notification client was told since the last time.
int RunEvents(Session& session) {
  if (session.events == nullptr)
    throw UsageFailure(
        "events are read in a session (-s) over the simulated service, which notifies them");
  WaitForNotifications();
  const std::vector<Event> events = session.events->Take();
  if (events.empty()) std::cout << "(no notification since the last events)\n";
  for (const Event& event : events) std::cout << event.text << "\n";
  return Success;
}

int ReportError(bool json, const std::string& where, const std::string& message, int exit);

// Set by Ctrl-C: a signal on Linux, the console's own thread on Windows.
std::atomic<int> interrupted{0};

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = 1;
  return TRUE;
}
void CatchInterrupt() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
void Pause() { Sleep(20); }
#else
void OnInterrupt(int) { interrupted = 1; }
void CatchInterrupt() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}
void Pause() {
  const timespec pause{0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}
#endif

// watch: the notifications as they come, until interrupted or --count of them.
int RunWatch(const Command& command, Session& session) {
  if (session.fromInput) throw UsageFailure("watch runs on its own, not in a session");
  std::vector<std::string> only;
  // Each device names one endpoint, whose whole ID is watched; ID text is
  // looked for over the endpoints in every state, one not yet active included.
  const auto watched = [](const std::string& text, bool playback) {
    const bool byPlace = text.rfind("index:", 0) == 0 || text.rfind("name:", 0) == 0;
    return FindMachineEndpoint(byPlace                     ? "id:" + DeviceIdText(text, playback)
                               : text.rfind("id:", 0) == 0 ? text
                                                           : "id:" + text)
        .id;
  };
  for (auto [text, playback] : {std::pair{&command.card.play, true},
                                {&command.card.mic, false},
                                {&command.card.line, false}})
    if (!text->empty()) only.push_back(watched(*text, playback));
  if (command.card.aux) only.push_back(watched(*command.card.aux, true));
  CatchInterrupt();
  EventLog log;
  if (!log.Start(only, command.card.useDefault))
    return ReportError(command.json, "", "the service does not take a notification client",
                       MixerFailure);
  if (!command.json) {
    for (const std::string& id : log.VolumesWatched()) std::cout << "watching " << id << "\n";
    std::cout << "watching device changes"
              << (only.empty() && !command.card.useDefault ? ""
                                                           : " of these endpoints and the defaults")
              << "; Ctrl-C ends\n";
  }
  std::cout.flush();
  unsigned told = 0;
  // Each pause is 20 ms.
  const unsigned long long pauses = command.seconds * 50ULL;
  for (unsigned long long paused = 0;
       interrupted == 0 && (command.count == 0 || told < command.count) &&
       (pauses == 0 || paused < pauses);
       ++paused) {
    log.Refresh();
    for (const Event& event : log.Take()) {
      if (command.count != 0 && told == command.count) break;
      std::cout << (command.json
                        ? event.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                        : event.text)
                << "\n";
      ++told;
    }
    std::cout.flush();
    if (command.count == 0 || told < command.count) Pause();
  }
  log.Stop();
  return Success;
}

// What a key does on the panel: every change goes through the exports, and
// the rows are read again after it.
class PanelKeys {
 public:
  PanelKeys(panel::Panel& panel, const CardChoice& devices) : panel_(panel), devices_(devices) {}

  void Read() {
    std::vector<Reading> rows = ReadControls(devices_.aux.has_value());
    AddChannelLevels(rows);
    panel::Reread(panel_, std::move(rows));
  }

  void Press(panel::Key key) {
    const std::size_t last = panel_.rows.size() - 1;
    switch (key) {
      case panel::Key::Up:
        panel_.selected = panel_.selected == 0 ? 0 : panel_.selected - 1;
        return;
      case panel::Key::Down:
        panel_.selected = std::min(panel_.selected + 1, last);
        return;
      case panel::Key::Left:
        return Step(-1);
      case panel::Key::Right:
        return Step(1);
      case panel::Key::PageDown:
        return Step(-10);
      case panel::Key::PageUp:
        return Step(10);
      case panel::Key::Toggle:
        return Toggle();
      case panel::Key::Restore:
        return Restore();
      case panel::Key::Quit:
      case panel::Key::Other:
        return;
    }
  }

 private:
  void Step(int steps) {
    const Reading& reading = panel_.rows[panel_.selected];
    const auto written = panel_.lastWritten.find(reading.name);
    const double from = written != panel_.lastWritten.end() ? written->second : reading.value;
    const std::optional<double> to = panel::Stepped(reading, from, steps);
    if (!to) {
      panel_.message = reading.name + (reading.Found() ? ": a switch, which m or Space toggles"
                                                       : ": " + StatusText(reading.status));
      return;
    }
    if (*to == from) {
      panel_.message = reading.name + ": at the end of its range";
      return;
    }
    Setting setting{reading.name, Number(*to), Change::Absolute, *to, reading.unit};
    const SetOutcome outcome = ApplySetting(setting);
    Reading asked = reading;
    asked.value = *to;
    panel_.message = reading.name + ": " + ValueText(asked) + " written, " + outcome.text +
                     (outcome.readBack.empty() ? "" : ", reads back " + outcome.readBack);
    const std::string name = reading.name;  // the rows are read again below
    panel_.lastWritten.erase(name);
    panel_.readAfterWriting.erase(name);
    Read();
    const Reading& now = panel_.rows[panel_.selected];
    if (outcome.status == 0 && now.Found()) {
      panel_.lastWritten[name] = *to;
      panel_.readAfterWriting[name] = now.value;
    }
  }

  void Toggle() {
    const Reading& reading = panel_.rows[panel_.selected];
    if (reading.unit != Unit::OnOff) {
      panel_.message = reading.name + ": not a switch";
      return;
    }
    Setting setting{reading.name, "toggle", Change::Toggle, 0, reading.unit};
    const SetOutcome outcome = ApplySetting(setting);
    panel_.message =
        reading.name + (outcome.to.empty() ? "" : ": " + outcome.to) + ", " + outcome.text;
    Read();
  }

  void Restore() {
    CloseCard(true);
    panel_.opening = DescribeOpening(OpenCard(devices_));
    panel_.lastWritten.clear();
    panel_.readAfterWriting.clear();
    panel_.message = "put back the values saved at opening, and opened the card again";
    Read();
  }

  panel::Panel& panel_;
  const CardChoice& devices_;
};

// panel: the card on a screen of its own, changed by keys, redrawn when a key
// changes it, when the machine does and when the terminal's size does.
int RunPanel(const Command& command, Session& session) {
  if (session.fromInput) throw UsageFailure("panel runs on its own, not in a session");
  if (!command.card.Any()) throw UsageFailure(NoDevicesGiven);
  std::unique_ptr<Terminal> terminal;
  try {
    terminal = OpenTerminal();
  } catch (const std::runtime_error& error) {
    throw UsageFailure(error.what());
  }
  panel::Panel panel;
  panel.opening = DescribeOpening(*OpenIfGiven(command, session));
  const CardChoice devices = *session.opened;
  PanelKeys keys(panel, devices);
  keys.Read();
  CatchInterrupt();
  EventLog log;
  log.Start();
  panel::Size drawn;
  bool changed = true;
  for (bool quit = false; !quit && interrupted == 0;) {
    const panel::Size size = terminal->ScreenSize();
    if (changed || size != drawn) terminal->Show(panel::Draw(panel, size));
    drawn = size;
    changed = false;
    for (panel::Key key : terminal->ReadKeys(100)) {
      quit = key == panel::Key::Quit;
      if (quit) break;
      keys.Press(key);
      changed = true;
    }
    log.Refresh();
    if (!log.Take().empty()) {
      keys.Read();
      changed = true;
    }
  }
  log.Stop();
  terminal.reset();  // the terminal's own screen back
  if (command.restore) {
    CloseCard(true);
    session.opened.reset();
  }
  return Success;
}

// Tells of an error on standard error and, for --json, as JSON on the output.
int ReportError(bool json, const std::string& where, const std::string& message, int exit) {
  std::cerr << "vsmix: " << where << message << "\n";
  if (json) PrintJson({{"error", {{"exitCode", exit}, {"message", where + message}}}});
  return exit;
}

// explain: the library's opening of the same devices, recorded step by step;
// over the simulated service the controls the mixer holds come too.
int RunExplain(const Command& command, Session& session) {
  std::optional<Opening> opening = OpenIfGiven(command, session);
  const std::vector<HeldControl> held = HeldControls();
  const std::vector<Explanation> explanations =
      Explain(*session.opened, ReadTopologies(*session.opened, *CardRecord()));
  if (command.json) {
    nlohmann::json json = {{"endpoints", ExplanationsJson(explanations)}};
    if (opening) json["opening"] = OpeningJson(*opening);
    if (ServiceIsSimulated()) {
      json["held"] = nlohmann::json::array();
      for (const HeldControl& control : held) {
        nlohmann::json entry = {{"deviceId", control.deviceId},
                                {"interface", control.interfaceName}};
        if (control.partId) entry["partId"] = *control.partId;
        json["held"].push_back(entry);
      }
    }
    PrintJson(json);
  } else {
    if (opening) std::cout << DescribeOpening(*opening) << "\n";
    std::cout << FormatExplanations(explanations);
  }
  return Success;
}

int Run(const Command& command, Session& session, const std::string& where) {
  try {
    if (command.name == "explain") return RunExplain(command, session);
    if (command.name == "devices") return RunDevices(command);
    if (command.name == "get") return RunGet(command, session);
    if (command.name == "show" || command.name == "set") return RunControls(command, session);
    if (command.name == "topology") return RunTopology(command, session);
    if (command.name == "capture") return RunCapture();
    if (command.name == "state") return RunState(command);
    if (command.name == "events") return RunEvents(session);
    if (command.name == "watch") return RunWatch(command, session);
    if (command.name == "panel") return RunPanel(command, session);
    if (command.name == "default") return RunDefault(command);
    if ((command.name == "open" || command.name == "close") && !session.fromInput)
      // Each vsmix run closes its card when it ends.
      throw UsageFailure(command.name +
                         " is for sessions (vsmix -s): a single command opens the card itself "
                         "with DEVICES, and the card is closed when vsmix ends");
    if (command.name == "open") {
      if (!command.card.Any()) throw UsageFailure(NoDevicesGiven);
      if (session.opened)
        std::cout << "the open card is closed without the restore; the values saved at this "
                     "opening replace those of the last\n";
      const std::optional<Opening> opening = OpenIfGiven(command, session);
      std::cout << DescribeOpening(*opening);
      return opening->Failed() ? MixerFailure : Success;
    }
    if (command.name == "close") {
      if (!session.opened) throw UsageFailure("no card is open to close");
      CloseCard(command.restore);
      session.opened.reset();
      std::cout << (command.restore ? "closed with the restore\n" : "closed\n");
      return Success;
    }
  } catch (const NoCardOpen& error) {
    return ReportError(command.json, where, error.what(), NoControl);
  } catch (const std::invalid_argument& error) {
    return ReportError(command.json, where, error.what(), UsageError);
  }
  return Success;
}

// Whether the words of a command line ask for JSON, for errors found before
// the line could be parsed.
bool AsksForJson(const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), "--json") != words.end();
}

// The number of single-character edits from one word to the other.
std::size_t EditDistance(const std::string& from, const std::string& to) {
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] != to[j - 1])});
      diagonal = above;
    }
  }
  return row[to.size()];
}

// The words before CLI11 sees them: the first that is neither an option nor
// the value of --card must name a command. Returns what to say when it does
// not, with the nearest command when one is close.
std::string UnknownCommandIn(const CLI::App& app, const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--card") {
      ++i;
      continue;
    }
    if (word.empty() || word[0] == '-') continue;
    std::string nearest;
    std::size_t distance = 3;  // suggest only within two edits
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == word) return "";
      const std::size_t edits = EditDistance(word, command->get_name());
      if (edits < distance && edits < word.size()) {
        distance = edits;
        nearest = command->get_name();
      }
    }
    return "unknown command \"" + word + "\"" +
           (nearest.empty() ? "" : "; did you mean \"" + nearest + "\"?") + " (see --help)";
  }
  return "";
}

// In a session, `help`: the commands, one a line.
void PrintCommands(const CLI::App& app) {
  std::cout << "Commands (each takes --help):\n";
  for (const CLI::App* command : app.get_subcommands({})) {
    char name[16];
    std::snprintf(name, sizeof name, "%-10s", command->get_name().c_str());
    std::cout << "  " << name << command->get_description() << "\n";
  }
}

// --help prints the help and succeeds; anything else is a usage error.
int Failed(const CLI::App& app, const CLI::ParseError& error, const std::string& where, bool json) {
  if (error.get_exit_code() == 0) return app.exit(error);
  return ReportError(json, where, std::string(error.what()) + " (see --help)", UsageError);
}

// Parses one command line of a session; false when it is not a command.
bool Parse(const std::string& line, Command& command, const std::string& where, int& exit) {
  CLI::App app{"A mixer host over the VelmoraSound exports", "vsmix"};
  BuildCommands(app, command);
  std::istringstream stream(line);
  const std::vector<std::string> words{std::istream_iterator<std::string>(stream), {}};
  if (!words.empty() && words.front() == "help") {
    PrintCommands(app);
    return false;
  }
  if (const std::string unknown = UnknownCommandIn(app, words); !unknown.empty()) {
    exit = ReportError(AsksForJson(words), where, unknown, UsageError);
    return false;
  }
  try {
    app.parse(line, false);
  } catch (const CLI::ParseError& error) {
    exit = Failed(app, error, where, AsksForJson(words));
    return false;
  }
  Complete(app, command);
  return true;
}

int RunSession(Session& session) {
  int worst = Success;
  std::string line;
  for (int number = 1; std::getline(std::cin, line); ++number) {
    // A # that starts a word starts a comment; one inside a word is its own.
    for (std::size_t hash = line.find('#'); hash != std::string::npos;
         hash = line.find('#', hash + 1))
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line.erase(hash);
        break;
      }
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    Command command;
    int exit = Success;
    if (Parse(line, command, where, exit)) {
      if (command.name == "quit") break;
      exit = Run(command, session, where);
    }
    if (session.events != nullptr) session.events->Refresh();
    worst = std::max(worst, exit);
    std::cout.flush();
  }
  return worst;
}

int Main(int argc, char** argv) {
  CLI::App app{"A mixer host over the VelmoraSound exports", "vsmix"};
  // The options of vsmix itself work before or after the command.
  app.fallthrough();
  app.set_version_flag(
      "--version", [] { return "vsmix " VELMORASOUND_VERSION_STRING "\n" + LibraryVersion(); },
      "Print the version of vsmix and of the library it runs");
  Command command;
  BuildCommands(app, command);
  app.footer(HelpFooter);  // the commands' own help points here
  app.require_subcommand(0, 1);
  std::string cardFile;
  bool session = false, save = false;
  app.add_option("--card", cardFile,
                 "Simulated service: the card file to load instead of the embedded "
                 "reference machine");
  app.add_flag("--save", save,
               "Simulated service: write the machine back to its card file after the command");
  app.add_flag("-s,--session", session, "Read commands from standard input, one per line");
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  const bool json = AsksForJson(words);
  if (words.empty()) {  // vsmix alone: what it can do
    std::cout << app.help();
    return Success;
  }
  if (const std::string unknown = UnknownCommandIn(app, words); !unknown.empty())
    return ReportError(json, "", unknown, UsageError);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return Failed(app, error, "", json);
  }
  Complete(app, command);
  if (session && !command.name.empty())
    return ReportError(json, "",
                       "-s reads the commands from standard input: give it no command "
                       "(\"" +
                           command.name + "\" was given)",
                       UsageError);
  if (!session && command.name.empty())
    return ReportError(json, "", "give one command, or -s to read commands from standard input",
                       UsageError);
  std::string saveTo;
  try {
    if (save) saveTo = CardFileToSave(cardFile);
    LoadCard(cardFile);
  } catch (const std::exception& error) {
    return ReportError(json, "", error.what(), UsageError);
  }

  Session state;
  state.fromInput = session;
  EventLog events;
  if (session && ServiceIsSimulated() && events.Start()) state.events = &events;
  int exit = session ? RunSession(state) : Run(command, state, "");
  if (command.name == "quit") exit = Success;
  CloseCard(false);
  events.Stop();
  for (const std::string& problem : ServiceProblems()) {
    std::cerr << "vsmix: the simulated service reports: " << problem << "\n";
    exit = ServiceProblem;
  }
  if (!saveTo.empty()) {
    try {
      SaveCard(saveTo);
    } catch (const std::exception& error) {
      exit = std::max<int>(exit, ReportError(json, "", error.what(), MixerFailure));
    }
  }
  return exit;
}

}  // namespace
}  // namespace vsmix

int main(int argc, char** argv) {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
  return vsmix::Main(argc, argv);
}
