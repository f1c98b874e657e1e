// The film job, run the same way by both faces.
#include "commands/FilmJob.h"

#include "commands/SourcePaths.h"
#include "platform/Process.h"
#include "platform/Utf8Path.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// The title demux's face for the film: its lines and warnings go on to the film's face, its
// blocks become the film's progress line.
class FilmDemuxFace final : public TitleDemuxFace {
public:
    explicit FilmDemuxFace(FilmFace& film) : film_(film) {}

    void log(const std::string& line) override { film_.log(line); }
    void warning(const std::string& line) override { film_.warning(line); }
    void blockRead(std::int64_t position, std::int64_t size) override {
        const std::int64_t percent = size > 0 ? position * 100 / size : 100;
        if (percent != shownPercent_) {
            shownPercent_ = percent;
            film_.progress("Demux  " + std::to_string(percent) + "%");
        }
    }
    bool cancelRequested() override { return film_.cancelRequested(); }

private:
    FilmFace& film_;
    std::int64_t shownPercent_ = -1;
};

// The longest title that has video; the first of equal ones.
std::int32_t longestTitleWithVideo(const std::vector<Title>& titles) {
    const Title* longest = nullptr;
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
    return longest->number;
}

// The folder the pieces go to: beside the film, named after it, new.
std::string makeTemporaryFolder(const fs::path& film) {
    for (int serial = 1;; ++serial) {
        const fs::path folder =
            film.parent_path() /
            pathFromUtf8(utf8FromPath(film.stem()) + ".parts-" + std::to_string(serial));
        std::error_code error;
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
    ~Cleanup() {
        std::error_code ignored;
        if (!made && !film.empty()) {
            fs::remove(pathFromUtf8(film), ignored);
        }
        if (!keep_ && !folder.empty()) {
            fs::remove_all(pathFromUtf8(folder), ignored);
        }
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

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
    std::string tag;
    std::string text;
};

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

std::string mkvmergeMissingText(const std::string& program) {
    return program +
           " is not installed: the film is made by mkvmerge of MKVToolNix; install it (on "
           "Debian and Ubuntu: apt-get install mkvtoolnix) and try again";
}

FilmResult runFilmJob(const FilmOptions& options, FilmFace& face) {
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
    TitleDemuxRequest request;
    std::optional<PlaylistDocument> document;
    std::string stem;
    if (fromFolder) {
        request.source.playlist =
            options.source + separator + "ADV_OBJ" + separator + std::string(kPlaylistFileName);
        if (!fs::is_regular_file(pathFromUtf8(request.source.playlist))) {
            throw FilmError("the disc folder has no playlist " + request.source.playlist);
        }
        XPLadj(request.source.playlist, state.paths, syntax);
        document = readPlaylistDocument(state, request.source.playlist);
        request.source.document = &*document;
        request.source.title =
            options.title
                ? *options.title
                : longestTitleWithVideo(playlistTitles(document->lines, document->labels));
        request.source.evoFolder = options.source + separator + "HVDVD_TS" + separator;
        stem = titleStem(*request.source.title);
    } else {
        request.source.evo = options.source;
        const EvoAdjustment adjusted = EVOadj(options.source, state.paths, syntax);
        stem = state.paths.EvoStem;
        if (adjusted.playlistDerived && fs::is_regular_file(pathFromUtf8(adjusted.playlistText))) {
            request.source.playlist = adjusted.playlistText;
        } else {
            face.warning("no playlist lies beside the EVO file: the streams keep their own "
                         "names, and the film has no chapters");
        }
    }

    const fs::path film = fs::absolute(options.output.empty() ? pathFromUtf8(options.outputFolder) /
                                                                    pathFromUtf8(stem + ".mkv")
                                                              : pathFromUtf8(options.output));
    std::error_code error;
    fs::create_directories(film.parent_path(), error);
    if (error) {
        throw FilmError("cannot create " + utf8FromPath(film.parent_path()) + ": " +
                        error.message());
    }
    Cleanup cleanup(options.keep);
    FilmResult result;
    result.temporaryFolder = makeTemporaryFolder(film);
    cleanup.folder = result.temporaryFolder;
    const std::string folder = result.temporaryFolder + separator;

    request.outputFolder = folder;
    request.formats = filmFormats(options);
    request.subpictures = options.subtitlesAsPgs;
    if (options.chapters) {
        request.chapterFile = folder + "chapters.xml";
    }
    request.optionFile = folder + "film.json";
    request.mkvOutput = utf8FromPath(film);
    FilmDemuxFace demuxFace(face);
    const TitleDemuxResult demuxed = runTitleDemux(request, demuxFace);
    if (demuxed.demuxed.cancelled) {
        result.cancelled = true;
        return result;
    }
    const std::string& optionFile = request.optionFile;

    face.log("mkvmerge " + utf8FromPath(film.filename()));
    cleanup.film = utf8FromPath(film);
    ChildProcess mkvmerge(options.mkvmerge, {"--gui-mode", "@" + optionFile});
    std::vector<std::string> errors;
    for (;;) {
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
                errors.push_back(said.text);
            }
        }
        if (face.cancelRequested()) {
            mkvmerge.stop();
            mkvmerge.wait();
            result.cancelled = true;
            return result;
        }
    }
    result.mkvmergeStatus = mkvmerge.wait();
    if (face.cancelRequested()) {
        result.cancelled = true;
        return result;
    }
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
    cleanup.made = true;
    result.made = true;
    result.film = utf8FromPath(film);
    face.log("Made " + result.film);
    return result;
}

} // namespace quorvel
