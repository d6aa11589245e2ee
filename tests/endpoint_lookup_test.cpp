// Finding endpoints by ID text, activating their controls, and narrow names.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mixer_test.h"
#include "state/endpoint_lookup.h"

namespace {

class EndpointLookupTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    AddPlayback("hdmi", u"{0.0.0.00000000}.{AA11-hdmi}", u"Digital Output");
    AddPlayback("spk", u"{0.0.0.00000000}.{BB22-Speakers}", u"Speakers (Caf\u00E9 \u20AC)");
    AddCapture("mic", u"{0.0.1.00000000}.{CC33-mic}", u"Microphone");
  }

  static std::u16string CurrentId() {
    return Mixer.CurrentDeviceId == nullptr ? u"(null)" : std::u16string(Mixer.CurrentDeviceId);
  }
  static std::string CurrentName() {
    return Mixer.CurrentDeviceName == nullptr ? "(null)" : Mixer.CurrentDeviceName;
  }
};

TEST_F(EndpointLookupTest, MatchesIdTextIgnoringTheCaseOfAToZOnly) {
  const struct {
    const char* text;
    EDataFlow flow;
    const char* expectedKey;  // null: nothing found
  } cases[] = {
      {"bb22-speakers", eRender, "spk"},
      {"{0.0.0.00000000}.{BB22-SPEAKERS}", eRender, "spk"},
      {"HDMI", eRender, "hdmi"},
      {"", eRender, "hdmi"},                // an empty text matches the first endpoint
      {"{0.0.0.", eRender, "hdmi"},         // the first of two matches
      {"Speakers (Caf", eRender, nullptr},  // a friendly name is no ID
      {"cc33", eRender, nullptr},           // other flow
      {"cc33", eCapture, "mic"},
      {nullptr, eRender, nullptr},
  };
  for (const auto& c : cases) {
    const int found = FindEndpointById(c.text, c.flow);
    if (c.expectedKey == nullptr) {
      EXPECT_EQ(found, -1) << (c.text ? c.text : "(null)");
    } else {
      ASSERT_EQ(found, 0) << c.text;
      EXPECT_EQ(CurrentId(), world().FindEndpoint(c.expectedKey)->id) << c.text;
    }
  }
}

TEST_F(EndpointLookupTest, RecordsTheIdAsGivenAndTheNameByLowBytes) {
  ASSERT_EQ(FindEndpointById("bb22", eRender), 0);
  EXPECT_EQ(CurrentId(), u"{0.0.0.00000000}.{BB22-Speakers}");  // not lower-cased
  EXPECT_EQ(CurrentName(), "Speakers (Caf\xE9 \xAC)");
  // The search stops at the match: later endpoints are not examined.
  EXPECT_EQ(CallCount("*", "Item"), 2u);
  EXPECT_EQ(CallCount("runtime", "CoInitialize"), 1u);
  EXPECT_EQ(CallCount("runtime", "CoUninitialize"), 1u);
}

TEST_F(EndpointLookupTest, ConvertsTheTextThroughTheAnsiCodePage) {
  AddCapture("cyr", u"{0.0.1.00000000}.{\u0430\u0443\u0434\u0438\u043E}", u"Audio");
  world().SetAnsiCodePage(1251);
  EXPECT_EQ(FindEndpointById("{\xE0\xF3\xE4\xE8\xEE}", eCapture), 0);
  EXPECT_EQ(CurrentId(), world().FindEndpoint("cyr")->id);
  // The same bytes read as Windows-1252 are other letters; capital Cyrillic is not folded.
  world().SetAnsiCodePage(1252);
  EXPECT_EQ(FindEndpointById("{\xE0\xF3\xE4\xE8\xEE}", eCapture), -1);
  world().SetAnsiCodePage(1251);
  EXPECT_EQ(FindEndpointById("{\xC0\xD3\xC4\xC8\xCE}", eCapture), -1);
}

TEST_F(EndpointLookupTest, SkipsEndpointsThatAreNotActive) {
  world().FindEndpoint("hdmi")->state = DEVICE_STATE_UNPLUGGED;
  ASSERT_EQ(FindEndpointById("{0.0.0.", eRender), 0);
  EXPECT_EQ(CurrentId(), world().FindEndpoint("spk")->id);
  world().FindEndpoint("spk")->state = DEVICE_STATE_DISABLED;
  EXPECT_EQ(FindEndpointById("", eRender), -1);
}

TEST_F(EndpointLookupTest, FailuresLeaveTheLastFoundEndpointInPlace) {
  const Fault faults[] = {
      {"runtime", "CoCreateInstance", REGDB_E_CLASSNOTREG},
      {"enumerator", "EnumAudioEndpoints", E_FAIL},
      {"enumerator", "EnumAudioEndpoints", S_FALSE},
      {"collection", "GetCount", E_FAIL},
      {"runtime", "SysAllocStringLen", E_OUTOFMEMORY},
      {"runtime", "MultiByteToWideChar", E_FAIL},
      {"runtime", "SysAllocString", E_OUTOFMEMORY},
      {"runtime", "LibraryMalloc", E_OUTOFMEMORY},
      {"spk", "GetId", E_FAIL},
      {"*", "Item", E_FAIL},
  };
  for (const Fault& fault : faults) {
    const std::string context = fault.Describe();
    world().ClearFaults();
    ASSERT_EQ(FindEndpointById("mic", eCapture), 0);
    fault.InjectAlone();
    EXPECT_EQ(FindEndpointById("speakers", eRender), -1) << context;
    EXPECT_EQ(CurrentId(), u"{0.0.1.00000000}.{CC33-mic}") << context;
    EXPECT_EQ(CurrentName(), "Microphone") << context;
    ExpectCleanAfterClosing(context);
  }
}

TEST_F(EndpointLookupTest, PassesOverEndpointsThatCannotBeFetchedOrNamed) {
  sim::FaultRule firstItem;
  firstItem.method = "Item";
  firstItem.index = 0u;
  world().Inject(firstItem);
  ASSERT_EQ(FindEndpointById("{0.0.0.", eRender), 0);
  EXPECT_EQ(CurrentId(), world().FindEndpoint("spk")->id);

  world().ClearFaults();
  Fail("hdmi", "GetId", E_FAIL);
  ASSERT_EQ(FindEndpointById("{0.0.0.", eRender), 0);
  EXPECT_EQ(CurrentId(), world().FindEndpoint("spk")->id);

  // The second reading of the matched ID is the one recorded; when it fails the
  // endpoint is passed over like any whose ID cannot be read.
  world().ClearFaults();
  sim::FaultRule secondGetId;
  secondGetId.object = "hdmi";
  secondGetId.method = "GetId";
  secondGetId.skip = 1;
  world().Inject(secondGetId);
  ASSERT_EQ(FindEndpointById("{0.0.0.", eRender), 0);
  EXPECT_EQ(CurrentId(), world().FindEndpoint("spk")->id);
}

// The store's answer is not examined: a success code other than S_OK delivers
// the value, a failure none. The value converts as the platform converts a
// property to text, for the types a name can hold.
TEST_F(EndpointLookupTest, TheNameIsTheValueTheStoreDeliveredAsText) {
  constexpr auto kTruncated = static_cast<HRESULT>(0x000401A0);  // INPLACE_S_TRUNCATED
  const char* const kName = "Speakers (Caf\xE9 \xAC)";
  const struct {
    Fault fault;
    sim::NameValue value;
    const char* expected;
  } cases[] = {
      {{"spk", "OpenPropertyStore", E_FAIL}, {VT_LPWSTR}, ""},
      {{"spk.properties", "GetValue", E_FAIL}, {VT_LPWSTR}, ""},
      {{"spk.properties", "GetValue", S_FALSE}, {VT_LPWSTR}, kName},
      {{"spk.properties", "GetValue", kTruncated}, {VT_LPWSTR}, kName},
      {{"", "", S_OK}, {VT_BSTR}, kName},
      {{"", "", S_OK}, {VT_BSTR, true}, ""},
      {{"", "", S_OK}, {VT_LPWSTR, true}, ""},
      {{"", "", S_OK}, {VT_EMPTY}, ""},
      {{"", "", S_OK}, {VT_UI4, false, 42}, "42"},
      {{"", "", S_OK}, {VT_R8, false, 42}, ""},  // no type a name converts from
  };
  for (const auto& c : cases) {
    const std::string context = c.fault.Describe() + ", type " + std::to_string(c.value.type);
    world().ClearFaults();
    world().FindEndpoint("spk")->nameValue = c.value;
    if (*c.fault.object != 0) c.fault.InjectAlone();
    ASSERT_EQ(FindEndpointById("bb22", eRender), 0) << context;
    EXPECT_EQ(CurrentName(), c.expected) << context;
    ExpectCleanAfterClosing(context);
  }
}

// What the platform sees of a lookup: the endpoint passed over lets go of its
// ID, name value, store and itself; the match records the new name and ID and
// then lets go of the search text, the store, the endpoint, the enumerator, the
// collection, the name value and the lower-cased ID. Counting lets go of the
// enumerator before the collection too.
TEST_F(EndpointLookupTest, LetsGoOfWhatItHoldsInTheDocumentedOrder) {
  const std::vector<std::string> counting = {
      "runtime.CoInitialize",  "runtime.CoCreateInstance", "enumerator.EnumAudioEndpoints",
      "collection.GetCount",   "enumerator.Release",       "collection.Release",
      "runtime.CoUninitialize"};
  unsigned int count = 0;
  const struct {
    const char* name;
    std::function<int()> call;
    std::vector<std::string> expected;
  } cases[] = {
      {"FindEndpointById",
       [] { return FindEndpointById("bb22", eRender); },
       {"runtime.CoInitialize", "runtime.CoCreateInstance", "enumerator.EnumAudioEndpoints",
        "collection.GetCount", "runtime.SysAllocStringLen", "runtime.MultiByteToWideChar",
        // passed over (the service allocates the texts it hands out)
        "collection.Item", "hdmi.OpenPropertyStore", "hdmi.properties.GetValue",
        "runtime.CoTaskMemAlloc", "hdmi.GetId", "runtime.CoTaskMemAlloc", "runtime.CoTaskMemFree",
        "runtime.PropVariantClear", "hdmi.properties.Release", "hdmi.Release",
        // the match
        "collection.Item", "spk.OpenPropertyStore", "spk.properties.GetValue",
        "runtime.CoTaskMemAlloc", "spk.GetId", "runtime.CoTaskMemAlloc", "runtime.SysAllocString",
        "runtime.LibraryMalloc", "runtime.SysFreeString", "spk.GetId", "runtime.CoTaskMemAlloc",
        "runtime.LibraryFree", "runtime.CoTaskMemFree", "runtime.SysFreeString",
        "spk.properties.Release", "spk.Release", "enumerator.Release", "collection.Release",
        "runtime.PropVariantClear", "runtime.CoTaskMemFree", "runtime.CoUninitialize"}},
      {"GetNumberPlayDevices", [&count] { return GetNumberPlayDevices(&count); }, counting},
      {"GetNumberRecordDevices", [&count] { return GetNumberRecordDevices(&count); }, counting},
  };
  ASSERT_EQ(FindEndpointById("cc33", eCapture), 0);  // a name and an ID for the lookup to replace
  for (const auto& c : cases) {
    world().ClearCalls();
    ASSERT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(CallSequence(), c.expected) << c.name;
  }
}

TEST_F(EndpointLookupTest, WorksForAHostThreadInTheMultithreadedApartment) {
  std::thread host([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(FindEndpointById("bb22", eRender), 0);
    EXPECT_EQ(sim::World::Get().ComDepth(), 1);  // the host's own initialisation stands
    CoUninitialize();
  });
  host.join();
  EXPECT_EQ(CurrentId(), world().FindEndpoint("spk")->id);
  EXPECT_EQ(CallCount("runtime", "CoUninitialize"), 1u);  // the host's alone
}

TEST_F(EndpointLookupTest, ActivatesTheEndpointVolumeAndTopology) {
  ComPtr<IDeviceTopology> topology;
  ASSERT_EQ(
      ActivateEndpointControls("bb22", eRender, topology.put(), &Mixer.PlaybackEndpointVolume), 0);
  EXPECT_TRUE(topology);
  EXPECT_NE(Mixer.PlaybackEndpointVolume, nullptr);
  const auto activations = world().CallsTo("spk", "Activate");
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_TRUE(*activations[0].iid == __uuidof(IDeviceTopology));
  EXPECT_EQ(activations[0].value, static_cast<std::int32_t>(CLSCTX_ALL));
  EXPECT_TRUE(*activations[1].iid == __uuidof(IAudioEndpointVolume));
  EXPECT_EQ(activations[1].value, static_cast<std::int32_t>(CLSCTX_INPROC_SERVER));
  EXPECT_EQ(CallCount("runtime", "CoInitialize"), 2u);  // the lookup's and the activation's
}

TEST_F(EndpointLookupTest, ActivationWithoutTopologyStillSucceeds) {
  world().FindEndpoint("spk")->offersTopology = false;
  ComPtr<IDeviceTopology> topology;
  EXPECT_EQ(
      ActivateEndpointControls("bb22", eRender, topology.put(), &Mixer.PlaybackEndpointVolume), 0);
  EXPECT_FALSE(topology);
  EXPECT_NE(Mixer.PlaybackEndpointVolume, nullptr);
}

TEST_F(EndpointLookupTest, ActivationFailuresLeaveTheSlotEmpty) {
  const struct {
    Fault fault;
    bool lookupRecorded;
  } cases[] = {
      {{"runtime", "CoCreateInstance", E_OUTOFMEMORY, 1}, true},  // the activation's enumerator
      {{"enumerator", "GetDevice", E_NOTFOUND}, true},
      {{"enumerator", "GetDevice", S_FALSE}, true},
      {{"spk", "Activate", E_NOINTERFACE, 1}, true},  // the endpoint volume
      {{"spk", "Activate", S_FALSE, 1}, true},        // delivered, yet no success
      {{"spk", "GetId", E_FAIL}, false},
  };
  for (const auto& c : cases) {
    const std::string context = c.fault.Describe();
    c.fault.InjectAlone();
    ComPtr<IDeviceTopology> topology;
    EXPECT_EQ(
        ActivateEndpointControls("bb22", eRender, topology.put(), &Mixer.PlaybackEndpointVolume), 1)
        << context;
    EXPECT_EQ(Mixer.PlaybackEndpointVolume, nullptr) << context;
    EXPECT_EQ(Mixer.CurrentDeviceId != nullptr, c.lookupRecorded) << context;
    topology.reset();
    ExpectCleanAfterClosing(context);
  }
}

TEST(BstrToNarrow, KeepsTheLowByteOfEachUnit) {
  sim::World::Get().Reset();
  const struct {
    const char16_t* text;  // null: a null BSTR
    std::string expected;
  } cases[] = {
      {u"abc", "abc"}, {u"\u00E9", "\xE9"}, {u"\u20AC", "\xAC"},
      {nullptr, ""},   {u"", ""},           {u"a\u0100b", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    BSTR text = c.text == nullptr ? nullptr : SysAllocString(c.text);
    char* narrow = BstrToNarrow(text);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow, c.expected.size() + 1), c.expected + '\0');
    LibraryFree(narrow);
    SysFreeString(text);
  }
  // The length recorded in the BSTR counts, not the first zero.
  BSTR embedded = SysAllocStringLen(u"x\0y", 3);
  char* narrow = BstrToNarrow(embedded);
  EXPECT_EQ(std::string(narrow, 4), std::string("x\0y\0", 4));
  LibraryFree(narrow);
  SysFreeString(embedded);
  EXPECT_THAT(sim::World::Get().Problems(), ::testing::IsEmpty());
}

}  // namespace
