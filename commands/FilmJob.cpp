// The film job, run the same way by both faces.
#include "commands/FilmJob.h"

#include "commands/PartsFolder.h"
#include "commands/SourcePaths.h"
#include "commands/TitleFiles.h"
#include "engine/Progress.h"
#include "platform/Process.h"
#include "platform/Utf8Path.h"
#include "playlist/XmlAttribute.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// Where the film stands, told to the face a few times a second at most.
class FilmMeter {
public:
    explicit FilmMeter(FilmFace& face) : face_(face) {}

    // Before the demux: the sources' bytes, and as many again for mkvmerge until the demux
    // says what it wrote.
    void begin(std::int64_t sourceBytes) {
        sourceBytes_ = sourceBytes;
        mkvmergeBytes_ = sourceBytes;
    }
    // Changes the total, so the percentage may jump here: with 1000 source bytes and 800 written,
    // the end of the demux moves from 1000 of 2000 (50%) to 1000 of 1800 (55%).
    void demuxed(std::int64_t writtenBytes) { mkvmergeBytes_ = writtenBytes; }
    // `done` of the demux's bytes, or of mkvmerge's.
    void demux(std::int64_t done) { show("Demux", std::min(done, sourceBytes_)); }
    // Mkvmerge's percentage is scaled to its share of the bytes and added to the finished demux:
    // with 1000 source and 800 written bytes, 50 gives 1000 + 400 = 1400 of 1800, shown as 77%.
    // The clamp keeps an odd number in its output from running past either end.
    void mkvmerge(int percent) {
        show("mkvmerge", sourceBytes_ + mkvmergeBytes_ * std::clamp(percent, 0, 100) / 100);
    }

private:
    void show(const char* step, std::int64_t done) {
        const auto now = std::chrono::steady_clock::now();
        FilmProgress progress{step, done, sourceBytes_ + mkvmergeBytes_,
                              std::chrono::duration<double>(now - start_).count()};
        // A report is held back when the percentage is unchanged and the last one is under 250 ms
        // old. A new percentage goes out at once, and an unchanged one still goes out after the
        // pause, so that the elapsed time behind the remaining-time text stays current.
        if (progress.percent() == shownPercent_ && now - shown_ < std::chrono::milliseconds(250)) {
            return;
        }
        shownPercent_ = progress.percent();
        shown_ = now;
        face_.progress(progress);
    }

    FilmFace& face_;
    std::int64_t sourceBytes_ = 0;
    std::int64_t mkvmergeBytes_ = 0;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
    // No real percentage is -1, so the first report always passes the test in show().
    int shownPercent_ = -1;
};

// The title demux's face for the film: its lines and warnings go on to the film's face, its
// blocks to the film's progress.
class FilmDemuxFace final : public TitleDemuxFace {
public:
    // Both are held by reference and must outlive this face; makeFilm declares the meter before it
    // for that reason.
    FilmDemuxFace(FilmFace& film, FilmMeter& meter) : film_(film), meter_(meter) {}

    void log(const std::string& line) override { film_.log(line); }
    void warning(const std::string& line) override { film_.warning(line); }
    // The progress counts the bytes of the files the job reads.
    void sourcesFound(const DemuxSources& sources) override {
        std::int64_t bytes = 0;
        for (const DemuxSource& source : sources.files) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(pathFromUtf8(source.path), error);
            // A file whose size cannot be read counts as nothing instead of stopping the film. The
            // meter caps the demux's bytes at this sum, so reading such a file cannot push the
            // progress past the demux's share.
            bytes += error ? 0 : static_cast<std::int64_t>(size);
        }
        meter_.begin(bytes);
    }
    // Turns positions within one file into a position over all of them. With files of 600 and 400
    // bytes, the second pass starts by adding 600 to partsBefore_, so its position 100 is told as
    // 700. Clearing lastSize_ keeps a pass that reads no block from adding the previous file
    // again.
    void passStarted() override {
        partsBefore_ += lastSize_;
        lastSize_ = 0;
    }
    void blockRead(std::int64_t position, std::int64_t size) override {
        lastSize_ = size;
        meter_.demux(partsBefore_ + position);
    }
    bool cancelRequested() override { return film_.cancelRequested(); }

private:
    FilmFace& film_;
    FilmMeter& meter_;
    std::int64_t partsBefore_ = 0; // the bytes of the files read before
    std::int64_t lastSize_ = 0;    // of the file being read
};

// The longest title that has video; the first of equal ones.
const Title* longestTitleWithVideo(const std::vector<Title>& titles) {
    const Title* longest = nullptr;
    // Starts below zero so that a title whose duration cannot be read, which counts as 0, can
    // still be chosen when nothing longer has video. The strict comparison below keeps the first
    // of equals: for 5400 s, 7200 s and 7200 s the second title wins.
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
    return longest;
}

// The title the title stage takes for EvoStem: the one whose title line it cuts from.
const Title* titlePlaying(const std::vector<Title>& titles, const std::vector<TagLine>& lines,
                          const std::string& EvoStem) {
    // The title is matched by the line it starts on, which ties it to the very title that
    // stagedTitleStart picked. When that finds none, no title matches and the caller gets nullptr:
    // the film is then made without a title of its own.
    const std::optional<std::size_t> first = stagedTitleStart(lines, EvoStem);
    const auto found = std::find_if(titles.begin(), titles.end(), [&](const Title& title) {
        return first && title.firstLine == *first;
    });
    return found != titles.end() ? &*found : nullptr;
}

std::string trackType(StreamKind kind) {
    return kind == StreamKind::Video ? "video" : kind == StreamKind::Audio ? "audio" : "subtitles";
}

std::string trackCodec(const MkvmergeInput& input) {
    if (input.box.kind == StreamKind::Subpicture) {
        return "PGS";
    }
    if (!input.type) {
        return {};
    }
    // The type's name is cut before ".stream", so "DD+.stream" is reported as "DD+". A name
    // without that text stays whole, since substr takes npos as "to the end".
    const std::string name = typeInfo(*input.type).name;
    return name.substr(0, name.find(".stream"));
}

// What the film's report says of it, from its plan.
FilmMade filmReport(const TitleDemuxResult& demuxed, const Title* title, const std::string& name,
                    const std::string& file) {
    // Reads demuxed.plan without testing it, so it may be called only after a demux that was not
    // cancelled and has left a plan.
    FilmMade made;
    if (title != nullptr) {
        made.title = title->number;
    }
    made.name = name;
    made.file = file;
    for (const MkvmergeInput& input : demuxed.plan->job.inputs) {
        made.tracks.push_back({input.box, trackType(input.box.kind), trackCodec(input),
                               exportedText(input.trackName), input.language,
                               input.defaultTrack.value_or(false), input.forced});
    }
    // The plan names a chapter file only when one was found on disk, so the report counts chapters
    // only if mkvmerge was given them.
    if (!demuxed.plan->job.chapters.empty()) {
        made.chapters = static_cast<int>(playlistChapters(demuxed.title).size());
    }
    return made;
}

// Removes the film unless it was made.
class Cleanup {
public:
    Cleanup() = default;
    // Runs on errors too, while an exception may be passing, so the removal takes an error code
    // and cannot throw. An empty film name means that mkvmerge has not been started; nothing is
    // removed then.
    ~Cleanup() {
        std::error_code ignored;
        if (!made && !film.empty()) {
            fs::remove(pathFromUtf8(film), ignored);
        }
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

    std::string film;
    bool made = false;
};

// The longest mkvmerge's silence keeps the face from being asked for a cancel: it can be
// silent for many seconds (writing its cues), and the window draws itself in that question.
constexpr std::chrono::milliseconds kCancelCheck{40};

// mkvmerge's line in GUI mode: "#GUI#progress 42%", "#GUI#warning text", "#GUI#error text".
struct GuiLine {
    std::string tag;
    std::string text;
};

// Splits at the first blank after the prefix: "#GUI#progress 42%" gives the tag "progress" and the
// text "42%". A line without the prefix comes back with an empty tag, which the loop in makeFilm
// passes over, and a tag with no blank after it has an empty text.
GuiLine guiLine(const std::string& line) {
    static const std::string prefix = "#GUI#";
    if (!line.starts_with(prefix)) {
        return {"", line};
    }
    const std::size_t blank = line.find(' ', prefix.size());
    if (blank == std::string::npos) {
        return {line.substr(prefix.size()), ""};
    }
    return {line.substr(prefix.size(), blank - prefix.size()), line.substr(blank + 1)};
}

} // namespace

OutputChoice filmFormats(const FilmOptions& options) {
    return {.wav = options.lpcmAsWav, .pgs = options.subtitlesAsPgs};
}

int FilmProgress::percent() const {
    // Multiplied before dividing, so the integer division drops only the fraction of a percent:
    // 100 appears only once done reaches total. An empty total counts as finished and avoids a
    // division by zero.
    return total > 0 ? static_cast<int>(std::min(done, total) * 100 / total) : 100;
}

std::string filmProgressText(const FilmProgress& progress) {
    return progress.step + "  " + std::to_string(progress.percent()) + "%  " +
           remainingTimeText(progress.seconds, progress.done, progress.total);
}

// The three ways to choose are tried in order: all titles with video, then the longest when no
// number is given, then the numbers in the order asked. The results point into `titles`, which
// must therefore outlive them and stay unchanged.
std::vector<FilmTitle> filmTitles(const std::vector<Title>& titles, const FilmOptions& options) {
    std::vector<FilmTitle> chosen;
    if (options.allTitles) {
        for (const Title& title : titles) {
            if (title.hasVideo) {
                chosen.push_back({&title, "a title with video"});
            }
        }
        if (chosen.empty()) {
            throw FilmError("the playlist has no title with video");
        }
        return chosen;
    }
    if (options.titles.empty()) {
        return {{longestTitleWithVideo(titles), "the longest title with video"}};
    }
    for (std::size_t n = 0; n < options.titles.size(); ++n) {
        const std::int32_t number = options.titles[n];
        // Searches only the entries before this one: for 3, 5, 3 the third finds the first and is
        // refused. A repeat would otherwise make the same film twice.
        if (std::find(options.titles.begin(), options.titles.begin() + static_cast<long>(n),
                      number) != options.titles.begin() + static_cast<long>(n)) {
            throw FilmError("title " + std::to_string(number) + " is asked for twice");
        }
        const Title* title = titleNumbered(titles, number);
        if (title == nullptr) {
            throw FilmError("the playlist has no title " + std::to_string(number));
        }
        if (!title->hasVideo) {
            throw FilmError("title " + std::to_string(number) + " has no video to make a film of");
        }
        chosen.push_back({title, "as asked"});
    }
    return chosen;
}

std::string filmTitleLine(const Title& title, const std::string& reason) {
    std::string line = "Title " + std::to_string(title.number);
    if (!title.name.empty()) {
        line += " \"" + exportedText(title.name) + "\"";
    }
    line += ", " + reason + ", " + std::to_string(title.clips.size()) +
            (title.clips.size() == 1 ? " clip" : " clips");
    if (const auto ns = titleTimeNanoseconds(title.duration, title.timeBase)) {
        // Whole seconds by integer division before the conversion, so 5400.9 s is shown as 5400 s.
        // A duration that cannot be read is left out of the line.
        line += ", " + durationText(static_cast<double>(*ns / 1'000'000'000));
    }
    return line;
}

// The names given so far are kept in `taken` without the extension, so one list must serve the
// whole run. Three titles called "Extras" become "Extras.mkv", "Extras (2).mkv" and "Extras
// (3).mkv". The playlist's name goes through safeCaption because it may hold characters that would
// change the path; the fallback stem is used as it stands.
std::string filmFileName(const std::string& name, const std::string& fallbackStem,
                         std::vector<std::string>& taken) {
    const std::string base = name.empty() ? fallbackStem : safeCaption(exportedText(name));
    std::string chosen = base;
    for (int serial = 2; std::find(taken.begin(), taken.end(), chosen) != taken.end(); ++serial) {
        chosen = base + " (" + std::to_string(serial) + ")";
    }
    taken.push_back(chosen);
    return chosen + ".mkv";
}

std::string mkvmergeMissingText(const std::string& program) {
    return program +
           " is not installed: the film is made by mkvmerge of MKVToolNix; install it (on "
           "Debian and Ubuntu: apt-get install mkvtoolnix) and try again";
}

namespace {

// One film of the run: what its title demux reads, and what it is called.
struct PlannedFilm {
    TitleDemuxRequest request;
    // Points into the vector of titles in runFilmJob, which must not change while the films are
    // made.
    const Title* title = nullptr; // the playlist's title, when one plays the film
    std::string line;             // said before the work
    std::string name;             // displayName as written, else the stem
    fs::path file;
};

// Whether -o names a folder: it ends in a separator or is one.
bool namesFolder(const std::string& output) {
    // The test for empty comes first because back() needs a character. A folder that does not
    // exist yet is recognized by its closing separator alone, so without one its name is taken as
    // a file's.
    return !output.empty() &&
           (PathSyntax::host().separators.find(output.back()) != std::string_view::npos ||
            fs::is_directory(pathFromUtf8(output)));
}

// Declared ahead for runFilmJob; the definition stands in the unnamed namespace further down,
// which is the same one within this source file.
FilmResult makeFilm(const FilmOptions& options, const PlannedFilm& planned, FilmFace& face);

} // namespace

FilmResult runFilmJob(const FilmOptions& options, FilmFace& face) {
    // Asked first, since a missing mkvmerge would otherwise show only after a long demux.
    if (!programOnPath(options.mkvmerge)) {
        throw FilmError(mkvmergeMissingText(options.mkvmerge));
    }
    const PathSyntax syntax = PathSyntax::host();
    const std::string separator(1, syntax.native);
    const bool fromFolder = fs::is_directory(pathFromUtf8(options.source));
    if (!fromFolder && (!options.titles.empty() || options.allTitles)) {
        throw FilmError("--title chooses among a disc folder's titles; an EVO file plays its own");
    }
    // No choice at all passes, but a choice that is present and empty is refused, as it would
    // leave a film without streams.
    if (options.streams && options.streams->empty()) {
        throw FilmError("the choice of streams names no stream box");
    }

    // The titles: the one that plays the EVO file, or those asked for of the disc folder's;
    // the playlist is read once for all of them.
    WorkingState state;
    std::optional<PlaylistDocument> document;
    std::vector<Title> titles;
    std::vector<PlannedFilm> films;
    std::string playlist;
    if (fromFolder) {
        playlist =
            options.source + separator + "ADV_OBJ" + separator + std::string(kPlaylistFileName);
        // A disc folder cannot do without its playlist, which is what lists the titles to choose
        // from. For a single EVO file a missing playlist is only a warning.
        if (!fs::is_regular_file(pathFromUtf8(playlist))) {
            throw FilmError("the disc folder has no playlist " + playlist);
        }
    } else {
        // Comes before the uses of state.paths.EvoStem and EvoFileName further down, which find
        // the film's title and name its file.
        const EvoAdjustment adjusted = EVOadj(options.source, state.paths, syntax);
        if (adjusted.playlistDerived && fs::is_regular_file(pathFromUtf8(adjusted.playlistText))) {
            playlist = adjusted.playlistText;
        } else {
            face.warning("no playlist lies beside the EVO file: the streams keep their own "
                         "names, and the film has no chapters");
        }
    }
    if (!playlist.empty()) {
        XPLadj(playlist, state.paths, syntax);
        document = readPlaylistDocument(state, playlist);
        titles = documentTitles(*document);
    }
    // Builds the part of the request that all films share; the branches below add the title or the
    // EVO file. The request points at the one document held here, so `document` must stay in place
    // until the last film is made.
    const auto request = [&] {
        TitleDemuxRequest made;
        made.source.playlist = playlist;
        made.source.document = document ? &*document : nullptr;
        made.streams = options.streams;
        made.subpictures = options.subtitlesAsPgs;
        made.formats = filmFormats(options);
        // The pieces are ours to name: each one named in text the option file can hold.
        made.utf8Names = true;
        return made;
    };
    if (fromFolder) {
        for (const FilmTitle& chosen : filmTitles(titles, options)) {
            // The reference is good only until the next emplace_back, which may move the vector's
            // elements; it is used within this round alone.
            PlannedFilm& film = films.emplace_back();
            film.request = request();
            film.request.source.title = chosen.title->number;
            film.request.source.evoFolder = options.source + separator + "HVDVD_TS" + separator;
            film.title = chosen.title;
            film.line = filmTitleLine(*chosen.title, chosen.reason);
            film.name = chosen.title->name;
        }
    } else {
        PlannedFilm& film = films.emplace_back();
        film.request = request();
        film.request.source.evo = options.source;
        // The result points into `titles`, not into the lines, so the temporary empty list used
        // without a document may vanish after the call.
        film.title = titlePlaying(titles, document ? document->lines : std::vector<TagLine>{},
                                  state.paths.EvoStem);
        if (film.title != nullptr) {
            film.line = filmTitleLine(*film.title, "which plays " + state.paths.EvoFileName);
            film.name = film.title->name;
        }
    }

    // Each choice checked before anything is written.
    if (options.streams && document) {
        // A trial staging of each title, with its output caught in a sink of its own. All films
        // are checked before the first is made, so a stream that the third title lacks stops the
        // run before hours of work on the first two. A title that is not found has nothing to
        // check against and passes.
        for (const PlannedFilm& film : films) {
            RecordingSink shown;
            const PlaylistRead read =
                stageTitle(*document, state, film.request.source.title, shown);
            if (read.titleFound) {
                checkStreamChoice(read, *options.streams);
            }
        }
    }

    // Their files: -o names the film of one title, or the folder of any number.
    if (films.size() > 1 && !options.output.empty() && !namesFolder(options.output)) {
        throw FilmError("several films need a folder: " + options.output +
                        " names one file (end it with " + separator + " for a folder)");
    }
    std::vector<std::string> taken;
    for (PlannedFilm& film : films) {
        const std::string stem =
            film.request.source.title ? titleStem(*film.request.source.title) : state.paths.EvoStem;
        const std::string name = filmFileName(film.name, stem, taken);
        const fs::path folder =
            pathFromUtf8(namesFolder(options.output) ? options.output : options.outputFolder);
        // Three cases: an -o that names a file is used as it is, an -o that names a folder gets
        // the film's name added, and without -o the name goes into outputFolder. Making the path
        // absolute gives even a bare "film.mkv" a parent folder, which makeFilm creates.
        film.file = fs::absolute(!options.output.empty() && !namesFolder(options.output)
                                     ? pathFromUtf8(options.output)
                                     : folder / pathFromUtf8(name));
        // Filled in only after filmFileName, which tells by an empty name that it must take the
        // stem unaltered.
        if (film.name.empty()) {
            film.name = stem;
        }
        refuseNonUtf8Path(utf8FromPath(film.file));
    }

    FilmResult result;
    for (const PlannedFilm& film : films) {
        FilmResult made = makeFilm(options, film, face);
        // Overwritten for each film, so after several films the folder and the status are those of
        // the last one.
        result.temporaryFolder = made.temporaryFolder;
        result.mkvmergeStatus = made.mkvmergeStatus;
        // Films finished before the cancel stay in the result, but `made` remains false because
        // the run as a whole did not finish.
        if (made.cancelled) {
            result.cancelled = true;
            return result;
        }
        // A film that was not cancelled and raised no error has put exactly one entry into its
        // result, so front() is there to take.
        result.films.push_back(made.films.front());
        face.filmMade(result.films.back());
    }
    result.made = true;
    return result;
}

namespace {

FilmResult makeFilm(const FilmOptions& options, const PlannedFilm& planned, FilmFace& face) {
    const std::string separator(1, PathSyntax::host().native);
    const fs::path& film = planned.file;
    if (!planned.line.empty()) {
        face.log(planned.line);
    }
    face.log("Making " + utf8FromPath(film));
    std::error_code error;
    fs::create_directories(film.parent_path(), error);
    if (error) {
        throw FilmError("cannot create " + utf8FromPath(film.parent_path()) + ": " +
                        error.message());
    }
    // Declared before the parts folder and the child process, and so destroyed after both: the
    // process object is gone by the time an unfinished film is removed.
    Cleanup cleanup;
    FilmResult result;
    const PartsFolder parts(film, options.keep);
    result.temporaryFolder = parts.path();
    const std::string folder = result.temporaryFolder + separator;

    TitleDemuxRequest request = planned.request;
    request.outputFolder = folder;
    if (options.chapters) {
        request.chapterFile = folder + "chapters.xml";
    }
    request.optionFile = folder + "film.json";
    request.mkvOutput = utf8FromPath(film);
    // The meter's clock starts when it is created, so each film measures its own elapsed time from
    // zero.
    FilmMeter meter(face);
    FilmDemuxFace demuxFace(face, meter);
    const TitleDemuxResult demuxed = runTitleDemux(request, demuxFace);
    // A cancelled demux returns before the plan is touched. Cleanup has no film name yet, so a
    // file already standing under that name is left alone.
    if (demuxed.demuxed.cancelled) {
        result.cancelled = true;
        return result;
    }
    // Counts the files the plan hands to mkvmerge, not all that the demux wrote: outputs left out
    // with a warning would never be read and would keep the scale too long.
    std::int64_t written = 0;
    for (const MkvmergeInput& input : demuxed.plan->job.inputs) {
        for (const MkvmergePart& part : input.parts) {
            std::error_code ignored;
            const std::uintmax_t size = fs::file_size(pathFromUtf8(part.file), ignored);
            written += ignored ? 0 : static_cast<std::int64_t>(size);
        }
    }
    meter.demuxed(written);
    const std::string& optionFile = request.optionFile;

    face.log("mkvmerge " + utf8FromPath(film.filename()));
    // Set just before mkvmerge starts. From here on, every way out that does not reach `made =
    // true` removes the file under the film's name.
    cleanup.film = utf8FromPath(film);
    ChildProcess mkvmerge(options.mkvmerge, {"--gui-mode", "@" + optionFile});
    std::vector<std::string> errors;
    for (;;) {
        // Waits at most kCancelCheck for a line. When none comes, neither test below applies and
        // the loop goes straight on to the question of a cancel.
        const ChildProcess::OutputLine read = mkvmerge.readLine(kCancelCheck);
        if (read.kind == ChildProcess::OutputLine::Kind::Ended) {
            break;
        }
        if (read.kind == ChildProcess::OutputLine::Kind::Line) {
            const GuiLine said = guiLine(read.text);
            if (said.tag == "progress") {
                // atoi stops at the percent sign, so "42%" gives 42; a text without a leading
                // number gives 0.
                meter.mkvmerge(std::atoi(said.text.c_str()));
            } else if (said.tag == "warning") {
                face.warning("mkvmerge: " + said.text);
            } else if (said.tag == "error") {
                // Errors are only collected while mkvmerge runs; its exit status decides whether
                // the film failed, and they then explain why.
                errors.push_back(said.text);
            }
        }
        if (face.cancelRequested()) {
            mkvmerge.stop();
            // Waits for the process to end before returning, because Cleanup then removes the film
            // it was writing.
            mkvmerge.wait();
            result.cancelled = true;
            return result;
        }
    }
    result.mkvmergeStatus = mkvmerge.wait();
    // Asked once more, since a cancel may come between the last line and the end of the process.
    // The film is then dropped even if mkvmerge completed it.
    if (face.cancelRequested()) {
        result.cancelled = true;
        return result;
    }
    // Mkvmerge exits with 0 on success and with 1 when it made the file but had warnings; both
    // count as a made film.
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
    // From here on Cleanup keeps the film. It is set only after the status and the last cancel
    // question, and an error raised earlier still removes the file.
    cleanup.made = true;
    result.made = true;
    result.films.push_back(
        filmReport(demuxed, planned.title, exportedText(planned.name), utf8FromPath(film)));
    face.log("Made " + utf8FromPath(film));
    return result;
}

} // namespace

} // namespace quorvel
