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

// The indentation holds only blanks and no test looks for a name that begins with one, so
// the tag's own text gives every test the answer the indented line would.
void runTagTests(const TagLine& line, AttrLabels& labels, std::string& PlaylistTitle) {
    runTagTests(line.text, labels, PlaylistTitle);
}

void runTagTests(const std::string& line, AttrLabels& labels, std::string& PlaylistTitle) {
    if (contains(line, "Playlist") && contains(upperAscii(line), "DISPLAYNAME")) {
        PlaylistTitle = XmlAttributeValue(line, "displayName");
    }
    if (contains(line, "VideoAttributeItem")) {
        if (std::string* entry =
                labelEntry(labels.VideoAttrLabels, integerAttribute(line, "index"))) {
            *entry = XmlAttributeValue(line, "codec");
        }
    }
    if (contains(line, "AudioAttributeItem")) {
        if (std::string* entry =
                labelEntry(labels.AudioAttrLabels, integerAttribute(line, "index"))) {
            const std::string channels = XmlAttributeValue(line, "channels");
            *entry = XmlAttributeValue(line, "codec");
            if (!channels.empty()) {
                *entry += "." + channels + "ch";
            }
        }
    }
    if (contains(line, "SubpictureAttributeItem")) {
        if (std::string* entry =
                labelEntry(labels.SubpictureAttrLabels, integerAttribute(line, "index"))) {
            *entry = XmlAttributeValue(line, "codec");
        }
    }
}

XplReader::XplReader(std::vector<TagLine>& lines, AttrLabels& labels, std::string& PlaylistTitle)
    : lines_(lines), labels_(labels), PlaylistTitle_(PlaylistTitle) {}

void XplReader::feed(std::string_view bytes) {
    feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void XplReader::feed(const std::uint8_t* bytes, std::size_t n) {
    XplReadingState& s = state_;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == '<') {
            s.inTag = true;
            ++s.depth;
        }
        TagLine& line = s.currentLine;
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
        s.byteBeforeLast = s.lastByte;
        s.lastByte = b;
    }
}

void XplReader::finishLine() {
    XplReadingState& s = state_;
    s.inTag = false;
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
