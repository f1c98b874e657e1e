// The tag splitter over chunks, the tag tests, and the chunked read of a playlist file.
#include "playlist/XplReader.h"

#include "playlist/PlaylistEncoding.h"
#include "playlist/XmlAttribute.h"
#include "tests/playlist/PlaylistTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

using Lines = std::vector<std::string>;
using test::shownLines;

// The lines of `input` fed in pieces that end at the given offsets (and at the end).
Lines splitAt(const std::string& input, const std::vector<std::size_t>& cuts) {
    std::vector<TagLine> lines;
    AttrLabels labels;
    std::string title;
    // The reader writes into the three objects it is given, so they are declared before it and can
    // be inspected after each feed.
    XplReader reader(lines, labels, title);
    test::feedInPieces(reader, input, cuts);
    return shownLines(lines);
}

// The expected lines are in the form shown to the user, with the depth already turned into leading
// spaces, so a wrong depth shows up as a text mismatch.
struct SplitterCase {
    const char* what;
    std::string input;
    Lines expected;
};

// A line's indentation is the depth at which its tag begins. In <a><!- x -></a> the middle tag is
// not a comment, so it opens a level like an element would: it stands at depth 1, raises the depth
// to 2, and the closing tag then comes out at depth 1 instead of 0.
TEST(TagSplitter, IndentsOneLinePerTagWhereverTheChunksEnd) {
    const std::vector<SplitterCase> cases{
        {"declaration, root, empty element, closing tag",
         R"(<?xml version="1.0"?><a><b/></a>)",
         {R"(<?xml version="1.0"?>)", "<a>", "  <b/>", "</a>"}},
        {"comment keeps the depth",
         "<a><!-- c --><b></b></a>",
         {"<a>", "  <!-- c -->", "  <b>", "  </b>", "</a>"}},
        {"a single dash before > is no comment end",
         "<a><!- x -></a>",
         {"<a>", "  <!- x ->", "  </a>"}},
        {"processing instruction keeps the depth",
         "<a><?pi x?></a>",
         {"<a>", "  <?pi x?>", "</a>"}},
        {"nested closing tags",
         "<a><b><c/></b></a>",
         {"<a>", "  <b>", "    <c/>", "  </b>", "</a>"}},
        {"element content is dropped",
         "<a>text<b>more</b>tail</a>after",
         {"<a>", "  <b>", "  </b>", "</a>"}},
        {"> outside a tag adds a line of indentation only",
         "<a>x>y<b/></a>",
         {"<a>", "  ", "  <b/>", "</a>"}},
        {"> outside a tag at depth 0 adds an empty line", "x>", {""}},
        {"control bytes become one space", "<a\r\n\tb=\"1\"\n/>", {"<a b=\"1\" />"}},
        {"a space before a line break stays one space", "<a \r\nb  c>", {"<a b  c>"}},
        {"a control byte right after <", "<\ta>", {"< a>"}},
        {"bytes 128 to 255 are kept", "<a t=\"\xE9\xFF\">", {"<a t=\"\xE9\xFF\">"}},
        {"an unclosed declaration indents all that follows",
         "<!DOCTYPE x><a><b/></a>",
         {"<!DOCTYPE x>", "  <a>", "    <b/>", "  </a>"}},
        // "</" at depth 0 cuts the two characters "</" themselves; the depth goes below 0
        // and nothing is indented until it is above 0 again.
        {"closing tag without opening one", "</a><b><c/>", {"a>", "<b>", "<c/>"}},
        {"closing past the root", "<a></a></b><c>", {"<a>", "</a>", "b>", "<c>"}},
        {"an unfinished tag at the end is not a line", "<a><b", {"<a>"}},
        {"empty input", "", {}},
    };
    for (const SplitterCase& c : cases) {
        EXPECT_EQ(splitAt(c.input, {}), c.expected) << c.what;
        // Offsets 0 and size are included on purpose: they make one of the two pieces empty, which
        // must change nothing.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            EXPECT_EQ(splitAt(c.input, {cut}), c.expected) << c.what << ", cut at " << cut;
        }
        std::vector<std::size_t> everyByte;
        // Starts at 1 and stops before the size, so that every piece holds exactly one byte.
        for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
            everyByte.push_back(cut);
        }
        // Single bytes force each decision that needs more than one character, such as "/>" or
        // "-->", to be made from remembered state and not from looking ahead in the chunk.
        EXPECT_EQ(splitAt(c.input, everyByte), c.expected) << c.what << ", byte by byte";
    }
}

TEST(TagSplitter, CarriesItsStateAcrossChunks) {
    // Cuts inside an attribute value, inside a comment's end, inside an attribute name and
    // inside a closing tag: each line and label appears whole once its tag has ended.
    std::vector<TagLine> lines;
    AttrLabels labels;
    std::string title;
    XplReader reader(lines, labels, title);
    const std::string playlist = R"(<Playlist displayName="Disc">)";
    // Two leading spaces, because the item stands at depth 1 inside the open Playlist element.
    const std::string item = R"(  <AudioAttributeItem index="3" codec="DD+" channels="6"/>)";
    const struct {
        const char* chunk;
        Lines lines;
        std::string title;
        std::string label; // entry 3 of the audio labels
    } steps[] = {
        {R"(<Playlist displayName="Di)", {}, "", ""},
        {R"(sc"><!-- c -)", {playlist}, "Disc", ""},
        {R"(-><AudioAttributeItem index="3" co)", {playlist, "  <!-- c -->"}, "Disc", ""},
        {R"(dec="DD+" channels="6"/></Play)", {playlist, "  <!-- c -->", item}, "Disc", "DD+.6ch"},
        {"list>", {playlist, "  <!-- c -->", item, "</Playlist>"}, "Disc", "DD+.6ch"},
    };
    // The steps build on one another: one reader takes all chunks, and each step lists everything
    // collected so far, not just what its own chunk added. They cannot be reordered or run singly.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.chunk);
        reader.feed(step.chunk);
        EXPECT_EQ(shownLines(lines), step.lines);
        EXPECT_EQ(title, step.title);
        // The index attribute counts from 1, so index="3" fills array position 2. The label stays
        // empty until the chunk that completes the tag, although the index itself arrived one
        // chunk earlier.
        EXPECT_EQ(labels.AudioAttrLabels[2], step.label);
    }
}

// Hand-made nesting far beyond any disc's: each line keeps its depth as a number, and the
// view shows the deepest ones at a bounded depth.
TEST(TagSplitter, DeepNestingKeepsTheDepthAsANumber) {
    // The widest indentation the view draws, built from the same constants the view uses.
    const std::string deepest = [] {
        std::string indent;
        for (std::int64_t level = 0; level < kShownIndentLevels; ++level) {
            indent += kIndentUnit;
        }
        return indent;
    }();

    std::string nested;
    for (int tag = 0; tag < 100000; ++tag) {
        // The line break after each tag gives every tag its own file line, so depth and file line
        // can be checked against the same counter.
        nested += "<node>\n";
    }
    std::vector<TagLine> lines;
    AttrLabels labels;
    std::string title;
    // A temporary reader is enough, since the results stay in the caller's objects.
    XplReader(lines, labels, title).feed(nested);
    // ASSERT, because the indexed accesses further down would run past the end if lines were
    // missing.
    ASSERT_EQ(lines.size(), 100000u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        ASSERT_EQ(lines[k], (TagLine{static_cast<std::int64_t>(k), "<node>", TagKind::Element,
                                     static_cast<std::int64_t>(k) + 1}))
            << "line " << k;
    }
    // Depth 63 is drawn one unit of two spaces short of the limit, depth 64 reaches it exactly,
    // and from there on the indentation no longer grows. Storing a number keeps memory in
    // proportion to the input; storing the spaces would make it grow with the square of the depth.
    EXPECT_EQ(shownTagLine(lines[63]), deepest.substr(2) + "<node>");
    EXPECT_EQ(shownTagLine(lines[64]), deepest + "<node>");
    EXPECT_EQ(shownTagLine(lines[99999]), deepest + "<node>");

    // A ">" outside a tag adds a line of indentation only.
    std::string nestedThenGts;
    for (int tag = 0; tag < 4000; ++tag) {
        nestedThenGts += "<a>";
    }
    nestedThenGts += std::string(40000, '>');
    // A reader appends to the list without emptying it, so the results of the previous run have to
    // go first. The new reader starts again at depth 0.
    lines.clear();
    XplReader(lines, labels, title).feed(nestedThenGts);
    // 4,000 tags plus 40,000 lines for the stray ">" characters.
    ASSERT_EQ(lines.size(), 44000u);
    EXPECT_EQ(lines[3999], (TagLine{3999, "<a>", TagKind::Element, 1}));
    for (std::size_t k = 4000; k < lines.size(); ++k) {
        // Each stray ">" keeps the depth at 4000 and stores empty text. The file line stays 1
        // because this input has no line breaks.
        ASSERT_EQ(lines[k], (TagLine{4000, "", TagKind::Other, 1})) << "line " << k;
    }
    EXPECT_EQ(shownTagLine(lines[43999]), deepest);

    // A closing tag deep down outdents by one level, also where the view no longer shows it.
    lines.clear();
    XplReader(lines, labels, title).feed(nested + "</node></node>");
    EXPECT_EQ(lines[100000], (TagLine{99999, "</node>", TagKind::End, 100001}));
    EXPECT_EQ(lines[100001], (TagLine{99998, "</node>", TagKind::End, 100001}));
    EXPECT_EQ(shownTagLine(lines[100001]), deepest + "</node>");
}

// The lines of `input` fed in pieces that end at the given offsets (and at the end).
std::vector<TagLine> linesAt(const std::string& input, const std::vector<std::size_t>& cuts) {
    // Does the same run as splitAt but returns the stored lines, since the shown text carries
    // neither the kind nor the file line.
    std::vector<TagLine> lines;
    AttrLabels labels;
    std::string title;
    XplReader reader(lines, labels, title);
    test::feedInPieces(reader, input, cuts);
    return lines;
}

// The last three members run in parallel: entry k of each describes the same line, so they must
// have equal lengths.
struct KindCase {
    const char* what;
    std::string input;
    Lines shown;
    std::vector<TagKind> kinds;
    std::vector<std::int64_t> fileLines;
};

// Cutting into lines and telling the kind are separate matters. In the CDATA case the inner <b
// c='1'/> still gets its own line, because a ">" ends a line wherever it stands, but its kind is
// Other, so it is not taken for an element. An element needs a letter, "_", ":" or a byte from 128
// up right behind "<"; a control byte, a digit, another "<" or a ">" there makes it Other.
TEST(TagSplitter, TellsElementsFromWhatIsNoneWhereverTheChunksEnd) {
    constexpr TagKind E = TagKind::Element;
    constexpr TagKind End = TagKind::End;
    constexpr TagKind O = TagKind::Other;
    const std::vector<KindCase> cases{
        {"declaration, element, comment holding a tag, empty element, closing tag",
         "<?xml version='1.0'?>\n<a b='1'>\n<!-- <c/> -->\n<d/></a>",
         {"<?xml version='1.0'?>", "<a b='1'>", "  <!-- <c/>", "    ", "  <d/>", "</a>"},
         {O, E, O, O, E, End},
         {1, 2, 3, 3, 4, 4}},
        {"a CDATA section holding > and a tag",
         "<a><![CDATA[x > <b c='1'/> ]]></a>",
         {"<a>", "  <![CDATA[x >", "    <b c='1'/>", "    ", "  </a>"},
         {E, O, O, O, End},
         {1, 1, 1, 1, 1}},
        {"<!--> does not close the comment it opens",
         "<!--><a/>--><b/>",
         {"<!-->", "<a/>", "", "<b/>"},
         {O, O, O, E},
         {1, 1, 1, 1}},
        {"a comment ends at its first -->",
         "<!-- a -- b --><c/><!----><d/>",
         {"<!-- a -- b -->", "<c/>", "<!---->", "<d/>"},
         {O, E, O, E},
         {1, 1, 1, 1}},
        {"a closing tag at depth 0 is one", "</a><b>", {"a>", "<b>"}, {End, E}, {1, 1}},
        {"what follows < tells an element",
         "<\ta/><_x/><:y/><1z/><\xC3\xA9t\xC3\xA9/><<b/><>",
         {"< a/>", "<_x/>", "<:y/>", "<1z/>", "<\xC3\xA9t\xC3\xA9/>", "<<b/>", "  <>"},
         {O, E, E, O, E, O, O},
         {1, 1, 1, 1, 1, 1, 1}},
        {"line ends: CR LF, CR, LF; a > outside a tag",
         "\r\n<a>\r<b>\n\n<c\r\nd='1'>\n>",
         {"<a>", "  <b>", "    <c d='1'>", "      "},
         {E, E, E, O},
         {2, 3, 5, 7}},
    };
    for (const KindCase& c : cases) {
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            const std::vector<TagLine> lines = linesAt(c.input, {cut});
            std::vector<TagKind> kinds;
            std::vector<std::int64_t> fileLines;
            for (const TagLine& line : lines) {
                kinds.push_back(line.kind);
                // The line on which the tag begins, also when it ends on a later one.
                fileLines.push_back(line.fileLine);
            }
            EXPECT_EQ(shownLines(lines), c.shown) << c.what << ", cut at " << cut;
            EXPECT_EQ(kinds, c.kinds) << c.what << ", cut at " << cut;
            EXPECT_EQ(fileLines, c.fileLines) << c.what << ", cut at " << cut;
        }
    }
}

struct DecodingCase {
    const char* what;
    std::string bytes;
    std::string text;
};

// A surrogate pair gives one character: D83D and DE00 make 10000 + 3D * 400 + 200 = 1F600 (all
// hexadecimal), written as F0 9F 98 80. A surrogate without its partner becomes the replacement
// character EF BF BD, and the unit after it is still read in its own right. That is why the second
// of two high surrogates can pair with the low one that follows.
TEST(PlaylistDecoder, GivesTheUtf8TextWhereverThePiecesEnd) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes of the UTF-16 rows; a plain literal converted to
    // std::string would end at the first of them.
    const std::vector<DecodingCase> cases{
        {"bytes pass as they are", "<a t=\"\xE9\"/>", "<a t=\"\xE9\"/>"},
        {"a UTF-8 byte-order mark is skipped", "\xEF\xBB\xBF<a/>", "<a/>"},
        {"a start that only looks like a mark", "\xEF\xBB<a/>", "\xEF\xBB<a/>"},
        {"UTF-16 LE with its mark", "\xFF\xFE<\0a\0/\0>\0"s, "<a/>"},
        {"UTF-16 BE with its mark", "\xFE\xFF\0<\0a\0/\0>"s, "<a/>"},
        {"UTF-16 LE told by its declaration", "<\0?\0x\0?\0>\0"s, "<?x?>"},
        {"UTF-16 BE told by its declaration", "\0<\0?\0x\0?\0>"s, "<?x?>"},
        // Without a mark XML tells UTF-16 only by the declaration's "<?".
        {"16-bit bytes without mark or declaration", "<\0a\0>\0"s, "<\0a\0>\0"s},
        {"two- and three-byte characters", "\xFF\xFE\xE9\0\xAC\x20"s, "\xC3\xA9\xE2\x82\xAC"},
        {"a pair of surrogates", "\xFE\xFF\xD8\x3D\xDE\x00\0>"s, "\xF0\x9F\x98\x80>"},
        {"a low surrogate alone", "\xFF\xFE\x00\xDC>\0"s, "\xEF\xBF\xBD>"},
        {"a high surrogate before another unit", "\xFF\xFE\x3D\xD8>\0"s, "\xEF\xBF\xBD>"},
        {"two high surrogates, then a low one", "\xFF\xFE\x3D\xD8\x3D\xD8\x00\xDE"s,
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"an unfinished unit and pair at the end give nothing", "\xFF\xFE>\0\x3D\xD8\x00"s, ">"},
        {"a file too short to tell", "\xFF"s, ""},
    };
    for (const DecodingCase& c : cases) {
        // Two cuts give three pieces, empty ones included, so a byte-order mark, a 16-bit unit and
        // a surrogate pair are each split at every possible place.
        for (std::size_t first = 0; first <= c.bytes.size(); ++first) {
            for (std::size_t second = first; second <= c.bytes.size(); ++second) {
                PlaylistDecoder decoder;
                // A call returns only the text its piece completes; bytes that could still belong
                // to a mark, unit or pair are held for the next call. Only the joined results can
                // be compared. No call announces the end, so the lone byte FF gives no text at
                // all.
                std::string text(decoder.decode(c.bytes.substr(0, first)));
                text += decoder.decode(c.bytes.substr(first, second - first));
                text += decoder.decode(c.bytes.substr(second));
                EXPECT_EQ(text, c.text) << c.what << ", cut at " << first << " and " << second;
            }
        }
    }
}

// Label tables filled with recognisable old texts, as an earlier read may have left them.
AttrLabels oldLabels() {
    AttrLabels labels;
    for (int k = 0; k < kAttrLabelEntries; ++k) {
        // Numbered from 1 like the index attribute: "oldV1" sits at array position 0. Each text is
        // unique to its table and entry, so a label written to the wrong place cannot go
        // unnoticed.
        const std::string n = std::to_string(k + 1);
        labels.VideoAttrLabels[static_cast<std::size_t>(k)] = "oldV" + n;
        labels.AudioAttrLabels[static_cast<std::size_t>(k)] = "oldA" + n;
        labels.SubpictureAttrLabels[static_cast<std::size_t>(k)] = "oldS" + n;
    }
    return labels;
}

enum class Table { Video, Audio, Subpicture };

// The index is the one written in the playlist, counted from 1.
struct LabelChange {
    Table table;
    int index;
    std::string text;
};

// Builds the expected tables: the old texts with just the listed entries replaced. Changes are
// applied in order, so of two for the same entry the later one stays.
AttrLabels changed(std::vector<LabelChange> changes) {
    AttrLabels labels = oldLabels();
    for (const LabelChange& change : changes) {
        AttrLabelTable& table = change.table == Table::Video   ? labels.VideoAttrLabels
                                : change.table == Table::Audio ? labels.AudioAttrLabels
                                                               : labels.SubpictureAttrLabels;
        // There is no range check, so a row may only list indexes from 1 to kAttrLabelEntries; 0
        // would turn into a huge unsigned position.
        table[static_cast<std::size_t>(change.index - 1)] = change.text;
    }
    return labels;
}

// Compares the tables whole, so entries that should have stayed untouched are checked along with
// the changed ones.
void expectLabels(const AttrLabels& actual, const AttrLabels& expected, const char* what) {
    EXPECT_EQ(actual.VideoAttrLabels, expected.VideoAttrLabels) << what;
    EXPECT_EQ(actual.AudioAttrLabels, expected.AudioAttrLabels) << what;
    EXPECT_EQ(actual.SubpictureAttrLabels, expected.SubpictureAttrLabels) << what;
}

// An empty change list is an expectation as well: all the old labels must still be there.
struct TagTestCase {
    const char* what;
    std::string input;
    std::string title; // PlaylistTitle starts as "before"
    std::vector<LabelChange> changes;
};

// Missing attributes are treated differently. A Playlist tag without displayName leaves the title
// alone, while an item without codec overwrites its label with empty text. An audio label is the
// codec, followed by "." and the channels and "ch" only if channels has a value: "DD+" and "6"
// give "DD+.6ch", an empty codec with "2" gives ".2ch". An integer index outside 1 to 8 is skipped
// without an error.
TEST(TagTests, CollectTitleAndLabels) {
    const std::vector<TagTestCase> cases{
        {"playlist title", R"(<Playlist xmlns="x" displayName="Disc A">)", "Disc A", {}},
        {"attribute name in any case", R"(<Playlist DISPLAYNAME="Upper">)", "Upper", {}},
        {"Playlist only in its own case", R"(<playlist displayName="lower">)", "before", {}},
        {"Playlist without displayName leaves the title",
         R"(<PlaylistInfo id="x"/></Playlist>)",
         "before",
         {}},
        {"the last playlist tag wins",
         R"(<Playlist displayName="First"></Playlist><Playlist displayName="Second"/>)",
         "Second",
         {}},
        {"video item",
         R"(<VideoAttributeItem index="2" codec="AVC"/>)",
         "before",
         {{Table::Video, 2, "AVC"}}},
        {"audio item with channels",
         R"(<AudioAttributeItem index="1" codec="DD+" channels="6"/>)",
         "before",
         {{Table::Audio, 1, "DD+.6ch"}}},
        {"audio item without channels",
         R"(<AudioAttributeItem index="8" codec="DTS-HD"/>)",
         "before",
         {{Table::Audio, 8, "DTS-HD"}}},
        {"audio item with empty channels",
         R"(<AudioAttributeItem index="3" codec="DD" channels=""/>)",
         "before",
         {{Table::Audio, 3, "DD"}}},
        {"audio item with empty codec",
         R"(<AudioAttributeItem index="4" codec="" channels="2"/>)",
         "before",
         {{Table::Audio, 4, ".2ch"}}},
        {"item without codec",
         R"(<SubpictureAttributeItem index="5"/>)",
         "before",
         {{Table::Subpicture, 5, ""}}},
        {"subpicture item",
         R"(<SubpictureAttributeItem index="1" codec="8bitPixmap"/>)",
         "before",
         {{Table::Subpicture, 1, "8bitPixmap"}}},
        {"an index defined twice: the later wins",
         R"(<VideoAttributeItem index="1" codec="VC-1"/><VideoAttributeItem index="1" codec="AVC"/>)",
         "before",
         {{Table::Video, 1, "AVC"}}},
        {"item names only in their own case",
         R"(<videoattributeitem index="1" codec="x"/>)",
         "before",
         {}},
        {"index 0 is passed over", R"(<VideoAttributeItem index="0" codec="x"/>)", "before", {}},
        {"index 9 is passed over", R"(<AudioAttributeItem index="9" codec="x"/>)", "before", {}},
        {"index -1 is passed over",
         R"(<SubpictureAttributeItem index="-1" codec="x"/>)",
         "before",
         {}},
        {"a huge index is passed over",
         R"(<AudioAttributeItem index="2147483647" codec="x"/>)",
         "before",
         {}},
        {"the closing tag of an item is no element",
         R"(<VideoAttributeItem index="1" codec="VC-1"></VideoAttributeItem>)",
         "before",
         {{Table::Video, 1, "VC-1"}}},
        {"single-quoted values",
         "<Playlist displayName='Disc'><AudioAttributeItem index='2' codec='DTS-HD' "
         "channels='6'/>",
         "Disc",
         {{Table::Audio, 2, "DTS-HD.6ch"}}},
        {"a comment holds no element",
         R"(<!-- <Playlist displayName="Fake"><VideoAttributeItem index="1" codec="Fake"/> -->)",
         "before",
         {}},
        {"a > inside a comment does not end it",
         R"(<!-- a > <VideoAttributeItem index="x" codec="Fake"/> -->)",
         "before",
         {}},
        {"a CDATA section holds no element",
         R"(<![CDATA[ <AudioAttributeItem index="1" codec="Fake"/> ]]>)",
         "before",
         {}},
        {"after a comment and a CDATA section, elements count again",
         R"(<!-- c --><![CDATA[ d ]]><VideoAttributeItem index="3" codec="AVC"/>)",
         "before",
         {{Table::Video, 3, "AVC"}}},
        {"a declaration names an item without being one",
         "<!DOCTYPE Playlist [ <!ATTLIST VideoAttributeItem index CDATA #REQUIRED> ]>",
         "before",
         {}},
        {"a processing instruction is no element",
         R"(<?Playlist displayName="Fake" VideoAttributeItem index="x"?>)",
         "before",
         {}},
        {"<!--> opens a comment without closing it",
         R"(<!--><VideoAttributeItem index="1" codec="Fake"/>--><VideoAttributeItem )"
         R"(index="2" codec="AVC"/>)",
         "before",
         {{Table::Video, 2, "AVC"}}},
    };
    for (const TagTestCase& c : cases) {
        std::vector<TagLine> lines;
        // Starting from filled tables shows that feeding replaces single entries and does not
        // clear the rest.
        AttrLabels labels = oldLabels();
        std::string title = "before";
        XplReader reader(lines, labels, title);
        reader.feed(c.input);
        EXPECT_EQ(title, c.title) << c.what;
        expectLabels(labels, changed(c.changes), c.what);
    }
}

struct TagErrorCase {
    const char* what;
    std::string input;
    std::string message;
    std::vector<LabelChange> changes; // made before the error
    std::size_t lines;                // added up to and including the offending one
};

TEST(TagTests, IndexThatIsNoIntegerStopsTheRead) {
    const std::vector<TagErrorCase> cases{
        {"missing index",
         "<a>\n<VideoAttributeItem codec=\"VC-1\"/><b/></a>",
         "'' is not a valid integer value: line 2, attribute index",
         {},
         2},
        {"index is text, after lines ended by CR LF",
         "<?xml version=\"1.0\"?>\r\n<a>\r\n\r\n<AudioAttributeItem index=\"x1\" codec=\"DD\"/>",
         "'x1' is not a valid integer value: line 4, attribute index",
         {},
         3},
        // The line is the one the tag begins on; a lone CR ends a line as well.
        {"blank in the index, the tag over two lines",
         "\r\r<SubpictureAttributeItem\n index=\" 1\" codec=\"x\"/>",
         "' 1' is not a valid integer value: line 3, attribute index",
         {},
         1},
        {"a later item after a comment over lines",
         "<VideoAttributeItem index='1' codec='VC-1'></VideoAttributeItem>\n<!-- a\nb -->\n"
         "<VideoAttributeItem index=\"v\"/>",
         "'v' is not a valid integer value: line 4, attribute index",
         {{Table::Video, 1, "VC-1"}},
         4},
    };
    for (const TagErrorCase& c : cases) {
        std::vector<TagLine> lines;
        AttrLabels labels = oldLabels();
        std::string title;
        XplReader reader(lines, labels, title);
        try {
            reader.feed(c.input);
            // Reached only if feed returned normally, which would mean the bad index was accepted.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PlaylistError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.what;
        }
        // Labels set before the error stay: in the last row Video entry 1 holds "VC-1" even though
        // a later item stopped the read.
        expectLabels(labels, changed(c.changes), c.what);
        EXPECT_EQ(lines.size(), c.lines) << c.what;
    }
}

TEST(ReadXpl, ReadsChunksIntoTheGivenBufferAndReportsEach) {
    // 70,000 bytes: the tag <b/> lies across the 65,536 boundary.
    const std::string input =
        "<a>" + std::string(65536 - 3 - 2, '\n') + "<b/>" + std::string(70000 - 65538, ' ');
    // 3 characters and 65,531 line breaks put <b/> at offsets 65534 to 65537, so "<b" ends the
    // first chunk and "/>" begins the second.
    ASSERT_EQ(input.size(), 70000u);
    test::MemorySource source(input);
    ReadBufferType buffer{};
    // The stale line and the stale title must both be gone afterwards: unlike feeding a reader
    // directly, readXpl starts by emptying them.
    std::vector<TagLine> lines{{0, "stale line"}};
    AttrLabels labels;
    std::string title = "stale title";
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    // Called once per chunk with the bytes read so far and the total size, so the last report has
    // both numbers equal.
    readXpl(source, buffer, lines, labels, title, [&](std::int64_t position, std::int64_t size) {
        reports.emplace_back(position, size);
    });
    EXPECT_EQ(shownLines(lines), (Lines{"<a>", "  <b/>"}));
    EXPECT_EQ(title, "");
    EXPECT_EQ(reports,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{65536, 70000}, {70000, 70000}}));
    // The last chunk, from the "/" of <b/> on, went through the caller's buffer.
    EXPECT_EQ(buffer[0], '/');
    EXPECT_EQ(buffer[1], '>');
    // The second chunk is 70,000 - 65,536 = 4,464 bytes long, so this is its last byte. What lies
    // behind it in the buffer is not checked.
    EXPECT_EQ(buffer[70000 - 65536 - 1], ' ');
    EXPECT_EQ(xplChunkText(65536, 70000), "65536/70000 bytes");
    EXPECT_EQ(xplFileSizeLine(70000), "Filesize: 70000 bytes");
}

TEST(ReadXpl, EmptyFileReadsNothing) {
    test::MemorySource source("");
    ReadBufferType buffer{};
    // Even with nothing to read, the old line has to disappear.
    std::vector<TagLine> lines{{0, "stale"}};
    AttrLabels labels;
    std::string title;
    int reports = 0;
    readXpl(source, buffer, lines, labels, title, [&](std::int64_t, std::int64_t) { ++reports; });
    EXPECT_TRUE(lines.empty());
    // No chunk means no report, so a caller cannot count on the callback running at least once.
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(xplFileSizeLine(0), "Filesize: 0 bytes");
}

TEST(ReadXpl, AReadThatDeliversNothingBeforeTheEndIsAnError) {
    // Covers a stall on the very first read and one after 7 bytes, which is just behind <a><b/>.
    for (std::size_t stallAt : {std::size_t{0}, std::size_t{7}}) {
        test::MemorySource source("<a><b/><c/></a>", 65536, stallAt);
        ReadBufferType buffer{};
        std::vector<TagLine> lines;
        AttrLabels labels;
        std::string title;
        try {
            // The progress callback may be left out.
            readXpl(source, buffer, lines, labels, title);
            ADD_FAILURE() << "no error, stall at " << stallAt;
        } catch (const FileError& error) {
            // A read of zero bytes before the known size is reached counts as a failure, not as
            // the end of the file, so a playlist cut short is not mistaken for a complete one. The
            // lines split up to then remain in the caller's list.
            EXPECT_STREQ(error.what(), "Stream read error");
        }
        // What came before the stalled read was split as usual.
        EXPECT_EQ(shownLines(lines), stallAt == 0 ? Lines{} : (Lines{"<a>", "  <b/>"}));
    }
}

} // namespace
} // namespace quorvel
