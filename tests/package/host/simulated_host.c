/* A host's own test over the installed simulated Core Audio service, in C:
 * routed to SimulatedCoreAudio.dll by the manifest beside it, it opens the
 * built-in reference machine through VelmoraSound.dll and reaches the same
 * service through the control functions. Prints "N passed, N failed". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "SimulatedCoreAudio/service_control.h"
#include "VelmoraSound.h"

static int passed;
static int failed;

static void Check(int condition, const char* what, const char* detail) {
  if (condition) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s%s\n", what, detail);
  }
}

/* The whole text a control function writes out, to free; NULL when out of memory. */
static char* ServiceText(size_t (*read)(char*, size_t)) {
  const size_t size = read(NULL, 0);
  char* text = malloc(size);
  if (text != NULL) read(text, size);
  return text;
}

int main(void) {
  int status = -1;
  double level = 0;
  char* held;
  char* problems;
  char detail[64];

  Check(OpenDefaultDevices() == 0, "OpenDefaultDevices opens all three devices", "");
  held = ServiceText(VelmoraSimHeldControls);
  Check(held != NULL && held[0] != '\0', "the service sees the controls the DLL holds", "");
  free(held);
  Check(SetBass(1.5, &status) == 0 && status == StatusOk, "SetBass", "");
  Check(GetBass(&level, &status) == 0 && status == StatusOk && level == 1.5,
        "GetBass reads back 1.5 dB", "");

  /* The next call on any simulated object fails once. */
  VelmoraSimInjectFault("*", "*", (int32_t)0x80004005, 0, 1);
  GetMasterMute(&status);
  snprintf(detail, sizeof detail, " (status %d)", status);
  Check(status == StatusFailed, "an injected fault fails GetMasterMute", detail);
  Check(VelmoraSimFaultsInjected() == 1, "one fault was injected", "");

  Check(CloseSoundCard(1) == 0, "CloseSoundCard with the restore", "");
  VelmoraSimCollectReleased();
  problems = ServiceText(VelmoraSimProblems);
  Check(problems != NULL && problems[0] == '\0', "the service found no problem: ",
        problems != NULL ? problems : "(out of memory)");
  free(problems);

  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
