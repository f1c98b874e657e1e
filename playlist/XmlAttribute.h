// Attribute values taken from a playlist tag line by plain text search, and the integer
// reading of such a value.
#pragma once

#include "platform/AsciiText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// Where in the playlist a value stands: the line of the file its tag begins on (from 1) and
// the attribute's name.
struct PlaylistPlace {
    std::int64_t line = 0;
    std::string attribute;
};

// Raised for a playlist text that cannot be read (an attribute that is not an integer, a
// time that is none); what() is the text the user sees: the reason, then the file and the
// place when they are known.
class PlaylistError : public std::runtime_error {
public:
    explicit PlaylistError(const std::string& reason);
    // "'x' is not a valid integer value: line 12, attribute index".
    PlaylistError(const std::string& reason, PlaylistPlace place);

    // The same error naming the playlist file before its place:
    // "'x' is not a valid integer value: "VPLST000.XPL", line 12, attribute index".
    PlaylistError inFile(const std::string& path) const;

    const std::string& reason() const { return reason_; }

private:
    PlaylistError(const std::string& reason, std::optional<PlaylistPlace> place,
                  const std::string& path);

    std::string reason_;
    std::optional<PlaylistPlace> place_;
};

// How much of the tag behind an attribute name is searched for its value.
inline constexpr std::size_t kAttributeWindow = 255;

// The value of the attribute `name` in `tag`, or empty. The name is looked for anywhere in
// the tag (letter case of a to z ignored), also inside another name or a value; the value
// is the quoted text behind the first "=" within the 255 characters that follow, in double
// or in single quotes, whichever comes first, up to the next quote of the same kind.
std::string XmlAttributeValue(std::string_view tag, std::string_view name);

// The text with XML's entities decoded once: &amp; &lt; &gt; &quot; &apos;, &#N; and &#xH;
// with any number of digits, leading zeros included (as UTF-8, for a character XML allows).
// Any other "&" stays as written.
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

// The same, with the error placed at `line` of the file and the attribute `name`.
std::int32_t integerAttribute(std::string_view tag, std::string_view name, std::int64_t line);

} // namespace quorvel
