// Read XPL over the face interface.
#include "commands/ReadXpl.h"

#include <optional>

namespace quorvel {

namespace {

// Hands the tag lines to the face when the command ends: complete on a normal end, as far
// as they were read when an error ends it.
class TagLinesHandOver {
public:
    TagLinesHandOver(ReadXplFace& face, const std::vector<TagLine>& lines)
        : face_(face), lines_(lines) {}
    ~TagLinesHandOver() {
        if (!handedOver_) {
            face_.tagLinesRead(lines_, false);
        }
    }
    TagLinesHandOver(const TagLinesHandOver&) = delete;
    TagLinesHandOver& operator=(const TagLinesHandOver&) = delete;

    void complete() {
        handedOver_ = true;
        face_.tagLinesRead(lines_, true);
    }

private:
    ReadXplFace& face_;
    const std::vector<TagLine>& lines_;
    bool handedOver_ = false;
};

} // namespace

PlaylistRead readPlaylist(WorkingState& state, const std::string& playlistPath, AttrLabels& labels,
                          ReadXplFace& face, std::optional<std::int32_t> titleNumber) {
    std::vector<TagLine> lines;
    PlaylistRead result{false, {}, std::nullopt};
    state.SourceStream = std::make_unique<SourceFile>(playlistPath);
    std::optional<SourceStreamRelease> release(std::in_place, state);
    face.log("Open " + state.paths.XplFileName);
    face.log(xplFileSizeLine(state.SourceStream->size()));
    face.readingStarted();
    TagLinesHandOver handOver(face, lines);
    readXpl(*state.SourceStream, state.ReadBuffer, lines, labels, result.PlaylistTitle,
            [&face](std::int64_t position, std::int64_t size) {
                face.readProgress(xplChunkText(position, size));
            });
    release.reset(); // the playlist is closed before the title stage
    face.playlistRead(lines);
    if (titleNumber) {
        result.title = titleStageNumbered(lines, labels, result.PlaylistTitle, *titleNumber,
                                          state.catalogue, face);
        result.titleFound = result.title.has_value();
    } else {
        result.titleFound = titleStage(lines, labels, result.PlaylistTitle, state.paths.EvoStem,
                                       state.catalogue, face);
    }
    handOver.complete();
    return result;
}

} // namespace quorvel
