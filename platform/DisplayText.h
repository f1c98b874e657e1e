// Playlist bytes as a user sees them: UTF-8 where the whole text is valid UTF-8, otherwise
// every byte a Latin-1 character. The window shows labels this way, and files meant for
// other programs (chapters, muxer options) carry the same characters.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The text as UTF-8: the bytes themselves when they are valid UTF-8, else each byte taken
// as the Latin-1 character of that value.
std::string displayUtf8(std::string_view bytes);

} // namespace quorvel
