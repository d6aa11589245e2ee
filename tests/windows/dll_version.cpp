// Reads VelmoraSound.dll's version resource, as a file's properties page does,
// and compares it with the version macros of the header this program was built
// with. Prints "N passed, N failed".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VelmoraSound.h"

namespace {

int passed = 0;
int failed = 0;

void Check(bool condition, const std::string& what) {
  if (condition) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

// The string value `name` of the first translation, or nothing.
bool ReadString(const std::vector<char>& data, const char* name, std::string& value) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* found = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &found, &length) ||
      length < sizeof(Translation))
    return false;
  const Translation* translation = static_cast<const Translation*>(found);
  char path[96];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                translation->codePage, name);
  if (!VerQueryValueA(data.data(), path, &found, &length) || found == nullptr) return false;
  // The length counts characters, with the terminator or without.
  const char* text = static_cast<const char*>(found);
  value.assign(text, strnlen(text, length));
  return true;
}

}  // namespace

int main() {
  char composed[32];
  std::snprintf(composed, sizeof composed, "%d.%d.%d", VELMORASOUND_VERSION_MAJOR,
                VELMORASOUND_VERSION_MINOR, VELMORASOUND_VERSION_PATCH);
  Check(std::strcmp(composed, VELMORASOUND_VERSION_STRING) == 0,
        std::string("VELMORASOUND_VERSION_STRING is ") + VELMORASOUND_VERSION_STRING +
            ", the numbers " + composed);

  const char* dll = "VelmoraSound.dll";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(dll, &ignored);
  std::vector<char> data(size);
  if (size == 0 || !GetFileVersionInfoA(dll, 0, size, data.data())) {
    std::printf("FAILED: %s has no version resource (error %lu)\n%d passed, %d failed\n", dll,
                static_cast<unsigned long>(GetLastError()), passed, failed + 1);
    return 1;
  }

  void* found = nullptr;
  UINT length = 0;
  const bool hasFixed =
      VerQueryValueA(data.data(), "\\", &found, &length) && length >= sizeof(VS_FIXEDFILEINFO);
  Check(hasFixed, "the resource has the fixed part");
  if (hasFixed) {
    const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    const DWORD high = MAKELONG(VELMORASOUND_VERSION_MINOR, VELMORASOUND_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, VELMORASOUND_VERSION_PATCH);
    const struct {
      const char* what;
      DWORD actual;
      DWORD expected;
    } fields[] = {
        {"signature", fixed->dwSignature, 0xFEEF04BD},
        {"file version, major and minor", fixed->dwFileVersionMS, high},
        {"file version, patch and build", fixed->dwFileVersionLS, low},
        {"product version, major and minor", fixed->dwProductVersionMS, high},
        {"product version, patch and build", fixed->dwProductVersionLS, low},
        {"file type", fixed->dwFileType, VFT_DLL},
    };
    for (const auto& field : fields)
      Check(field.actual == field.expected, std::string(field.what) + " is " + Hex(field.actual) +
                                                ", expected " + Hex(field.expected));
  }

  // An expected value of nullptr asks only for some text.
  const struct {
    const char* name;
    const char* expected;
  } strings[] = {
      {"FileVersion", VELMORASOUND_VERSION_STRING},
      {"ProductVersion", VELMORASOUND_VERSION_STRING},
      {"ProductName", "VelmoraSound"},
      {"OriginalFilename", "VelmoraSound.dll"},
      {"FileDescription", nullptr},
  };
  for (const auto& entry : strings) {
    std::string value;
    if (!ReadString(data, entry.name, value)) {
      Check(false, std::string(entry.name) + " is missing");
      continue;
    }
    Check(entry.expected ? value == entry.expected : !value.empty(),
          std::string(entry.name) + " is \"" + value + "\"" +
              (entry.expected ? std::string(", expected \"") + entry.expected + "\"" : ""));
  }

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
