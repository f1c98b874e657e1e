// The chapters of a playlist title as files a muxer reads: Matroska XML chapters and the
// simple OGM text form, with the title times turned from frames into clock time.
#pragma once

#include "playlist/Titles.h"
#include "playlist/XplReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// An attribute of the TitleSet that holds the title playing EvoStem (the nearest TitleSet
// line above the first line naming the stem); empty when there is none. Looked up on the
// playlist's lines before the title stage cuts them down to the title.
std::string titleSetAttribute(const std::vector<TagLine>& playlistLines, const std::string& EvoStem,
                              std::string_view name);

struct Chapter {
    std::string name;  // displayName as the playlist holds it (bytes)
    std::string begin; // titleTimeBegin as written
    std::int64_t startNanoseconds;
};

// The chapter lines of a title (the lines as the title stage leaves them), in order, their
// times at the TitleSet's clock (titleTimeNanoseconds). A titleTimeBegin that is no time at
// the TitleSet's rate raises PlaylistError naming the chapter by its number and name.
std::vector<Chapter> titleChapters(const std::vector<TagLine>& titleLines,
                                   std::string_view timeBase);

enum class ChapterFormat { MatroskaXml, Ogm };

// "xml" or "ogm"; nothing for any other text.
std::optional<ChapterFormat> chapterFormatNamed(std::string_view name);

// Text for XML character data and attribute values: & < > " ' escaped.
std::string xmlEscaped(std::string_view utf8);

// One edition with one atom per chapter; names as exported (exportedText) and XML-escaped;
// `language` is an ISO 639-2 code.
std::string matroskaChapters(const std::vector<Chapter>& chapters, std::string_view language);

// CHAPTER01=00:12:41.133 and CHAPTER01NAME=... (exportedText), times rounded to the
// millisecond.
std::string ogmChapters(const std::vector<Chapter>& chapters);

std::string chaptersText(const std::vector<Chapter>& chapters, ChapterFormat format,
                         std::string_view language);

} // namespace quorvel
