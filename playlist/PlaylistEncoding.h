// A playlist's text as the tag splitter reads it: UTF-16 files converted to UTF-8, a UTF-8
// byte-order mark skipped, any other file passed on byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// The UTF-8 form of a Unicode scalar value, appended.
void appendUtf8(std::string& text, std::uint32_t code);

// How a playlist file holds its text.
enum class TextForm { Unknown, Bytes, Utf16Le, Utf16Be };

// Turns a playlist file's bytes, fed in pieces split anywhere, into the text the splitter
// reads; the text is the same wherever the pieces end. The form is told by the file's first
// bytes, as XML tells it: a byte-order mark (EF BB BF, FE FF, FF FE), or, without one, the
// UTF-16 form of the "<?" that opens a declaration (3C 00 3F 00 or 00 3C 00 3F). A UTF-16
// unit that is half of a pair without its other half becomes U+FFFD. Bytes of an unfinished
// character at the end of the file give nothing.
class PlaylistDecoder {
public:
    // The text of the next piece. It is the piece itself while the file is passed on as it
    // is; otherwise it is held by the decoder until the next call.
    std::string_view decode(std::string_view bytes);

private:
    std::string_view decided(std::string_view bytes);
    void convertUtf16(std::string_view bytes);
    void convertUnit(std::uint32_t unit);

    TextForm form_ = TextForm::Unknown;
    std::string start_;               // the first bytes, while they do not yet tell the form
    std::string converted_;           // the text of the last piece, when it is not the piece itself
    int oddByte_ = -1;                // the first byte of a unit cut by a piece's end
    std::uint32_t highSurrogate_ = 0; // the first half of a pair, until its second
};

} // namespace quorvel
