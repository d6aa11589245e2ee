/* A host as Visual C++ builds one: compiled for the Visual C++ ABI (clang
 * --target=*-windows-msvc), linked by lld-link against VelmoraSound.lib, with
 * no C runtime at all. It calls exports of every argument shape through the
 * header's declarations, against the platform's own Core Audio service, and
 * writes "N passed, N failed". */
#include "VelmoraSound.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* buffer, unsigned long bytes,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* Visual C++ objects that use floating point refer to this runtime symbol. */
int _fltused;

static int passed;
static int failed;

static void Write(const char* text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != 0) ++length;
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void WriteNumber(int number) {
  char digits[12];
  int at = 11;
  digits[at] = 0;
  do {
    digits[--at] = (char)('0' + number % 10);
    number /= 10;
  } while (number != 0);
  Write(digits + at);
}

static void Check(int condition, const char* what) {
  if (condition) {
    ++passed;
  } else {
    ++failed;
    Write("FAILED: ");
    Write(what);
    Write("\n");
  }
}

void __cdecl mainCRTStartup(void) {
  unsigned int count = 0;
  int status = -1;
  double low = 9.0, high = 9.0, step = 9.0;
  char name[256];
  char id[256];
  name[0] = 0;
  id[0] = 0;

  Check(GetNumberPlayDevices(&count) == 0 && count >= 1, "GetNumberPlayDevices counts");
  Check(GetPlayBackDevice(0, name, id) == 0 && name[0] != 0 && id[0] != 0,
        "GetPlayBackDevice(0) writes a name and an ID");
  Check(GetMasterVolume(&status) == 0 && status == StatusNotOpen, "GetMasterVolume, no card");
  Check(SetMasterMute(1, &status) == 0 && status == StatusNotOpen, "SetMasterMute, no card");
  Check(GetEQRange(&low, &high, &step) == StatusNotOpen && low == 0.0 && high == 0.0,
        "GetEQRange, no card");
  Check(SetBass(1.5, &status) == 1 && status == StatusNotOpen, "SetBass takes a double");
  Check(GetMicSliderDetails(&status, 0, 0, 0) == 1 && status == StatusNotOpen,
        "GetMicSliderDetails, no card");

  /* The auxiliary endpoint: no topology under Wine, but its volume works. */
  Check(OpenVirtual_1(id) == 1, "OpenVirtual_1 without a topology");
  Check(SetVirtualMute(1, &status) == 0 && status == StatusOk, "SetVirtualMute");
  Check(GetVirtualMute(&status) == 1 && status == StatusOk, "GetVirtualMute reads it back");
  Check(CloseVirtual_1() == 0, "CloseVirtual_1");

  Check(OpenSoundCard(id, "", "") == 1, "OpenSoundCard, playback without a topology");
  Check(GetMasterMute(&status) == 0 && status == StatusOk, "GetMasterMute on the card");
  Check(CloseSoundCard(1) == 0, "CloseSoundCard");

  WriteNumber(passed);
  Write(" passed, ");
  WriteNumber(failed);
  Write(" failed\n");
  ExitProcess(failed == 0 ? 0 : 1);
}
