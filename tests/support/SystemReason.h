// The system's own words for an error, as a program shows them to its user: FormatMessage's
// text on Windows (without its line break), strerror's elsewhere.
#pragma once

#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>
#else
#include <cstring>
#endif

namespace quorvel::test {

#ifdef _WIN32
inline std::string systemReasonText(unsigned long code) {
    wchar_t text[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, 512, nullptr);
    std::size_t length = std::wcslen(text);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) {
        --length;
    }
    char utf8[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8, sizeof utf8 - 1, nullptr,
                        nullptr);
    return utf8;
}
#else
inline std::string systemReasonText(int error) {
    return std::strerror(error);
}
#endif

} // namespace quorvel::test
