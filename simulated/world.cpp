/*
 * Holds the single World that the simulated service runs through: the endpoint and adapter models,
 * the live COM objects, the call log, the fault rules and the bookkeeping for memory handed across
 * the boundary. Every object call is bracketed by Begin and Finish. Begin takes the world's lock,
 * numbers the call, applies scheduled changes before service calls, lets at most one fault rule
 * fire and records the call. Finish then settles the answer and writes it into the record. The
 * allocation wrappers track CoTaskMem, BSTR and library heap blocks so Problems can report leaks
 * and double frees. SimObject counts references and treats any use after the last release as a
 * violation.
 */
#ifdef _WIN32
#include <audioclient.h>  // AUDCLNT_E_DEVICE_INVALIDATED
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com_object.h"
#include "simulated_audio.h"

namespace sim {

namespace {

// The calling thread's COM apartment, as CoInitialize(Ex) left it.
enum class Apartment { None, SingleThreaded, MultiThreaded };
// Per-thread state, because COM initialisation is tracked per thread: depth counts the successful
// CoInitialize calls still unbalanced.
struct ThreadCom {
  Apartment apartment = Apartment::None;
  int depth = 0;
};
thread_local ThreadCom threadCom;

// Recursive match where '*' stands for any run of characters, including none; "ep*.volume" matches
// "ep1.volume" once '*' has taken "1".
bool GlobMatches(const char* pattern, const char* text) {
  if (*pattern == 0) return *text == 0;
  if (*pattern == '*') {
    // Tries every split, the empty one first, and stops after testing the split at the end of the
    // text.
    for (const char* rest = text;; ++rest) {
      if (GlobMatches(pattern + 1, rest)) return true;
      if (*rest == 0) return false;
    }
  }
  return *pattern == *text && GlobMatches(pattern + 1, text + 1);
}

// Compares two texts by hand: strcmp would be intercepted, and under the
// fuzzer every call's comparison with a rule would feed its comparison
// tracing, on texts that are not the library's input.
bool SameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

}  // namespace

// The runtime's own functions (COM initialisation, text conversion, the
// library's heap) are the service's on Linux only; on Windows the platform
// answers them. Creating the enumerator and the service's own allocations
// happen on both.
bool World::AnsweredEverywhere(const std::string& object, const char* method) {
  // Cheap for the object calls, which are most: their labels are not 7 long
  // or do not start with 'r' ("runtime").
  if (object.size() != 7 || object[0] != 'r' || object != "runtime") return true;
  // Of the runtime's calls, only these two count as service calls on every platform.
  return SameText(method, "CoCreateInstance") || SameText(method, "CoTaskMemAlloc");
}

World& World::Get() {
  static World world;
  return world;
}

// Returns the world to its empty state between runs, under the lock.
void World::Reset() {
  LockHolder held(lock_);
  // Objects go first because they hold references into the endpoint and adapter models cleared
  // next.
  objects_.clear();  // before the models they point to
  endpoints_.clear();
  adapters_.clear();
  defaults_.clear();
  notificationClients_.clear();
  volumeCallbacks_.clear();
  partCallbacks_.clear();
  queue_.clear();
  timeline_.clear();
  changesApplied_ = 0;
  rules_.clear();
  calls_.clear();
  violations_.clear();
  // The set is moved out first so each outstanding block is released exactly once, straight
  // through the platform allocator, without going back through the tracking in this class.
  const std::unordered_set<void*> outstanding = std::move(coTaskMem_);
  coTaskMem_.clear();
  for (void* block : outstanding) edge::FreeTaskMemory(block);
  freedTaskMemory_.clear();
  otherTaskMemory_.clear();
  // Each tracked BSTR points just past its 4-byte length prefix, so the malloc'd block starts that
  // many bytes earlier.
  for (void* text : bstrs_) std::free(static_cast<char*>(text) - sizeof(std::uint32_t));
  for (void* block : heap_) std::free(block);
  bstrs_.clear();
  heap_.clear();
  sequence_ = 0;
  serviceSequence_ = 0;
  faultsInjected_ = 0;
  allocations_ = {};
  ansiCodePage_ = 1252;
  recording_ = true;
  cardError_.clear();
  cardErrorReported_ = false;
  // Only the calling thread's COM state is reset; other threads keep theirs.
  threadCom = {};
}

void World::SetCardError(std::string error) {
  cardError_ = std::move(error);
  cardErrorReported_ = false;
}

// True just once per card error, so the error is reported a single time until SetCardError sets it
// again.
bool World::FirstReportOfCardError() {
  if (cardError_.empty() || cardErrorReported_) return false;
  cardErrorReported_ = true;
  return true;
}

Endpoint& World::AddEndpoint(Endpoint endpoint) {
  // Gives each channel the master level, so channelDb always has channelCount entries before the
  // endpoint is stored.
  endpoint.volume.channelDb.resize(endpoint.volume.channelCount, endpoint.volume.masterDb);
  endpoints_.push_back(std::make_unique<Endpoint>(std::move(endpoint)));
  return *endpoints_.back();
}

Adapter& World::AddAdapter(std::string key, std::u16string deviceId) {
  auto adapter = std::make_unique<Adapter>();
  adapter->key = std::move(key);
  adapter->deviceId = std::move(deviceId);
  adapters_.push_back(std::move(adapter));
  return *adapters_.back();
}

Endpoint* World::FindEndpoint(const std::string& key) {
  for (auto& endpoint : endpoints_)
    if (endpoint->key == key) return endpoint.get();
  return nullptr;
}

void World::SetDefault(EDataFlow flow, ERole role, const std::string& key) {
  defaults_[{flow, role}] = key;
}

const std::string* World::DefaultKey(EDataFlow flow, ERole role) const {
  const auto found = defaults_.find({flow, role});
  return found == defaults_.end() ? nullptr : &found->second;
}

// Classifying once when a rule is injected saves each call from scanning the pattern: "*" matches
// all, no '*' means exact comparison, anything else is a glob.
World::Pattern World::Classify(const std::string& pattern) {
  if (pattern == "*") return Pattern::Any;
  return pattern.find('*') == std::string::npos ? Pattern::Exact : Pattern::Glob;
}

bool World::Matches(Pattern kind, const std::string& pattern, const char* text) {
  switch (kind) {
    case Pattern::Any:
      return true;
    case Pattern::Exact:
      return SameText(pattern.c_str(), text);
    case Pattern::Glob:
      break;
  }
  return GlobMatches(pattern.c_str(), text);
}

void World::Inject(FaultRule rule) {
  LockHolder held(lock_);
  ActiveRule active;
  active.object = Classify(rule.object);
  active.method = Classify(rule.method);
  active.rule = std::move(rule);
  rules_.push_back(std::move(active));
}

// Both arguments are glob patterns, so CallsTo("ep1*", "Get*") returns every logged Get call on
// ep1's objects, in call order.
std::vector<CallRecord> World::CallsTo(const std::string& object, const std::string& method) const {
  std::vector<CallRecord> matching;
  for (const CallRecord& call : calls_)
    if (GlobMatches(object.c_str(), call.object.c_str()) &&
        GlobMatches(method.c_str(), call.method.c_str()))
      matching.push_back(call);
  return matching;
}

// Remembers the thread, so only that thread's calls bypass recording and injection while the flag
// is set.
void World::SetAside(bool aside) {
  LockHolder held(lock_);
  aside_ = aside;
  asideThread_ = std::this_thread::get_id();
}

World::Call World::Begin(const std::string& object, const char* method, const CallRecord& args,
                         bool injectable) {
  Call call;
  call.held = LockHolder(lock_);
  // The lock is still taken, but calls set aside on this thread are neither numbered, injected nor
  // recorded.
  if (aside_ && asideThread_ == std::this_thread::get_id()) return call;
  std::uint64_t sequence = 0;
  if (injectable) {
    sequence = ++sequence_;
    const bool serviceCall = AnsweredEverywhere(object, method);
    if (serviceCall) {
      ++serviceSequence_;
      // Scheduled model changes are applied against the service call count, so a change is placed
      // among the service's own calls whatever other calls happen.
      if (!timeline_.empty()) ApplyChangesBeforeCall(serviceSequence_);
    }
    for (ActiveRule& active : rules_) {
      const FaultRule& rule = active.rule;
      if (rule.serviceCallsOnly && !serviceCall) continue;
      // A service-only rule counts its fromSequence against service calls; any other rule counts
      // against all injectable calls.
      const std::uint64_t position = rule.serviceCallsOnly ? serviceSequence_ : sequence;
      if (!Matches(active.method, rule.method, method) ||
          !Matches(active.object, rule.object, object.c_str()))
        continue;
      if (rule.index && args.index != rule.index) continue;
      if (rule.iid && !(args.iid && *args.iid == *rule.iid)) continue;
      if (rule.fromSequence && position < *rule.fromSequence) continue;
      ++active.seen;
      // seen counts every matching call, including ones after the rule is spent; with skip 2 and
      // times 1, the third matching call fails and later ones pass.
      if (active.seen <= rule.skip || active.fired >= rule.times) continue;
      ++active.fired;
      ++faultsInjected_;
      // The first rule in injection order that fires wins, and later rules are not consulted or
      // counted for this call.
      call.injected = rule.result;
      break;
    }
  }
  // Calls are recorded even when nothing is injected, and a non-injectable call is logged with
  // sequence 0.
  if (recording_) {
    CallRecord& record = calls_.emplace_back(args);
    record.sequence = sequence;
    record.object = object;
    record.method = method;
    call.record = calls_.size() - 1;
  }
  return call;
}

HRESULT World::Finish(const Call& call, HRESULT result) {
  // An injected failure stands whatever the method did; an injected success
  // code replaces S_OK once the outputs are delivered.
  HRESULT answered = result;
  // A failure code always replaces the method's answer; a success code like S_FALSE replaces only
  // S_OK, so an injected S_FALSE on a call that returned E_INVALIDARG still answers E_INVALIDARG.
  if (call.injected && (FAILED(*call.injected) || result == S_OK)) answered = *call.injected;
  // Only a call that Begin recorded has its result written; the lock kept by call.held is still
  // held here.
  if (call.record < calls_.size()) calls_[call.record].result = answered;
  return answered;
}

void World::Violation(std::string what) {
  LockHolder held(lock_);
  violations_.push_back(std::move(what));
  // With the variable set, the first violation prints and aborts, so a debugger stops at the
  // offending call.
  if (std::getenv("SIM_ABORT_ON_VIOLATION") != nullptr) {
    std::fprintf(stderr, "simulated audio: %s\n", violations_.back().c_str());
    std::abort();
  }
}

// Sums the counts of objects not yet released; released objects stay listed until CollectReleased
// removes them.
std::size_t World::LiveReferences() const {
  LockHolder held(lock_);
  std::size_t references = 0;
  for (const auto& object : objects_)
    if (!object->released()) references += object->references();
  return references;
}

std::size_t World::LiveObjects() const {
  LockHolder held(lock_);
  std::size_t live = 0;
  for (const auto& object : objects_)
    if (!object->released()) ++live;
  return live;
}

std::vector<const SimObject*> World::LiveObjectList() const {
  LockHolder held(lock_);
  std::vector<const SimObject*> live;
  for (const auto& object : objects_)
    if (!object->released()) live.push_back(object.get());
  return live;
}

// Released objects are kept poisoned so late calls can be caught; only this drops them.
void World::CollectReleased() {
  LockHolder held(lock_);
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [](const auto& object) { return object->released(); }),
                 objects_.end());
}

int World::ComDepth() const { return threadCom.depth; }

// The first successful call on a thread answers S_OK, later ones in the same mode S_FALSE; asking
// for the other mode answers RPC_E_CHANGED_MODE and leaves the depth unchanged, so no matching
// CoUninitialize is expected.
HRESULT World::EnterApartment(bool multithreaded) {
  const Apartment wanted = multithreaded ? Apartment::MultiThreaded : Apartment::SingleThreaded;
  if (threadCom.apartment != Apartment::None && threadCom.apartment != wanted)
    return RPC_E_CHANGED_MODE;
  threadCom.apartment = wanted;
  return ++threadCom.depth == 1 ? S_OK : S_FALSE;
}

// An unbalanced CoUninitialize is recorded as a violation rather than letting depth go negative.
void World::LeaveApartment() {
  if (threadCom.depth == 0) {
    Violation("CoUninitialize without a matching successful CoInitialize");
    return;
  }
  if (--threadCom.depth == 0) threadCom.apartment = Apartment::None;
}

// Collects everything a run left behind: live objects, registrations, unfreed blocks, recorded
// violations and this thread's COM depth.
std::vector<std::string> World::Problems() const {
  LockHolder held(lock_);
  std::vector<std::string> problems;
  for (const auto& object : objects_)
    if (!object->released())
      problems.push_back("reference leaked: " + object->label() + " (" +
                         std::to_string(object->references()) + " held)");
  if (!notificationClients_.empty())
    problems.push_back(std::to_string(notificationClients_.size()) +
                       " notification client(s) still registered");
  if (!volumeCallbacks_.empty())
    problems.push_back(std::to_string(volumeCallbacks_.size()) +
                       " endpoint volume callback(s) still registered");
  if (!partCallbacks_.empty())
    problems.push_back(std::to_string(partCallbacks_.size()) +
                       " part control callback(s) still registered");
  if (!coTaskMem_.empty())
    problems.push_back(std::to_string(coTaskMem_.size()) + " CoTaskMem block(s) not freed");
  if (!bstrs_.empty()) problems.push_back(std::to_string(bstrs_.size()) + " BSTR(s) not freed");
  if (!otherTaskMemory_.empty())
    problems.push_back(std::to_string(otherTaskMemory_.size()) +
                       " block(s) of the platform's task allocator not freed (BSTRs, strings)");
  if (!heap_.empty())
    problems.push_back(std::to_string(heap_.size()) + " library heap block(s) not freed");
  problems.insert(problems.end(), violations_.begin(), violations_.end());
  if (threadCom.depth != 0)
    problems.push_back("COM left initialised " + std::to_string(threadCom.depth) +
                       " time(s) on this thread");
  return problems;
}

// Each allocation is a "runtime" call so a fault rule can fail it; when FailsEarly holds, the call
// is finished with the injected code and no block is made.
bool World::AllocationAllowed(const char* method) {
  const Call call = Begin("runtime", method, {}, true);
  Finish(call, FailsEarly(call) ? *call.injected : S_OK);
  return !FailsEarly(call);
}

void* World::AllocateBlock(std::unordered_set<void*>& blocks, const char* method,
                           std::size_t bytes) {
  if (!AllocationAllowed(method)) return nullptr;
  // A zero-byte request is rounded to one byte so a successful allocation is never null.
  void* block = &blocks == &coTaskMem_ ? edge::AllocateTaskMemory(bytes == 0 ? 1 : bytes)
                                       : std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) return nullptr;
  // A block now claimed by the service is no longer counted as the platform allocator's.
  otherTaskMemory_.erase(block);
  blocks.insert(block);
  ++(&blocks == &heap_ ? allocations_.heap : allocations_.coTaskMem);
  return block;
}

// Removes the block from its set; a block not in it is reported as a violation and must not be
// freed again.
bool World::Untrack(std::unordered_set<void*>& blocks, void* block, const char* freer) {
  if (blocks.erase(block) != 0) return true;
  Violation(std::string(freer) + " of a block that is not allocated (freed twice?)");
  return false;
}

void* World::AllocateCoTaskMem(std::size_t bytes) {
  LockHolder held(lock_);
  return AllocateBlock(coTaskMem_, "CoTaskMemAlloc", bytes);
}

bool World::FreeCoTaskMem(void* block) {
  LockHolder held(lock_);
  // Freeing null succeeds without a record, as CoTaskMemFree allows.
  if (block == nullptr) return true;
  if (!Untrack(coTaskMem_, block, "CoTaskMemFree")) return false;
  edge::FreeTaskMemory(block);
  return true;
}

// Called when the platform allocator hands out a block; an address reused after a free no longer
// counts as freed.
void World::NoteTaskMemoryAllocated(void* block, bool watchOthers) {
  LockHolder held(lock_);
  freedTaskMemory_.erase(block);
  // Until AllocateBlock claims it as the service's.
  if (watchOthers) otherTaskMemory_.insert(block);
}

// Follows a reallocation: the new address takes over whichever set held the old one.
void World::NoteTaskMemoryMoved(void* from, void* to) {
  LockHolder held(lock_);
  freedTaskMemory_.erase(to);
  if (coTaskMem_.erase(from) != 0) {
    coTaskMem_.insert(to);
  } else if (otherTaskMemory_.erase(from) != 0) {
    otherTaskMemory_.insert(to);
  }
}

// Blocks freed directly by the platform leave the tracking; a block the service had handed out
// moves to freedTaskMemory_, so a second free of it is a violation, while unknown blocks are
// ignored.
void World::NoteTaskMemoryFreed(void* block) {
  LockHolder held(lock_);
  if (otherTaskMemory_.erase(block) != 0) return;
  if (coTaskMem_.erase(block) != 0) {
    freedTaskMemory_.insert(block);
  } else if (freedTaskMemory_.count(block) != 0) {
    Violation("CoTaskMemFree of a block that is not allocated (freed twice?)");
  }
}

// Lays out a BSTR: a 4-byte byte count, the text, then a zero WCHAR from calloc; length 3 gives a
// 6-byte count in a 12-byte block.
BSTR World::AllocateBstr(const WCHAR* text, UINT length, const char* method) {
  LockHolder held(lock_);
  if (!AllocationAllowed(method)) return nullptr;
  const std::uint32_t bytes = length * sizeof(WCHAR);
  auto* block = static_cast<char*>(std::calloc(1, sizeof(std::uint32_t) + bytes + sizeof(WCHAR)));
  std::memcpy(block, &bytes, sizeof bytes);
  auto* result = reinterpret_cast<BSTR>(block + sizeof(std::uint32_t));
  // A null text gives a zero-filled string of the requested length.
  if (text != nullptr) std::memcpy(result, text, bytes);
  bstrs_.insert(result);
  ++allocations_.bstrs;
  return result;
}

bool World::FreeBstr(BSTR text) {
  LockHolder held(lock_);
  if (text == nullptr) return true;
  if (!Untrack(bstrs_, text, "SysFreeString")) return false;
  // Steps back over the length prefix to free the block AllocateBstr made.
  std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
  return true;
}

void* World::AllocateHeap(std::size_t bytes) {
  LockHolder held(lock_);
  return AllocateBlock(heap_, "LibraryMalloc", bytes);
}

bool World::FreeHeap(void* block) {
  LockHolder held(lock_);
  if (block == nullptr) return true;
  if (!Untrack(heap_, block, "LibraryFree")) return false;
  std::free(block);
  return true;
}

// --- SimObject ---

World::Call SimObject::Begin(const char* method, CallRecord args) {
  return Begin(method, std::move(args), true);
}

World::Call SimObject::BeginEvenIfGone(const char* method) { return Begin(method, {}, false); }

// Every path takes the world's lock first, so the released check and the recording see a
// consistent state.
World::Call SimObject::Begin(const char* method, CallRecord args, bool answerGone) {
  World& world = World::Get();
  const LockHolder held = world.Hold();
  // A call on a released object is logged without fault injection, reported as a violation and
  // answered E_UNEXPECTED.
  if (released_) {
    world.Violation("call to " + label_ + "." + method + " after its last release");
    World::Call call = world.Begin(label_, method, args, false);
    call.injected = E_UNEXPECTED;
    return call;
  }
  ++calls_;
  World::Call call = world.Begin(label_, method, args, true);
  // BeginEvenIfGone stops here, so its call is answered even when the device is gone.
  if (!answerGone) return call;
  const bool gone = (adapter_ != nullptr && adapter_->removed) ||
                    (endpoint_ != nullptr && endpoint_->state != DEVICE_STATE_ACTIVE);
  // A gone device answers AUDCLNT_E_DEVICE_INVALIDATED unless an injected result that FailsEarly
  // reports already stands.
  if (gone && !World::FailsEarly(call)) call.injected = AUDCLNT_E_DEVICE_INVALIDATED;
  return call;
}

ULONG SimObject::CountAddRef() {
  World& world = World::Get();
  const LockHolder held = world.Hold();
  // Reference counting is logged but never injectable, so rules cannot fail AddRef or Release.
  world.Begin(label_, "AddRef", {}, false);
  if (released_) {
    world.Violation("AddRef on " + label_ + " after its last release");
    return 0;
  }
  return ++references_;
}

ULONG SimObject::CountRelease() {
  World& world = World::Get();
  const LockHolder held = world.Hold();
  world.Begin(label_, "Release", {}, false);
  if (released_) {
    world.Violation("Release of " + label_ + " past zero");
    return 0;
  }
  // The object stays in the world's list after this; it is dropped only by CollectReleased or
  // Reset.
  if (--references_ == 0) released_ = true;  // poisoned: any later call is a violation
  return references_;
}

// --- descriptions ---

std::string DescribeResult(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "S_OK";
    case S_FALSE:
      return "S_FALSE";
    case E_FAIL:
      return "E_FAIL";
    case E_NOINTERFACE:
      return "E_NOINTERFACE";
    case E_NOTIMPL:
      return "E_NOTIMPL";
    case E_POINTER:
      return "E_POINTER";
    case E_INVALIDARG:
      return "E_INVALIDARG";
    case E_OUTOFMEMORY:
      return "E_OUTOFMEMORY";
    case E_NOTFOUND:
      return "E_NOTFOUND";
    case E_UNEXPECTED:
      return "E_UNEXPECTED";
    case RPC_E_CHANGED_MODE:
      return "RPC_E_CHANGED_MODE";
    case CO_E_NOTINITIALIZED:
      return "CO_E_NOTINITIALIZED";
    case CardNotLoaded:
      return "HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)";
    // Any other code is shown as eight hex digits; "0x", the digits and the terminator fit the
    // 16-byte buffer.
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
      return text;
    }
  }
}

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  // Keeps ASCII as is and turns every other code unit, including each half of a surrogate pair,
  // into one '?'.
  for (char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
  return narrow;
}

// Expects a non-null, zero-terminated string and copies it unit by unit up to the terminator.
std::u16string FromWide(const WCHAR* text) {
  static_assert(sizeof(WCHAR) == sizeof(char16_t));
  std::u16string wide;
  for (; *text != 0; ++text) wide += static_cast<char16_t>(*text);
  return wide;
}

}  // namespace sim
