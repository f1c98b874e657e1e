// Attribute values of playlist tag lines, and their integer reading.
#include "playlist/XmlAttribute.h"

#include "platform/DisplayText.h"
#include "playlist/PlaylistEncoding.h"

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

// A character reference or one of XML's five entities at the start of `text` (which begins
// with "&"): the character and the reference's length.
struct Reference {
    std::uint32_t code;
    std::size_t length;
};

int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<Reference> referenceAt(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> named{
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};
    const std::string_view name = text.substr(1);
    for (const auto& [entity, character] : named) {
        if (name.starts_with(entity) && name.size() > entity.size() && name[entity.size()] == ';') {
            return Reference{static_cast<std::uint8_t>(character), entity.size() + 2};
        }
    }
    if (!name.starts_with('#')) {
        return std::nullopt;
    }
    // The digits are read however many there are: leading zeros keep the value at zero, and
    // once past Unicode's last character the value is only marked as too large.
    const bool hex = name.starts_with("#x");
    const std::size_t first = hex ? 2 : 1;
    std::size_t at = first;
    std::uint32_t code = 0;
    bool beyondUnicode = false;
    for (; at < name.size(); ++at) {
        const int digit = digitValue(name[at], hex);
        if (digit < 0) {
            break;
        }
        if (!beyondUnicode) {
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            beyondUnicode = code > 0x10FFFF;
        }
    }
    if (at == first || at == name.size() || name[at] != ';' || beyondUnicode ||
        !xmlCharacter(code)) {
        return std::nullopt;
    }
    return Reference{code, at + 2};
}

std::string placedText(const std::string& reason, const std::optional<PlaylistPlace>& place,
                       const std::string& path) {
    std::string text = reason;
    if (!path.empty() || place) {
        text += ':';
    }
    if (!path.empty()) {
        text += " \"" + path + '"';
    }
    if (place) {
        text += (path.empty() ? " line " : ", line ") + std::to_string(place->line) +
                ", attribute " + place->attribute;
    }
    return text;
}

} // namespace

PlaylistError::PlaylistError(const std::string& reason) : PlaylistError(reason, std::nullopt, {}) {}

PlaylistError::PlaylistError(const std::string& reason, PlaylistPlace place)
    : PlaylistError(reason, std::optional(std::move(place)), {}) {}

PlaylistError::PlaylistError(const std::string& reason, std::optional<PlaylistPlace> place,
                             const std::string& path)
    : std::runtime_error(placedText(reason, place, path)), reason_(reason),
      place_(std::move(place)) {}

PlaylistError PlaylistError::inFile(const std::string& path) const {
    return PlaylistError(reason_, place_, path);
}

bool hasXmlAttribute(std::string_view tag, std::string_view name) {
    return attributeNameAt(tag, name) != std::string::npos;
}

std::string XmlAttributeValue(std::string_view tag, std::string_view name) {
    const std::size_t at = attributeNameAt(tag, name);
    if (at == std::string::npos) {
        return {};
    }
    std::string_view rest = tag.substr(at + name.size(), kAttributeWindow);
    if (const std::size_t equals = rest.find('='); equals != std::string_view::npos) {
        rest.remove_prefix(equals + 1);
    }
    // XML quotes a value in either kind of quote; the first one opens it, and only its own
    // kind closes it, so a value may hold the other.
    const std::size_t open = rest.find_first_of("\"'");
    if (open == std::string_view::npos) {
        return {};
    }
    const char quote = rest[open];
    rest.remove_prefix(open + 1);
    const std::size_t close = rest.find(quote);
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(0, close));
}

std::string xmlEntitiesDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        decoded += text.substr(at, amp == std::string_view::npos ? amp : amp - at);
        if (amp == std::string_view::npos) {
            break;
        }
        if (const auto reference = referenceAt(text.substr(amp))) {
            appendUtf8(decoded, reference->code);
            at = amp + reference->length;
        } else {
            decoded += '&';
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

std::int32_t integerAttribute(std::string_view tag, std::string_view name, std::int64_t line) {
    try {
        return integerAttribute(tag, name);
    } catch (const PlaylistError& error) {
        throw PlaylistError(error.reason(), PlaylistPlace{line, std::string(name)});
    }
}

} // namespace quorvel
