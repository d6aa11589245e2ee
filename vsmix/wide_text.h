// Platform text as UTF-8, for printing and for JSON.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vsmix {

std::string WideToUtf8(const WCHAR* text);
// UTF-8 as UTF-16 units; a malformed sequence gives U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
// Text in the ANSI code page, as the library's exports give it.
std::string AnsiToUtf8(const std::string& text);
// A result code as eight hexadecimal digits: 0x80070490.
std::string Hex(HRESULT result);

}  // namespace vsmix
