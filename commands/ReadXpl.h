// Read XPL: one read of the playlist and its title stage, shared by the window and the
// command line.
#pragma once

#include "commands/StreamPanel.h"
#include "commands/WorkingState.h"
#include "playlist/TitleStage.h"
#include "playlist/Titles.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What Read XPL found: what the exports (chapter file, option file) are made from.
struct PlaylistRead {
    bool titleFound = false;         // a title plays the EVO file, and the face was told about it
    std::string PlaylistTitle;       // the Playlist tag's displayName
    std::optional<Title> title;      // the title chosen by its number, when it was
    std::vector<TagLine> titleLines; // the title's own lines; empty when no title was found
    // Attributes of the TitleSet that holds the title: its frame rate ("60fps", "50fps";
    // empty for the default) and its language ("en").
    std::string timeBase;
    std::string defaultLanguage;
    std::map<BoxId, std::string> labels;    // the boxes the title lists, with their labels
    std::map<BoxId, std::string> languages; // ISO 639-2, of the audio and subtitle boxes
    // The description attribute of the audio and subtitle boxes that have one, as written.
    std::map<BoxId, std::string> descriptions;
};

// Opens the playlist as SourceStream, logs "Open" with XplFileName and the "Filesize" line,
// reads it into tag lines and the label tables (reporting each chunk), closes it, hands the
// whole lines to the face and runs the title stage for EvoStem, or for the title numbered
// titleNumber when one is given (titleFound then says whether the playlist has it). The face
// gets the tag lines at the end, however the command ends; errors pass out after the
// playlist is closed, a PlaylistError naming the playlist's path.
PlaylistRead readPlaylist(WorkingState& state, const std::string& playlistPath, AttrLabels& labels,
                          ReadXplFace& face,
                          std::optional<std::int32_t> titleNumber = std::nullopt);

// A playlist as read, before any title stage: any number of titles can be taken from it.
struct PlaylistDocument {
    std::vector<TagLine> lines;
    AttrLabels labels;
    std::string PlaylistTitle;
    std::string path; // the file it was read from, which its errors name
};

// Reads the playlist whole, as readPlaylist does before its title stage, telling no one.
// Errors pass out after the playlist is closed, a PlaylistError naming the playlist's path,
// as stageTitle's do.
PlaylistDocument readPlaylistDocument(WorkingState& state, const std::string& playlistPath);

// Every title of the document (playlistTitles); its errors name the playlist's file.
std::vector<Title> documentTitles(const PlaylistDocument& document);

// What readPlaylist finds of a title, over a copy of the document's lines: the title that plays
// EvoStem, or the one numbered titleNumber. The catalogue is labelled as by readPlaylist.
PlaylistRead stageTitle(const PlaylistDocument& document, WorkingState& state,
                        std::optional<std::int32_t> titleNumber, TitleStageSink& sink);

} // namespace quorvel
