// The tag splitter, the tag tests and the chunked read of a playlist.
#include "playlist/XplReader.h"

#include "playlist/XmlAttribute.h"

#include <algorithm>

namespace quorvel {

namespace {

// The label entry of index k, or null for an index the tables have no entry for.
std::string* labelEntry(AttrLabelTable& table, std::int32_t k) {
    return k >= 1 && k <= kAttrLabelEntries ? &table[static_cast<std::size_t>(k - 1)] : nullptr;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Whether the line as shown ends with a blank; its indentation is all blanks.
bool endsWithBlank(const TagLine& line) {
    return line.text.empty() ? line.indent > 0 : line.text.back() == ' ';
}

} // namespace

std::string shownTagLine(const TagLine& line) {
    const auto levels =
        static_cast<std::size_t>(std::clamp<std::int64_t>(line.indent, 0, kShownIndentLevels));
    std::string shown;
    shown.reserve(levels * kIndentUnit.size() + line.text.size());
    for (std::size_t level = 0; level < levels; ++level) {
        shown += kIndentUnit;
    }
    shown += line.text;
    return shown;
}

TagKind tagKindAfterOpen(std::uint8_t next) {
    if (next == '/') {
        return TagKind::End;
    }
    // XML's name characters beyond ASCII all begin with a byte of 128 or more in UTF-8.
    const bool nameStart = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') ||
                           next == '_' || next == ':' || next >= 0x80;
    return nameStart ? TagKind::Element : TagKind::Other;
}

// The indentation holds only blanks and no test looks for a name that begins with one, so
// the tag's own text gives every test the answer the indented line would.
void runTagTests(const TagLine& tagLine, AttrLabels& labels, std::string& PlaylistTitle) {
    if (!isElement(tagLine)) {
        return;
    }
    const std::string& line = tagLine.text;
    const auto index = [&] { return integerAttribute(line, "index", tagLine.fileLine); };
    if (contains(line, "Playlist") && contains(upperAscii(line), "DISPLAYNAME")) {
        PlaylistTitle = XmlAttributeValue(line, "displayName");
    }
    if (contains(line, "VideoAttributeItem")) {
        if (std::string* entry = labelEntry(labels.VideoAttrLabels, index())) {
            *entry = XmlAttributeValue(line, "codec");
        }
    }
    if (contains(line, "AudioAttributeItem")) {
        if (std::string* entry = labelEntry(labels.AudioAttrLabels, index())) {
            const std::string channels = XmlAttributeValue(line, "channels");
            *entry = XmlAttributeValue(line, "codec");
            if (!channels.empty()) {
                *entry += "." + channels + "ch";
            }
        }
    }
    if (contains(line, "SubpictureAttributeItem")) {
        if (std::string* entry = labelEntry(labels.SubpictureAttrLabels, index())) {
            *entry = XmlAttributeValue(line, "codec");
        }
    }
}

XplReader::XplReader(std::vector<TagLine>& lines, AttrLabels& labels, std::string& PlaylistTitle)
    : lines_(lines), labels_(labels), PlaylistTitle_(PlaylistTitle) {}

void XplReader::feed(std::string_view bytes) {
    split(decoder_.decode(bytes));
}

void XplReader::feed(const std::uint8_t* bytes, std::size_t n) {
    feed(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

void XplReader::split(std::string_view text) {
    XplReadingState& s = state_;
    for (const char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        TagLine& line = s.currentLine;
        if (s.kindFollows) {
            line.kind = tagKindAfterOpen(b);
            s.kindFollows = false;
        }
        if (b == '<') {
            if (!s.inTag) {
                // Inside a comment or a CDATA section a tag is no element.
                line.fileLine = s.fileLine;
                line.kind = TagKind::Other;
                s.kindFollows = s.section == XmlSection::None;
            }
            s.inTag = true;
            ++s.depth;
        }
        if (s.inTag) {
            if (b >= 32) {
                line.text.push_back(static_cast<char>(b));
            } else if (!endsWithBlank(line)) {
                line.text.push_back(' ');
            }
        }
        if (b == '/' && s.lastByte == '<') {
            // "</": the "<" already counted one level in, a closing tag goes one out. The
            // line loses its first two characters: one level of indentation, or, with none,
            // the start of its text (erase() stops at the end of a shorter text).
            s.depth -= 2;
            if (line.indent > 0) {
                --line.indent;
            } else {
                line.text.erase(0, kIndentUnit.size());
            }
        }
        if (b == '>') {
            finishLine();
        }
        followSections(b);
        if (b == '\r' || (b == '\n' && s.lastByte != '\r')) {
            ++s.fileLine;
        }
        s.byteBeforeLast = s.lastByte;
        s.lastByte = b;
    }
}

// Comments and CDATA sections open at "<!--" and "<![CDATA[" outside any section and close
// at the first "-->" or "]]>" after their opening; nothing in between is an element.
void XplReader::followSections(std::uint8_t b) {
    static constexpr std::string_view kCommentOpen = "<!--";
    static constexpr std::string_view kCDataOpen = "<![CDATA[";
    XplReadingState& s = state_;
    if (s.section != XmlSection::None) {
        s.sectionBytes = std::min(s.sectionBytes + 1, 3);
        const int closer = s.section == XmlSection::Comment ? '-' : ']';
        if (b == '>' && s.sectionBytes == 3 && s.lastByte == closer && s.byteBeforeLast == closer) {
            s.section = XmlSection::None;
        }
        return;
    }
    if (b == '<') {
        s.sectionStart.assign(1, '<');
        return;
    }
    if (s.sectionStart.empty()) {
        return;
    }
    s.sectionStart.push_back(static_cast<char>(b));
    const XmlSection opened = s.sectionStart == kCommentOpen ? XmlSection::Comment
                              : s.sectionStart == kCDataOpen ? XmlSection::CData
                                                             : XmlSection::None;
    if (opened != XmlSection::None) {
        s.section = opened;
        s.sectionBytes = 0;
        s.sectionStart.clear();
    } else if (!kCommentOpen.starts_with(s.sectionStart) &&
               !kCDataOpen.starts_with(s.sectionStart)) {
        s.sectionStart.clear();
    }
}

void XplReader::finishLine() {
    XplReadingState& s = state_;
    s.inTag = false;
    s.kindFollows = false;
    if (s.currentLine.fileLine == 0) {
        // A ">" outside any tag.
        s.currentLine.fileLine = s.fileLine;
        s.currentLine.kind = TagKind::Other;
    }
    lines_.push_back(std::move(s.currentLine));
    s.currentLine = TagLine{};
    runTagTests(lines_.back(), labels_, PlaylistTitle_);
    // Empty elements, processing instructions and comments close where they open.
    if (s.lastByte == '/' || s.lastByte == '?' || (s.lastByte == '-' && s.byteBeforeLast == '-')) {
        --s.depth;
    }
    s.currentLine.indent = std::max<std::int64_t>(s.depth, 0);
}

void readXpl(ByteSource& SourceStream, ReadBufferType& ReadBuffer, std::vector<TagLine>& lines,
             AttrLabels& labels, std::string& PlaylistTitle, const XplChunkRead& chunkRead) {
    lines.clear();
    PlaylistTitle.clear();
    XplReader reader(lines, labels, PlaylistTitle);
    while (SourceStream.position() < SourceStream.size()) {
        const std::size_t n = SourceStream.read(ReadBuffer.data(), ReadBuffer.size());
        if (n == 0) {
            // A read error, or a file that shrank: never spin on an empty read.
            throw FileError(kStreamReadError);
        }
        if (chunkRead) {
            chunkRead(SourceStream.position(), SourceStream.size());
        }
        reader.feed(ReadBuffer.data(), n);
    }
}

std::string xplChunkText(std::int64_t position, std::int64_t size) {
    return std::to_string(position) + "/" + std::to_string(size) + " bytes";
}

std::string xplFileSizeLine(std::int64_t size) {
    return "Filesize: " + std::to_string(size) + " bytes";
}

} // namespace quorvel
