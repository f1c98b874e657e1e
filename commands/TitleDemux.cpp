// Sources, names and seam checks of the title demux, and the title demux itself.
#include "commands/TitleDemux.h"

#include "commands/SharedBox.h"
#include "commands/TitleFiles.h"
#include "platform/DisplayText.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace quorvel {

namespace {

// Demuxes the clips of one playlist title, or an EVO file without one, into a file per stream.
// runTitleDemux settles the boxes and sources first, then hands both to runDemuxJob through
// ChosenBoxesFace, which answers the job's questions and passes its news on. The part times that
// come back are placed in the film, turned into seam warnings and, where an option file is asked
// for, into an mkvmerge plan. Bad requests throw TitleError, mostly before the pass begins;
// doubtful input only gives warnings.
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// A title time in 90 kHz ticks, rounded to the nearest.
std::int64_t ticksOf(std::int64_t nanoseconds) {
    // Adding half a second's nanoseconds before the division rounds a time of zero or more to the
    // nearest: 6,000 ns is 0.54 tick and gives 1. The product fits 64 bits up to about 28 hours.
    return (nanoseconds * kPtsPerSecond + kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
}

std::string signedClock(std::int64_t ticks) {
    std::string text = ticks >= 0 ? "+" : "";
    text += ptsClockText(ticks, 3);
    return text;
}

} // namespace

// Number 7 gives "Title_7", unpadded. titleSources and the default .mkv name both take it from
// here, so they stay alike.
std::string titleStem(std::int32_t number) {
    return "Title_" + std::to_string(number);
}

DemuxSources titleSources(const Title& title, const std::string& evoFolder,
                          std::string_view outputFolder, PathSyntax syntax) {
    // One name per clip, in playlist order and with repeats kept: titleSeamWarnings later pairs
    // part k with clip k by index alone.
    std::vector<std::string> names;
    for (const TitleClip& clip : title.clips) {
        names.push_back(clip.evo);
    }
    DemuxSources sources;
    for (const std::string& path : clipFiles(evoFolder, names)) {
        sources.files.push_back({path, fileNamePart(path, syntax)});
    }
    sources.prefix = outputPrefix(outputFolder, titleStem(title.number), false, syntax);
    return sources;
}

std::vector<std::string> clipRangeWarnings(const Title& title) {
    std::vector<std::string> warnings;
    for (const TitleClip& clip : title.clips) {
        // A clip with no clipTimeBegin, or one of zero, starts at its beginning and needs no
        // warning. Text that cannot be read gives an empty optional, which is not equal to 0, so
        // it is still reported as it stands.
        if (clip.clipTimeBegin.empty() ||
            titleTimeNanoseconds(clip.clipTimeBegin, title.timeBase) == 0) {
            continue;
        }
        warnings.push_back(clip.evo + " is played from " + clip.clipTimeBegin +
                           " of the clip (clipTimeBegin), but written whole");
    }
    return warnings;
}

// Checks the playlist's times against the streams' own: each part is put at its clip's
// titleTimeBegin plus its distance to the clip's origin, and compared with where the same stream
// last ended. It reads the demux's PTS, not the placement, so cutting overlaps does not change its
// findings.
std::vector<std::string> titleSeamWarnings(const DemuxResult& result, const Title& title) {
    std::vector<std::string> warnings;
    // The smaller count keeps k valid in both lists.
    const std::size_t parts = std::min(result.parts.size(), title.clips.size());
    std::vector<std::optional<std::int64_t>> begins(parts);
    for (std::size_t k = 0; k < parts; ++k) {
        const TitleClip& clip = title.clips[k];
        if (const auto ns = titleTimeNanoseconds(clip.titleTimeBegin, title.timeBase)) {
            begins[k] = ticksOf(*ns);
        } else {
            warnings.push_back(result.parts[k] + ": titleTimeBegin '" + clip.titleTimeBegin +
                               "' is no title time; its seams are not checked");
        }
    }
    const auto checked = [](const DemuxOutput& output) {
        return output.box.kind != StreamKind::Subpicture; // subpictures come and go
    };
    // A clip starts at its earliest time stamp: the first of any of its video or audio
    // streams.
    std::vector<std::optional<std::uint64_t>> origins(parts);
    for (const DemuxOutput& output : result.outputs) {
        for (std::size_t k = 0; checked(output) && k < std::min(parts, output.parts.size()); ++k) {
            const PtsRecord& times = output.parts[k].times;
            // ptsDifference counts from its first argument to its second, so a negative result
            // means this stream starts before the origin found so far.
            if (times.seen && (!origins[k] || ptsDifference(*origins[k], times.firstPts) < 0)) {
                origins[k] = times.firstPts;
            }
        }
    }
    for (const DemuxOutput& output : result.outputs) {
        if (!checked(output)) {
            continue;
        }
        // Where the stream's clips so far end in the title.
        bool ended = false;
        std::int64_t end = 0;
        std::size_t endClip = 0;
        for (std::size_t k = 0; k < std::min(parts, output.parts.size()); ++k) {
            const PtsRecord& times = output.parts[k].times;
            if (!begins[k]) {
                // Without a begin the clip cannot be put in the title, so the chain breaks here
                // and the next clip is not compared with an older end.
                ended = false;
                continue;
            }
            if (!times.seen) {
                // A stream missing from a clip keeps its old end. If it returns in a later clip,
                // it is compared across the whole absence and warned about when that exceeds a
                // second.
                continue;
            }
            // The origin is set here, since this stream was itself among those searched. With a
            // begin of 900000, an origin of 1000 and a first PTS of 4000, the part starts at
            // 903000, 33 ms after its clip.
            const std::int64_t start = *begins[k] + ptsDifference(*origins[k], times.firstPts);
            // A difference of exactly one second, early or late, still passes.
            if (ended && std::llabs(start - end) > kPtsPerSecond) {
                std::string warning = boxName(output.box);
                warning += ' ';
                warning += output.caption;
                warning += " does not follow on in ";
                warning += result.parts[k];
                warning += ": the playlist starts it at ";
                warning += ptsClockText(start, 3);
                warning += " of the title, ";
                warning += result.parts[endClip];
                warning += " ends at ";
                warning += ptsClockText(end, 3);
                warning += " (";
                warning += signedClock(start - end);
                warning += ')';
                warnings.push_back(std::move(warning));
            }
            ended = true;
            end = start + times.lengthTicks();
            // Kept apart from k - 1, because the clip that set the end may lie further back.
            endClip = k;
        }
    }
    return warnings;
}

namespace {

// The Demux job's face for a title demux: the chosen boxes write, under the playlist's labels
// where it gives them, into the request's folder; lines, warnings, progress and cancel go to
// the title demux's face.
class ChosenBoxesFace final : public DemuxJobFace {
public:
    // Only references are kept, so the state, request and face must outlive this object.
    ChosenBoxesFace(WorkingState& state, const TitleDemuxRequest& request, TitleDemuxFace& face)
        : state_(state), request_(request), face_(face) {}

    // Both are filled by runTitleDemux before the job starts; a box not in the set is neither
    // checked nor given an output.
    std::set<BoxId> chosen;
    std::map<BoxId, std::string> labels;

    void log(const std::string& line) override { face_.log(line); }
    void status(const std::string&) override {}
    bool isChecked(StreamKind kind, int box) const override {
        return chosen.count({kind, box}) != 0;
    }
    bool fastCheckEnabled() const override { return false; }
    void passStarted() override { face_.passStarted(); }
    void passEnded() override { face_.passEnded(); }
    void blockRead(std::int64_t position, std::int64_t size) override {
        face_.blockRead(position, size);
        // Cancel is polled after each block reported, and reaches the job through the flag in the
        // shared state; nothing here clears it again.
        if (face_.cancelRequested()) {
            state_.CancelRequested = true;
        }
    }
    void sharedSlot(StreamKind kind, int slot, StreamCode held, StreamCode code) override {
        face_.warning(sharedBoxWarning(kind, slot, held, code));
    }
    void formatChanged(StreamKind kind, int slot, const StreamDetails& first,
                       const StreamDetails& later) override {
        face_.warning(formatChangeLine(kind, slot, state_.catalogue, first, later));
    }
    bool continueChecked() const override { return request_.continueOption; }
    std::string outputFolder() const override { return request_.outputFolder; }
    std::string extension(StreamKind kind) const override {
        // The array is indexed by the kind's enum value, so its order must follow StreamKind.
        return request_.extensions[static_cast<std::size_t>(kind)];
    }
    bool createsOutput(BoxId box) const override { return isChecked(box.kind, box.box); }
    std::optional<std::string> caption(BoxId box) const override {
        const auto label = labels.find(box);
        if (label == labels.end()) {
            return std::nullopt;
        }
        return request_.utf8Names ? displayUtf8(label->second) : label->second;
    }

private:
    WorkingState& state_;
    const TitleDemuxRequest& request_;
    TitleDemuxFace& face_;
};

// The title the request names, from the playlist read once.
PlaylistRead requestedTitle(const TitleSource& source, WorkingState& state, TitleDemuxFace& face) {
    // With neither a playlist path nor a parsed document, the result is empty and state.paths
    // stays as it was.
    if (source.playlist.empty() && source.document == nullptr) {
        return {};
    }
    XPLadj(source.playlist, state.paths, PathSyntax::host());
    std::optional<PlaylistDocument> read;
    if (source.document == nullptr) {
        read = readPlaylistDocument(state, source.playlist);
    }
    // A document handed in wins over reading the path. The one read here lives in the optional
    // outside the if, so the reference holds until the return.
    const PlaylistDocument& document = source.document != nullptr ? *source.document : *read;
    // Takes what stageTitle would show in a window; it is dropped on return, and only the
    // PlaylistRead counts.
    RecordingSink shown;
    PlaylistRead title = stageTitle(document, state, source.title, shown);
    // A title asked for by number must exist. Without a number, an EVO file that no title plays
    // only earns the warning below, and the demux goes on without a title.
    if (source.title && !title.titleFound) {
        throw TitleError("the playlist has no title " + std::to_string(*source.title));
    }
    if (!title.titleFound) {
        face.warning("no title of the playlist plays " + state.paths.EvoFileName);
    }
    return title;
}

// A part that the next one overlaps loses its frames from the next one's start on.
void cutOverlaps(const SeamPlacement& placement) {
    for (const StreamPlacement& stream : placement.streams) {
        // The cut stands on the later part but applies to the entry before it, which may belong to
        // a clip further back, as clips without the stream have no entry. Each file is cut at most
        // once.
        for (std::size_t k = 1; k < stream.parts.size(); ++k) {
            if (const auto cut = stream.parts[k].cutBefore) {
                std::error_code error;
                std::filesystem::resize_file(pathFromUtf8(stream.parts[k - 1].file), *cut, error);
                // This must stop the run: placeParts counted the later part's sync from the cut,
                // so an uncut file would push that part late.
                if (error) {
                    throw FileError("cannot cut " + stream.parts[k - 1].file + ": " +
                                    error.message());
                }
            }
        }
    }
}

// As command-line users expect, the output folder is made when missing. Windows' device
// namespace (\\.\pipe\..., \\.\COM1) holds no folders: its names are left to the outputs,
// whose own errors name the file and the reason.
void createOutputFolder(const std::string& folder) {
    if (folder.empty() || (PathSyntax::host().native == '\\' && folder.starts_with("\\\\.\\"))) {
        return;
    }
    std::error_code error;
    // A folder that already exists is no error here, so repeated runs pass.
    std::filesystem::create_directories(pathFromUtf8(folder), error);
    if (error) {
        throw TitleError("cannot create " + folder + ": " + error.message());
    }
}

} // namespace

void refuseNonUtf8Path(const std::string& path) {
    if (path.empty()) {
        return;
    }
    // The absolute path is tested because a folder above a plain relative name may hold the bytes
    // that are not UTF-8.
    const std::string absolute = utf8FromPath(std::filesystem::absolute(pathFromUtf8(path)));
    if (!isValidUtf8(absolute)) {
        throw TitleError("the path " + absolute +
                         " is not UTF-8, which an mkvmerge option file cannot hold; give the "
                         "file or its folder a name in UTF-8");
    }
}

void checkStreamChoice(const PlaylistRead& title, const std::vector<BoxId>& streams) {
    for (const BoxId& box : streams) {
        // The title's labels decide which boxes it has; the first box without one ends the check.
        if (title.labels.count(box) == 0) {
            const std::string which =
                title.title ? "title " + std::to_string(title.title->number) : "the title";
            throw TitleError(which + " has no stream in box " + boxName(box));
        }
    }
}

TitleDemuxResult runTitleDemux(const TitleDemuxRequest& request, TitleDemuxFace& face) {
    const PathSyntax syntax = PathSyntax::host();
    const TitleSource& source = request.source;
    WorkingState state;
    TitleDemuxResult result;
    std::string stem; // of the outputs: the EVO file's, or Title_N
    // The EVO file may be left out when a playlist names the title. EVOadj comes before
    // requestedTitle, whose warning prints EvoFileName.
    if (!source.evo.empty()) {
        EVOadj(source.evo, state.paths, syntax);
        stem = state.paths.EvoStem;
    }
    result.title = requestedTitle(source, state, face);
    const PlaylistRead& title = result.title;

    ChosenBoxesFace boxes(state, request, face);
    if (title.titleFound) {
        // The boxes the title lists, under its labels, as after Read XPL in the window.
        for (const auto& [box, label] : title.labels) {
            boxes.chosen.insert(box);
            boxes.labels[box] = label;
        }
    } else {
        // Without a title nothing says which streams exist, so all boxes are open and outputs are
        // created only at their first payload.
        boxes.chosen.insert(streamBoxes().begin(), streamBoxes().end());
    }
    if (request.streams) {
        if (title.titleFound) {
            checkStreamChoice(title, *request.streams);
        }
        const std::set<BoxId> named(request.streams->begin(), request.streams->end());
        // The request can only narrow the set. From v0, a00, a01 and s00, asking for a01 and s00
        // with subpictures off leaves a01.
        std::erase_if(boxes.chosen, [&named](const BoxId& box) { return named.count(box) == 0; });
    }
    if (!request.subpictures) {
        std::erase_if(boxes.chosen,
                      [](const BoxId& box) { return box.kind == StreamKind::Subpicture; });
    }

    DemuxSources sources;
    if (title.title) {
        for (const std::string& warning : clipRangeWarnings(*title.title)) {
            face.warning(warning);
        }
        sources = titleSources(*title.title, source.evoFolder, request.outputFolder, syntax);
        stem = titleStem(title.title->number);
    } else {
        sources = continuationSources(state, source.evo, boxes, syntax);
    }
    // What the option file will name must be text it can hold: said before any work.
    std::string mkvOutput;
    if (!request.optionFile.empty()) {
        // The default takes the same folder and stem as the streams of a title, so the film lands
        // beside them.
        mkvOutput = !request.mkvOutput.empty()
                        ? request.mkvOutput
                        : outputPrefix(request.outputFolder, stem, false, syntax) + ".mkv";
        for (const std::string& named : {mkvOutput, request.chapterFile}) {
            refuseNonUtf8Path(named);
        }
    }
    // Made before the chapter file, which may lie in this folder.
    createOutputFolder(request.outputFolder);
    if (!request.chapterFile.empty()) {
        result.chaptersWritten =
            writeChapterFile(title, request.chapterFile, request.chapterFormat);
    }

    // Parts stay in files of their own only for mkvmerge, which can then shift each one; this must
    // be set before the job runs.
    sources.filePerPart = !request.optionFile.empty();
    face.sourcesFound(sources);
    result.demuxed =
        runDemuxJob(state, sources, boxes, OutputCreation::AtFirstPayload, request.formats);
    // A cancelled pass returns what it has, with no placement, seam warnings or option file; a
    // chapter file written above stays.
    if (result.demuxed.cancelled) {
        return result;
    }
    if (request.streams && !title.titleFound) {
        // Without a playlist, only the pass can tell which boxes the file holds.
        for (const BoxId& box : *request.streams) {
            const bool written =
                std::any_of(result.demuxed.outputs.begin(), result.demuxed.outputs.end(),
                            [&box](const DemuxOutput& output) { return output.box == box; });
            if (!written) {
                // Thrown after the pass, so the outputs of the other boxes are already on disk.
                throw TitleError(sources.files.front().name + " has no stream in box " +
                                 boxName(box));
            }
        }
    }
    face.demuxEnded();
    for (const std::string& line : partTimeLines(result.demuxed)) {
        face.log(line);
    }
    SeamPlacement placement = placeParts(result.demuxed);
    // The placement is worked out from the uncut parts, so it comes before the cutting. Joined
    // files are left whole, but their shifts are still warned about below.
    if (result.demuxed.filePerPart) {
        cutOverlaps(placement);
        for (const std::string& line : seamReportLines(placement)) {
            face.log(line);
        }
    }
    std::vector<std::string> seamWarnings = placement.warnings;
    for (const std::string& warning : seamShiftWarnings(placement)) {
        seamWarnings.push_back(warning);
    }
    if (title.title) {
        for (const std::string& warning : titleSeamWarnings(result.demuxed, *title.title)) {
            seamWarnings.push_back(warning);
        }
    }
    for (const std::string& warning : seamWarnings) {
        face.warning(warning);
    }

    if (!request.optionFile.empty()) {
        result.plan =
            mkvmergePlan(result.demuxed, placement, title, mkvOutput,
                         result.chaptersWritten ? request.chapterFile : "", request.optionFile);
        for (const std::string& warning : result.plan->warnings) {
            face.warning(warning);
        }
        // Comes last, after the parts it names are written and cut, so a failure above leaves no
        // new option file.
        writeTextFile(request.optionFile, mkvmergeOptionFile(result.plan->job));
    }
    return result;
}

} // namespace quorvel
