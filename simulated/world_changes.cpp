// The machine changing while in use: endpoint states, defaults, levels and
// mutes; the timeline that changes it; and the notifications, delivered on the
// service's own thread.
#include <algorithm>
#include <cstring>

#include "com_object.h"
#include "simulated_audio.h"

namespace sim {

World::~World() {
#ifdef _WIN32
  // The process is ending: its other threads are gone already, perhaps with
  // the lock taken, so it is not waited for.
  thread_.Abandon();
#else
  {
    LockHolder held(lock_);
    stopping_ = true;
    lock_.WakeAll();
  }
  thread_.Join();
#endif
}

// Sets the new state and queues a State notification, then recomputes whether the endpoint's
// adapter is still present. Only when an active endpoint stops being active does it hand each
// default it held to another active endpoint of the same flow, or drop that default if none
// remains. Apply calls this with lock_ already held.
void World::SetEndpointState(Endpoint& endpoint, DWORD state) {
  LockHolder held(lock_);
  const bool leaves = endpoint.state == DEVICE_STATE_ACTIVE && state != DEVICE_STATE_ACTIVE;
  endpoint.state = state;
  Notification told;
  told.kind = Notification::Kind::State;
  told.id = endpoint.id;
  told.state = state;
  Queue(std::move(told));
  // An adapter stays present while at least one endpoint leading to it is in any state other than
  // DEVICE_STATE_NOTPRESENT, this endpoint included.
  if (endpoint.connectedTo != nullptr) {
    // An adapter is removed once no endpoint leading to it is present.
    Adapter& adapter = *endpoint.connectedTo->adapter;
    adapter.removed = true;
    for (const auto& each : endpoints_)
      if (each->connectedTo != nullptr && each->connectedTo->adapter == &adapter &&
          each->state != DEVICE_STATE_NOTPRESENT)
        adapter.removed = false;
  }
  if (!leaves) return;
  // The endpoint's own state was written above, so it can no longer be chosen here; the first
  // active endpoint of the same flow, in endpoints_ order, inherits the defaults.
  const Endpoint* successor = nullptr;
  for (const auto& each : endpoints_)
    if (each->flow == endpoint.flow && each->state == DEVICE_STATE_ACTIVE) {
      successor = each.get();
      break;
    }
  // Each (flow, role) pair is gathered first and told only after defaults_ is settled, so a
  // notification never describes a half-updated table.
  std::vector<std::pair<int, int>> moved;
  for (auto entry = defaults_.begin(); entry != defaults_.end();) {
    if (entry->second != endpoint.key) {
      ++entry;
      continue;
    }
    moved.push_back(entry->first);
    if (successor != nullptr) {
      entry->second = successor->key;
      ++entry;
    } else {
      // With no successor the default is removed; TellDefault is then given no key, and clients
      // receive a null device id.
      entry = defaults_.erase(entry);
    }
  }
  for (const auto& [flow, role] : moved)
    TellDefault(static_cast<EDataFlow>(flow), static_cast<ERole>(role),
                successor != nullptr ? &successor->key : nullptr);
}

// Records the default and queues its notification under one hold of the lock, so the table and the
// notification stay in step.
void World::ChangeDefault(EDataFlow flow, ERole role, const std::string& key) {
  LockHolder held(lock_);
  SetDefault(flow, role, key);
  TellDefault(flow, role, &key);
}

void World::TellDefault(EDataFlow flow, ERole role, const std::string* key) {
  // An unknown key or a null one leaves told.id empty, which Deliver turns into a null id.
  const Endpoint* endpoint = key != nullptr ? FindEndpoint(*key) : nullptr;
  Notification told;
  told.kind = Notification::Kind::Default;
  told.flow = flow;
  told.role = role;
  if (endpoint != nullptr) told.id = endpoint->id;
  Queue(std::move(told));
}

namespace {

// The platform maps levels to its own audio-tapered scalar; the simulation
// places a level linearly in decibels within the endpoint's range.
float ScalarOf(float levelDb, const EndpointVolumeModel& volume) {
  // An empty or inverted range, or a NaN bound, gives full scale rather than a division by zero or
  // a NaN.
  if (!(volume.maxDb > volume.minDb)) return 1.0f;
  // With a range of -96 to 0 dB, a level of -48 dB gives 0.5; a level of -100 dB gives a negative
  // value, which is clamped to 0.
  const float scalar = (levelDb - volume.minDb) / (volume.maxDb - volume.minDb);
  return std::min(1.0f, std::max(0.0f, scalar));
}

}  // namespace

// Builds one snapshot of mute, master and per-channel scalars at the time of the change, so a
// later change cannot alter what this notification reports.
void World::TellVolume(const Endpoint& endpoint, LPCGUID context) {
  LockHolder held(lock_);
  // Nothing is built for nobody: a write costs the same as without callbacks.
  if (std::none_of(volumeCallbacks_.begin(), volumeCallbacks_.end(),
                   [&](const auto& each) { return each.endpoint == &endpoint; }))
    return;
  Notification told;
  told.kind = Notification::Kind::Volume;
  told.endpoint = &endpoint;
  if (context != nullptr) told.context = *context;
  told.muted = endpoint.volume.mute != FALSE ? TRUE : FALSE;
  // scalars[0] is the master level and the channels follow in order; Deliver relies on that
  // layout.
  told.scalars.push_back(ScalarOf(endpoint.volume.masterDb, endpoint.volume));
  for (const float channel : endpoint.volume.channelDb)
    told.scalars.push_back(ScalarOf(channel, endpoint.volume));
  Queue(std::move(told));
}

// Duplicates are kept, so a callback registered twice for the same part and interface is told
// twice.
HRESULT World::RegisterPartCallback(const Part& part, const IID& iid,
                                    IControlChangeNotify* callback) {
  if (callback == nullptr) return E_POINTER;
  LockHolder held(lock_);
  partCallbacks_.push_back({&part, iid, callback});
  return S_OK;
}

HRESULT World::UnregisterPartCallback(const Part& part, IControlChangeNotify* callback) {
  if (callback == nullptr) return E_POINTER;
  LockHolder held(lock_);
  const auto end = std::remove_if(
      partCallbacks_.begin(), partCallbacks_.end(),
      [&](const PartCallback& each) { return each.part == &part && each.callback == callback; });
  // Every registration matching both part and callback is removed, not just the first.
  if (end == partCallbacks_.end()) return E_NOTFOUND;
  partCallbacks_.erase(end, partCallbacks_.end());
  return S_OK;
}

// Queues nothing unless a callback is registered for this exact part and interface id.
void World::TellPart(const Part& part, const IID& iid, LPCGUID context) {
  LockHolder held(lock_);
  if (std::none_of(partCallbacks_.begin(), partCallbacks_.end(),
                   [&](const PartCallback& each) { return each.part == &part && each.iid == iid; }))
    return;
  Notification told;
  told.kind = Notification::Kind::Part;
  told.part = &part;
  told.iid = iid;
  if (context != nullptr) told.context = *context;
  Queue(std::move(told));
}

// Returns an empty string on success, or a reason the change was refused, and leaves the world
// untouched when it refuses. changesApplied_ counts only accepted changes.
std::string World::Apply(const MachineChange& change) {
  LockHolder held(lock_);
  Endpoint* endpoint = FindEndpoint(change.endpoint);
  if (endpoint == nullptr) return "no endpoint \"" + change.endpoint + "\"";
  switch (change.kind) {
    case MachineChange::Kind::State:
      if (change.state != DEVICE_STATE_ACTIVE && change.state != DEVICE_STATE_DISABLED &&
          change.state != DEVICE_STATE_NOTPRESENT && change.state != DEVICE_STATE_UNPLUGGED)
        return "no such state " + std::to_string(change.state);
      SetEndpointState(*endpoint, change.state);
      break;
    case MachineChange::Kind::Default:
      // The endpoint's current state is checked, so a default cannot be given to an endpoint that
      // has been disabled or unplugged.
      if (endpoint->state != DEVICE_STATE_ACTIVE)
        return "\"" + change.endpoint +
               "\" is not active, and only an active endpoint is a default";
      // -1 stands for every role; for example, role 1 sets only the role whose value is 1, while
      // -1 sets console through communications.
      if (change.role < -1 || change.role > eCommunications)
        return "no such role " + std::to_string(change.role);
      for (int role = eConsole; role <= eCommunications; ++role)
        if (change.role == -1 || change.role == role)
          ChangeDefault(endpoint->flow, static_cast<ERole>(role), endpoint->key);
      break;
    case MachineChange::Kind::Level: {
      EndpointVolumeModel& volume = endpoint->volume;
      // The test is written negated so that a NaN level is refused too.
      if (!(change.levelDb >= volume.minDb && change.levelDb <= volume.maxDb))
        return "the level lies outside the endpoint's range";
      volume.masterDb = change.levelDb;
      // Every channel takes the master level, so the notification reports a flat balance.
      std::fill(volume.channelDb.begin(), volume.channelDb.end(), change.levelDb);
      TellVolume(*endpoint, nullptr);
      break;
    }
    case MachineChange::Kind::Mute:
      // A mute request that matches the present state changes nothing and queues no notification.
      if ((endpoint->volume.mute != FALSE) != change.mute) {
        endpoint->volume.mute = change.mute ? TRUE : FALSE;
        TellVolume(*endpoint, nullptr);
      }
      break;
  }
  ++changesApplied_;
  return {};
}

// A change runs either afterMs from now on the service thread, or once the call count reaches
// beforeCall; only timed changes wake the service.
void World::Schedule(TimedChange change) {
  LockHolder held(lock_);
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(change.afterMs);
  const bool timed = !change.beforeCall;
  timeline_.push_back({std::move(change), due});
  if (timed) WakeService();
}

void World::ApplyChangesBeforeCall(std::uint64_t call) {
  // Applied in the order scheduled; an entry applied is gone before the next
  // is made, so a change that calls back into the world sees a settled list.
  for (std::size_t i = 0; i < timeline_.size();) {
    // For example, an entry with beforeCall 3 is kept when call is 2 and applied when call is 3 or
    // later.
    if (!timeline_[i].timed.beforeCall || *timeline_[i].timed.beforeCall > call) {
      ++i;
      continue;
    }
    const MachineChange change = timeline_[i].timed.change;
    timeline_.erase(timeline_.begin() + static_cast<std::ptrdiff_t>(i));
    ApplyScheduled(change);
  }
}

// A refused change is reported to the user and skipped, and the rest of the timeline goes on.
void World::ApplyScheduled(const MachineChange& change) {
  const std::string refused = Apply(change);
  if (!refused.empty())
    edge::TellUser("simulated Core Audio service: a change of the timeline was passed over: " +
                   refused);
}

HRESULT World::RegisterNotificationClient(IMMNotificationClient* client) {
  if (client == nullptr) return E_POINTER;
  LockHolder held(lock_);
  notificationClients_.push_back(client);
  return S_OK;
}

// Only the first matching registration is removed.
HRESULT World::UnregisterNotificationClient(IMMNotificationClient* client) {
  if (client == nullptr) return E_POINTER;
  LockHolder held(lock_);
  const auto found = std::find(notificationClients_.begin(), notificationClients_.end(), client);
  if (found == notificationClients_.end()) return E_NOTFOUND;
  notificationClients_.erase(found);
  return S_OK;
}

HRESULT World::RegisterVolumeCallback(const Endpoint& endpoint,
                                      IAudioEndpointVolumeCallback* callback) {
  if (callback == nullptr) return E_POINTER;
  LockHolder held(lock_);
  volumeCallbacks_.push_back({&endpoint, callback});
  return S_OK;
}

// Removes a single registration, the first whose endpoint and callback both match.
HRESULT World::UnregisterVolumeCallback(const Endpoint& endpoint,
                                        IAudioEndpointVolumeCallback* callback) {
  if (callback == nullptr) return E_POINTER;
  LockHolder held(lock_);
  const auto found = std::find_if(
      volumeCallbacks_.begin(), volumeCallbacks_.end(),
      [&](const auto& each) { return each.endpoint == &endpoint && each.callback == callback; });
  if (found == volumeCallbacks_.end()) return E_NOTFOUND;
  volumeCallbacks_.erase(found);
  return S_OK;
}

// Waits only for the notification being delivered now, not for those still queued.
void World::AwaitDelivery() {
  LockHolder held(lock_);
  // The service's own thread unregistering from a callback must not wait for itself.
  if (thread_.IsCurrent()) return;
  while (delivering_) lock_.Wait(UINT32_MAX);
}

// Returns once the queue is empty and nothing is being delivered; RunService wakes waiters when
// its queue runs dry.
void World::WaitForDeliveries() {
  LockHolder held(lock_);
  if (thread_.IsCurrent()) return;
  while (!queue_.empty() || delivering_) lock_.Wait(UINT32_MAX);
}

// State and Default notifications are dropped when no client is registered.
void World::Queue(Notification notification) {
  // TellVolume and TellPart build a notification only for a callback there.
  const bool forClients = notification.kind == Notification::Kind::State ||
                          notification.kind == Notification::Kind::Default;
  if (forClients && notificationClients_.empty()) return;
  queue_.push_back(std::move(notification));
  WakeService();
}

void World::WakeService() {
  // The service thread is started lazily, on the first notification or timed change.
  if (!thread_.Running()) thread_.Start(&World::ServiceMain, this);
  lock_.WakeAll();
}

void World::ServiceMain(void* world) { static_cast<World*>(world)->RunService(); }

// Runs holding the lock, releasing it only while waiting and while delivering.
void World::RunService() {
  LockHolder held(lock_);
  while (!stopping_) {
    // The changes that are due, in the order scheduled.
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    // Entries are erased before they are applied, so Apply may schedule or change things without
    // upsetting this loop.
    for (std::size_t i = 0; i < timeline_.size();) {
      const PendingChange& pending = timeline_[i];
      if (pending.timed.beforeCall) {
        ++i;
        continue;
      }
      if (pending.due > now) {
        next = next ? std::min(*next, pending.due) : pending.due;
        ++i;
        continue;
      }
      const MachineChange change = pending.timed.change;
      timeline_.erase(timeline_.begin() + static_cast<std::ptrdiff_t>(i));
      ApplyScheduled(change);
    }
    if (!queue_.empty()) {
      // One notification per pass, so changes that fell due during a slow delivery are applied
      // before the next one is delivered.
      const Notification notification = std::move(queue_.front());
      queue_.pop_front();
      delivering_ = true;
      // The lock is released during delivery so that callbacks can call back into the world, for
      // example to unregister, without deadlock.
      held.Release();
      Deliver(notification);
      held = LockHolder(lock_);
      delivering_ = false;
      // Wakes AwaitDelivery and WaitForDeliveries, which wait on delivering_.
      lock_.WakeAll();
      continue;
    }
    lock_.WakeAll();  // for WaitForDeliveries
    if (!next) {
      lock_.Wait(UINT32_MAX);
      continue;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count();
    // At least 1 ms, so a due time less than a millisecond away does not become a zero wait and
    // spin.
    lock_.Wait(static_cast<std::uint32_t>(std::max<long long>(1, wait)));
  }
}

// The callback lists are copied at delivery time: callbacks registered after the notification was
// queued are told, and those unregistered in the meantime are not.
void World::Deliver(const Notification& notification) {
  // Whom to tell is read under the lock, and told without it.
  std::vector<IMMNotificationClient*> clients;
  std::vector<IAudioEndpointVolumeCallback*> callbacks;
  std::vector<IControlChangeNotify*> partCallbacks;
  {
    LockHolder held(lock_);
    clients = notificationClients_;
    for (const VolumeCallback& each : volumeCallbacks_)
      if (each.endpoint == notification.endpoint) callbacks.push_back(each.callback);
    for (const PartCallback& each : partCallbacks_)
      if (each.part == notification.part && each.iid == notification.iid)
        partCallbacks.push_back(each.callback);
  }
  const auto id = reinterpret_cast<LPCWSTR>(notification.id.c_str());
  switch (notification.kind) {
    case Notification::Kind::State:
      for (IMMNotificationClient* client : clients)
        client->OnDeviceStateChanged(id, notification.state);
      break;
    case Notification::Kind::Default:
      for (IMMNotificationClient* client : clients)
        client->OnDefaultDeviceChanged(notification.flow, notification.role,
                                       notification.id.empty() ? nullptr : id);
      break;
    case Notification::Kind::Volume: {
      // The structure ends in one channel's level and is allocated for all of them.
      const std::size_t channels = notification.scalars.size() - 1;
      std::vector<unsigned char> block(sizeof(AUDIO_VOLUME_NOTIFICATION_DATA) +
                                       (channels > 0 ? channels - 1 : 0) * sizeof(float));
      auto* data = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(block.data());
      data->guidEventContext = notification.context;
      data->bMuted = notification.muted;
      data->fMasterVolume = notification.scalars[0];
      data->nChannels = static_cast<UINT>(channels);
      std::memcpy(data->afChannelVolumes, notification.scalars.data() + 1,
                  channels * sizeof(float));
      for (IAudioEndpointVolumeCallback* callback : callbacks) callback->OnNotify(data);
      break;
    }
    case Notification::Kind::Part:
      for (IControlChangeNotify* callback : partCallbacks)
        callback->OnNotify(edge::ProcessId(), &notification.context);
      break;
  }
}

}  // namespace sim
