// The simulated Core Audio service: the platform's stand-in on builds without
// Windows. It implements the platform interfaces over a model of endpoints that
// keeps what is written, and it is built for testing:
//  - every platform call is recorded with its object, method and arguments;
//  - any call can be made to answer any HRESULT (FaultRule);
//  - every reference, CoTaskMem block, BSTR and library heap block is counted,
//    released objects are poisoned, and misuse is recorded as a problem;
//  - each thread's COM apartment and initialisation depth is modelled.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "service_thread.h"
#include "topology_model.h"

namespace sim {

// How an endpoint's property store answers for its friendly name: a value of
// `type` holding `friendlyName` (VT_LPWSTR, VT_BSTR; a null pointer when
// `nullText`), `number` (the integer types, cut to the type's size; VT_R8, a
// type the library does not convert to a name) or nothing (VT_EMPTY).
struct NameValue {
  VARTYPE type = VT_LPWSTR;
  bool nullText = false;
  std::int64_t number = 0;
};

struct EndpointVolumeModel {
  UINT channelCount = 2;
  float minDb = -65.25f;
  float maxDb = 0.0f;
  float stepDb = 0.75f;
  float masterDb = 0.0f;
  std::vector<float> channelDb;  // sized to channelCount when the endpoint is added
  BOOL mute = FALSE;             // the 32-bit value as written
};

// The property store's keys beyond the friendly name, each answered only
// when given: PKEY_Device_DeviceDesc, PKEY_DeviceInterface_FriendlyName,
// PKEY_AudioEndpoint_FormFactor (VT_UI4) and PKEY_AudioEndpoint_GUID.
struct EndpointProperties {
  std::optional<std::u16string> description, interfaceName, guid;
  std::optional<UINT> formFactor;
};

struct Endpoint {
  std::string key;  // names the endpoint's objects in the call log and in fault rules
  std::u16string id;
  EDataFlow flow = eRender;
  DWORD state = DEVICE_STATE_ACTIVE;
  std::u16string friendlyName;
  NameValue nameValue;
  EndpointProperties properties;
  EndpointVolumeModel volume;
  bool offersTopology = true;  // whether IDeviceTopology can be activated
  // The adapter connector that the endpoint's connector 0 leads to, if any.
  Part* connectedTo = nullptr;
};

// One platform call. Fields a method does not take stay empty.
struct CallRecord {
  std::uint64_t sequence = 0;  // position among injectable calls; 0 for AddRef/Release/frees
  std::string object;          // "runtime", "enumerator", "collection", or the endpoint key[.part]
  std::string method;
  std::optional<UINT> index;  // channel, item or connector index
  std::optional<IID> iid;     // the interface asked for (Activate, QueryInterface, creation)
  std::optional<float> level;
  std::optional<std::int32_t> value;  // Boolean, flow, role, state mask, count...
  std::optional<bool> nullContext;    // for writes: whether the event context was null
  std::u16string text;
  HRESULT result = S_OK;
};

// Makes matching calls answer `result`. A failure result delivers no outputs; a
// success code (such as S_FALSE) delivers them as usual. For the allocation
// calls ("CoTaskMemAlloc", "SysAllocString", "SysAllocStringLen",
// "LibraryMalloc") and the text conversions, any failure result means "no memory"
// or "cannot convert".
struct FaultRule {
  std::string object = "*";  // exact, or a pattern with '*'
  std::string method = "*";
  HRESULT result = E_FAIL;
  std::optional<UINT> index;                  // only calls on this channel or index
  std::optional<IID> iid;                     // only calls asking for this interface
  std::optional<std::uint64_t> fromSequence;  // only calls at or after this position
  std::uint32_t skip = 0;                     // matching calls let through before the first fault
  std::uint32_t times = UINT32_MAX;           // faults to inject, then the rule is spent
  // Only calls that the service answers on Windows too (World::ServiceCalls);
  // `fromSequence` then counts those calls alone.
  bool serviceCallsOnly = false;
};

// A change of the machine while it is in use, as the user or another
// application makes it.
struct MachineChange {
  enum class Kind : std::uint8_t { State, Default, Level, Mute };
  Kind kind = Kind::State;
  std::string endpoint;               // the endpoint's key
  DWORD state = DEVICE_STATE_ACTIVE;  // State
  int role = -1;                      // Default: a role, or -1 for all three
  float levelDb = 0.0f;               // Level: every channel's
  bool mute = false;                  // Mute
};

// A change at a moment of the machine's timeline: just before the
// `beforeCall`-th of the calls the service answers everywhere (exact on a busy
// machine), or `afterMs` milliseconds after it is scheduled, made on the
// service's own thread (for people watching).
struct TimedChange {
  MachineChange change;
  std::optional<std::uint64_t> beforeCall;
  std::uint32_t afterMs = 0;
};

class SimObject;

class World {
 public:
  static World& Get();

  // Forgets everything: endpoints, defaults, rules, the log, the accounting.
  // The calling thread's COM state is reset too.
  void Reset();

  Endpoint& AddEndpoint(Endpoint endpoint);
  Endpoint* FindEndpoint(const std::string& key);
  void SetDefault(EDataFlow flow, ERole role, const std::string& key);
  // Moves `endpoint` to `state` (DEVICE_STATE_ACTIVE, _DISABLED, _NOTPRESENT or
  // _UNPLUGGED). Objects already handed out for it answer
  // AUDCLNT_E_DEVICE_INVALIDATED while it is not active. A default it held as
  // it left the active state moves to the first active endpoint of its flow,
  // or to none; when it comes back, the defaults stay where they are.
  void SetEndpointState(Endpoint& endpoint, DWORD state);
  // Makes `key` the default of `flow` for `role`, as SetDefault does, and tells
  // the notification clients.
  void ChangeDefault(EDataFlow flow, ERole role, const std::string& key);
  // Makes `change` now: empty when it is made, else why it cannot be (no such
  // endpoint, a default that is not active, a level outside the range).
  std::string Apply(const MachineChange& change);
  // Adds `change` to the timeline.
  void Schedule(TimedChange change);
  // The changes made so far through Apply and the timeline.
  std::uint64_t ChangesApplied() const { return changesApplied_; }

  // The clients registered through the enumerators, and the callbacks through
  // endpoint volumes. Each change is told to every one, in the order they
  // registered, on the service's own thread and without its lock held, so a
  // callback may call the service. No reference is taken: a client stays alive
  // until it unregisters, and one still registered is a problem at the end.
  // Unregistering is followed by AwaitDelivery.
  HRESULT RegisterNotificationClient(IMMNotificationClient* client);
  HRESULT UnregisterNotificationClient(IMMNotificationClient* client);
  HRESULT RegisterVolumeCallback(const Endpoint& endpoint, IAudioEndpointVolumeCallback* callback);
  HRESULT UnregisterVolumeCallback(const Endpoint& endpoint,
                                   IAudioEndpointVolumeCallback* callback);
  // Tells the volume callbacks of `endpoint` its levels and mute now, with the
  // writer's event context (none for another application).
  void TellVolume(const Endpoint& endpoint, LPCGUID context);
  // A part's callbacks, each for one of its control interfaces, told when
  // that control is written.
  HRESULT RegisterPartCallback(const Part& part, const IID& iid, IControlChangeNotify* callback);
  HRESULT UnregisterPartCallback(const Part& part, IControlChangeNotify* callback);
  void TellPart(const Part& part, const IID& iid, LPCGUID context);
  // Returns once every notification told so far has been delivered.
  void WaitForDeliveries();
  // Returns once a delivery under way on another thread is over, so that a
  // client just unregistered is not called again. Called without the lock held.
  void AwaitDelivery();
  // Holds the service's lock, for a reader of the model on a busy machine.
  LockHolder Hold() const { return LockHolder(lock_); }
  const std::string* DefaultKey(EDataFlow flow, ERole role) const;
  const std::vector<std::unique_ptr<Endpoint>>& Endpoints() const { return endpoints_; }
  Adapter& AddAdapter(std::string key, std::u16string deviceId);
  const std::vector<std::unique_ptr<Adapter>>& Adapters() const { return adapters_; }

  // Windows-1252 by default; 1251 is also known.
  void SetAnsiCodePage(UINT codePage) { ansiCodePage_ = codePage; }
  UINT AnsiCodePage() const { return ansiCodePage_; }

  void Inject(FaultRule rule);
  void ClearFaults() { rules_.clear(); }
  std::uint64_t FaultsInjected() const { return faultsInjected_; }

  const std::vector<CallRecord>& Calls() const { return calls_; }
  std::vector<CallRecord> CallsTo(const std::string& object, const std::string& method) const;
  std::uint64_t InjectableCalls() const { return sequence_; }
  // The injectable calls that the service answers on every platform: those on
  // its objects, the enumerator's creation and its own allocations.
  std::uint64_t ServiceCalls() const { return serviceSequence_; }
  void ClearCalls() { calls_.clear(); }
  void SetRecording(bool recording) { recording_ = recording; }
  // While set, the calls of the thread that set it are answered as the
  // machine stands, but not counted, logged, faulted or taken as the moment
  // of a change: a tool's own reading beside a host's, which must not move
  // what a card keys to a call count.
  void SetAside(bool aside);

  // Everything wrong so far: references still held, blocks not freed, misuse,
  // and the calling thread's COM initialisation left unbalanced.
  std::vector<std::string> Problems() const;
  // The misuse recorded so far: calls after the last release, releases past
  // zero, blocks freed twice, unbalanced CoUninitialize.
  const std::vector<std::string>& Violations() const { return violations_; }
  std::size_t LiveReferences() const;
  std::size_t LiveObjects() const;
  // The objects still referenced, in the order they were made: after an
  // opening, the controls the mixer holds among them.
  std::vector<const SimObject*> LiveObjectList() const;
  // Frees the objects released so far. Until then a released object stays,
  // poisoned, so that a later use is caught; long runs collect now and then.
  void CollectReleased();
  std::size_t OutstandingCoTaskMem() const { return coTaskMem_.size(); }
  std::size_t OutstandingBstrs() const { return bstrs_.size(); }
  std::size_t OutstandingHeapBlocks() const { return heap_.size(); }
  // Every block handed out since the last Reset, freed or not.
  struct AllocationTotals {
    std::uint64_t coTaskMem = 0;  // platform strings and CoTaskMemAlloc
    std::uint64_t bstrs = 0;
    std::uint64_t heap = 0;  // the library's own heap
  };
  const AllocationTotals& Allocations() const { return allocations_; }
  int ComDepth() const;

  // Why the card asked for could not be loaded, in the card reader's words
  // (the file and the place of the fault); empty when it was loaded. While it
  // is set, creating the device enumerator fails with CardNotLoaded. Reset
  // clears it.
  void SetCardError(std::string error);
  const std::string& CardError() const { return cardError_; }
  // True the first time it is asked after the card error was set: the
  // error is told to the user once, not at every creation.
  bool FirstReportOfCardError();

  // --- used by the simulated objects and runtime ---
  // A call under way holds the service's lock until it is answered.
  struct Call {
    std::size_t record = SIZE_MAX;
    std::optional<HRESULT> injected;
    LockHolder held;
  };
  // Makes the changes due before this call, counts the call, answers it by the first fault rule it
  // matches and, while recording, logs a copy of `args` with the object and method filled in.
  Call Begin(const std::string& object, const char* method, const CallRecord& args,
             bool injectable);
  HRESULT Finish(const Call& call, HRESULT result);
  void Violation(std::string what);
  static bool FailsEarly(const Call& call) { return call.injected && FAILED(*call.injected); }

  // CoInitialize(Ex) and CoUninitialize on the calling thread.
  HRESULT EnterApartment(bool multithreaded);
  void LeaveApartment();

  void* AllocateCoTaskMem(std::size_t bytes);
  bool FreeCoTaskMem(void* block);
  // Where the platform's own task allocator frees the service's blocks
  // (Windows), the world only hears of it: every block allocated and freed on
  // the service's thread. With `watchOthers`, blocks that others allocate there
  // (the BSTRs of the platform's string functions, say) must be freed by the
  // end too.
  void NoteTaskMemoryAllocated(void* block, bool watchOthers);
  void NoteTaskMemoryFreed(void* block);
  void NoteTaskMemoryMoved(void* from, void* to);  // reallocated elsewhere
  BSTR AllocateBstr(const WCHAR* text, UINT length, const char* method);
  bool FreeBstr(BSTR text);
  void* AllocateHeap(std::size_t bytes);
  bool FreeHeap(void* block);

  template <class Object, class... Args>
  Object* Create(Args&&... args) {
    auto object = std::make_unique<Object>(std::forward<Args>(args)...);
    Object* raw = object.get();
    objects_.push_back(std::move(object));
    return raw;
  }

 private:
  World() = default;
  ~World();

  // Logs an allocation call; false when a fault makes it fail.
  bool AllocationAllowed(const char* method);
  void* AllocateBlock(std::unordered_set<void*>& blocks, const char* method, std::size_t bytes);
  // Forgets a block being freed; a block not held is a recorded problem.
  bool Untrack(std::unordered_set<void*>& blocks, void* block, const char* freer);

  // How a rule's object or method pattern matches, worked out once when the
  // rule is injected: most rules name a method and leave the object "*".
  enum class Pattern : std::uint8_t { Any, Exact, Glob };
  struct ActiveRule {
    FaultRule rule;
    Pattern object = Pattern::Glob;
    Pattern method = Pattern::Glob;
    std::uint32_t seen = 0;
    std::uint32_t fired = 0;
  };
  static Pattern Classify(const std::string& pattern);
  static bool Matches(Pattern kind, const std::string& pattern, const char* text);
  std::vector<std::unique_ptr<Endpoint>> endpoints_;
  std::vector<std::unique_ptr<Adapter>> adapters_;
  std::map<std::pair<int, int>, std::string> defaults_;
  std::vector<IMMNotificationClient*> notificationClients_;
  struct VolumeCallback {
    const Endpoint* endpoint;
    IAudioEndpointVolumeCallback* callback;
  };
  std::vector<VolumeCallback> volumeCallbacks_;
  struct PartCallback {
    const Part* part;
    IID iid;
    IControlChangeNotify* callback;
  };
  std::vector<PartCallback> partCallbacks_;
  void TellDefault(EDataFlow flow, ERole role, const std::string* key);

  // What is told, queued for the service's thread.
  struct Notification {
    enum class Kind : std::uint8_t { State, Default, Volume, Part };
    Kind kind = Kind::State;
    std::u16string id;  // empty for a default that moved to none
    DWORD state = 0;
    EDataFlow flow = eRender;
    ERole role = eConsole;
    const Endpoint* endpoint = nullptr;  // Volume
    const Part* part = nullptr;          // Part
    IID iid{};                           // Part: the control's interface
    GUID context{};
    BOOL muted = FALSE;
    std::vector<float> scalars;  // the master, then each channel
  };
  using Clock = std::chrono::steady_clock;
  struct PendingChange {
    TimedChange timed;
    Clock::time_point due;
  };
  void Queue(Notification notification);
  void ApplyChangesBeforeCall(std::uint64_t call);
  void ApplyScheduled(const MachineChange& change);
  void WakeService();
  static void ServiceMain(void* world);
  void RunService();
  void Deliver(const Notification& notification);
  mutable ServiceLock lock_;
  ServiceThread thread_;
  std::deque<Notification> queue_;
  std::vector<PendingChange> timeline_;
  bool delivering_ = false;
  bool stopping_ = false;
  std::uint64_t changesApplied_ = 0;
  std::vector<ActiveRule> rules_;
  std::vector<CallRecord> calls_;
  std::vector<std::string> violations_;
  std::vector<std::unique_ptr<SimObject>> objects_;
  std::unordered_set<void*> coTaskMem_;
  std::unordered_set<void*> freedTaskMemory_;  // ours, freed and not handed out again
  std::unordered_set<void*> otherTaskMemory_;  // others', allocated and not yet freed
  std::unordered_set<void*> bstrs_;
  std::unordered_set<void*> heap_;
  static bool AnsweredEverywhere(const std::string& object, const char* method);

  std::uint64_t sequence_ = 0;
  std::uint64_t serviceSequence_ = 0;
  std::uint64_t faultsInjected_ = 0;
  AllocationTotals allocations_;
  UINT ansiCodePage_ = 1252;
  bool recording_ = true;
  bool aside_ = false;  // tested first: a host's calls pay one test for it
  std::thread::id asideThread_;
  std::string cardError_;
  bool cardErrorReported_ = false;
};

// What creating the device enumerator answers while the card could not be
// loaded: HRESULT_FROM_WIN32(ERROR_BAD_FORMAT).
constexpr HRESULT CardNotLoaded = static_cast<HRESULT>(0x8007000Bu);

// Where the service meets its platform. On Windows the first call makes the
// calling thread the service's, starts watching the task allocator and installs
// the first card; on Linux there is nothing to do. The service's CoTaskMem
// blocks come from the C heap on Linux and the task allocator on Windows; its
// BSTRs from the simulated runtime on Linux and the platform's on Windows.
namespace edge {
void AttachService();
// Loads a card file as VelmoraSimLoadCard does (0, or 1 with the reason in
// `error` and the service emptied); `namedBy` is the environment variable that
// gave the path, for the messages.
int LoadCardFileTelling(const char* path, const std::string& namedBy, char* error,
                        std::size_t size);
void* AllocateTaskMemory(std::size_t bytes);
void FreeTaskMemory(void* block);
BSTR AllocateBstr(const std::u16string& text);
// A line for the user on standard error (and the debugger's output on
// Windows), for a host that knows nothing of the service.
void TellUser(const std::string& line);
// The process's ID, which a part's callbacks are told as the writer's.
DWORD ProcessId();
}  // namespace edge

// A short description of an HRESULT for messages.
std::string DescribeResult(HRESULT hr);
std::string Narrow(const std::u16string& text);
// The model keeps UTF-16 texts; the platform's WCHAR is char16_t here and
// wchar_t on Windows, of the same width.
std::u16string FromWide(const WCHAR* text);

}  // namespace sim
