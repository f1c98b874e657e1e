// Every title of a playlist as values (number, name, clips in play order, counts), and the
// disc's clock that turns a title time HH:MM:SS:FF into nanoseconds.
#pragma once

#include "engine/Catalogue.h"
#include "playlist/TitleStage.h"
#include "playlist/XplReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A TitleSet without a timeBase counts its frames at 60 per second.
inline constexpr int kDefaultFramesPerSecond = 60;

// The most hours a title time may count. Far beyond any disc, and low enough that the
// nanoseconds of every time at every rate a timeBase can name (up to 999fps) fit in 64 bits.
inline constexpr std::int64_t kMostTitleHours = 999;

// "60fps" gives 60, "50fps" 50, an empty text the default. Anything else raises
// PlaylistError naming the text.
int timeBaseFramesPerSecond(std::string_view timeBase);

// A title time HH:MM:SS:FF at a TitleSet's timeBase in nanoseconds, rounded to the nearest.
// FF counts frames below the timeBase's rate. At 60fps one count lasts 1001/60000 s (the
// disc's NTSC clock, as DVD's non-drop time codes count); at any other Nfps 1/N s. Nothing
// when the text is not such a time (a field missing or not decimal, minutes or seconds past
// 59, frames not below the rate, hours past kMostTitleHours); a timeBase that names no rate
// raises PlaylistError.
std::optional<std::int64_t> titleTimeNanoseconds(std::string_view text, std::string_view timeBase);

// One PrimaryAudioVideoClip of a title: the EVO file it plays and where, all as written.
struct TitleClip {
    std::string evo; // the src MAP file's name with .EVO: FEATURE_1.MAP gives FEATURE_1.EVO
    std::string titleTimeBegin; // where the clip starts in the title
    std::string titleTimeEnd;
    std::string clipTimeBegin; // where the title's play starts in the clip
    bool operator==(const TitleClip&) const = default;
};

// One title of the playlist. Texts are the playlist's bytes as written.
struct Title {
    std::int32_t number;  // titleNumber; the title's place among the titles when it has none
    std::string name;     // displayName
    std::string duration; // titleDuration
    std::string timeBase; // of its TitleSet; empty when that has none
    std::string defaultLanguage;
    std::vector<TitleClip> clips; // in the playlist's order
    int chapters;                 // the entries the title stage lists under "Chapter"
    int streams;                  // ... under "Video", "Audio" and "Subtitle"
    bool hasVideo;                // it lists a video track
    // The title's lines among the playlist's, as the title stage cuts them: from its title
    // line to the first later line holding "</TITLE" (or to the end), end exclusive.
    std::size_t firstLine;
    std::size_t endLine;
    bool operator==(const Title&) const = default;
};

// Every title of the playlist's lines as read (before a title stage cuts them), in order:
// each line holding "<TITLE " starts one. The counts are those of the title stage over the
// title's lines, so the errors are its errors too (a titleNumber, track, streamNumber or
// mediaAttr that is present but not an integer raises PlaylistError).
std::vector<Title> playlistTitles(const std::vector<TagLine>& lines, const AttrLabels& labels);

// The title numbered `number`, the first of them if several are; nothing when none is.
const Title* titleNumbered(const std::vector<Title>& titles, std::int32_t number);

// The title stage for the title numbered `number` instead of the one that plays EvoStem:
// sets the first 16 marks of each catalogue table to -1, cuts `lines` (the playlist's, as
// read) down to that title and lists it as titleStage does. Without such a title it returns
// nothing, with the lines kept and no call to the sink. Only the titles' numbers are read
// to choose, so another title's malformed stream line raises nothing here.
std::optional<Title> titleStageNumbered(std::vector<TagLine>& lines, const AttrLabels& labels,
                                        const std::string& PlaylistTitle, std::int32_t number,
                                        Catalogue& catalogue, TitleStageSink& sink);

} // namespace quorvel
