// Attribute values of playlist tag lines, and their integer reading.
#include "playlist/XmlAttribute.h"

#include "platform/DisplayText.h"

#include <array>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

namespace quorvel {

namespace {

// Folds both sides to upper case so a plain find ignores case. Callers apply the offset to the
// original tag, so the folding must keep every byte's position. An empty name counts as absent,
// since find would otherwise match it at 0.
std::size_t attributeNameAt(std::string_view tag, std::string_view name) {
    return name.empty() ? std::string::npos : upperAscii(tag).find(upperAscii(name));
}

// A character XML allows in a document.
bool xmlCharacter(std::uint32_t code) {
    // The gaps leave out 0, the surrogates D800 to DFFF, and FFFE and FFFF, so a reference such as
    // "&#0;" stays as written.
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Does no range check of its own: the code must have passed xmlCharacter. 0xE9, for example, takes
// the two-byte branch and becomes C3 A9.
void appendUtf8(std::string& text, std::uint32_t code) {
    const auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
    if (code < 0x80) {
        text += byte(code);
    } else if (code < 0x800) {
        text += byte(0xC0 | (code >> 6));
        text += byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += byte(0xE0 | (code >> 12));
        text += byte(0x80 | ((code >> 6) & 0x3F));
        text += byte(0x80 | (code & 0x3F));
    } else {
        text += byte(0xF0 | (code >> 18));
        text += byte(0x80 | ((code >> 12) & 0x3F));
        text += byte(0x80 | ((code >> 6) & 0x3F));
        text += byte(0x80 | (code & 0x3F));
    }
}

// The character of a reference's name ("amp", "#38", "#x26"); nothing for another name.
std::optional<std::uint32_t> referencedCharacter(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> named{
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};
    for (const auto& [entity, character] : named) {
        if (name == entity) {
            return static_cast<std::uint32_t>(character);
        }
    }
    // The size test must come first, as name[1] is read below.
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    // Only a small "x" marks hexadecimal; "#X26" is read as decimal and refused at the "X".
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // The whole name must be consumed, so "#38a" is refused, as is a number too large for 32 bits.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        !xmlCharacter(code)) {
        return std::nullopt;
    }
    return code;
}

} // namespace

bool hasXmlAttribute(std::string_view tag, std::string_view name) {
    return attributeNameAt(tag, name) != std::string::npos;
}

std::string XmlAttributeValue(std::string_view tag, std::string_view name) {
    const std::size_t at = attributeNameAt(tag, name);
    if (at == std::string::npos) {
        return {};
    }
    // The closing quote must lie within this window too; a value running past it comes back empty,
    // not cut short.
    std::string_view rest = tag.substr(at + name.size(), kAttributeWindow);
    if (const std::size_t equals = rest.find('='); equals != std::string_view::npos) {
        rest.remove_prefix(equals + 1);
    }
    if (const std::size_t open = rest.find('"'); open != std::string_view::npos) {
        rest.remove_prefix(open + 1);
    }
    const std::size_t close = rest.find('"');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(0, close));
}

std::string xmlEntitiesDecoded(std::string_view text) {
    // The longest reference taken: "&#x10FFFF;" with leading zeros to spare.
    constexpr std::size_t kLongestName = 16;
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        decoded += text.substr(at, amp == std::string_view::npos ? amp : amp - at);
        if (amp == std::string_view::npos) {
            break;
        }
        // The 2 makes room for "&" and ";". The limit also keeps a text full of lone "&" from
        // being scanned to its end for each one.
        const std::size_t semicolon = text.substr(amp, kLongestName + 2).find(';');
        // The semicolon's offset counts from the "&", so it is at least 1 and the subtraction
        // cannot wrap; "&;" gives an empty name, which is refused.
        const auto code = semicolon == std::string_view::npos
                              ? std::nullopt
                              : referencedCharacter(text.substr(amp + 1, semicolon - 1));
        if (code) {
            appendUtf8(decoded, *code);
            // Resumes behind the ";", so the character just produced is never read as the start of
            // another reference: "&amp;lt;" gives "&lt;".
            at = amp + semicolon + 1;
        } else {
            decoded += '&';
            // Steps over the "&" alone, so a reference right behind it is still found: "&x&amp;"
            // gives "&x&".
            at = amp + 1;
        }
    }
    return decoded;
}

std::string exportedText(std::string_view playlistBytes) {
    // Entities come last because they decode straight to UTF-8, which displayUtf8 must not convert
    // again.
    return xmlEntitiesDecoded(displayUtf8(playlistBytes));
}

std::int32_t integerValue(std::string_view text) {
    // from_chars takes "-" but not "+"; a "+" is let through only in front of a digit, so
    // that "+-1" stays an error.
    std::string_view digits = text;
    if (digits.size() > 1 && digits[0] == '+' && digits[1] >= '0' && digits[1] <= '9') {
        digits.remove_prefix(1);
    }
    std::int32_t value = 0;
    if (!digits.empty()) {
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value, 10);
        // Both tests are needed: "12a" parses without error but stops early, while "2147483648" is
        // consumed whole but is out of range.
        if (error == std::errc() && stop == end) {
            return value;
        }
    }
    throw PlaylistError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t integerAttribute(std::string_view tag, std::string_view name) {
    return integerValue(XmlAttributeValue(tag, name));
}

} // namespace quorvel
