// Chapter times from frames to clock time, and the two chapter file forms.
#include "playlist/Chapters.h"

#include "platform/AsciiText.h"
#include "platform/DisplayText.h"
#include "playlist/XmlAttribute.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorvel {

namespace {

// Collects a title's chapters from its playlist lines and writes them as Matroska XML or OGM text.
// titleSetAttribute searches the whole playlist, while titleChapters takes one title's lines and
// turns each begin time into nanoseconds at the time base the caller passes. Both writers take the
// resulting list in its order and share clockTime, which prints nine decimals for Matroska and
// three for OGM. Nothing is kept between calls, and the output is returned as a string.
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Letter case counts, so callers upper-case the line and give the part in capitals.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// "00:12:41.133333333" (digits = 9) or "00:12:41.133" (digits = 3).
std::string clockTime(std::int64_t nanoseconds, int digits) {
    // The length in nanoseconds of the last printed digit: 1 for nine digits, 1,000,000 for three.
    std::int64_t unit = 1;
    for (int i = digits; i < 9; ++i) {
        unit *= 10;
    }
    // Rounding comes before the split into fields so that it can carry: 59.9996 s at three digits
    // becomes 60000 units and prints as 00:01:00.000, not as 59 seconds with a fraction of 1000.
    // At nine digits unit / 2 is 0 and the time stays exact.
    const std::int64_t units = (nanoseconds + unit / 2) / unit;
    const std::int64_t perSecond = kNanosecondsPerSecond / unit;
    const std::int64_t seconds = units / perSecond;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld.%0*lld",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), digits,
                  static_cast<long long>(units % perSecond));
    return text.data();
}

} // namespace

std::string titleSetAttribute(const std::vector<TagLine>& playlistLines, const std::string& EvoStem,
                              std::string_view name) {
    if (EvoStem.empty()) {
        return {};
    }
    const auto anchor = std::find_if(playlistLines.begin(), playlistLines.end(),
                                     [&](const TagLine& line) { return namesStem(line, EvoStem); });
    for (auto line = anchor; line != playlistLines.begin();) {
        // Stepping back first keeps the line that names the stem from being a candidate itself.
        --line;
        if (isElement(*line) && contains(upperAscii(line->text), "<TITLESET")) {
            // The upper-cased copy serves only the search; the value is read from the original
            // text, so its letter case survives. The first TitleSet met decides, whether or not it
            // has the attribute.
            return XmlAttributeValue(line->text, name);
        }
    }
    return {};
}

std::vector<Chapter> titleChapters(const std::vector<TagLine>& titleLines,
                                   std::string_view timeBase) {
    std::vector<Chapter> chapters;
    int framesPerSecond = 0; // read at the first chapter, so a title without any needs none
    for (const TagLine& tagLine : titleLines) {
        const std::string& line = tagLine.text;
        // The blank after the name keeps out longer element names such as ChapterList.
        if (!isElement(tagLine) || !contains(upperAscii(line), "<CHAPTER ")) {
            continue;
        }
        if (framesPerSecond == 0) {
            framesPerSecond = timeBaseFramesPerSecond(timeBase);
        }
        Chapter chapter{XmlAttributeValue(line, "displayName"),
                        XmlAttributeValue(line, "titleTimeBegin"), 0};
        const auto start = titleTimeNanoseconds(chapter.begin, timeBase);
        if (!start) {
            // Only finished chapters are in the list, so its size plus one is this chapter's
            // number. One bad time gives up the whole list. The frame rate is used just for this
            // message; the conversion takes timeBase itself.
            throw PlaylistError("Chapter " + std::to_string(chapters.size() + 1) + " '" +
                                displayUtf8(chapter.name) + "': titleTimeBegin '" +
                                displayUtf8(chapter.begin) + "' is not a time HH:MM:SS:FF at " +
                                std::to_string(framesPerSecond) + " frames per second");
        }
        chapter.startNanoseconds = *start;
        chapters.push_back(std::move(chapter));
    }
    return chapters;
}

std::optional<ChapterFormat> chapterFormatNamed(std::string_view name) {
    // The match is exact, so "XML" gives nothing.
    if (name == "xml") {
        return ChapterFormat::MatroskaXml;
    }
    if (name == "ogm") {
        return ChapterFormat::Ogm;
    }
    return std::nullopt;
}

// One pass over the input, so the "&" of an inserted entity isn't escaped again: "a<b" gives
// "a&lt;b". Text that already holds entities does get escaped once more. Bytes of multi-byte UTF-8
// characters match no case and pass through whole.
std::string xmlEscaped(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&':
            text += "&amp;";
            break;
        case '<':
            text += "&lt;";
            break;
        case '>':
            text += "&gt;";
            break;
        case '"':
            text += "&quot;";
            break;
        case '\'':
            text += "&apos;";
            break;
        default:
            text += c;
        }
    }
    return text;
}

// Names are escaped last, after exportedText, so that its result can't break the markup. An empty
// list still gives a complete document, with an edition that holds no atoms.
std::string matroskaChapters(const std::vector<Chapter>& chapters, std::string_view language) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE Chapters SYSTEM \"matroskachapters.dtd\">\n"
                       "<Chapters>\n"
                       "  <EditionEntry>\n";
    for (const Chapter& chapter : chapters) {
        text += "    <ChapterAtom>\n"
                "      <ChapterTimeStart>" +
                clockTime(chapter.startNanoseconds, 9) +
                "</ChapterTimeStart>\n"
                "      <ChapterDisplay>\n"
                "        <ChapterString>" +
                xmlEscaped(exportedText(chapter.name)) +
                "</ChapterString>\n"
                "        <ChapterLanguage>" +
                xmlEscaped(language) +
                "</ChapterLanguage>\n"
                "      </ChapterDisplay>\n"
                "    </ChapterAtom>\n";
    }
    text += "  </EditionEntry>\n"
            "</Chapters>\n";
    return text;
}

std::string ogmChapters(const std::vector<Chapter>& chapters) {
    std::string text;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        // Numbers start at 1 and are padded to two digits: 01, 09, 10, and 100 from the hundredth
        // on. The time and name lines must carry the same number, which ties them together.
        std::string number(i + 1 < 10 ? "0" : "");
        number += std::to_string(i + 1);
        text += "CHAPTER" + number + "=" + clockTime(chapters[i].startNanoseconds, 3) + "\n";
        text += "CHAPTER" + number + "NAME=" + exportedText(chapters[i].name) + "\n";
    }
    return text;
}

std::string chaptersText(const std::vector<Chapter>& chapters, ChapterFormat format,
                         std::string_view language) {
    // The language is used for Matroska only; the OGM form has no place for it.
    return format == ChapterFormat::Ogm ? ogmChapters(chapters)
                                        : matroskaChapters(chapters, language);
}

} // namespace quorvel
