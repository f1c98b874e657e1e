// The film job, run the same way by both faces.
#include "commands/FilmJob.h"

#include "commands/FilmExports.h"
#include "commands/ReadXpl.h"
#include "commands/SharedBox.h"
#include "commands/SourcePaths.h"
#include "commands/TitleDemux.h"
#include "platform/Process.h"
#include "platform/Utf8Path.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// The Demux job's face: every chosen box under its label, each stream in the format mkvmerge
// reads, into the temporary folder, with the film's progress line and cancel.
class FilmDemuxFace final : public DemuxJobFace {
public:
    // Keeps references only, so the state, the film's face and the options must outlive this
    // object; runFilmJob holds all of them for the length of the job.
    FilmDemuxFace(WorkingState& state, FilmFace& film, const FilmOptions& options)
        : state_(state), film_(film), options_(options) {}

    // The three public fields are filled by runFilmJob before the sources are named and the job
    // runs: both steps read them through the overrides below.
    std::set<BoxId> chosen;
    std::map<BoxId, std::string> labels;
    std::string folder;

    void log(const std::string& line) override { film_.log(line); }
    // The job's "Opening" and "Writing stream(s)" are dropped; the film shows its percentage
    // instead.
    void status(const std::string&) override {}
    bool isChecked(StreamKind kind, int box) const override {
        return chosen.count({kind, box}) != 0;
    }
    bool fastCheckEnabled() const override { return false; }
    void blockRead(std::int64_t position, std::int64_t size) override {
        // Whole percent, rounded down: block position 50 of 200 gives 25. A size of zero counts as
        // 100, which also avoids a division by zero.
        const std::int64_t percent = size > 0 ? position * 100 / size : 100;
        // Blocks are far more frequent than percent steps, so a line is sent only when the number
        // changes. Starting from -1 lets the first 0% through.
        if (percent != shownPercent_) {
            shownPercent_ = percent;
            film_.progress("Demux  " + std::to_string(percent) + "%");
        }
        // The face is asked at each block; the flag set here is what runDemuxJob checks between
        // parts and reports as cancelled.
        if (film_.cancelRequested()) {
            state_.CancelRequested = true;
        }
    }
    void sharedSlot(StreamKind kind, int slot, StreamCode held, StreamCode code) override {
        film_.warning(sharedBoxWarning(kind, slot, held, code));
    }
    // Whether a second file is read thus rests on the "_1.EVO" name and on that file existing.
    bool continueChecked() const override { return true; }
    // Already ends in a separator, so outputPrefix adds none.
    std::string outputFolder() const override { return folder; }
    std::string extension(StreamKind kind) const override {
        // The kind's numeric value is the index, so the order of StreamKind and that of the
        // default extensions must agree.
        return defaultExtensions()[static_cast<std::size_t>(kind)];
    }
    // One set answers both questions, so a stream is taken from the source exactly when it has an
    // output to go to.
    bool createsOutput(BoxId box) const override { return isChecked(box.kind, box.box); }
    std::optional<std::string> caption(BoxId box) const override {
        const auto label = labels.find(box);
        // Without a label the job falls back to the caption of the stream found in the pass.
        return label != labels.end() ? std::optional(label->second) : std::nullopt;
    }
    const OutputFormatInfo& outputFormat(StreamType type) const override {
        return filmFormat(type, options_);
    }

private:
    WorkingState& state_;
    FilmFace& film_;
    const FilmOptions& options_;
    std::int64_t shownPercent_ = -1;
};

// The playlist's whole lines, for choosing among its titles.
class LinesFace final : public RecordingSink {
public:
    std::vector<TagLine> lines;
    // Copied, because the lines are used after readPlaylist has returned.
    void playlistRead(const std::vector<TagLine>& read) override { lines = read; }
};

// The longest title that has video; the first of equal ones.
std::int32_t longestTitleWithVideo(const std::vector<Title>& titles) {
    const Title* longest = nullptr;
    // Starting below zero lets a title whose duration cannot be read, counted as 0, still be
    // chosen when no other title with video is longer. The strict comparison keeps the first of
    // equals: 10, 90 and 90 minutes choose the second title.
    std::int64_t longestNs = -1;
    for (const Title& title : titles) {
        const std::optional<std::int64_t> ns = titleTimeNanoseconds(title.duration, title.timeBase);
        if (title.hasVideo && ns.value_or(0) > longestNs) {
            longest = &title;
            longestNs = ns.value_or(0);
        }
    }
    if (longest == nullptr) {
        throw FilmError("the playlist has no title with video");
    }
    // This is the playlist's number for the title, not its position in the list.
    return longest->number;
}

// The folder the pieces go to: beside the film, named after it, new.
std::string makeTemporaryFolder(const fs::path& film) {
    // Tries Film.parts-1, Film.parts-2 and so on until one is new, so a folder kept from an
    // earlier run is neither reused nor later deleted.
    for (int serial = 1;; ++serial) {
        const fs::path folder =
            film.parent_path() /
            pathFromUtf8(utf8FromPath(film.stem()) + ".parts-" + std::to_string(serial));
        std::error_code error;
        // Creating is itself the test: it returns false without an error when the folder exists
        // already, which leads to the next serial, and no other process can slip in between a
        // check and the creation.
        if (fs::create_directory(folder, error)) {
            return utf8FromPath(folder);
        }
        if (error) {
            throw FilmError("cannot create " + utf8FromPath(folder) + ": " + error.message());
        }
    }
}

// Removes what a job leaves that is not the film; the film too unless it was made.
class Cleanup {
public:
    Cleanup(bool keep) : keep_(keep) {}
    // Runs on every way out of runFilmJob, also while an exception passes, so errors in removing
    // are ignored rather than thrown.
    ~Cleanup() {
        std::error_code ignored;
        if (!made && !film.empty()) {
            fs::remove(pathFromUtf8(film), ignored);
        }
        // The keep choice covers the folder only; an unfinished film is removed either way.
        if (!keep_ && !folder.empty()) {
            fs::remove_all(pathFromUtf8(folder), ignored);
        }
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

    // Both names stay empty until there is something to remove, and an empty name removes nothing.
    std::string film;
    std::string folder;
    bool made = false;

private:
    bool keep_;
};

// The longest mkvmerge's silence keeps the face from being asked for a cancel: it can be
// silent for many seconds (writing its cues), and the window draws itself in that question.
constexpr std::chrono::milliseconds kCancelCheck{40};

// mkvmerge's line in GUI mode: "#GUI#progress 42%", "#GUI#warning text", "#GUI#error text".
struct GuiLine {
    // Empty for a line without the GUI prefix, so such a line matches none of the tags runFilmJob
    // looks for.
    std::string tag;
    std::string text;
};

GuiLine guiLine(const std::string& line) {
    static const std::string prefix = "#GUI#";
    if (!line.starts_with(prefix)) {
        return {"", line};
    }
    // For "#GUI#progress 42%" the prefix is 5 characters and the blank is at 13, giving the tag
    // "progress" (8 characters from 5) and the text "42%". Only the first blank splits, so a
    // message keeps its own blanks.
    const std::size_t blank = line.find(' ', prefix.size());
    if (blank == std::string::npos) {
        return {line.substr(prefix.size()), ""};
    }
    return {line.substr(prefix.size(), blank - prefix.size()), line.substr(blank + 1)};
}

// Whether the choices let a stream go into the film by this row: a conversion only when chosen.
bool allowedInFilm(const OutputFormatInfo& row, const FilmOptions& options) {
    if (row.format == OutputFormat::Raw) {
        return true;
    }
    // Past the raw case each subpicture row is a conversion, and one option decides for them all.
    if (kindOf(row.type) == StreamKind::Subpicture) {
        return options.subtitlesAsPgs;
    }
    // Of the other conversions only WAV needs to be chosen; any further format is let through.
    return row.format != OutputFormat::Wav || options.lpcmAsWav;
}

} // namespace

const OutputFormatInfo& filmFormat(StreamType type, const FilmOptions& options) {
    // The first row that fits wins, so the table's order is the order of preference.
    for (const OutputFormatInfo& row : outputFormats(type)) {
        if (row.mkvmergeReads && allowedInFilm(row, options)) {
            return row;
        }
    }
    // Nothing fits: the stream is still written raw, and if mkvmerge cannot read that row,
    // mkvmergePlan leaves it out of the film with a warning.
    return rawFormat(type);
}

std::string mkvmergeMissingText(const std::string& program) {
    return program +
           " is not installed: the film is made by mkvmerge of MKVToolNix; install it (on "
           "Debian and Ubuntu: apt-get install mkvtoolnix) and try again";
}

FilmResult runFilmJob(const FilmOptions& options, FilmFace& face) {
    // Asked before anything is read or created, so that a missing program does not come to light
    // only after a long demux.
    if (!programOnPath(options.mkvmerge)) {
        throw FilmError(mkvmergeMissingText(options.mkvmerge));
    }
    const PathSyntax syntax = PathSyntax::host();
    const std::string separator(1, syntax.native);
    WorkingState state;
    const bool fromFolder = fs::is_directory(pathFromUtf8(options.source));
    if (!fromFolder && options.title) {
        throw FilmError("--title chooses among a disc folder's titles; an EVO file plays its own");
    }

    // The title: the one that plays the EVO file, or one of the disc folder's.
    PlaylistRead title;
    std::string playlist;
    std::string stem;
    if (fromFolder) {
        playlist =
            options.source + separator + "ADV_OBJ" + separator + std::string(kPlaylistFileName);
        if (!fs::is_regular_file(pathFromUtf8(playlist))) {
            throw FilmError("the disc folder has no playlist " + playlist);
        }
    } else {
        // Fills state.paths from the EVO name; the stem names the film, and continuationSources
        // later reads the same paths for the output names.
        const EvoAdjustment adjusted = EVOadj(options.source, state.paths, syntax);
        stem = state.paths.EvoStem;
        if (adjusted.playlistDerived && fs::is_regular_file(pathFromUtf8(adjusted.playlistText))) {
            playlist = adjusted.playlistText;
        } else {
            face.warning("no playlist lies beside the EVO file: the streams keep their own "
                         "names, and the film has no chapters");
        }
    }
    std::optional<std::int32_t> number = options.title;
    // With no title chosen the playlist is read twice: here to list all titles, with a state of
    // its own so that nothing of it stays in the job's state, and below for the one picked.
    if (fromFolder && !number) {
        WorkingState listing;
        XPLadj(playlist, listing.paths, syntax);
        LinesFace lines;
        AttrLabels labels;
        readPlaylist(listing, playlist, labels, lines);
        number = longestTitleWithVideo(playlistTitles(lines.lines, labels));
    }
    if (!playlist.empty()) {
        XPLadj(playlist, state.paths, syntax);
        RecordingSink sink;
        AttrLabels labels;
        title = readPlaylist(state, playlist, labels, sink, number);
        // A title asked for by number must exist. For an EVO file number is empty, and a playlist
        // that does not play it costs only the labels and chapters, hence a warning.
        if (number && !title.titleFound) {
            throw FilmError("the playlist has no title " + std::to_string(*number));
        }
        if (!title.titleFound) {
            face.warning("no title of the playlist plays " + state.paths.EvoFileName);
        }
    }
    if (fromFolder) {
        // A folder has a number by now, chosen or picked, so a title that was not found has
        // already thrown above.
        stem = titleStem(title.title->number);
    }

    // A given output path wins over the output folder and stem. Making it absolute gives it a
    // parent folder even when it is a bare file name; the pieces are put there too.
    const fs::path film = fs::absolute(options.output.empty() ? pathFromUtf8(options.outputFolder) /
                                                                    pathFromUtf8(stem + ".mkv")
                                                              : pathFromUtf8(options.output));
    std::error_code error;
    fs::create_directories(film.parent_path(), error);
    // Only the error counts: the call also returns false when the folder is there already.
    if (error) {
        throw FilmError("cannot create " + utf8FromPath(film.parent_path()) + ": " +
                        error.message());
    }
    // Created before the folder, so every later return or throw removes it. As an earlier local
    // than the child process it is destroyed after it, when that object no longer needs the files.
    Cleanup cleanup(options.keep);
    FilmResult result;
    result.temporaryFolder = makeTemporaryFolder(film);
    cleanup.folder = result.temporaryFolder;
    const std::string folder = result.temporaryFolder + separator;

    FilmDemuxFace demuxFace(state, face, options);
    demuxFace.folder = folder;
    if (title.titleFound) {
        // Only boxes the title labels go into the film; streams the playlist does not mention are
        // not taken.
        for (const auto& [box, label] : title.labels) {
            demuxFace.chosen.insert(box);
            demuxFace.labels[box] = label;
        }
    } else {
        // Every box is chosen, although the source may hold few of them; creating outputs at the
        // first payload keeps the absent ones from leaving empty files.
        demuxFace.chosen.insert(streamBoxes().begin(), streamBoxes().end());
    }
    // Taking the boxes out here, before the job starts, means no subtitle file is written and no
    // warning about one left out follows.
    if (!options.subtitlesAsPgs) {
        std::erase_if(demuxFace.chosen,
                      [](const BoxId& box) { return box.kind == StreamKind::Subpicture; });
    }
    DemuxSources sources;
    if (fromFolder) {
        for (const std::string& warning : clipRangeWarnings(*title.title)) {
            face.warning(warning);
        }
        sources = titleSources(*title.title, options.source + separator + "HVDVD_TS" + separator,
                               folder, syntax);
    } else {
        // Needs demuxFace.folder set already, as the prefix of the output names is built from it
        // in this call.
        sources = continuationSources(state, options.source, demuxFace, syntax);
    }
    const DemuxResult demuxed =
        runDemuxJob(state, sources, demuxFace, OutputCreation::AtFirstPayload);
    // A cancelled pass returns normally, so it is told apart here; mkvmerge has not started and
    // Cleanup has only the folder to deal with.
    if (demuxed.cancelled) {
        result.cancelled = true;
        return result;
    }
    for (const std::string& line : partTimeLines(demuxed)) {
        face.log(line);
    }
    for (const std::string& warning :
         fromFolder ? titleSeamWarnings(demuxed, *title.title) : seamWarnings(demuxed)) {
        face.warning(warning);
    }

    const std::string chapters = folder + "chapters.xml";
    // False when chapters are switched off or the title has none; the plan is then given an empty
    // path instead of a file that was not written.
    const bool hasChapters =
        options.chapters && writeChapterFile(title, chapters, ChapterFormat::MatroskaXml);
    const std::string optionFile = folder + "film.json";
    const MkvmergePlan plan =
        mkvmergePlan(demuxed, title, utf8FromPath(film), hasChapters ? chapters : "", optionFile);
    for (const std::string& warning : plan.warnings) {
        face.warning(warning);
    }
    // Must be complete on disk before mkvmerge starts, since its only input is this file.
    writeTextFile(optionFile, mkvmergeOptionFile(plan.job));

    face.log("mkvmerge " + utf8FromPath(film.filename()));
    // Named only now, so that a failure in an earlier step does not remove a film already standing
    // at that path. From here until made is set, whatever is there counts as unfinished.
    cleanup.film = utf8FromPath(film);
    // GUI mode gives the "#GUI#" lines that guiLine splits, and "@" makes mkvmerge read its
    // options from the file.
    ChildProcess mkvmerge(options.mkvmerge, {"--gui-mode", "@" + optionFile});
    std::vector<std::string> errors;
    for (;;) {
        // Comes back after at most about 40 ms even without a line; the result is then neither
        // Ended nor Line, and the loop goes on to the cancel question.
        const ChildProcess::OutputLine read = mkvmerge.readLine(kCancelCheck);
        if (read.kind == ChildProcess::OutputLine::Kind::Ended) {
            break;
        }
        if (read.kind == ChildProcess::OutputLine::Kind::Line) {
            const GuiLine said = guiLine(read.text);
            if (said.tag == "progress") {
                face.progress("mkvmerge  " + said.text);
            } else if (said.tag == "warning") {
                face.warning("mkvmerge: " + said.text);
            } else if (said.tag == "error") {
                // Held back until the exit status is known, then joined into the one error that is
                // thrown.
                errors.push_back(said.text);
            }
        }
        if (face.cancelRequested()) {
            // Waiting after the stop makes sure the process has ended before Cleanup removes the
            // files it was reading and writing.
            mkvmerge.stop();
            mkvmerge.wait();
            result.cancelled = true;
            return result;
        }
    }
    result.mkvmergeStatus = mkvmerge.wait();
    // A cancel asked for after the last line still counts, even when mkvmerge succeeded: made
    // stays false and the film is removed.
    if (face.cancelRequested()) {
        result.cancelled = true;
        return result;
    }
    // mkvmerge ends with 1 when it made the file but had warnings, so 0 and 1 both count as a
    // film; other values are failures.
    if (result.mkvmergeStatus != 0 && result.mkvmergeStatus != 1) {
        std::string text = "mkvmerge could not make " + utf8FromPath(film);
        for (const std::string& line : errors) {
            text += ": " + line;
        }
        if (errors.empty()) {
            text += " (exit status " + std::to_string(result.mkvmergeStatus) + ")";
        }
        throw FilmError(text);
    }
    // Set only after every check has passed, as this is what stops Cleanup from deleting the
    // finished film.
    cleanup.made = true;
    result.made = true;
    result.film = utf8FromPath(film);
    face.log("Made " + result.film);
    return result;
}

} // namespace quorvel
