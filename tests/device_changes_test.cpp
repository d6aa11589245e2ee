// The library with a card open while the machine changes under it: an
// endpoint unplugged, disabled or removed, and the default moved. Every case
// ends, as every test does, with nothing leaked and COM balanced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "VelmoraSound.h"
#include "mixer_test.h"
#include "objects.h"
#include "platform/com_holders.h"
#include "reference_cards.h"
#include "reference_ids.h"
#include "service_control.h"

namespace {

constexpr const char* SpeakersId = sim::reference_ids::whole_ids::Speakers;
constexpr const char* HeadphonesId = sim::reference_ids::whole_ids::Headphones;

// Keeps what the service tells it, one line per notification.
class RecordingClient final : public IMMNotificationClient {
 public:
  std::vector<std::string> told;
  std::thread::id toldOn;  // the thread of the last notification

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
    toldOn = std::this_thread::get_id();
    told.push_back("state " + Text(id) + " " + std::to_string(state));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override {
    told.push_back("added " + Text(id));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override {
    told.push_back("removed " + Text(id));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                   LPCWSTR id) override {
    told.push_back("default " + std::to_string(flow) + " " + std::to_string(role) + " " +
                   (id == nullptr ? std::string("null") : Text(id)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY) override {
    told.push_back("property " + Text(id));
    return S_OK;
  }

 private:
  static std::string Text(LPCWSTR id) {
    std::string text;
    for (; *id != 0; ++id) text += static_cast<char>(*id);  // the reference IDs are ASCII
    return text;
  }
};

ComPtr<IMMDeviceEnumerator> NewEnumerator() {
  ComPtr<IMMDeviceEnumerator> enumerator;
  CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                   __uuidof(IMMDeviceEnumerator), enumerator.put_void());
  return enumerator;
}

class DeviceChangesTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    sim::InstallReferenceMachine(world());
  }
};

// The speakers leave the active state under an open card: their endpoint
// volume answers AUDCLNT_E_DEVICE_INVALIDATED, so the master's exports refuse
// with status 2, and the count of playback endpoints drops. Back in the active
// state, a new opening reads the master again.
TEST_F(DeviceChangesTest, AnEndpointThatLeavesTheActiveStateIsRefusedUntilItIsBack) {
  for (std::uint32_t state :
       {DEVICE_STATE_UNPLUGGED, DEVICE_STATE_DISABLED, DEVICE_STATE_NOTPRESENT}) {
    SCOPED_TRACE(state);
    ASSERT_EQ(OpenSoundCard(sim::reference_ids::Speakers, nullptr, nullptr), 0);
    int status = -1;
    EXPECT_EQ(GetMasterVolume(&status), 100);
    EXPECT_EQ(status, 0);

    ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, state), 0);
    status = -1;
    GetMasterVolume(&status);
    EXPECT_EQ(status, 2);
    status = -1;
    GetMasterMute(&status);
    EXPECT_EQ(status, 2);
    status = -1;
    SetMasterMute(1, &status);
    EXPECT_EQ(status, 1);  // as for any write the platform refuses
    unsigned count = 0;
    EXPECT_EQ(GetNumberPlayDevices(&count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(CloseSoundCard(1), 0);  // the restore's writes are refused, and nothing leaks

    ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_ACTIVE), 0);
    ASSERT_EQ(OpenSoundCard(sim::reference_ids::Speakers, nullptr, nullptr), 0);
    status = -1;
    EXPECT_EQ(GetMasterVolume(&status), 100);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(CloseSoundCard(0), 0);
  }
}

// An adapter's controls keep working while any endpoint leading to it is
// present (unplugged or disabled counts), and answer
// AUDCLNT_E_DEVICE_INVALIDATED once none is: a removed USB device.
class AdapterRemovalTest : public MixerTest {};

TEST_F(AdapterRemovalTest, AnAdapterAnswersUntilNoEndpointOfItIsPresent) {
  sim::Adapter& usb = world().AddAdapter("usb", u"{usb}");
  usb.Connector("jack", u"Speaker");
  usb.Subunit("tone", u"Tone").Bass(-12, 12, 1);
  usb.Subunit("sum", u"Sum");
  usb.Connector("dac", u"DAC");
  usb.Connector("mic", u"Mic");
  usb.Connector("side", u"Sidetone");
  usb.Path({"dac", "sum", "tone", "jack"}).Path({"mic", "sum"});
  sim::Endpoint& headset = AddPlayback("headset", u"{headset}", u"Headset");
  headset.connectedTo = &usb["jack"];
  sim::Endpoint& sidetone = AddPlayback("sidetone", u"{sidetone}", u"Sidetone");
  sidetone.connectedTo = &usb["side"];

  ASSERT_EQ(OpenSoundCard("{headset}", nullptr, nullptr), 0);
  double level = 0;
  int status = -1;
  GetBass(&level, &status);
  ASSERT_EQ(status, 0);
  const struct {
    const char* id;
    std::uint32_t state;
    int bassStatus;
  } steps[] = {
      {"{headset}", DEVICE_STATE_UNPLUGGED, 0},    // a pulled jack: the adapter stays
      {"{headset}", DEVICE_STATE_NOTPRESENT, 0},   // the sidetone endpoint is still present
      {"{sidetone}", DEVICE_STATE_NOTPRESENT, 2},  // none is: the adapter is gone
      {"{sidetone}", DEVICE_STATE_DISABLED, 0},    // one is present again
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.id) + " " + std::to_string(step.state));
    ASSERT_EQ(VelmoraSimSetEndpointState(step.id, step.state), 0);
    status = -1;
    GetBass(&level, &status);
    EXPECT_EQ(status, step.bassStatus);
  }
  EXPECT_EQ(CloseSoundCard(1), 0);
}

// A default that leaves the active state moves to the first active endpoint
// of its flow, and stays there when the endpoint comes back; a default set
// anew is what the next OpenDefaultDevices takes.
TEST_F(DeviceChangesTest, TheDefaultMovesAsTheMachineChanges) {
  char playback[256] = {}, line[256] = {}, mic[256] = {};
  ASSERT_EQ(VelmoraSimSetDefaultEndpoint(HeadphonesId, -1), 0);
  ASSERT_EQ(OpenDefaultDevices(), 0);
  GetDeviceNames(playback, line, mic);
  EXPECT_STREQ(playback, "Headphones (USB Audio Device)");

  ASSERT_EQ(VelmoraSimSetEndpointState(HeadphonesId, DEVICE_STATE_UNPLUGGED), 0);
  ASSERT_EQ(OpenDefaultDevices(), 0);
  GetDeviceNames(playback, line, mic);
  EXPECT_STREQ(playback, "Speakers (High Definition Audio Device)");

  ASSERT_EQ(VelmoraSimSetEndpointState(HeadphonesId, DEVICE_STATE_ACTIVE), 0);
  ASSERT_EQ(OpenDefaultDevices(), 0);
  GetDeviceNames(playback, line, mic);
  EXPECT_STREQ(playback, "Speakers (High Definition Audio Device)");
  EXPECT_EQ(CloseSoundCard(0), 0);

  // With no active playback endpoint left there is no default at all.
  ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_NOTPRESENT), 0);
  ASSERT_EQ(VelmoraSimSetEndpointState(HeadphonesId, DEVICE_STATE_DISABLED), 0);
  EXPECT_EQ(world().DefaultKey(eRender, eConsole), nullptr);
  EXPECT_EQ(OpenDefaultDevices(), 1);
  EXPECT_EQ(CloseSoundCard(0), 0);
}

// A registered client is told each state change and each default that moves,
// a null ID when a flow is left without one; once unregistered it is told
// nothing, and one left registered is a problem at the end.
TEST_F(DeviceChangesTest, RegisteredClientsAreToldEachChange) {
  ComApartment com;
  ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
  ASSERT_TRUE(enumerator);
  RecordingClient client;
  EXPECT_EQ(enumerator->RegisterEndpointNotificationCallback(nullptr), E_POINTER);
  ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
  ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_UNPLUGGED), 0);
  ASSERT_EQ(VelmoraSimSetEndpointState(HeadphonesId, DEVICE_STATE_NOTPRESENT), 0);
  ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_ACTIVE), 0);
  ASSERT_EQ(VelmoraSimSetDefaultEndpoint(SpeakersId, eMultimedia), 0);
  VelmoraSimWaitForNotifications();
  EXPECT_NE(client.toldOn, std::this_thread::get_id());  // the service's own thread
  const std::string speakers = SpeakersId, headphones = HeadphonesId;
  EXPECT_EQ(client.told,
            (std::vector<std::string>{"state " + speakers + " 8", "default 0 0 " + headphones,
                                      "default 0 1 " + headphones, "default 0 2 " + headphones,
                                      "state " + headphones + " 4", "default 0 0 null",
                                      "default 0 1 null", "default 0 2 null",
                                      "state " + speakers + " 1", "default 0 1 " + speakers}));
  EXPECT_THAT(world().Problems(), ::testing::Contains("1 notification client(s) still registered"));
  ASSERT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
  EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), E_NOTFOUND);
  ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_DISABLED), 0);
  VelmoraSimWaitForNotifications();
  EXPECT_EQ(client.told.size(), 10u);
}

// Keeps what an endpoint volume's callback is told; with `reader`, it reads the
// master level back from within the callback, as hosts do.
class VolumeRecorder final : public IAudioEndpointVolumeCallback {
 public:
  struct Told {
    GUID context;
    BOOL muted;
    float master;
    std::vector<float> channels;
    float readBack;
  };
  std::vector<Told> told;
  IAudioEndpointVolume* reader = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override {
    Told each{data->guidEventContext, data->bMuted, data->fMasterVolume, {}, 1.0f};
    each.channels.assign(data->afChannelVolumes, data->afChannelVolumes + data->nChannels);
    if (reader != nullptr) reader->GetMasterVolumeLevel(&each.readBack);
    told.push_back(each);
    return S_OK;
  }
};

ComPtr<IAudioEndpointVolume> SpeakersVolume(ComPtr<IMMDeviceEnumerator>& enumerator) {
  ComPtr<IMMDevice> speakers;
  ComPtr<IAudioEndpointVolume> volume;
  const std::u16string id(SpeakersId, SpeakersId + std::strlen(SpeakersId));
  if (enumerator->GetDevice(reinterpret_cast<LPCWSTR>(id.c_str()), speakers.put()) == S_OK)
    speakers->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr,
                       volume.put_void());
  return volume;
}

// An endpoint volume's callbacks are told of every change: the library's
// writes through the exports and another application's, which the library
// then reads. A callback may
// call the service. Once unregistered, a callback is told nothing, and it can
// be unregistered while its endpoint is gone.
TEST_F(DeviceChangesTest, EndpointVolumeCallbacksAreToldEveryChange) {
  ComApartment com;
  ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
  ASSERT_TRUE(enumerator);
  ComPtr<IAudioEndpointVolume> volume = SpeakersVolume(enumerator);
  ASSERT_TRUE(volume);
  VolumeRecorder recorder;
  recorder.reader = volume.get();
  EXPECT_EQ(volume->RegisterControlChangeNotify(nullptr), E_POINTER);
  ASSERT_EQ(volume->RegisterControlChangeNotify(&recorder), S_OK);
  EXPECT_THAT(world().Problems(),
              ::testing::Contains("1 endpoint volume callback(s) still registered"));

  ASSERT_EQ(OpenSoundCard(sim::reference_ids::Speakers, nullptr, nullptr), 0);
  int status = -1;
  SetMasterMute(1, &status);
  ASSERT_EQ(status, StatusOk);
  ASSERT_EQ(VelmoraSimSetEndpointLevel(SpeakersId, -65.25f), 0);  // the bottom of the range
  ASSERT_EQ(VelmoraSimSetEndpointMute(SpeakersId, 0), 0);
  ASSERT_EQ(VelmoraSimSetEndpointMute(SpeakersId, 0), 0);  // no change, nothing told
  VelmoraSimWaitForNotifications();
  EXPECT_EQ(GetMasterVolume(&status), 0);  // the other application's level, read by the library
  EXPECT_EQ(GetMasterMute(&status), 0);
  EXPECT_EQ(VelmoraSimSetEndpointLevel(SpeakersId, 1.0f), 1);    // above the range
  EXPECT_EQ(VelmoraSimSetEndpointLevel("{no such}", -6.0f), 1);  // no endpoint

  ASSERT_EQ(recorder.told.size(), 3u);
  const GUID none{};
  // The library writes without an event context, as another application here.
  EXPECT_EQ(std::memcmp(&recorder.told[0].context, &none, sizeof none), 0);
  EXPECT_TRUE(recorder.told[0].muted);
  EXPECT_EQ(std::memcmp(&recorder.told[1].context, &none, sizeof none), 0);
  EXPECT_EQ(recorder.told[1].master, 0.0f);
  EXPECT_EQ(recorder.told[1].channels, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(recorder.told[1].readBack, -65.25f);
  EXPECT_FALSE(recorder.told[2].muted);

  ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_NOTPRESENT), 0);
  EXPECT_EQ(volume->UnregisterControlChangeNotify(&recorder), S_OK);
  EXPECT_EQ(volume->UnregisterControlChangeNotify(&recorder), E_NOTFOUND);
  ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_ACTIVE), 0);
  ASSERT_EQ(VelmoraSimSetEndpointMute(SpeakersId, 1), 0);
  VelmoraSimWaitForNotifications();
  EXPECT_EQ(recorder.told.size(), 3u);
  EXPECT_EQ(CloseSoundCard(0), 0);
}

// Keeps the writers' process IDs a part's callback is told.
class ControlRecorder final : public IControlChangeNotify {
 public:
  std::vector<DWORD> senders;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnNotify(DWORD sender, LPCGUID) override {
    senders.push_back(sender);
    return S_OK;
  }
};

// A part's callback is told each write of the control it watches (the
// library's bass, one write a channel), not of the part's other controls, and
// only a control the part has can be watched. It can be unregistered while
// the device is gone.
TEST_F(DeviceChangesTest, PartCallbacksAreToldTheWritesOfTheirControl) {
  sim::Adapter* hda = nullptr;
  for (const auto& adapter : world().Adapters())
    if (adapter->key == "hda") hda = adapter.get();
  ASSERT_NE(hda, nullptr);
  ComPtr<IPart> tone;
  tone.attach(world().Create<sim::PartObject>((*hda)["tone"]));
  ControlRecorder bass;
  EXPECT_EQ(tone->RegisterControlChangeCallback(__uuidof(IAudioMute), &bass), E_NOINTERFACE);
  EXPECT_EQ(tone->RegisterControlChangeCallback(__uuidof(IAudioBass), nullptr), E_POINTER);
  ASSERT_EQ(tone->RegisterControlChangeCallback(__uuidof(IAudioBass), &bass), S_OK);
  EXPECT_THAT(world().Problems(),
              ::testing::Contains("1 part control callback(s) still registered"));

  ASSERT_EQ(OpenSoundCard(sim::reference_ids::Speakers, nullptr, nullptr), 0);
  int status = -1;
  SetBass(6.0, &status);
  ASSERT_EQ(status, StatusOk);
  SetTreble(6.0, &status);
  ASSERT_EQ(status, StatusOk);
  VelmoraSimWaitForNotifications();
  EXPECT_EQ(bass.senders, std::vector<DWORD>(2, static_cast<DWORD>(getpid())));

  ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_NOTPRESENT), 0);
  EXPECT_EQ(tone->UnregisterControlChangeCallback(&bass), S_OK);
  EXPECT_EQ(tone->UnregisterControlChangeCallback(&bass), E_NOTFOUND);
  ASSERT_EQ(VelmoraSimSetEndpointState(SpeakersId, DEVICE_STATE_ACTIVE), 0);
  SetBass(3.0, &status);
  VelmoraSimWaitForNotifications();
  EXPECT_EQ(bass.senders.size(), 2u);
  EXPECT_EQ(CloseSoundCard(0), 0);
}

// Calls from several threads at once, while the timeline changes the machine
// on the service's own: every call, reference and allocation is counted, and
// nothing is lost or misused.
TEST_F(DeviceChangesTest, TheServiceCountsCallsFromEveryThread) {
  ComApartment com;
  ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
  ASSERT_TRUE(enumerator);
  ComPtr<IAudioEndpointVolume> volume = SpeakersVolume(enumerator);
  ASSERT_TRUE(volume);
  char error[256];
  for (int step = 0; step < 20; ++step) {
    const std::string entry =
        "{\"afterMs\": " + std::to_string(step) +
        ", \"endpoint\": \"headphones\", \"mute\": " + (step % 2 == 0 ? "true" : "false") + "}";
    ASSERT_EQ(VelmoraSimScheduleChange(entry.c_str(), error, sizeof error), 0) << error;
  }
  const std::uint64_t before = VelmoraSimInjectableCalls();
  constexpr int kThreads = 4, kCalls = 2000;
  std::vector<std::thread> threads;
  for (int each = 0; each < kThreads; ++each)
    threads.emplace_back([&volume, &enumerator] {
      for (int call = 0; call < kCalls; ++call) {
        volume->AddRef();
        float level = 0.0f;
        volume->GetMasterVolumeLevel(&level);
        LPWSTR id = nullptr;
        ComPtr<IMMDevice> device;
        if (enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put()) == S_OK &&
            device->GetId(&id) == S_OK)
          CoTaskMemFree(id);
        volume->Release();
      }
    });
  for (std::thread& thread : threads) thread.join();
  while (VelmoraSimChangesApplied() < 20) std::this_thread::yield();
  // Each round: the read, the default's lookup, its ID and that ID's allocation.
  EXPECT_EQ(VelmoraSimInjectableCalls() - before, 4u * kThreads * kCalls);
  EXPECT_EQ(world().FindEndpoint("headphones")->volume.mute, FALSE);
  EXPECT_THAT(world().Violations(), ::testing::IsEmpty());
}

// A change keyed to a call comes just before it, exactly: the library's next
// read after the card opened meets the unplugged endpoint. A change keyed to
// milliseconds is made on the service's thread.
TEST_F(DeviceChangesTest, TheTimelineMakesEachChangeAtItsMoment) {
  ASSERT_EQ(OpenSoundCard(sim::reference_ids::Speakers, nullptr, nullptr), 0);
  int status = -1;
  const std::uint64_t before = VelmoraSimInjectableCalls();
  EXPECT_EQ(GetMasterVolume(&status), 100);
  const std::uint64_t perRead = VelmoraSimInjectableCalls() - before;
  // Before the last call of the next read.
  const std::string unplug =
      "{\"beforeCall\": " + std::to_string(VelmoraSimInjectableCalls() + perRead) +
      ", \"endpoint\": \"speakers\", \"state\": \"unplugged\"}";
  char error[256];
  ASSERT_EQ(VelmoraSimScheduleChange(unplug.c_str(), error, sizeof error), 0) << error;
  EXPECT_EQ(VelmoraSimChangesApplied(), 0u);
  GetMasterVolume(&status);
  EXPECT_EQ(status, StatusFailed);
  EXPECT_EQ(VelmoraSimChangesApplied(), 1u);
  EXPECT_THAT(world().CallsTo("speakers.volume", "*").back().result, AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(world().CallsTo("speakers.volume", "*").end()[-2].result, S_OK);
  EXPECT_EQ(CloseSoundCard(0), 0);

  ASSERT_EQ(VelmoraSimScheduleChange(R"({"afterMs": 1, "endpoint": "speakers", "state": "active"})",
                                     error, sizeof error),
            0)
      << error;
  while (VelmoraSimChangesApplied() < 2) std::this_thread::yield();
  EXPECT_EQ(world().FindEndpoint("speakers")->state, DEVICE_STATE_ACTIVE);
}

// A timeline entry is read as a card's is, and refused with the reason.
TEST_F(DeviceChangesTest, ABadTimelineEntryIsRefusedWithItsReason) {
  const struct {
    const char* entry;
    const char* reason;
  } cases[] = {
      {R"({"endpoint": "speakers", "state": "unplugged"})", "give one of \"afterMs\""},
      {R"({"afterMs": 1, "beforeCall": 2, "endpoint": "speakers", "mute": true})",
       "give one of \"afterMs\""},
      {R"({"afterMs": 1, "endpoint": "nowhere", "mute": true})", "no endpoint \"nowhere\""},
      {R"({"afterMs": 1, "endpoint": "speakers"})", "give one change"},
      {R"({"afterMs": 1, "endpoint": "speakers", "mute": true, "level": -6})", "give one change"},
      {R"({"afterMs": 1, "endpoint": "speakers", "level": 3})", "outside the endpoint's range"},
      {R"({"afterMs": 1, "endpoint": "speakers", "default": "everyone"})", "\"all\""},
      {R"({"afterMs": 1, "endpoint": "speakers", "state": "gone"})", "\"unplugged\""},
      {R"({"afterMs": -1, "endpoint": "speakers", "mute": true})", "a whole number"},
      {R"({"afterMs": 1, "endpoint": "speakers", "mute": true, "when": 2})", "unknown field"},
      {"not json", "parse error"},
  };
  for (const auto& each : cases) {
    char error[512] = "untouched";
    EXPECT_EQ(VelmoraSimScheduleChange(each.entry, error, sizeof error), 1) << each.entry;
    EXPECT_THAT(error, ::testing::HasSubstr(each.reason)) << each.entry;
  }
  EXPECT_EQ(VelmoraSimScheduleChange(nullptr, nullptr, 0), 1);
}

// The control functions refuse what names no endpoint, no state and no role.
TEST_F(DeviceChangesTest, TheControlFunctionsRefuseWhatTheyCannotDo) {
  EXPECT_EQ(VelmoraSimSetEndpointState("{no such endpoint}", DEVICE_STATE_UNPLUGGED), 1);
  EXPECT_EQ(VelmoraSimSetEndpointState(nullptr, DEVICE_STATE_UNPLUGGED), 1);
  EXPECT_EQ(VelmoraSimSetEndpointState(SpeakersId, 3), 1);
  EXPECT_EQ(VelmoraSimSetDefaultEndpoint(SpeakersId, 3), 1);
  EXPECT_EQ(VelmoraSimSetDefaultEndpoint("{no such endpoint}", -1), 1);
  ASSERT_EQ(VelmoraSimSetEndpointState(HeadphonesId, DEVICE_STATE_UNPLUGGED), 0);
  EXPECT_EQ(VelmoraSimSetDefaultEndpoint(HeadphonesId, 0), 1);  // not active
}

}  // namespace
