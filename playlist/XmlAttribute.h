// Attribute values taken from a playlist tag line by plain text search, and the integer
// reading of such a value.
#pragma once

#include "platform/AsciiText.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// Raised for an attribute text that is not an integer; what() is the text the user sees.
class PlaylistError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How much of the tag behind an attribute name is searched for its value.
inline constexpr std::size_t kAttributeWindow = 255;

// The value of the attribute `name` in `tag`, or empty. The name is looked for anywhere in
// the tag (letter case of a to z ignored), also inside another name or a value; the value
// is the double-quoted text behind the first "=" within the 255 characters that follow.
std::string XmlAttributeValue(std::string_view tag, std::string_view name);

// The text with XML's entities decoded once: &amp; &lt; &gt; &quot; &apos;, &#N; and &#xH;
// (as UTF-8, for a character XML allows). Any other "&" stays as written.
std::string xmlEntitiesDecoded(std::string_view text);

// Playlist bytes as they leave the program in an export (chapter files, the mkvmerge option
// file, JSON): decoded as the window shows them (displayUtf8), then their entities once.
std::string exportedText(std::string_view playlistBytes);

// Whether `name` occurs in `tag` as XmlAttributeValue looks for it. Tells an attribute
// that is left out from one written with an empty value.
bool hasXmlAttribute(std::string_view tag, std::string_view name);

// The text read as a signed 32-bit decimal integer: an optional "+" or "-" and one or more
// digits 0-9, nothing else. Blanks, hexadecimal forms ("$10", "0x10") and values outside
// the 32-bit range are refused with PlaylistError "'<text>' is not a valid integer value".
std::int32_t integerValue(std::string_view text);

// integerValue(XmlAttributeValue(tag, name)); a missing attribute gives the "''" error.
std::int32_t integerAttribute(std::string_view tag, std::string_view name);

} // namespace quorvel
