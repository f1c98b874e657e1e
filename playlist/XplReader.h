// Reading VPLST000.XPL: the tag splitter that cuts the bytes into one indented line per
// tag, the tag tests that collect the playlist title and the media attribute labels, and
// the chunked read of the file.
#pragma once

#include "engine/Progress.h"
#include "platform/FileStreams.h"
#include "playlist/PlaylistEncoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

inline constexpr std::string_view kIndentUnit = "  ";
inline constexpr int kAttrLabelEntries = 8;

// Deeper lines are shown at this depth: a hand-made playlist nested a hundred thousand
// levels deep would otherwise cost memory with the square of its depth.
inline constexpr std::int64_t kShownIndentLevels = 64;

// What a tag line is to the rules that read elements. The view shows every line as read;
// only an Element line (a start tag or an empty-element tag) holds attributes the rules
// read, and an End line (a closing tag) ends an element. Comments, CDATA sections,
// declarations, processing instructions, whatever stands inside a comment or a CDATA
// section, and a ">" outside any tag are Other: no element.
enum class TagKind : std::uint8_t { Element, End, Other };

// The kind of a tag whose "<" is followed by `next`, outside any comment or CDATA section:
// "/" ends an element, a character that may begin an XML name starts one, anything else
// ("!", "?", a blank) is no element.
TagKind tagKindAfterOpen(std::uint8_t next);

// One line of the file view: the indentation as a count of indentation units, and the tag's
// own bytes once. The indentation itself is made only where the line is shown.
struct TagLine {
    std::int64_t indent = 0; // 0 or more
    std::string text;
    TagKind kind = TagKind::Element; // the reader sets it; a line made by hand is an element
    // The line of the file (from 1) on which the tag's "<" stands, or its ">" for a line
    // without "<"; lines end at a line feed, a carriage return, or the two together.
    std::int64_t fileLine = 0;
    bool operator==(const TagLine&) const = default;
};

inline bool isElement(const TagLine& line) {
    return line.kind == TagKind::Element;
}
inline bool isEndTag(const TagLine& line) {
    return line.kind == TagKind::End;
}

// The line as the view shows it: kIndentUnit `indent` times (at most kShownIndentLevels
// times), then the text.
std::string shownTagLine(const TagLine& line);

// Entry k of a playlist's media attribute items (index k = 1 to 8) is element k - 1.
using AttrLabelTable = std::array<std::string, kAttrLabelEntries>;

// The label tables live for the whole run: a read overwrites only the entries its
// playlist defines, so an entry that a later playlist leaves out keeps the earlier text.
struct AttrLabels {
    AttrLabelTable VideoAttrLabels;
    AttrLabelTable AudioAttrLabels;
    AttrLabelTable SubpictureAttrLabels;
};

// A stretch of the text in which tags are no elements.
enum class XmlSection : std::uint8_t { None, Comment, CData };

// Everything the splitter carries from one chunk to the next; a fresh value is a fresh read.
struct XplReadingState {
    TagLine currentLine;
    bool inTag = false;
    // Goes below zero on a closing tag without its opening one; 64-bit so that no file
    // size can overflow it.
    std::int64_t depth = 0;
    // The two most recent bytes, -1 while none has been read.
    int lastByte = -1;
    int byteBeforeLast = -1;

    // Apart from the view's rules: where the text stands in XML's terms.
    std::int64_t fileLine = 1;
    bool kindFollows = false; // the line's "<" was the last byte; the next tells its kind
    XmlSection section = XmlSection::None;
    // The bytes from the latest "<" outside a section, while they may still open one.
    std::string sectionStart;
    int sectionBytes = 0; // bytes inside the section so far, counted up to 3
};

// The tests run on each added Element line: a "Playlist" tag with displayName sets
// PlaylistTitle; VideoAttributeItem, AudioAttributeItem and SubpictureAttributeItem lines
// set the label entry of their index. An index that is not an integer raises PlaylistError
// naming the line and the attribute; an index outside 1 to 8 leaves every table as it is
// (the line is passed over). Other lines are no elements and change nothing.
void runTagTests(const TagLine& line, AttrLabels& labels, std::string& PlaylistTitle);

// The tag splitter. Bytes may be fed in chunks of any size, split anywhere: the lines are
// the same as for the whole file fed at once. A UTF-16 file is split as its UTF-8 text
// (PlaylistDecoder). Each finished line is appended to `lines` and the tag tests run on it
// before the next byte is looked at, so an error leaves the lines and labels as they were
// at the offending line.
class XplReader {
public:
    XplReader(std::vector<TagLine>& lines, AttrLabels& labels, std::string& PlaylistTitle);

    void feed(const std::uint8_t* bytes, std::size_t n);
    void feed(std::string_view bytes);

private:
    void split(std::string_view text);
    void followSections(std::uint8_t b);
    void finishLine();

    PlaylistDecoder decoder_;
    XplReadingState state_;
    std::vector<TagLine>& lines_;
    AttrLabels& labels_;
    std::string& PlaylistTitle_;
};

// Called after each chunk with the position after the read and the file's size.
using XplChunkRead = std::function<void(std::int64_t position, std::int64_t size)>;

// The reading stage of Read XPL: empties `lines` and `PlaylistTitle`, then, while the
// source's position is below its size, reads up to 65,536 bytes into ReadBuffer, calls
// chunkRead (if set) and feeds the chunk to the one XplReader of this read. A read that delivers no
// bytes before the end raises FileError "Stream read error" instead of spinning. Errors of
// the tag tests (PlaylistError) and of the source pass out as they are.
void readXpl(ByteSource& SourceStream, ReadBufferType& ReadBuffer, std::vector<TagLine>& lines,
             AttrLabels& labels, std::string& PlaylistTitle, const XplChunkRead& chunkRead = {});

// "65536/200000 bytes": the status text after each chunk.
std::string xplChunkText(std::int64_t position, std::int64_t size);

// "Filesize: 200000 bytes": the log line before the reading stage.
std::string xplFileSizeLine(std::int64_t size);

} // namespace quorvel
