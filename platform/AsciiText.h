// Letter case as the tool compares it: only the ASCII letters a to z have another case;
// every other byte, UTF-8 or not, compares as it is.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

constexpr char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = upperAscii(c);
    }
    return upper;
}

} // namespace quorvel
