// Counting and describing the active endpoints of each flow.
#include <cstring>
#include <string>

#include "card_file.h"
#include "mixer_test.h"
#include "state/endpoint_lookup.h"

namespace {

// Fill byte written over both buffers before each test; any byte that differs afterwards shows the
// code under test wrote there, even past a terminator.
constexpr char kUntouched = 0x5A;

// Two active render endpoints and three active capture endpoints, plus three capture endpoints
// that are disabled, unplugged or not present, so counting and indexing must skip those three.
class EnumerationTest : public MixerTest {
 protected:
  void SetUp() override {
    MixerTest::SetUp();
    AddPlayback("spk", u"{0.0.0.00000000}.{render-speakers}", u"Speakers");
    AddPlayback("hp", u"{0.0.0.00000000}.{render-headphones}", u"Headphones");
    AddCapture("mic", u"{0.0.1.00000000}.{capture-mic}", u"Microphone");
    AddCapture("line", u"{0.0.1.00000000}.{capture-line}", u"Line In");
    // The ID holds a euro sign and the name holds é and Cyrillic А, so tests can tell the
    // narrowing of names apart from the code-page conversion of IDs.
    AddCapture("usb", u"{0.0.1.00000000}.{capture-usb-\u20AC}", u"USB Mikrofon \u00E9\u0410");
    // Each inactive endpoint's key is "off" followed by its state number, which keeps the three
    // keys distinct although they share an ID and a name.
    for (DWORD state : {DEVICE_STATE_DISABLED, DEVICE_STATE_UNPLUGGED, DEVICE_STATE_NOTPRESENT})
      AddCapture("off" + std::to_string(state), u"{0.0.1.00000000}.{off}", u"Off").state = state;
    std::memset(name_, kUntouched, sizeof name_);
    std::memset(id_, kUntouched, sizeof id_);
  }

  // One loop checks both buffers, which relies on name_ and id_ having the same size; the result
  // is true only if no byte of either changed.
  bool Untouched() const {
    for (std::size_t i = 0; i < sizeof name_; ++i)
      if (name_[i] != kUntouched || id_[i] != kUntouched) return false;
    return true;
  }

  // 300 bytes gives room past 256 bytes, so the cut-off test can see whether byte 255 was written.
  char name_[300];
  char id_[300];
};

// count starts at 99 so a call that wrote nothing would show. Three of the six capture endpoints
// and both render endpoints are active. A null count still returns 0. Each of the three calls
// initialises and uninitialises COM once.
TEST_F(EnumerationTest, CountsOnlyActiveEndpoints) {
  unsigned int count = 99;
  EXPECT_EQ(GetNumberRecordDevices(&count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(GetNumberPlayDevices(&count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(GetNumberPlayDevices(nullptr), 0);
  EXPECT_EQ(CallCount("runtime", "CoInitialize"), 3u);
  EXPECT_EQ(CallCount("runtime", "CoUninitialize"), 3u);
}

// Index 2 is the usb endpoint, the third active capture endpoint in the order added. The name
// keeps 0xE9 for é and 0x10 for U+0410. The ID's euro sign comes out as different bytes under the
// first code page and under 1251, while the name stays the same.
TEST_F(EnumerationTest, DescribesAnEndpointByPosition) {
  EXPECT_EQ(GetRecordDevice(2, name_, id_), 0);
  // The name keeps the low byte of each unit; the ID goes through the ANSI code page.
  EXPECT_STREQ(name_, "USB Mikrofon \xE9\x10");
  EXPECT_STREQ(id_, "{0.0.1.00000000}.{capture-usb-\x80}");
  world().SetAnsiCodePage(1251);
  EXPECT_EQ(GetRecordDevice(2, name_, id_), 0);
  EXPECT_STREQ(name_, "USB Mikrofon \xE9\x10");
  EXPECT_STREQ(id_, "{0.0.1.00000000}.{capture-usb-\x88}");
  EXPECT_EQ(GetPlayBackDevice(1, name_, id_), 0);
  EXPECT_STREQ(name_, "Headphones");
  EXPECT_STREQ(id_, "{0.0.0.00000000}.{render-headphones}");
}

// Every index past the end writes nothing, including UINT_MAX. GetRecordDevice returns 3 here, and
// GetPlayBackDevice returns -1.
TEST_F(EnumerationTest, OutOfRangeIndicesWriteNothing) {
  const struct {
    int (*describe)(unsigned int, char*, char*);
    unsigned int index;
    int expected;
  } cases[] = {
      {GetRecordDevice, 3, 3},
      {GetRecordDevice, 7, 3},
      {GetRecordDevice, static_cast<unsigned int>(-1), 3},
      {GetPlayBackDevice, 2, -1},
      {GetPlayBackDevice, static_cast<unsigned int>(-1), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.describe(c.index, name_, id_), c.expected) << c.index;
    EXPECT_TRUE(Untouched()) << c.index;
  }
}

// With no capture endpoint, counting still succeeds and reports 0. Describing index 0 fails with
// -1 and leaves both buffers untouched.
TEST_F(EnumerationTest, NoCaptureEndpointAtAllIsAFailureNotSuccess) {
  world().Reset();
  AddPlayback("spk", u"{render}");
  unsigned int count = 99;
  EXPECT_EQ(GetNumberRecordDevices(&count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(GetRecordDevice(0, name_, id_), -1);
  EXPECT_TRUE(Untouched());
}

// Round trip: each listed capture ID, given back to FindEndpointById, selects an endpoint whose
// recorded name equals the listed name.
TEST_F(EnumerationTest, EveryListedIdSelectsItsOwnEndpoint) {
  for (unsigned int i = 0; i < 3; ++i) {
    ASSERT_EQ(GetRecordDevice(i, name_, id_), 0);
    ASSERT_EQ(FindEndpointById(id_, eCapture), 0);
    EXPECT_STREQ(Mixer.CurrentDeviceName, name_);
  }
}

// An ID goes out through the ANSI code page and comes back in through it. A
// character the code page lacks goes out as '?', so the text no longer occurs
// in the endpoint's ID: the host's opening of that endpoint fails.
TEST_F(EnumerationTest, AnIdWithCharactersOutsideTheCodePageSelectsNoEndpoint) {
  sim::LoadCardFile(world(), VELMORA_SOURCE_DIR "/cards/international-names.json");  // 1252
  ASSERT_EQ(GetPlayBackDevice(1, name_, id_), 0);
  EXPECT_STREQ(id_, "{0.0.0.00000000}.{9e8d7c6b-5a49-4382-a1f0-e1d2c3b4a596}#????");
  EXPECT_EQ(OpenSoundCard(id_, nullptr, nullptr), 1);  // the playback part failed
  EXPECT_EQ(OpenVirtual_1(id_), 1);
  EXPECT_EQ(Mixer.CurrentDeviceId, nullptr);

  // For each code page, the ID listed at an index either selects the keyed endpoint or selects
  // nothing. Under 1251 the Cyrillic playback ID round-trips to headset, while the capture ID with
  // é no longer finds its endpoint.
  const struct {
    unsigned int codePage;
    int (*describe)(unsigned int, char*, char*);
    unsigned int index;
    EDataFlow flow;
    const char* key;  // the endpoint the listed ID selects; null: none
  } cases[] = {
      {1252, GetPlayBackDevice, 0, eRender, "speakers"},
      {1252, GetPlayBackDevice, 1, eRender, nullptr},  // "#Звук"
      {1252, GetRecordDevice, 0, eCapture, "mic"},     // "#Réaltek"
      {1251, GetPlayBackDevice, 1, eRender, "headset"},
      {1251, GetRecordDevice, 0, eCapture, nullptr},
  };
  for (const auto& c : cases) {
    const std::string context = std::to_string(c.codePage) + " index " + std::to_string(c.index);
    world().SetAnsiCodePage(c.codePage);
    ASSERT_EQ(c.describe(c.index, name_, id_), 0) << context;
    if (c.key == nullptr) {
      EXPECT_EQ(FindEndpointById(id_, c.flow), -1) << context;
    } else {
      ASSERT_EQ(FindEndpointById(id_, c.flow), 0) << context;
      EXPECT_EQ(std::u16string(Mixer.CurrentDeviceId), world().FindEndpoint(c.key)->id) << context;
    }
  }
}

// The ID is a brace, 300 'i' and a brace. Both texts come back as 254 characters plus a
// terminator, so 255 bytes are written and byte 255 still holds kUntouched.
TEST_F(EnumerationTest, LongTextsAreCutToTheBufferSize) {
  world().Reset();
  AddPlayback("long", u"{" + std::u16string(300, u'i') + u"}", std::u16string(300, u'n'));
  ASSERT_EQ(GetPlayBackDevice(0, name_, id_), 0);
  EXPECT_EQ(std::string(name_), std::string(254, 'n'));
  EXPECT_EQ(std::string(id_), "{" + std::string(253, 'i'));
  EXPECT_EQ(name_[255], kUntouched);
  EXPECT_EQ(id_[255], kUntouched);
}

// A null buffer for one text is skipped; the other is still filled, and the call returns 0.
TEST_F(EnumerationTest, NullBuffersAreNotWritten) {
  EXPECT_EQ(GetPlayBackDevice(0, nullptr, id_), 0);
  EXPECT_STREQ(id_, "{0.0.0.00000000}.{render-speakers}");
  EXPECT_EQ(GetRecordDevice(0, name_, nullptr), 0);
  EXPECT_STREQ(name_, "Microphone");
}

// Failing to create the enumerator, to enumerate, or to count (an S_FALSE from GetCount counts as
// failure) makes counting return 1 with count left at 99. Describing returns -1 and writes
// nothing, and the simulated platform reports no problems.
TEST_F(EnumerationTest, PlatformFailuresAreReportedAndWriteNothing) {
  const Fault faults[] = {
      {"runtime", "CoCreateInstance", REGDB_E_CLASSNOTREG},
      {"enumerator", "EnumAudioEndpoints", E_FAIL},
      {"collection", "GetCount", E_FAIL},
      {"collection", "GetCount", S_FALSE},
  };
  for (const Fault& fault : faults) {
    const std::string context = fault.Describe();
    fault.InjectAlone();
    unsigned int count = 99;
    EXPECT_EQ(GetNumberPlayDevices(&count), 1) << context;
    EXPECT_EQ(count, 99u) << context;
    EXPECT_EQ(GetRecordDevice(0, name_, id_), -1) << context;
    EXPECT_TRUE(Untouched()) << context;
    EXPECT_THAT(world().Problems(), ::testing::IsEmpty()) << context;
  }
}

// A failure while fetching or describing one endpoint fails the whole call with -1. This includes
// an S_FALSE from Item, or a failure in GetId, conversion or allocation. Neither buffer is
// written, even when only the ID step fails.
TEST_F(EnumerationTest, AnEndpointThatCannotBeDescribedWritesNothing) {
  const Fault faults[] = {
      {"collection", "Item", E_INVALIDARG},
      {"collection", "Item", S_FALSE},
      {"mic", "GetId", E_OUTOFMEMORY},
      {"runtime", "WideCharToMultiByte", E_FAIL},
      {"runtime", "SysAllocString", E_OUTOFMEMORY},
      {"runtime", "LibraryMalloc", E_OUTOFMEMORY},
  };
  for (const Fault& fault : faults) {
    const std::string context = fault.Describe();
    fault.InjectAlone();
    EXPECT_EQ(GetRecordDevice(0, name_, id_), -1) << context;
    EXPECT_TRUE(Untouched()) << context;
    EXPECT_THAT(world().Problems(), ::testing::IsEmpty()) << context;
  }
}

// Unlike a failure on the ID, a failing property store or GetValue still returns 0 with an empty
// name and the full ID. The truncated success code delivers the name as usual.
TEST_F(EnumerationTest, TheNameIsWhateverValueTheStoreDelivered) {
  constexpr auto kTruncated = static_cast<HRESULT>(0x000401A0);  // INPLACE_S_TRUNCATED
  const struct {
    Fault fault;
    const char* expected;
  } cases[] = {
      {{"mic", "OpenPropertyStore", E_FAIL}, ""},
      {{"mic.properties", "GetValue", E_FAIL}, ""},
      {{"mic.properties", "GetValue", kTruncated}, "Microphone"},
  };
  for (const auto& c : cases) {
    const std::string context = c.fault.Describe();
    c.fault.InjectAlone();
    EXPECT_EQ(GetRecordDevice(0, name_, id_), 0) << context;
    EXPECT_STREQ(name_, c.expected) << context;
    EXPECT_STREQ(id_, "{0.0.1.00000000}.{capture-mic}") << context;
  }
}

// Each integer width is tried at a boundary value and is listed in decimal. The VT_UI8 value -1
// lists as 18446744073709551615, so it is read as unsigned 64-bit.
TEST_F(EnumerationTest, ANameOfAnIntegerTypeIsListedInDecimal) {
  const struct {
    sim::NameValue value;
    const char* expected;
  } cases[] = {
      {{VT_I1, false, -128}, "-128"},
      {{VT_UI1, false, 255}, "255"},
      {{VT_I2, false, -32768}, "-32768"},
      {{VT_UI2, false, 65535}, "65535"},
      {{VT_I4, false, INT32_MIN}, "-2147483648"},
      {{VT_UI4, false, UINT32_MAX}, "4294967295"},
      {{VT_I8, false, INT64_MIN}, "-9223372036854775808"},
      {{VT_UI8, false, -1}, "18446744073709551615"},
      {{VT_INT, false, -42}, "-42"},
      {{VT_UINT, false, 0}, "0"},
  };
  for (const auto& c : cases) {
    world().FindEndpoint("hp")->nameValue = c.value;
    EXPECT_EQ(GetPlayBackDevice(1, name_, id_), 0) << c.expected;
    EXPECT_STREQ(name_, c.expected);
  }
  // Its text is allocated as any name's is, and may fail as any can.
  Fail("runtime", "SysAllocString", E_OUTOFMEMORY);
  // The loop wrote both buffers, so they are filled again before the failing case checks
  // Untouched.
  std::memset(name_, kUntouched, sizeof name_);
  std::memset(id_, kUntouched, sizeof id_);
  EXPECT_EQ(GetPlayBackDevice(1, name_, id_), -1);
  EXPECT_TRUE(Untouched());
}

}  // namespace
