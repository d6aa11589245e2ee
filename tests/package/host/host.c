/* A host built against the installed package, by CMake's find_package or with
 * pkg-config's flags: a few exports against the platform's own Core Audio
 * service, and the header's version macros against the package's version
 * (EXPECTED_VERSION) and the loaded DLL's version resource. Prints
 * "N passed, N failed". */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "VelmoraSound.h"

static int passed;
static int failed;

static void Check(int condition, const char* what) {
  if (condition) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s\n", what);
  }
}

/* The fixed version of the VelmoraSound.dll this process loaded. */
static int LoadedVersion(DWORD* high, DWORD* low) {
  char path[MAX_PATH];
  DWORD ignored = 0;
  static char data[4096];
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  HMODULE module = GetModuleHandleA("VelmoraSound.dll");
  if (module == NULL || GetModuleFileNameA(module, path, sizeof path) == 0) return 0;
  if (GetFileVersionInfoSizeA(path, &ignored) > sizeof data ||
      !GetFileVersionInfoA(path, 0, sizeof data, data) ||
      !VerQueryValueA(data, "\\", (void**)&fixed, &length) || length < sizeof *fixed)
    return 0;
  *high = fixed->dwFileVersionMS;
  *low = fixed->dwFileVersionLS;
  return 1;
}

int main(void) {
  char composed[32];
  char name[256] = "";
  char id[256] = "";
  unsigned int count = 0;
  int status = -1;
  DWORD high = 0, low = 0;

  snprintf(composed, sizeof composed, "%d.%d.%d", VELMORASOUND_VERSION_MAJOR,
           VELMORASOUND_VERSION_MINOR, VELMORASOUND_VERSION_PATCH);
  Check(strcmp(VELMORASOUND_VERSION_STRING, EXPECTED_VERSION) == 0,
        "VELMORASOUND_VERSION_STRING is the package's version");
  Check(strcmp(VELMORASOUND_VERSION_STRING, composed) == 0,
        "VELMORASOUND_VERSION_STRING is MAJOR.MINOR.PATCH");

  Check(GetNumberPlayDevices(&count) == 0 && count >= 1, "GetNumberPlayDevices counts");
  Check(GetPlayBackDevice(0, name, id) == 0 && name[0] != 0 && id[0] != 0,
        "GetPlayBackDevice(0) writes a name and an ID");
  Check(GetMasterVolume(&status) == 0 && status == StatusNotOpen, "GetMasterVolume, no card");
  Check(OpenDefaultDevices() == 0, "OpenDefaultDevices");
  Check(GetMasterMute(&status) == 0 && status == StatusOk, "GetMasterMute on the card");
  Check(CloseSoundCard(1) == 0, "CloseSoundCard");

  Check(LoadedVersion(&high, &low), "the loaded DLL has a version resource");
  Check(high == MAKELONG(VELMORASOUND_VERSION_MINOR, VELMORASOUND_VERSION_MAJOR) &&
            low == MAKELONG(0, VELMORASOUND_VERSION_PATCH),
        "the loaded DLL's version is the header's");

  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
