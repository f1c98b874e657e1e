// Language codes of the playlist (langcode "en:00", defaultLanguage "en") as muxers take them.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

inline constexpr std::string_view kUndeterminedLanguage = "und";

// The ISO 639-2 code of a playlist language: the two letters before any ":" ("en:00" gives
// "eng", "de" gives "ger"), letter case ignored; "und" for an empty or unknown code.
std::string iso639Language(std::string_view langcode);

} // namespace quorvel
