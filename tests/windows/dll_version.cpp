// Reads the version resource of each shipped file beside it (VelmoraSound.dll,
// and where the build makes them vsmix.exe and SimulatedCoreAudio.dll), as a
// file's properties page does, and each DLL's image version, and compares
// them with the version macros of the header this program was built with.
// Prints "N passed, N failed".
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VelmoraSound.h"

namespace {

// Tallies shared by every Check call; main prints both in the closing line and turns failed into
// the exit code.
int passed = 0;
int failed = 0;

// Counts one result; only a failure prints, so a passing run shows nothing but the summary.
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
  // Eight hex digits with leading zeros, e.g. 0x00020005; the 16-byte buffer holds those 10
  // characters and the terminator.
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

// The string value `name` of the first translation, or nothing.
bool ReadString(const std::vector<char>& data, const char* name, std::string& value) {
  // Mirrors one entry of the Translation table: a language ID, then a code page, one WORD each.
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* found = nullptr;
  UINT length = 0;
  // Needs at least one translation entry, and only the first is used to build the string's path.
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &found, &length) ||
      length < sizeof(Translation))
    return false;
  const Translation* translation = static_cast<const Translation*>(found);
  char path[96];
  // Each half is four lowercase hex digits, so language 0x0409 and code page 0x04b0 give the key
  // 040904b0.
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                translation->codePage, name);
  if (!VerQueryValueA(data.data(), path, &found, &length) || found == nullptr) return false;
  // The length counts characters, with the terminator or without.
  const char* text = static_cast<const char*>(found);
  // strnlen stops at a counted terminator and never reads past length characters.
  value.assign(text, strnlen(text, length));
  return true;
}

// The image version in the PE header of `file`: major and minor, or nothing.
bool ReadImageVersion(const char* file, WORD& major, WORD& minor) {
  // Binary mode keeps the header bytes exactly as stored.
  std::FILE* stream = std::fopen(file, "rb");
  if (stream == nullptr) return false;
  IMAGE_DOS_HEADER dos{};
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  WORD magic = 0;
  // Reads the DOS header, seeks to e_lfanew, checks the PE signature, reads the file header, then
  // the optional header's first WORD, its magic. Any short read or wrong signature leaves read
  // false, and later steps are skipped.
  bool read = std::fread(&dos, sizeof dos, 1, stream) == 1 && dos.e_magic == IMAGE_DOS_SIGNATURE &&
              std::fseek(stream, dos.e_lfanew, SEEK_SET) == 0 &&
              std::fread(&signature, sizeof signature, 1, stream) == 1 &&
              signature == IMAGE_NT_SIGNATURE &&
              std::fread(&header, sizeof header, 1, stream) == 1 &&
              std::fread(&magic, sizeof magic, 1, stream) == 1;
  // Both optional headers keep the image version at the same place.
  static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, MajorImageVersion) ==
                offsetof(IMAGE_OPTIONAL_HEADER64, MajorImageVersion));
  // The image version sits 44 bytes into either optional header. The stream is already two bytes
  // in, past the magic, so the seek below moves on 42.
  constexpr long imageVersion = offsetof(IMAGE_OPTIONAL_HEADER32, MajorImageVersion);
  // MinorImageVersion directly follows MajorImageVersion, so two consecutive WORD reads give both.
  read = read &&
         std::fseek(stream, imageVersion - static_cast<long>(sizeof magic), SEEK_CUR) == 0 &&
         std::fread(&major, sizeof major, 1, stream) == 1 &&
         std::fread(&minor, sizeof minor, 1, stream) == 1;
  // Closed on every path, whether the reads succeeded or not.
  std::fclose(stream);
  return read;
}

// The version resource of `file`, and for a DLL its image version.
void CheckFile(const char* file, DWORD fileType) {
  const std::string of = std::string(" of ") + file;
  DWORD ignored = 0;
  // Returns 0 when the file or its resource is missing; the zero-sized vector is then never handed
  // to GetFileVersionInfoA.
  const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
  std::vector<char> data(size);
  if (size == 0 || !GetFileVersionInfoA(file, 0, size, data.data())) {
    Check(false, std::string(file) + " has no version resource (error " +
                     std::to_string(GetLastError()) + ")");
    return;
  }

  void* found = nullptr;
  UINT length = 0;
  // The root path yields the VS_FIXEDFILEINFO block; a block shorter than the struct counts as
  // absent.
  const bool hasFixed =
      VerQueryValueA(data.data(), "\\", &found, &length) && length >= sizeof(VS_FIXEDFILEINFO);
  Check(hasFixed, std::string("the resource") + of + " has the fixed part");
  if (hasFixed) {
    const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    // MAKELONG puts its second argument in the high word. Version 2.5.1 gives high 0x00020005 and
    // low 0x00010000, so the build number is expected to be 0.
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
        {"file type", fixed->dwFileType, fileType},
    };
    // Each field is its own check, so one mismatch does not hide the others.
    for (const auto& field : fields)
      Check(field.actual == field.expected, std::string(field.what) + of + " is " +
                                                Hex(field.actual) + ", expected " +
                                                Hex(field.expected));
  }

  // An expected value of nullptr asks only for some text.
  const struct {
    const char* name;
    const char* expected;
  } strings[] = {
      {"FileVersion", VELMORASOUND_VERSION_STRING},
      {"ProductVersion", VELMORASOUND_VERSION_STRING},
      {"ProductName", "VelmoraSound"},
      {"OriginalFilename", file},
      {"FileDescription", nullptr},
      {"CompanyName", nullptr},
      {"LegalCopyright", nullptr},
  };
  // A missing string fails once and skips its value check. OriginalFilename must equal the exact
  // name passed in, e.g. VelmoraSound.dll.
  for (const auto& entry : strings) {
    std::string value;
    if (!ReadString(data, entry.name, value)) {
      Check(false, std::string(entry.name) + of + " is missing");
      continue;
    }
    Check(entry.expected ? value == entry.expected : !value.empty(),
          std::string(entry.name) + of + " is \"" + value + "\"" +
              (entry.expected ? std::string(", expected \"") + entry.expected + "\"" : ""));
  }

  // Only DLLs get the PE image-version check; vsmix.exe stops after its resource.
  if (fileType != VFT_DLL) return;
  WORD major = 0, minor = 0;
  const bool hasImageVersion = ReadImageVersion(file, major, minor);
  Check(hasImageVersion, std::string("the PE header") + of + " can be read");
  // Only major and minor are compared, since the image version has no field for the patch.
  if (hasImageVersion)
    Check(major == VELMORASOUND_VERSION_MAJOR && minor == VELMORASOUND_VERSION_MINOR,
          std::string("the image version") + of + " is " + std::to_string(major) + "." +
              std::to_string(minor));
}

}  // namespace

int main() {
  char composed[32];
  std::snprintf(composed, sizeof composed, "%d.%d.%d", VELMORASOUND_VERSION_MAJOR,
                VELMORASOUND_VERSION_MINOR, VELMORASOUND_VERSION_PATCH);
  // Catches a header whose version string disagrees with its numbers, e.g. macros giving 1.4.2
  // against a string of 1.4.3.
  Check(std::strcmp(composed, VELMORASOUND_VERSION_STRING) == 0,
        std::string("VELMORASOUND_VERSION_STRING is ") + VELMORASOUND_VERSION_STRING +
            ", the numbers " + composed);

  CheckFile("VelmoraSound.dll", VFT_DLL);
#ifdef VELMORA_WITH_TOOLS
  // Checked only in builds with VELMORA_WITH_TOOLS; otherwise the library alone is checked.
  CheckFile("vsmix.exe", VFT_APP);
  CheckFile("SimulatedCoreAudio.dll", VFT_DLL);
#endif

  std::printf("%d passed, %d failed\n", passed, failed);
  // Any failure gives exit code 1, so a runner sees the result without parsing the summary.
  return failed == 0 ? 0 : 1;
}
