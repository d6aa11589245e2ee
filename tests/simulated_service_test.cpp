// The platform's stand-in answers as the platform documents, and its accounting
// catches what a library could do wrong.
#include <cstdlib>
#include <cstring>
#include <thread>

#include "mixer_test.h"
#include "objects.h"
#include "service_control.h"

namespace {

// Each test starts from MixerTest's fresh world with one playback endpoint, "spk". COM is
// initialised on the test thread and an enumerator is made through the simulated runtime; TearDown
// undoes all of this in reverse order.
class SimulatedServiceTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    sim::Endpoint& speakers = AddPlayback("spk", u"{render-1}", u"Speakers");
    // The -40 to 6 dB range is what the volume test's refusals rely on: 6.5 and -40.5 both fall
    // outside it.
    speakers.volume.minDb = -40.0f;
    speakers.volume.maxDb = 6.0f;
    // This is the first initialisation on the thread, so it gives S_OK; the runtime test below
    // expects S_FALSE from a second one.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The enumerator is created the way a library would create it, so its later calls are counted
    // and can be faulted.
    ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                               __uuidof(IMMDeviceEnumerator), enumerator_.put_void()),
              S_OK);
  }
  void TearDown() override {
    // The enumerator is released while COM is still initialised, before CoUninitialize and before
    // the base class checks the accounting.
    enumerator_.reset();
    CoUninitialize();
    MixerTest::TearDown();
  }

  // Each call makes a new endpoint volume object through GetDevice and Activate. Objects of the
  // same endpoint share its levels and mute, which the volume test checks.
  ComPtr<IAudioEndpointVolume> ActivateVolume() {
    ComPtr<IMMDevice> device;
    EXPECT_EQ(enumerator_->GetDevice(u"{render-1}", device.put()), S_OK);
    ComPtr<IAudioEndpointVolume> volume;
    EXPECT_EQ(device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr,
                               volume.put_void()),
              S_OK);
    return volume;
  }

  // The bass of an adapter's tone part (local ID 1), behind a connector.
  ComPtr<IAudioBass> ActivateBass(const char16_t* adapterId) {
    // The connector takes place 0 and the tone subunit place 1, so the bass answers as local ID 1,
    // with a range of -12 to 12 dB in 1.5 dB steps. The tone part's object is made directly in the
    // world, not reached through an endpoint's topology.
    sim::Adapter& adapter = world().AddAdapter("hda", adapterId);
    adapter.Connector("in", u"In");
    adapter.Subunit("tone", u"Tone").Bass(-12.0f, 12.0f, 1.5f);
    ComPtr<IAudioBass> bass;
    ComPtr<IPart> tone;
    tone.attach(world().Create<sim::PartObject>(adapter["tone"]));
    EXPECT_EQ(tone->Activate(CLSCTX_INPROC_SERVER, __uuidof(IAudioBass), bass.put_void()), S_OK);
    return bass;
  }

  // Held for the whole test; tests that reset the world release or detach it first.
  ComPtr<IMMDeviceEnumerator> enumerator_;
};

TEST_F(SimulatedServiceTest, EndpointVolumeAnswersAsDocumented) {
  ComPtr<IAudioEndpointVolume> volume = ActivateVolume();
  EXPECT_EQ(volume->SetMute(TRUE, nullptr), S_OK);
  // Any nonzero BOOL counts as muting, so 2 finds the endpoint muted already and gets S_FALSE.
  EXPECT_EQ(volume->SetMute(2, nullptr), S_FALSE);  // already muted
  EXPECT_EQ(volume->SetMute(FALSE, nullptr), S_OK);
  // 6.5 is above the 6 dB maximum, channel 2 is past the endpoint's channels, and -40.5 is under
  // the -40 minimum; each is refused.
  EXPECT_EQ(volume->SetChannelVolumeLevel(0, 6.5f, nullptr), E_INVALIDARG);
  EXPECT_EQ(volume->SetChannelVolumeLevel(2, 0.0f, nullptr), E_INVALIDARG);
  EXPECT_EQ(volume->SetMasterVolumeLevel(-40.5f, nullptr), E_INVALIDARG);
  // Both the channel and the pointer are bad here; getting E_POINTER shows the pointer is checked
  // first.
  EXPECT_EQ(volume->GetChannelVolumeLevel(2, nullptr), E_POINTER);

  // Channel 1 at -3 dB and channel 0 at -9 dB give a master level of max(-3, -9) = -3.
  EXPECT_EQ(volume->SetChannelVolumeLevel(1, -3.0f, nullptr), S_OK);
  EXPECT_EQ(volume->SetChannelVolumeLevel(0, -9.0f, nullptr), S_OK);
  float level = 0.0f;
  EXPECT_EQ(volume->GetMasterVolumeLevel(&level), S_OK);
  EXPECT_EQ(level, -3.0f);  // the loudest channel

  // What one activation wrote, another sees.
  ComPtr<IAudioEndpointVolume> again = ActivateVolume();
  EXPECT_EQ(again->GetChannelVolumeLevel(0, &level), S_OK);
  EXPECT_EQ(level, -9.0f);
}

TEST_F(SimulatedServiceTest, FaultRulesSelectCallsAndKeepThePlatformsOutputRules) {
  // The rule matches only SetChannelVolumeLevel on channel 1 of spk.volume. skip lets the first
  // match through, times fails one match, and then the rule is spent. The channel 0 call never
  // matches.
  sim::FaultRule onChannelOne;
  onChannelOne.object = "spk.volume";
  onChannelOne.method = "SetChannelVolumeLevel";
  onChannelOne.index = 1u;
  onChannelOne.result = E_FAIL;
  onChannelOne.skip = 1;
  onChannelOne.times = 1;
  world().Inject(onChannelOne);

  ComPtr<IAudioEndpointVolume> volume = ActivateVolume();
  EXPECT_EQ(volume->SetChannelVolumeLevel(0, -1.0f, nullptr), S_OK);
  EXPECT_EQ(volume->SetChannelVolumeLevel(1, -1.0f, nullptr), S_OK);  // skipped once
  EXPECT_EQ(volume->SetChannelVolumeLevel(1, -2.0f, nullptr), E_FAIL);
  EXPECT_EQ(volume->SetChannelVolumeLevel(1, -2.0f, nullptr), S_OK);  // spent

  // A failure delivers nothing; a success code delivers the outputs.
  Fail("enumerator", "GetDevice", E_NOTFOUND);
  // The out pointer starts as a non-null junk value, so the check below proves the failing call
  // cleared it.
  IMMDevice* device = reinterpret_cast<IMMDevice*>(&onChannelOne);
  EXPECT_EQ(enumerator_->GetDevice(u"{render-1}", &device), E_NOTFOUND);
  EXPECT_EQ(device, nullptr);
  world().ClearFaults();
  // S_FALSE is a success code, so GetId still hands out the ID text in full.
  Fail("spk", "GetId", S_FALSE);
  ComPtr<IMMDevice> found;
  ASSERT_EQ(enumerator_->GetDevice(u"{render-1}", found.put()), S_OK);
  CoTaskMemText id;
  EXPECT_EQ(found->GetId(id.put()), S_FALSE);
  EXPECT_EQ(std::u16string(id.get()), u"{render-1}");

  // All four calls are logged, the skipped and spent ones too. Index 2, the third call, is the one
  // that failed, logged with its channel, level and null context.
  const auto failed = world().CallsTo("spk.volume", "SetChannelVolumeLevel");
  ASSERT_EQ(failed.size(), 4u);
  EXPECT_EQ(failed[2].result, E_FAIL);
  EXPECT_EQ(failed[2].index, 1u);
  EXPECT_EQ(failed[2].level, -2.0f);
  EXPECT_EQ(failed[2].nullContext, true);
  // One fault from the channel rule, one from GetDevice and one from GetId make three.
  EXPECT_EQ(world().FaultsInjected(), 3u);
}

TEST_F(SimulatedServiceTest, FaultsCanFollowTheCallSequence) {
  // EnumAudioEndpoints becomes counted call `next` and passes. The rule starts at next + 1 and
  // keeps failing GetCount and every allocation after it.
  const std::uint64_t next = world().InjectableCalls() + 1;
  sim::FaultRule persistent;
  persistent.fromSequence = next + 1;
  persistent.result = E_OUTOFMEMORY;
  world().Inject(persistent);
  UINT count = 0;
  ComPtr<IMMDeviceCollection> collection;
  EXPECT_EQ(enumerator_->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, collection.put()), S_OK);
  EXPECT_EQ(collection->GetCount(&count), E_OUTOFMEMORY);
  // The string and memory allocators are counted calls as well, so out-of-memory reaches them and
  // each returns null.
  EXPECT_EQ(SysAllocString(u"x"), nullptr);
  EXPECT_EQ(CoTaskMemAlloc(4), nullptr);
  EXPECT_EQ(LibraryMalloc(4), nullptr);
}

// A tool reads beside a host without moving what the card counts: calls set
// aside are answered but neither counted, logged nor faulted, and levels are
// read with no call at all.
TEST_F(SimulatedServiceTest, ReadsAsideMoveNoCountNorFault) {
  ComPtr<IAudioBass> bass = ActivateBass(u"{adapter}");
  ASSERT_TRUE(bass);
  // The bass is set to -4.5 dB before counting starts, so the read below has a known value to
  // return.
  ASSERT_EQ(bass->SetLevel(0, -4.5f, nullptr), S_OK);
  ComPtr<IAudioEndpointVolume> volume = ActivateVolume();
  sim::FaultRule once;
  // The rule names no object, so it fails the next counted GetLevel of any control, once.
  once.method = "GetLevel";
  once.times = 1;
  world().Inject(once);
  const std::uint64_t counted = world().InjectableCalls();
  const std::size_t logged = world().Calls().size();

  float level = 0.0f;
  // Between the two VelmoraSimSetAside calls, GetLevel is answered but neither counted, logged nor
  // faulted, so the one-time rule stays armed.
  VelmoraSimSetAside(1);
  EXPECT_EQ(bass->GetLevel(0, &level), S_OK);
  EXPECT_EQ(level, -4.5f);
  VelmoraSimSetAside(0);
  EXPECT_EQ(world().InjectableCalls(), counted);
  EXPECT_EQ(world().Calls().size(), logged);
  EXPECT_EQ(bass->GetLevel(0, &level), E_FAIL);  // the fault was kept for the next counted call

  // VelmoraSimControlLevels returns a control's channel count and writes no more than the capacity
  // it is given. The bass gives 2. The endpoint volume also has 2 but gets one slot, and channel 0
  // still reads its untouched 0 dB. A pointer the service did not make gives 0.
  double levels[4] = {};
  EXPECT_EQ(VelmoraSimControlLevels(bass.get(), levels, 4), 2u);
  EXPECT_EQ(levels[0], -4.5);
  EXPECT_EQ(VelmoraSimControlLevels(volume.get(), levels, 1), 2u);  // writes one of two
  EXPECT_EQ(levels[0], 0.0);
  EXPECT_EQ(VelmoraSimControlLevels(&level, levels, 4), 0u);  // not the service's
  // Only the faulted GetLevel was counted; reading levels through the control function made no
  // call.
  EXPECT_EQ(world().InjectableCalls(), counted + 1);
}

TEST_F(SimulatedServiceTest, AccountingCatchesLeaksDoubleReleasesAndUseAfterRelease) {
  ComPtr<IAudioEndpointVolume> volume = ActivateVolume();
  // detach passes the single reference to raw. The count then goes 1, 2, 1, 0, and the third
  // Release would take it below zero.
  IAudioEndpointVolume* raw = volume.detach();
  raw->AddRef();
  EXPECT_EQ(raw->Release(), 1u);
  EXPECT_EQ(raw->Release(), 0u);
  raw->Release();                                          // past zero
  // After its last release the object answers E_UNEXPECTED, and the use is recorded as a problem.
  EXPECT_EQ(raw->SetMute(TRUE, nullptr), E_UNEXPECTED);    // poisoned
  ComPtr<IAudioEndpointVolume> leaked = ActivateVolume();  // never released
  // The block is freed twice and the BSTR is never freed; both should be reported.
  WCHAR* block = sim::CoTaskMemCopy(u"x");
  CoTaskMemFree(block);
  CoTaskMemFree(block);
  BSTR text = SysAllocString(u"kept");
  (void)text;

  // The COM count of 1 comes from SetUp's CoInitialize, which nothing has balanced yet.
  const std::vector<std::string> problems = world().Problems();
  EXPECT_THAT(problems,
              ::testing::Contains(::testing::HasSubstr("Release of spk.volume past zero")));
  EXPECT_THAT(problems, ::testing::Contains(
                            ::testing::HasSubstr("spk.volume.SetMute after its last release")));
  EXPECT_THAT(problems, ::testing::Contains(::testing::HasSubstr("reference leaked: spk.volume")));
  EXPECT_THAT(problems, ::testing::Contains(::testing::HasSubstr("CoTaskMemFree of a block")));
  EXPECT_THAT(problems, ::testing::Contains(::testing::HasSubstr("1 BSTR(s) not freed")));
  EXPECT_THAT(problems, ::testing::Contains(::testing::HasSubstr("COM left initialised 1")));

  // Start again clean so that the fixture's own check passes.
  leaked.detach();
  // Both pointers are detached, so their destructors release nothing after the world reset.
  enumerator_.detach();
  CoUninitialize();
  world().Reset();
  // Initialising again gives TearDown's CoUninitialize a call to balance.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

// On Windows the platform's task allocator frees, and the service only hears of
// it through a malloc spy; the accounting follows the blocks the same way.
TEST_F(SimulatedServiceTest, FollowsTheBlocksWhereThePlatformsAllocatorFrees) {
  using ::testing::Contains;
  using ::testing::HasSubstr;
  using ::testing::Not;
  // The service's own block, freed through the spy, leaves nothing outstanding. Noting the same
  // address as allocated again starts a new life for it, so the next free is no double free.
  void* ours = world().AllocateCoTaskMem(8);
  world().NoteTaskMemoryFreed(ours);
  EXPECT_EQ(world().OutstandingCoTaskMem(), 0u);
  world().NoteTaskMemoryAllocated(ours, true);  // the address handed out again,
  world().NoteTaskMemoryFreed(ours);            // so this is no second free
  EXPECT_THAT(world().Problems(), Not(Contains(HasSubstr("freed twice"))));

  // Others' blocks count only while watched; a block moved by reallocation
  // stays counted, the service's as the service's.
  char unwatched = 0, watched = 0, moved = 0;
  // The block noted with false is not counted. The one noted with true is, and moving it carries
  // the watch over to &moved; until that is freed it shows as one outstanding block of the
  // platform's task allocator.
  world().NoteTaskMemoryAllocated(&unwatched, false);
  world().NoteTaskMemoryAllocated(&watched, true);
  world().NoteTaskMemoryMoved(&watched, &moved);
  EXPECT_THAT(world().Problems(), Contains(HasSubstr("1 block(s) of the platform's task")));
  world().NoteTaskMemoryFreed(&moved);
  // A service block moved onto &watched, which the earlier move left free, stays the service's: it
  // counts as 1 outstanding and clears on its free, with no task allocator problem.
  void* service = world().AllocateCoTaskMem(8);
  world().NoteTaskMemoryMoved(service, &watched);
  EXPECT_EQ(world().OutstandingCoTaskMem(), 1u);
  world().NoteTaskMemoryFreed(&watched);
  EXPECT_EQ(world().OutstandingCoTaskMem(), 0u);
  EXPECT_THAT(world().Problems(), Not(Contains(HasSubstr("task allocator"))));
  EXPECT_THAT(world().Problems(), Not(Contains(HasSubstr("freed twice"))));

  // &watched was already freed once above, so this second free is caught.
  world().NoteTaskMemoryFreed(&watched);
  EXPECT_THAT(world().Problems(), Contains(HasSubstr("freed twice")));
  // The spy only watched; the blocks are the C heap's here.
  std::free(ours);
  std::free(service);
  // As in the accounting test: enumerator released, COM balanced, world reset, COM initialised
  // again for TearDown.
  enumerator_.reset();
  CoUninitialize();
  world().Reset();
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

TEST_F(SimulatedServiceTest, ComRuntimeModelsApartmentsAndTheEnumeratorsCreation) {
  // SetUp already initialised this thread, so a second CoInitialize gives S_FALSE, and asking for
  // the multithreaded model fails with RPC_E_CHANGED_MODE. Only the S_FALSE call is balanced by
  // CoUninitialize, because a failed initialisation takes none.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  // object points at itself, so finding it null afterwards shows the failed creation cleared it;
  // IMMDevice's IID names no registered class.
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(__uuidof(IMMDevice), nullptr, CLSCTX_ALL,
                             __uuidof(IMMDeviceEnumerator), &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  // The right class asked for an interface it does not have gives E_NOINTERFACE.
  EXPECT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                             __uuidof(IAudioEndpointVolume), &object),
            E_NOINTERFACE);
  // A success code from the class's creation does not reach the caller: the
  // runtime hands the object over with S_OK, as Windows does.
  sim::FaultRule creation;
  creation.object = "runtime";
  creation.method = "CoCreateInstance";
  creation.result = S_FALSE;
  world().Inject(creation);
  IMMDeviceEnumerator* created = nullptr;
  EXPECT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                             __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&created)),
            S_OK);
  ASSERT_NE(created, nullptr);
  created->Release();
  // A thread that never initialised COM cannot create the enumerator.
  std::thread uninitialised([] {
    void* enumerator = nullptr;
    EXPECT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                               __uuidof(IMMDeviceEnumerator), &enumerator),
              CO_E_NOTINITIALIZED);
  });
  uninitialised.join();
}

// What vsmix marks as held and names by: an endpoint's own volume as well as
// a part's controls, each with the calls it has answered.
TEST_F(SimulatedServiceTest, HeldControlsListEndpointVolumesAndPartControlsWithTheirCalls) {
  // The adapter ID holds a non-ASCII character, and the list shows it as UTF-8 bytes. Each line
  // holds the adapter or endpoint ID, the part's local ID (or - for an endpoint volume), the
  // interface, and the calls answered so far.
  ComPtr<IAudioBass> bass = ActivateBass(u"{adapter-\u00e9}");
  ASSERT_TRUE(bass);
  ComPtr<IAudioEndpointVolume> volume = ActivateVolume();
  EXPECT_EQ(sim::ReadServiceLines(VelmoraSimHeldControls),
            (std::vector<std::string>{"{adapter-\xC3\xA9}\t1\tIAudioBass\t0",
                                      "{render-1}\t-\tIAudioEndpointVolume\t0"}));

  float level = 0.0f;
  BOOL muted = FALSE;
  // Two calls on the volume and one on the bass give the counts 2 and 1; AddRef and Release add
  // nothing.
  EXPECT_EQ(volume->GetMasterVolumeLevel(&level), S_OK);
  EXPECT_EQ(volume->GetMute(&muted), S_OK);
  EXPECT_EQ(bass->GetLevel(0, &level), S_OK);
  volume->AddRef();  // reference counting is not a call
  volume->Release();
  EXPECT_EQ(sim::ReadServiceLines(VelmoraSimHeldControls),
            (std::vector<std::string>{"{adapter-\xC3\xA9}\t1\tIAudioBass\t1",
                                      "{render-1}\t-\tIAudioEndpointVolume\t2"}));

  // An entry of the list handed out is the very object, with a reference added.
  ComPtr<IUnknown> second, expected;
  // Index 1 is the second line, the endpoint volume. Comparing the IUnknown pointers from both
  // sides checks that it is the same object.
  ASSERT_EQ(VelmoraSimHeldControl(1, second.put_void()), 0);
  ASSERT_EQ(volume->QueryInterface(__uuidof(IUnknown), expected.put_void()), S_OK);
  EXPECT_EQ(second.get(), expected.get());
  void* beyond = &level;
  // Index 2 is past the two entries: the result is 1 and the out pointer is cleared. A null out
  // pointer also gets 1.
  EXPECT_EQ(VelmoraSimHeldControl(2, &beyond), 1);
  EXPECT_EQ(beyond, nullptr);
  EXPECT_EQ(VelmoraSimHeldControl(0, nullptr), 1);
  second.reset();
  expected.reset();
  bass.reset();
  volume.reset();
  // With every reference released, no control is held and the list text is empty.
  EXPECT_EQ(sim::ReadServiceText(VelmoraSimHeldControls), "");
}

// Parts answer by their own local IDs (the place in the adapter unless given)
// and subtypes (GUID_NULL unless given), through the platform's calls; held
// controls are listed by local ID.
TEST_F(SimulatedServiceTest, AnswersLocalIdsAndSubtypesAsGiven) {
  sim::Adapter& adapter = world().AddAdapter("hda", u"{adapter}");
  sim::Part& jack = adapter.Connector("jack", u"Speaker");
  // Given IDs replace places: the jack answers as 0x10003 and the tone as 0x20001, while plain
  // keeps its place, 2. Places 0 and 1 belong to parts with other IDs, so they find nothing.
  jack.localId = 0x10003;
  jack.subType = {0xDFF21CE1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
  sim::Part& tone = adapter.Subunit("tone", u"Tone").Bass(-12.0f, 12.0f, 1.5f);
  tone.localId = 0x20001;
  adapter.Subunit("plain", u"Plain");  // place 2, no subtype
  // Attaching spk to the jack lets the adapter's topology be reached from the endpoint, as a
  // library would reach it.
  world().FindEndpoint("spk")->connectedTo = &jack;

  ComPtr<IMMDevice> device;
  ComPtr<IDeviceTopology> endpointTopology, topology;
  ComPtr<IConnector> connector, farSide;
  ComPtr<IPart> attached;
  ASSERT_EQ(enumerator_->GetDevice(u"{render-1}", device.put()), S_OK);
  ASSERT_EQ(
      device->Activate(__uuidof(IDeviceTopology), CLSCTX_ALL, nullptr, endpointTopology.put_void()),
      S_OK);
  ASSERT_EQ(endpointTopology->GetConnector(0, connector.put()), S_OK);
  ASSERT_EQ(connector->GetConnectedTo(farSide.put()), S_OK);
  ASSERT_EQ(farSide->QueryInterface(__uuidof(IPart), attached.put_void()), S_OK);
  // GetPartTopology gives the adapter's topology, through the part that the endpoint's connector
  // leads to.
  ASSERT_EQ(GetPartTopology(attached.get(), topology.put()), S_OK);

  const struct {
    UINT id;
    HRESULT found;
    const char16_t* name;
    GUID subType;
  } cases[] = {
      {0x10003, S_OK, u"Speaker", jack.subType},
      {0x20001, S_OK, u"Tone", GUID{}},
      {2, S_OK, u"Plain", GUID{}},
      {0, E_INVALIDARG, nullptr, GUID{}},  // a place that is no part's ID
      {1, E_INVALIDARG, nullptr, GUID{}},
      {0x10004, E_INVALIDARG, nullptr, GUID{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ComPtr<IPart> part;
    ASSERT_EQ(topology->GetPartById(c.id, part.put()), c.found);
    if (FAILED(c.found)) {
      EXPECT_FALSE(part);
      continue;
    }
    UINT id = 0;
    EXPECT_EQ(part->GetLocalId(&id), S_OK);
    EXPECT_EQ(id, c.id);
    CoTaskMemText name;
    EXPECT_EQ(part->GetName(name.put()), S_OK);
    EXPECT_EQ(std::u16string(name.get()), c.name);
    // The subtype is preset to a nonzero GUID, so GUID_NULL answers prove real writes.
    GUID subType = {0x1234, 0, 0, {}};
    EXPECT_EQ(part->GetSubType(&subType), S_OK);
    EXPECT_TRUE(subType == c.subType);
    EXPECT_EQ(part->GetSubType(nullptr), E_POINTER);
  }
  UINT attachedId = 0;
  EXPECT_EQ(attached->GetLocalId(&attachedId), S_OK);
  EXPECT_EQ(attachedId, 0x10003u);

  ComPtr<IPart> toneObject;
  ComPtr<IAudioBass> bass;
  ASSERT_EQ(topology->GetPartById(0x20001, toneObject.put()), S_OK);
  ASSERT_EQ(toneObject->Activate(CLSCTX_ALL, __uuidof(IAudioBass), bass.put_void()), S_OK);
  // 0x20001 is 2 × 65536 + 1 = 131073, the decimal form the held-controls line uses.
  EXPECT_EQ(sim::ReadServiceLines(VelmoraSimHeldControls),
            (std::vector<std::string>{"{adapter}\t131073\tIAudioBass\t0"}));
}

// A mux's input selector and a peak meter answer as documented; a part
// without them answers E_NOINTERFACE.
TEST_F(SimulatedServiceTest, InputSelectorAndPeakMeterAnswerAsDocumented) {
  sim::Adapter& adapter = world().AddAdapter("hda", u"{adapter}");
  // The line and mic connectors, with IDs 0x10001 and 0x10002, feed the mux. The mux starts with
  // mic selected and has a three-channel peak meter.
  adapter.Connector("line", u"Line").localId = 0x10001;
  adapter.Connector("mic", u"Mic").localId = 0x10002;
  sim::Part& mux = adapter.Subunit("mux", u"Wave In Select");
  mux.inputSelector = 0x10002;
  mux.peakMeter = 3;
  sim::Part& plain = adapter.Subunit("plain", u"Plain").Mute();
  adapter.Path({"line", "mux"}).Path({"mic", "mux", "plain"});

  ComPtr<IPart> muxPart, plainPart;
  muxPart.attach(world().Create<sim::PartObject>(mux));
  plainPart.attach(world().Create<sim::PartObject>(plain));
  ComPtr<IAudioInputSelector> selector;
  ComPtr<IAudioPeakMeter> meter;
  ASSERT_EQ(muxPart->Activate(CLSCTX_ALL, __uuidof(IAudioInputSelector), selector.put_void()),
            S_OK);
  ASSERT_EQ(muxPart->Activate(CLSCTX_ALL, __uuidof(IAudioPeakMeter), meter.put_void()), S_OK);

  UINT selected = 0;
  EXPECT_EQ(selector->GetSelection(&selected), S_OK);
  EXPECT_EQ(selected, 0x10002u);
  EXPECT_EQ(selector->GetSelection(nullptr), E_POINTER);
  const struct {
    UINT select;
    HRESULT result;
    UINT selectedAfter;
  } selections[] = {
      {0x10001, S_OK, 0x10001},
      {0x10002, S_OK, 0x10002},
      {3, E_INVALIDARG, 0x10002},        // the plain part's place: no part's ID
      {0x10003, E_INVALIDARG, 0x10002},  // no such part
  };
  // A refused selection keeps the previous one, so 0x10002 stays after both failures, and the
  // model's field holds it afterwards.
  for (const auto& c : selections) {
    SCOPED_TRACE(c.select);
    EXPECT_EQ(selector->SetSelection(c.select, nullptr), c.result);
    EXPECT_EQ(selector->GetSelection(&selected), S_OK);
    EXPECT_EQ(selected, c.selectedAfter);
  }
  EXPECT_EQ(mux.inputSelector, std::optional<UINT>(0x10002));  // kept in the model

  UINT channels = 0;
  EXPECT_EQ(meter->GetChannelCount(&channels), S_OK);
  EXPECT_EQ(channels, 3u);
  // Channels 0 to 2 answer S_OK with level 0. Channel 3 is refused and leaves the -1 preset
  // untouched.
  for (UINT channel = 0; channel < 4; ++channel) {
    float level = -1.0f;
    EXPECT_EQ(meter->GetLevel(channel, &level), channel < 3 ? S_OK : E_INVALIDARG) << channel;
    EXPECT_EQ(level, channel < 3 ? 0.0f : -1.0f) << channel;
  }
  EXPECT_EQ(meter->GetLevel(0, nullptr), E_POINTER);

  // plain was given only a mute, and the mux has neither a volume nor a mute, so each refuses what
  // it lacks and hands out no object.
  for (const IID& iid : {__uuidof(IAudioInputSelector), __uuidof(IAudioPeakMeter)}) {
    ComPtr<IUnknown> none;
    EXPECT_EQ(plainPart->Activate(CLSCTX_ALL, iid, none.put_void()), E_NOINTERFACE);
    EXPECT_FALSE(none);
  }
  for (const IID& iid : {__uuidof(IAudioVolumeLevel), __uuidof(IAudioMute)}) {
    ComPtr<IUnknown> none;
    EXPECT_EQ(muxPart->Activate(CLSCTX_ALL, iid, none.put_void()), E_NOINTERFACE);
  }
}

// The store lists the friendly name first and then the keys the endpoint was
// given, in a fixed order; a key it does not hold reads as VT_EMPTY.
TEST_F(SimulatedServiceTest, PropertyStoreAnswersTheUsualKeys) {
  sim::Endpoint& speakers = *world().FindEndpoint("spk");
  // Together with the friendly name from AddPlayback, these three give the four keys listed, in
  // the order friendly name, description, form factor, GUID.
  speakers.properties.description = u"Speakers";
  speakers.properties.formFactor = Headphones;
  speakers.properties.guid = u"{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}";
  ComPtr<IMMDevice> device;
  ASSERT_EQ(enumerator_->GetDevice(u"{render-1}", device.put()), S_OK);
  ComPtr<IPropertyStore> store;
  ASSERT_EQ(device->OpenPropertyStore(STGM_READ, store.put()), S_OK);

  DWORD count = 0;
  ASSERT_EQ(store->GetCount(&count), S_OK);
  ASSERT_EQ(count, 4u);
  const PROPERTYKEY listed[] = {PKEY_Device_FriendlyName, PKEY_Device_DeviceDesc,
                                PKEY_AudioEndpoint_FormFactor, PKEY_AudioEndpoint_GUID};
  for (DWORD i = 0; i < count; ++i) {
    PROPERTYKEY key = {};
    EXPECT_EQ(store->GetAt(i, &key), S_OK);
    EXPECT_TRUE(key == listed[i]) << i;
  }
  PROPERTYKEY beyond = {};
  // One past the last key is refused.
  EXPECT_EQ(store->GetAt(count, &beyond), E_INVALIDARG);

  const struct {
    PROPERTYKEY key;
    VARTYPE type;
    const char16_t* text;
    ULONG number;
  } values[] = {
      {PKEY_Device_FriendlyName, VT_LPWSTR, u"Speakers", 0},
      {PKEY_Device_DeviceDesc, VT_LPWSTR, u"Speakers", 0},
      {PKEY_AudioEndpoint_GUID, VT_LPWSTR, u"{5f3e1d2a-7c41-4b8e-9a2d-13c0f6a8e201}", 0},
      {PKEY_AudioEndpoint_FormFactor, VT_UI4, nullptr, Headphones},
      {PKEY_DeviceInterface_FriendlyName, VT_EMPTY, nullptr, 0},  // not given
  };
  for (const auto& value : values) {
    SCOPED_TRACE(value.key.pid);
    PropVariantValue read;
    // A key the endpoint was not given still reads with S_OK, as VT_EMPTY.
    ASSERT_EQ(store->GetValue(value.key, read.put()), S_OK);
    EXPECT_EQ(read.get().vt, value.type);
    if (value.text != nullptr) {
      EXPECT_EQ(std::u16string(read.get().pwszVal), value.text);
    }
    if (value.type == VT_UI4) {
      EXPECT_EQ(read.get().ulVal, value.number);
    }
  }
}

// A connector answers its type through IConnector and describes its jacks
// through IKsJackDescription when it has them; other parts do not.
TEST_F(SimulatedServiceTest, ConnectorsAnswerTheirTypeAndJacks) {
  sim::Adapter& adapter = world().AddAdapter("hda", u"{adapter}");
  sim::Part& jack = adapter.Connector("line", u"Line In");
  jack.connectorType = Physical_Internal;
  KSJACK_DESCRIPTION blue = {};
  // One jack description, read back later and compared byte for byte.
  blue.Color = 0x0000FF;
  blue.ConnectionType = static_cast<EPcxConnectionType>(1);  // 3.5 mm
  blue.IsConnected = TRUE;
  jack.jacks = std::vector<KSJACK_DESCRIPTION>{blue};
  sim::Part& bridge = adapter.Connector("wave", u"Wave");
  bridge.connectorType = Software_IO;
  adapter.Path({"wave", "line"});

  ComPtr<IPart> jackPart, bridgePart;
  jackPart.attach(world().Create<sim::PartObject>(jack));
  bridgePart.attach(world().Create<sim::PartObject>(bridge));
  for (const auto& [part, type] :
       {std::pair{&jackPart, Physical_Internal}, std::pair{&bridgePart, Software_IO}}) {
    ComPtr<IConnector> connector;
    // Both connectors answer IConnector through QueryInterface, each with the type it was given.
    ASSERT_EQ((*part)->QueryInterface(__uuidof(IConnector), connector.put_void()), S_OK);
    ConnectorType answered = Unknown_Connector;
    EXPECT_EQ(connector->GetType(&answered), S_OK);
    EXPECT_EQ(answered, type);
  }

  ComPtr<IKsJackDescription> jacks;
  ASSERT_EQ(jackPart->Activate(CLSCTX_ALL, __uuidof(IKsJackDescription), jacks.put_void()), S_OK);
  UINT count = 0;
  EXPECT_EQ(jacks->GetJackCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  KSJACK_DESCRIPTION read = {};
  EXPECT_EQ(jacks->GetJackDescription(0, &read), S_OK);
  EXPECT_EQ(std::memcmp(&read, &blue, sizeof read), 0);
  // Index 1 is past the single jack, and a null out pointer gets E_POINTER.
  EXPECT_EQ(jacks->GetJackDescription(1, &read), E_INVALIDARG);
  EXPECT_EQ(jacks->GetJackDescription(0, nullptr), E_POINTER);
  ComPtr<IKsJackDescription> none;
  // The bridge has no jacks, so it offers no jack description and hands out nothing.
  EXPECT_EQ(bridgePart->Activate(CLSCTX_ALL, __uuidof(IKsJackDescription), none.put_void()),
            E_NOINTERFACE);
  EXPECT_FALSE(none);
}

TEST_F(SimulatedServiceTest, ConvertsTextThroughTheSelectedAnsiCodePage) {
  WCHAR wide[4] = {};
  // A length of -1 converts the terminator too, so two bytes give 3 wide characters. Selecting
  // another code page changes what the same bytes become.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80\xC0", -1, wide, 4), 3);
  EXPECT_EQ(std::u16string(wide), u"\u20AC\u00C0");
  world().SetAnsiCodePage(1251);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80\xC0", -1, wide, 4), 3);
  EXPECT_EQ(std::u16string(wide), u"\u0402\u0410");

  char narrow[8];
  std::memset(narrow, 'Z', sizeof narrow);
  BOOL usedDefault = FALSE;
  // Under that page the first character fits in one byte, while the second and the surrogate pair
  // each become a single '?'. With the terminator that is 4 bytes, and usedDefault reports the
  // replacements.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u0410\u00C0\U0001F600", -1, narrow, 8, nullptr,
                                &usedDefault),
            4);
  EXPECT_STREQ(narrow, "\xC0??");
  EXPECT_TRUE(usedDefault);
  // Too small a buffer: nothing beyond it is written and the call fails.
  std::memset(narrow, 'Z', sizeof narrow);
  // "abcdef" and its terminator need 7 bytes but only 3 are given, so the result is 0 and byte 3
  // keeps its 'Z'.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(narrow[3], 'Z');
}

}  // namespace
