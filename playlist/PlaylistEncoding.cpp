// The playlist's text form told from its first bytes, and UTF-16 turned into UTF-8.
#include "playlist/PlaylistEncoding.h"

#include <algorithm>
#include <array>

namespace quorvel {

namespace {

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

struct FormMark {
    std::string_view bytes;
    TextForm form;
    std::size_t skipped; // the byte-order mark's length; a declaration's "<?" is text
};

// Checked in this order: a byte-order mark, then a declaration's start in either order.
constexpr std::array<FormMark, 5> kFormMarks{{
    {"\xEF\xBB\xBF", TextForm::Bytes, 3},
    {"\xFE\xFF", TextForm::Utf16Be, 2},
    {"\xFF\xFE", TextForm::Utf16Le, 2},
    {std::string_view("<\0?\0", 4), TextForm::Utf16Le, 0},
    {std::string_view("\0<\0?", 4), TextForm::Utf16Be, 0},
}};

} // namespace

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

std::string_view PlaylistDecoder::decode(std::string_view bytes) {
    if (form_ == TextForm::Bytes) {
        return bytes;
    }
    if (form_ != TextForm::Unknown) {
        converted_.clear();
        convertUtf16(bytes);
        return converted_;
    }
    // Until the first bytes tell the form they are held back: no mark is longer than four.
    const std::size_t taken = std::min<std::size_t>(bytes.size(), 4 - start_.size());
    start_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    for (const FormMark& mark : kFormMarks) {
        const std::size_t compared = std::min(mark.bytes.size(), start_.size());
        if (start_.compare(0, compared, mark.bytes, 0, compared) != 0) {
            continue;
        }
        if (compared < mark.bytes.size()) {
            return {}; // the start may still be this mark; later bytes tell
        }
        form_ = mark.form;
        start_.erase(0, mark.skipped);
        return decided(bytes);
    }
    form_ = TextForm::Bytes;
    return decided(bytes);
}

// The held-back start and the rest of the piece, in the form now known.
std::string_view PlaylistDecoder::decided(std::string_view bytes) {
    converted_.clear();
    if (form_ == TextForm::Bytes) {
        converted_ = start_;
        converted_ += bytes;
    } else {
        convertUtf16(start_);
        convertUtf16(bytes);
    }
    start_.clear();
    return converted_;
}

void PlaylistDecoder::convertUtf16(std::string_view bytes) {
    const bool bigEndian = form_ == TextForm::Utf16Be;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (oddByte_ < 0) {
            oddByte_ = b;
            continue;
        }
        const auto first = static_cast<std::uint32_t>(oddByte_);
        oddByte_ = -1;
        convertUnit(bigEndian ? first << 8 | b : static_cast<std::uint32_t>(b) << 8 | first);
    }
}

void PlaylistDecoder::convertUnit(std::uint32_t unit) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (highSurrogate_ != 0) {
        if (low) {
            appendUtf8(converted_, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
            highSurrogate_ = 0;
            return;
        }
        appendUtf8(converted_, kReplacementCharacter);
        highSurrogate_ = 0;
    }
    if (high) {
        highSurrogate_ = unit;
    } else {
        appendUtf8(converted_, low ? kReplacementCharacter : unit);
    }
}

} // namespace quorvel
