// Attribute values found by text search in a tag line, and their integer reading.
#include "playlist/XmlAttribute.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Each row pairs a raw tag with the name to look up. An empty expected value stands for a missing
// name, an unclosed value and a value that really is empty, because XmlAttributeValue returns the
// same empty text for all three.
struct AttributeCase {
    const char* what;
    std::string tag;
    std::string name;
    std::string expected;
};

// The lookup does not parse the tag. It takes the first place where the name occurs, then the next
// "=" behind it, then the quoted text after that. For "codec" in <a title="codec" n="1"/> the hit
// lies inside the title's value, the next "=" is the one of n, and the result is "1". With no "="
// left, the next quote opens the value.
TEST(XmlAttributeValue, FindsValuesByTextSearch) {
    const std::vector<AttributeCase> cases{
        {"plain", R"(<Audio streamNumber="3" mediaAttr="2"/>)", "mediaAttr", "2"},
        {"name in other case", R"(<Audio streamNumber="3" mediaAttr="2"/>)", "MEDIAATTR", "2"},
        {"tag in other case", R"(<a DISPLAYNAME="Main Feature"/>)", "displayName", "Main Feature"},
        {"value keeps its case", R"(<a codec="Vc-1"/>)", "codec", "Vc-1"},
        {"blanks around =", R"(<a codec = "DD" />)", "codec", "DD"},
        {"single quotes", R"(<a codec='DD'/>)", "codec", "DD"},
        {"single quotes before a double-quoted value", R"(<a codec='DD' lang="en"/>)", "codec",
         "DD"},
        {"double quotes before a single-quoted value", R"(<a codec="DD" lang='en'/>)", "lang",
         "en"},
        {"double quotes hold a single quote", R"(<a d="Director's Cut" n='1'/>)", "d",
         "Director's Cut"},
        {"single quotes hold a double quote", R"(<a d='The "Best"' n="1"/>)", "d", R"(The "Best")"},
        {"no closing single quote", R"(<a codec='DD/>)", "codec", ""},
        {"the opening quote's kind closes it", R"(<a codec='DD"/>)", "codec", ""},
        {"first occurrence is inside a longer name", R"(<a codecName="X" codec="Y"/>)", "codec",
         "X"},
        {"first occurrence is inside a value", R"(<a title="codec" n="1"/>)", "codec", "1"},
        {"no = behind the name: the first = anywhere after it counts", R"(<a n "x" m="y"/>)", "n",
         "y"},
        {"no = at all: the quotes alone", R"(<a codec "DD"/>)", "codec", "DD"},
        {"= inside the value stays", R"(<a n="a=b"/>)", "n", "a=b"},
        {"no closing quote", R"(<a codec="DD/>)", "codec", ""},
        {"no quote at all", R"(<a codec=DD/>)", "codec", ""},
        {"empty value", R"(<a codec=""/>)", "codec", ""},
        {"name at the end of the tag", "<a codec", "codec", ""},
        {"missing name", R"(<a codec="DD"/>)", "channels", ""},
        {"empty name", R"(<a codec="DD"/>)", "", ""},
        {"only ASCII letters fold", "<a d=\"x\xE9y\" n=\"1\"/>", "\xC9Y", ""},
        {"other bytes compare as they are", "<a d=\"x\xE9y\" n=\"1\"/>", "\xE9Y", "1"},
    };
    for (const AttributeCase& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the description names the row
        // that failed.
        EXPECT_EQ(XmlAttributeValue(c.tag, c.name), c.expected) << c.what;
    }
}

TEST(XmlAttributeValue, LooksOnly255CharactersBehindTheName) {
    // Behind "n": '=', '"', the value, '"'. The closing quote is character 3 + length.
    const std::string fits(252, 'v');
    // With 252 characters the closing quote is character 255, the last one looked at. One more
    // moves it to 256, and the result is then empty, not a value cut to length.
    const std::string tooLong(253, 'v');
    EXPECT_EQ(XmlAttributeValue("<a n=\"" + fits + "\"/>", "n"), fits);
    EXPECT_EQ(XmlAttributeValue("<a n=\"" + tooLong + "\"/>", "n"), "");
    // Blanks before "=": with 251 the closing quote is character 255, with 255 even the
    // "=" lies beyond the window.
    EXPECT_EQ(XmlAttributeValue("<a n" + std::string(251, ' ') + "=\"v\"/>", "n"), "v");
    EXPECT_EQ(XmlAttributeValue("<a n" + std::string(255, ' ') + "=\"v\"/>", "n"), "");
}

TEST(IntegerValue, ReadsSignedDecimalIntegers) {
    // Both ends of the 32-bit range are accepted, and leading zeros do not change the base: "007"
    // is 7.
    const std::vector<std::pair<std::string, std::int32_t>> valid{
        {"1", 1},
        {"16", 16},
        {"0", 0},
        {"-3", -3},
        {"+7", 7},
        {"007", 7},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& [text, value] : valid) {
        EXPECT_EQ(integerValue(text), value) << text;
    }
}

TEST(IntegerValue, RefusesEverythingElseWithTheUsersText) {
    // The whole text has to be the number. Blanks are not trimmed, "0x10" and "$10" are refused,
    // and one step past either 32-bit limit gives the same error as text without digits, not a
    // wrapped or clamped value.
    const std::vector<std::string> invalid{
        "",  " 1", "1 ",  "0x10", "$10",        "1.0",         "1a",
        "-", "+",  "+-1", "--1",  "2147483648", "-2147483649", "99999999999999999999",
    };
    for (const std::string& text : invalid) {
        try {
            integerValue(text);
            // Reached only if the call returned, so a value wrongly accepted fails the test
            // instead of passing unnoticed.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const PlaylistError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

TEST(PlaylistError, NamesTheFileTheLineAndTheAttributeAfterTheReason) {
    try {
        integerAttribute(R"(<Audio streamNumber="two"/>)", "streamNumber", 17);
        ADD_FAILURE() << "no error";
    } catch (const PlaylistError& error) {
        EXPECT_STREQ(error.what(), "'two' is not a valid integer value: line 17, attribute "
                                   "streamNumber");
        // The reason stays free of the place, although what() already carries the line and the
        // attribute.
        EXPECT_EQ(error.reason(), "'two' is not a valid integer value");
        // The file name goes between the reason and the line number, so inFile cannot simply
        // append it to the finished message.
        EXPECT_STREQ(error.inFile("disc/ADV_OBJ/VPLST000.XPL").what(),
                     "'two' is not a valid integer value: \"disc/ADV_OBJ/VPLST000.XPL\", line 17, "
                     "attribute streamNumber");
    }
    // An error without line or attribute gets the file name alone, with no empty "line" part.
    EXPECT_STREQ(PlaylistError("Bad time").inFile("VPLST000.XPL").what(),
                 "Bad time: \"VPLST000.XPL\"");
    EXPECT_EQ(integerAttribute(R"(<a index="8"/>)", "index", 3), 8);
}

TEST(IntegerAttribute, MissingAttributeIsTheEmptyText) {
    EXPECT_EQ(integerAttribute(R"(<a index="8"/>)", "index"), 8);
    try {
        // The lookup gives empty text for the missing name, and integerValue refuses that text.
        // Without a line argument the message is the bare reason and does not name the attribute.
        integerAttribute(R"(<a codec="DD"/>)", "index");
        ADD_FAILURE() << "missing attribute accepted";
    } catch (const PlaylistError& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid integer value");
    }
}

// The order matters. The byte E9 first becomes the UTF-8 pair C3 A9, and only then are references
// resolved, in a single pass. "&amp;amp;" therefore ends as "&amp;", and the UTF-8 produced by
// "&#233;" is not converted a second time. A reference that names no permitted character, such as
// 0, D800 or 1114112 (one above the highest code point), stays in the text as written.
TEST(ExportedText, EntitiesDecodedOnceAfterTheWindowsDecoding) {
    const struct {
        const char* bytes;
        const char* exported;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;b&gt; &quot;q&quot; &apos;a&apos;", "<b> \"q\" 'a'"},
        {"&amp;amp; &amp;lt;", "&amp; &lt;"}, // once, not again
        {"&#38; &#x26; &#x263A; &#128512;", "& & \xE2\x98\xBA \xF0\x9F\x98\x80"},
        {"&#0000000065;", "A"},
        // Leading zeros, however many: only the value counts.
        {"&#00000000000000000000000000000065;&#x00000000000000000000000000000041;", "AA"},
        {"&#000000000000000000000000000001114111;", "\xF4\x8F\xBF\xBF"},
        {"&#000000000000000000000000000001114112; &#x000000000000000000110000; &#0000000000000000;",
         "&#000000000000000000000000000001114112; &#x000000000000000000110000; "
         "&#0000000000000000;"},
        {"Caf\xE9 &amp;", "Caf\xC3\xA9 &"},   // Latin-1 bytes first, as the window shows them
        {"&#233;&#xE9;", "\xC3\xA9\xC3\xA9"}, // references give UTF-8
        {"&#9;&#10;", "\t\n"},
        {"&#0; &#1; &#xD800; &#xFFFE; &#x110000;", "&#0; &#1; &#xD800; &#xFFFE; &#x110000;"},
        {"&#99999999999999999999;", "&#99999999999999999999;"},
        {"&nbsp; &AMP; &#X26; &#; &#x; &#-1; &#+1; &amp",
         "&nbsp; &AMP; &#X26; &#; &#x; &#-1; &#+1; &amp"},
        {"& ; &&amp;", "& ; &&"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportedText(c.bytes), c.exported) << c.bytes;
    }
}

// XmlAttributeValue cannot tell these cases apart, since it returns empty text for both. The name
// is matched in either case here too, and an empty name counts as not present.
TEST(HasXmlAttribute, TellsALeftOutAttributeFromAnEmptyOne) {
    EXPECT_TRUE(hasXmlAttribute(R"(<Audio mediaAttr=""/>)", "mediaAttr"));
    EXPECT_TRUE(hasXmlAttribute(R"(<Audio MEDIAATTR="1"/>)", "mediaAttr"));
    EXPECT_FALSE(hasXmlAttribute(R"(<Video track="1"/>)", "mediaAttr"));
    EXPECT_FALSE(hasXmlAttribute(R"(<Video track="1"/>)", ""));
}

} // namespace
} // namespace quorvel
