// The hand-over to mkvmerge: which demuxed streams it reads, the languages and names the
// playlist gives them, and the option file (the JSON array `mkvmerge @FILE.json` reads).
#pragma once

#include "commands/StreamPanel.h"
#include "engine/StreamTypes.h"
#include "playlist/XplReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// An attribute (as written) of the first audio or subtitle line of the title that lists box
// `box` (streamNumber box + 1); empty when none does or the line has none. Video lines have
// no streamNumber.
std::string playlistTrackAttribute(const std::vector<TagLine>& titleLines, StreamKind kind, int box,
                                   std::string_view attribute);

// Its langcode attribute ("en:00").
std::string playlistLangcode(const std::vector<TagLine>& titleLines, StreamKind kind, int box);

// One file of a track: a clip's part of a demuxed stream, shifted by its own sync.
struct MkvmergePart {
    std::string file;
    std::optional<std::int64_t> syncMs; // none for no shift
};

// One track of the option file: track 0 of each of its parts' files, appended in order.
struct MkvmergeInput {
    std::vector<MkvmergePart> parts;
    std::string trackName;            // playlist bytes; written as exportedText
    std::string language;             // ISO 639-2; none when empty
    bool forced = false;              // a track of forced subtitles only
    std::optional<bool> defaultTrack; // its default flag; none: mkvmerge's own choice
    // The stream it holds, as the film's report names it.
    BoxId box{StreamKind::Video, 0};
    std::optional<StreamType> type;
};

struct MkvmergeJob {
    std::string output;   // -o
    std::string title;    // --title, playlist bytes written as exportedText; none when empty
    std::string chapters; // --chapters; none when empty
    std::vector<MkvmergeInput> inputs;
};

// The words of the command line, in order: -o, --title, --chapters, then per input its
// track options followed by its parts: "--sync 0:D FILE1 + --sync 0:D2 FILE2 + ...".
std::vector<std::string> mkvmergeArguments(const MkvmergeJob& job);

// The option file: one JSON array of the arguments, one per line. Every text must be UTF-8.
std::string mkvmergeOptionFile(const MkvmergeJob& job);

} // namespace quorvel
