// Attribute values of playlist tag lines, and their integer reading.
#include "playlist/XmlAttribute.h"

#include <charconv>
#include <system_error>

namespace quorvel {

namespace {

std::size_t attributeNameAt(std::string_view tag, std::string_view name) {
    return name.empty() ? std::string::npos : upperAscii(tag).find(upperAscii(name));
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
