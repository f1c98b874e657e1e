// Read XPL over the face interface.
#include "commands/ReadXpl.h"

#include "commands/MkvmergeOptions.h"
#include "playlist/Chapters.h"
#include "playlist/Languages.h"
#include "playlist/XmlAttribute.h"

#include <optional>

namespace quorvel {

namespace {

// Hands the tag lines to the face when the command ends: complete on a normal end, as far
// as they were read when an error ends it.
class TagLinesHandOver {
public:
    // Keeps a reference to the lines, not a copy, so it hands over whatever they hold at that
    // moment. The vector must outlive this object; readAndStage declares it first for that reason.
    TagLinesHandOver(ReadXplFace& face, const std::vector<TagLine>& lines)
        : face_(face), lines_(lines) {}
    ~TagLinesHandOver() {
        // Reached without complete() when an exception unwinds readAndStage; false tells the face
        // that the command did not finish.
        if (!handedOver_) {
            face_.tagLinesRead(lines_, false);
        }
    }
    TagLinesHandOver(const TagLinesHandOver&) = delete;
    TagLinesHandOver& operator=(const TagLinesHandOver&) = delete;

    void complete() {
        // Set before the call, so that an exception from the face does not make the destructor
        // hand the lines over a second time.
        handedOver_ = true;
        face_.tagLinesRead(lines_, true);
    }

private:
    ReadXplFace& face_;
    const std::vector<TagLine>& lines_;
    bool handedOver_ = false;
};

// Passes the title stage's calls on to the face and keeps the boxes it labels.
class LabelKeeper final : public TitleStageSink {
public:
    LabelKeeper(TitleStageSink& face, std::map<BoxId, std::string>& labels)
        : face_(face), labels_(labels) {}
    void clearTree() override { face_.clearTree(); }
    void addRoot(TreeRoot root, const std::string& text) override { face_.addRoot(root, text); }
    void addChild(TreeRoot root, const std::string& text) override { face_.addChild(root, text); }
    void log(const std::string& line) override { face_.log(line); }
    void setBox(StreamKind kind, int box, const std::string& label, bool setHint) override {
        // A box labelled twice keeps its last label.
        labels_[{kind, box}] = label;
        face_.setBox(kind, box, label, setHint);
    }

private:
    TitleStageSink& face_;
    std::map<BoxId, std::string>& labels_;
};

// The title stage over lines as read, which it cuts down to the title's own.
PlaylistRead stage(std::vector<TagLine>& lines, const AttrLabels& labels,
                   const std::string& PlaylistTitle, WorkingState& state,
                   std::optional<std::int32_t> titleNumber, TitleStageSink& sink) {
    PlaylistRead result;
    result.PlaylistTitle = PlaylistTitle;
    // The keeper writes straight into result.labels while the title stage runs; the loop over the
    // labels below depends on the stage having filled them.
    LabelKeeper keeper(sink, result.labels);
    if (titleNumber) {
        result.title = titleStageNumbered(lines, labels, result.PlaylistTitle, *titleNumber,
                                          state.catalogue, keeper);
        result.titleFound = result.title.has_value();
        // A title picked by number brings its timeBase and defaultLanguage with it, so the lines
        // need not be searched for them. When the number is not found, both stay empty.
        if (result.title) {
            result.timeBase = result.title->timeBase;
            result.defaultLanguage = result.title->defaultLanguage;
        }
    } else {
        // The TitleSet's lines are gone once the stage has cut the lines down to the title.
        result.timeBase = titleSetAttribute(lines, state.paths.EvoStem, "timeBase");
        result.defaultLanguage = titleSetAttribute(lines, state.paths.EvoStem, "defaultLanguage");
        result.titleFound = titleStage(lines, labels, result.PlaylistTitle, state.paths.EvoStem,
                                       state.catalogue, keeper);
    }
    // Without a title, titleLines, languages and descriptions stay empty.
    if (result.titleFound) {
        result.titleLines = lines;
        for (const auto& [box, label] : result.labels) {
            // The lines are already cut down to this title, so a streamNumber found here cannot
            // belong to another one. Video boxes come back empty from this lookup and from the
            // description's, and so get no entry in either map.
            const std::string langcode = playlistLangcode(lines, box.kind, box.box);
            if (!langcode.empty()) {
                result.languages[box] = iso639Language(langcode);
            }
            std::string description =
                playlistTrackAttribute(lines, box.kind, box.box, "description");
            if (!description.empty()) {
                result.descriptions[box] = std::move(description);
            }
        }
    }
    return result;
}

// The read and the title stage of readPlaylist, which names the file in their errors.
PlaylistRead readAndStage(WorkingState& state, const std::string& playlistPath, AttrLabels& labels,
                          ReadXplFace& face, std::optional<std::int32_t> titleNumber) {
    std::vector<TagLine> lines;
    std::string PlaylistTitle;
    state.SourceStream = std::make_unique<SourceFile>(playlistPath);
    // An optional, so that the playlist can be closed early by reset() on the normal path and
    // still be closed by unwinding when the read throws.
    std::optional<SourceStreamRelease> release(std::in_place, state);
    face.log("Open " + state.paths.XplFileName);
    face.log(xplFileSizeLine(state.SourceStream->size()));
    face.readingStarted();
    // Made before the read, so that an error part way through still gives the face the lines read
    // so far. Being declared after the release, it is destroyed first: on a read error the face is
    // told before the playlist is closed.
    TagLinesHandOver handOver(face, lines);
    readXpl(*state.SourceStream, state.ReadBuffer, lines, labels, PlaylistTitle,
            [&face](std::int64_t position, std::int64_t size) {
                face.readProgress(xplChunkText(position, size));
            });
    release.reset(); // the playlist is closed before the title stage
    // The face gets the whole playlist now because the stage cuts these same lines in place; the
    // hand-over after it passes on what the stage has left.
    face.playlistRead(lines);
    PlaylistRead result = stage(lines, labels, PlaylistTitle, state, titleNumber, face);
    handOver.complete();
    return result;
}

} // namespace

PlaylistRead readPlaylist(WorkingState& state, const std::string& playlistPath, AttrLabels& labels,
                          ReadXplFace& face, std::optional<std::int32_t> titleNumber) {
    try {
        // By the time the catch runs, readAndStage has unwound: the playlist is closed and the
        // face has its lines. Errors other than PlaylistError pass through unchanged.
        return readAndStage(state, playlistPath, labels, face, titleNumber);
    } catch (const PlaylistError& error) {
        throw error.inFile(playlistPath);
    }
}

PlaylistDocument readPlaylistDocument(WorkingState& state, const std::string& playlistPath) {
    PlaylistDocument document;
    document.path = playlistPath;
    state.SourceStream = std::make_unique<SourceFile>(playlistPath);
    // Stands outside the try, so the playlist is closed on a normal return and also when the
    // renamed error leaves the function.
    const SourceStreamRelease release(state);
    try {
        readXpl(*state.SourceStream, state.ReadBuffer, document.lines, document.labels,
                document.PlaylistTitle, [](std::int64_t, std::int64_t) {});
    } catch (const PlaylistError& error) {
        throw error.inFile(playlistPath);
    }
    return document;
}

std::vector<Title> documentTitles(const PlaylistDocument& document) {
    try {
        // Works on the document's uncut lines, which is why the document is never handed to the
        // title stage itself.
        return playlistTitles(document.lines, document.labels);
    } catch (const PlaylistError& error) {
        throw error.inFile(document.path);
    }
}

PlaylistRead stageTitle(const PlaylistDocument& document, WorkingState& state,
                        std::optional<std::int32_t> titleNumber, TitleStageSink& sink) {
    // The stage cuts its lines down to one title, so it gets a copy. The document stays whole, and
    // a second call for another title starts again from all the lines.
    std::vector<TagLine> lines = document.lines;
    try {
        return stage(lines, document.labels, document.PlaylistTitle, state, titleNumber, sink);
    } catch (const PlaylistError& error) {
        throw error.inFile(document.path);
    }
}

} // namespace quorvel
