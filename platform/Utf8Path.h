// Paths the tool holds as UTF-8 text, given to std::filesystem and taken back. A narrow
// string is read in the ANSI code page on Windows, so a name beyond ASCII would name other
// bytes than the file streams (which take UTF-8) write.
#pragma once

#include <filesystem>
#include <string>

namespace quorvel {

inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace quorvel
