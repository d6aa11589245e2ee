/*
 * Converts text between the platform's wide strings, UTF-8 and the ANSI code page, and formats
 * result codes as hexadecimal. On Windows each conversion calls the system routine twice: once to
 * size the buffer, then to fill it. Elsewhere the simulated service's text helpers do the work.
 * AnsiToUtf8 widens first, then hands the result to WideToUtf8.
 */
#include "wide_text.h"

#include <cstdio>
#include <vector>

#include "platform/text.h"
#ifndef _WIN32
#include "card_file.h"
#endif

namespace vsmix {

std::string WideToUtf8(const WCHAR* text) {
  const std::size_t length = WideLength(text);
#ifdef _WIN32
  // A zero length would make the sizing call fail, so empty text returns here.
  if (length == 0) return {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
#else
  return sim::ToUtf8(std::u16string(text, text + length));
#endif
}

std::u16string Utf8ToUtf16(const std::string& text) {
#ifdef _WIN32
  if (text.empty()) return {};
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::vector<wchar_t> wide(static_cast<std::size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  return std::u16string(wide.begin(), wide.end());
#else
  try {
    return sim::FromUtf8(text, "");
  } catch (const std::exception&) {
    // Each byte below 0x80 is kept and every other byte becomes U+FFFD, so a two-byte "é" gives
    // two replacement units.
    std::u16string units;
    for (const unsigned char byte : text) units += byte < 0x80 ? char16_t(byte) : u'\uFFFD';
    return units;
  }
#endif
}

std::string AnsiToUtf8(const std::string& text) {
  // A single-byte code page gives at most one unit per byte.
  std::vector<WCHAR> wide(text.size() + 1);
  // Counting the terminating NUL leaves the wide buffer terminated, as WideToUtf8 needs.
  const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size() + 1),
                                        wide.data(), static_cast<int>(wide.size()));
  // If the conversion fails, the bytes come back unchanged.
  if (units == 0) return text;
  return WideToUtf8(wide.data());
}

std::string Hex(HRESULT result) {
  char text[16];
  // The unsigned cast keeps a failure code such as 0x80070490 from printing as negative; ten
  // characters plus NUL fit in 16 bytes.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

}  // namespace vsmix
