// The commands of quorvel-cli over the same core as the window.
#include "cli/Commands.h"

#include "cli/Terminal.h"
#include "commands/FilmExports.h"
#include "commands/ReadEvo.h"
#include "commands/ReadXpl.h"
#include "commands/TitleDemux.h"
#include "commands/TitleFiles.h"
#include "platform/Utf8Path.h"
#include "playlist/XmlAttribute.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <iostream>

namespace quorvel::cli {

namespace {

// first_pts and last_pts (90 kHz ticks) and delay_ms to video 0; null where there is none.
void addStreamTimes(nlohmann::json& stream, const StreamTimes& times, BoxId box) {
    const PtsRecord* record = times.find(box.kind, box.box);
    // A record may exist before any time stamp was seen in its stream. Its firstPts and lastPts
    // mean nothing then, so that case gives null just as a missing record does.
    const bool seen = record != nullptr && record->seen;
    stream["first_pts"] = seen ? nlohmann::json(record->firstPts) : nlohmann::json(nullptr);
    stream["last_pts"] = seen ? nlohmann::json(record->lastPts) : nlohmann::json(nullptr);
    const auto delay = delayToVideoMs(times, box.kind, box.box);
    stream["delay_ms"] = delay ? nlohmann::json(*delay) : nlohmann::json(nullptr);
}

// The details object of scan --json: only the fields the stream states, numbers as numbers.
nlohmann::json detailsJson(const StreamDetails& d) {
    nlohmann::json json{{"codec", d.codec}};
    // Takes a field that may be unset and leaves its key out when it is. The test is for presence,
    // not value, so a stated 0 is still written as 0.
    const auto put = [&json](const char* key, const auto& field) {
        if (field) {
            json[key] = *field;
        }
    };
    put("width", d.width);
    put("height", d.height);
    // Frame rate and display aspect go out as the text of a ratio, with / and : between the parts,
    // so they cannot go through put, which copies the value as it stands.
    if (d.frameRate) {
        json["frame_rate"] = ratioText(*d.frameRate, '/');
    }
    if (d.scan) {
        json["scan"] = scanName(*d.scan);
    }
    if (d.displayAspect) {
        json["display_aspect"] = ratioText(*d.displayAspect, ':');
    }
    put("profile", d.profile);
    put("level", d.level);
    put("channels", d.channels);
    put("channel_layout", d.channelLayout);
    put("sample_rate", d.sampleRate);
    put("bit_rate", d.bitRate);
    put("bits_per_sample", d.bitsPerSample);
    put("form", d.form);
    put("units", d.units);
    put("forced_units", d.forcedUnits);
    return json;
}

// The exit status of a command that ran to its end. Callers ask for it after their output is
// printed, so an interrupted run still hands over what it has and then tells the caller through
// kExitInterrupted.
int endStatus() {
    return interruptRequested() ? kExitInterrupted : 0;
}

// Read XPL without a window: what it found, and what it showed.
struct TitleView {
    PlaylistRead read;
    RecordingSink sink;
};

// Read XPL without a window, for the title that plays the EVO file or the one numbered so.
TitleView readTitle(const std::string& xpl, WorkingState& state,
                    std::optional<std::int32_t> titleNumber = std::nullopt) {
    // Fills state.paths from the playlist's name before the read, which works on the same state.
    // An EVO name, if there is one, must already be in state.paths by now: runPlaylist calls
    // EVOadj first.
    XPLadj(xpl, state.paths, PathSyntax::host());
    TitleView title;
    AttrLabels labels;
    title.read = readPlaylist(state, xpl, labels, title.sink, titleNumber);
    // A title asked for by number must exist, so its absence ends the command. Without a number
    // the absence is just a notice below, and the caller goes on with titleFound false.
    if (titleNumber && !title.read.titleFound) {
        throw TitleError("the playlist has no title " + std::to_string(*titleNumber));
    }
    // The notice goes to standard error, so that it does not mix with the JSON or text the command
    // prints.
    if (!title.read.titleFound) {
        std::cerr << "quorvel-cli: no title of the playlist names '" << state.paths.EvoStem
                  << "'\n";
    }
    return title;
}

// Turns the option's text into a format or throws UsageError. Both callers run it before they read
// a playlist or start a demux, so a misspelt format stops the command early, even when no chapter
// file was asked for.
ChapterFormat parseChapterFormat(const std::string& name) {
    const auto format = chapterFormatNamed(name);
    if (!format) {
        throw UsageError("'" + name + "' is no chapter format (xml, ogm)");
    }
    return *format;
}

void warnNoChapters(const std::string& path) {
    warn("the title has no chapters; " + path + " is not written");
}

// Writes the chapter file when one is asked for; a title without chapters writes none.
void writeChapters(const PlaylistRead& title, const std::string& path, ChapterFormat format) {
    // An empty path means no file was asked for, and the short circuit then skips the write. When
    // writeChapterFile returns false the command warns and goes on; its exit status does not
    // change.
    if (!path.empty() && !writeChapterFile(title, path, format)) {
        warnNoChapters(path);
    }
}

// Every title of the playlist: number, name, duration, clips, chapter and stream counts.
int listTitles(const PlaylistOptions& options) {
    WorkingState state;
    XPLadj(options.xpl, state.paths, PathSyntax::host());
    const PlaylistDocument document = readPlaylistDocument(state, options.xpl);
    const std::vector<Title> titles = documentTitles(document);

    // The JSON form returns from inside this branch. It passes the playlist's texts through
    // exportedText, while the plain form below prints them as they were read.
    if (options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const Title& title : titles) {
            nlohmann::json clips = nlohmann::json::array();
            for (const TitleClip& clip : title.clips) {
                clips.push_back({{"evo", exportedText(clip.evo)},
                                 {"begin", exportedText(clip.titleTimeBegin)},
                                 {"end", exportedText(clip.titleTimeEnd)}});
            }
            list.push_back({{"number", title.number},
                            {"name", exportedText(title.name)},
                            {"duration", exportedText(title.duration)},
                            {"clips", clips},
                            {"chapters", title.chapters},
                            {"streams", title.streams}});
        }
        // With the replace handler, bytes that are not valid UTF-8 come out as the replacement
        // character; the default handler would make dump throw and the whole list would be lost.
        // The false leaves non-ASCII letters unescaped.
        printOut(nlohmann::json{{"titles", list}}.dump(2, ' ', false,
                                                       nlohmann::json::error_handler_t::replace) +
                 '\n');
        return 0;
    }
    for (const Title& title : titles) {
        std::string text = "Title " + std::to_string(title.number) + ": " + title.name + "  " +
                           title.duration + "  " + std::to_string(title.chapters) +
                           (title.chapters == 1 ? " chapter  " : " chapters  ") +
                           std::to_string(title.streams) +
                           (title.streams == 1 ? " stream\n" : " streams\n");
        for (const TitleClip& clip : title.clips) {
            text += "  " + clip.evo + "  " + clip.titleTimeBegin + "-" + clip.titleTimeEnd + '\n';
        }
        printOut(text);
    }
    return 0;
}

} // namespace

namespace {

// "a,b,,c": every item between commas, empty ones too.
std::vector<std::string> commaItems(const std::string& list) {
    std::vector<std::string> items;
    // For "a,b,,c", of size 6, start takes the values 0, 2, 4 and 5, giving "a", "b", "" and "c",
    // and 7 ends the loop. The <= matters for a trailing comma: "a," reaches start 2, equal to its
    // size, and yields a last empty item. An empty list yields one empty item.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

} // namespace

// Splits the list with commaItems and looks up each item with parseBoxName. Boxes keep the order
// given and repeats are not removed. The first item that names no box throws, so a caller gets the
// full list or nothing.
std::vector<BoxId> parseStreamList(const std::string& list) {
    // Caught ahead of the split, because commaItems would turn an empty list into one empty name.
    if (list.empty()) {
        throw TitleError("--streams names no stream box");
    }
    std::vector<BoxId> boxes;
    for (const std::string& item : commaItems(list)) {
        const std::optional<BoxId> box = parseBoxName(item);
        if (!box) {
            throw UsageError("'" + item + "' names no stream box (v0-v1, a00-a15, s00-s15)");
        }
        boxes.push_back(*box);
    }
    return boxes;
}

// Scans one EVO file and prints the streams found. EVOadj sets the paths, scanSource fills the
// catalogue, times and details in state, and boxesFromCatalogue turns the catalogue into the boxes
// both output forms walk through. Boxes that are not checked are left out of both.
int runScan(const ScanOptions& options) {
    WorkingState state;
    EVOadj(options.evo, state.paths, PathSyntax::host());
    ScanFace face(state, !options.json);
    face.fastCheck = options.fast;
    scanSource(state, options.evo, face);

    const std::vector<BoxFill> fills = boxesFromCatalogue(state.catalogue);
    if (!options.json) {
        face.log("Done.");
        // Three blocks built side by side and printed one after the other: first the boxes alone,
        // then the same boxes with their times, then those that have details. A box without
        // details is missing from the last block.
        std::string boxes;
        std::string times;
        for (const BoxFill& fill : fills) {
            if (fill.checked) {
                boxes += boxName(fill.id) + ' ' + fill.caption + '\n';
                times += boxName(fill.id) + ' ' + fill.caption + "  " +
                         streamTimeText(state.times, fill.id.kind, fill.id.box) + '\n';
            }
        }
        std::string details;
        for (const BoxFill& fill : fills) {
            const auto found = state.details.of(fill.id.kind, fill.id.box);
            if (fill.checked && found) {
                details +=
                    boxName(fill.id) + ' ' + fill.caption + "  " + detailsLine(*found) + '\n';
            }
        }
        printOut(boxes + times + details);
        return endStatus();
    }

    nlohmann::json result;
    result["file"] = state.paths.EvoFileName;
    result["size"] = face.sourceSize;
    // Without bounds from the scan both keys are left out, not set to null.
    if (face.bounds) {
        result["video_bound"] = face.bounds->video;
        result["audio_bound"] = face.bounds->audio;
    }
    // A scan that was cancelled and returned still prints its report; complete is then false,
    // which tells a reader that the list of streams may be short.
    result["complete"] = !state.CancelRequested;
    result["streams"] = nlohmann::json::array();
    for (const BoxFill& fill : fills) {
        if (!fill.checked) {
            continue;
        }
        // The code is looked up by kind and slot, the same pair that names the box, and
        // streamTypeName needs the kind as well as the code to give the type.
        const StreamCode code = state.catalogue.entry(fill.id.kind, fill.id.box);
        nlohmann::json stream{{"box", boxName(fill.id)},
                              {"kind", kindInfo(fill.id.kind).name},
                              {"slot", fill.id.box},
                              {"stream_code", code},
                              {"type", streamTypeName(fill.id.kind, code)},
                              {"caption", fill.caption}};
        addStreamTimes(stream, state.times, fill.id);
        // The details key is absent for a stream with no details, unlike the time fields above,
        // which are present as null.
        if (const auto details = state.details.of(fill.id.kind, fill.id.box)) {
            stream["details"] = detailsJson(*details);
        }
        result["streams"].push_back(std::move(stream));
    }
    printOut(result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
    return endStatus();
}

namespace {

// The folder of a title's clips: --evo-dir, else the HVDVD_TS beside the playlist's ADV_OBJ.
std::string titleEvoFolder(const DemuxOptions& options) {
    const PathSyntax syntax = PathSyntax::host();
    // A folder given by the user wins, and the playlist's path is then not looked at. The search
    // beside the playlist is the fallback, and finding nothing there is a usage error because the
    // option can settle it.
    if (!options.evoDir.empty()) {
        return withSeparator(options.evoDir, syntax);
    }
    const std::optional<std::string> folder = evoFolderOfPlaylist(options.playlist, syntax);
    if (!folder) {
        throw UsageError("no HVDVD_TS folder lies beside the playlist's ADV_OBJ folder; name "
                         "the EVO folder with --evo-dir");
    }
    return *folder;
}

} // namespace

// Checks which options go together, fills one request and leaves the work to runTitleDemux. The
// source is either an EVO file, with or without a playlist, or a playlist with a title number.
// Each refusal comes before the job starts, so a wrong combination writes nothing.
int runDemux(const DemuxOptions& options) {
    if (options.title && options.playlist.empty()) {
        throw UsageError("--title needs --playlist: the title is the playlist's");
    }
    if (options.title && !options.evo.empty()) {
        throw UsageError("give an EVO file or --title, not both: the title names its own files");
    }
    if (!options.title && options.evo.empty()) {
        throw UsageError("demux needs an EVO file, or --playlist with --title");
    }
    if (!options.chapters.empty() && options.playlist.empty()) {
        throw UsageError("--chapters needs --playlist: the chapters are the playlist's");
    }
    TitleDemuxRequest request;
    request.source.evo = options.evo;
    request.source.playlist = options.playlist;
    request.source.title = options.title;
    // The folder matters just for a title, which names its own clips. For a single EVO file the
    // search is skipped, so a playlist lying outside a disc's folder layout raises no error.
    if (options.title) {
        request.source.evoFolder = titleEvoFolder(options);
    }
    // An option not given leaves request.streams as it was made, while one given with an empty
    // value makes parseStreamList throw.
    if (options.streams) {
        request.streams = parseStreamList(*options.streams);
    }
    request.formats = {.wav = options.wav, .pgs = options.pgs};
    request.extensions = options.extensions;
    request.outputFolder = options.folder;
    request.continueOption = !options.noContinue;
    request.chapterFile = options.chapters;
    request.chapterFormat = parseChapterFormat(options.chapterFormat);
    request.optionFile = options.mkvmerge;
    request.mkvOutput = options.mkvOutput;

    TerminalFace face;
    const TitleDemuxResult result = runTitleDemux(request, face);
    // A cancelled run may have stopped before the chapters were written, so their absence there
    // does not show that the title has none, and the warning is held back.
    if (!options.chapters.empty() && !result.chaptersWritten && !result.demuxed.cancelled) {
        warnNoChapters(options.chapters);
    }
    return endStatus();
}

// Without an EVO file or a title number this lists the playlist's titles; with either it reads one
// title and prints its tree and box labels. The chapter file is written in both output forms,
// before anything is printed.
int runPlaylist(const PlaylistOptions& options) {
    const ChapterFormat chapterFormat = parseChapterFormat(options.chapterFormat);
    if (options.evo.empty() && !options.title) {
        if (!options.chapters.empty()) {
            throw UsageError("--chapters needs --evo or --title: the chapters are a title's");
        }
        return listTitles(options);
    }
    WorkingState state;
    // Must come before readTitle: the stem this puts into state.paths is what the title is matched
    // by when no number is given.
    if (!options.evo.empty()) {
        EVOadj(options.evo, state.paths, PathSyntax::host());
    }
    const TitleView title = readTitle(options.xpl, state, options.title);
    const RecordingSink& sink = title.sink;
    const std::string& PlaylistTitle = title.read.PlaylistTitle;
    writeChapters(title.read, options.chapters, chapterFormat);

    if (options.json) {
        nlohmann::json result;
        result["title"] = exportedText(PlaylistTitle);
        result["evo_stem"] = state.paths.EvoStem;
        result["tree"] = nlohmann::json::array();
        for (const TreeNode& node : sink.tree) {
            nlohmann::json children = nlohmann::json::array();
            for (const std::string& child : node.children) {
                children.push_back(exportedText(child));
            }
            result["tree"].push_back({{"text", node.text}, {"children", children}});
        }
        result["boxes"] = nlohmann::json::array();
        for (const BoxSetting& box : sink.boxes) {
            // Puts the kind and slot back together as a BoxId, so the name printed is one that
            // --streams takes.
            result["boxes"].push_back(
                {{"box", boxName({box.kind, box.box})}, {"label", exportedText(box.label)}});
        }
        printOut(result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
        return 0;
    }

    std::string text;
    for (const TreeNode& node : sink.tree) {
        text += node.text + '\n';
        for (const std::string& child : node.children) {
            text += "  " + child + '\n';
        }
    }
    if (!sink.boxes.empty()) {
        text += "Boxes:\n";
    }
    for (const BoxSetting& box : sink.boxes) {
        text += "  " + boxName({box.kind, box.box}) + ' ' + box.label + '\n';
    }
    printOut(text);
    return 0;
}

// Carries the text of the title and stream options into FilmOptions. The word "all" sets a flag
// and adds no numbers; empty text changes nothing, leaving the choice to the defaults. "1,3" adds
// 1 and then 3, in the order given and without removing repeats.
void applyFilmChoices(FilmOptions& options, const std::string& titles,
                      const std::optional<std::string>& streams) {
    if (titles == "all") {
        options.allTitles = true;
    } else if (!titles.empty()) {
        for (const std::string& item : commaItems(titles)) {
            std::int32_t number = 0;
            const auto [end, error] =
                std::from_chars(item.data(), item.data() + item.size(), number);
            // The whole item must be a number. from_chars stops at the first character it cannot
            // use, so "3x" reads 3 with end short of the item's end and is refused; " 3" fails
            // because leading spaces are not skipped, and a number too large for 32 bits fails
            // with an error code.
            if (item.empty() || error != std::errc() || end != item.data() + item.size()) {
                throw UsageError("'" + item + "' is no title number (--title 1,3 or all)");
            }
            options.titles.push_back(number);
        }
    }
    if (streams) {
        options.streams = parseStreamList(*streams);
    }
}

namespace {

// One film of the report. The title is null when the film has no title number.
nlohmann::json filmJson(const FilmMade& film) {
    nlohmann::json tracks = nlohmann::json::array();
    for (const FilmTrack& track : film.tracks) {
        tracks.push_back({{"box", boxName(track.box)},
                          {"type", track.type},
                          {"codec", track.codec},
                          {"name", track.name},
                          {"language", track.language},
                          {"default", track.isDefault},
                          {"forced", track.forced}});
    }
    return {{"title", film.title ? nlohmann::json(*film.title) : nlohmann::json(nullptr)},
            {"name", film.name},
            {"file", film.file},
            {"tracks", tracks},
            {"chapters", film.chapters}};
}

// Prints the films as one JSON object. An empty list still gives an object, with an empty films
// array.
void printFilms(const std::vector<FilmMade>& films) {
    nlohmann::json list = nlohmann::json::array();
    for (const FilmMade& film : films) {
        list.push_back(filmJson(film));
    }
    printOut(nlohmann::json{{"films", list}}.dump(2, ' ', false,
                                                  nlohmann::json::error_handler_t::replace) +
             '\n');
}

} // namespace

int runFilm(const FilmOptions& options, bool json) {
    TerminalFace terminal;
    // Set before the job starts, so that log lines stay out of the JSON on standard output.
    terminal.logToStandardError = json;
    FilmResult result;
    try {
        result = runFilmJob(options, terminal);
    } catch (...) {
        // The films made before the failure stay, and the report says which they are.
        terminal.endProgress();
        // A failure before the first film prints no report at all, so standard output stays empty.
        if (json && !terminal.films.empty()) {
            printFilms(terminal.films);
        }
        // Passes on the same exception, type and all, so the caller still sees the failure after
        // the report.
        throw;
    }
    // The progress display is ended before anything else is printed, here as on the failure path.
    terminal.endProgress();
    if (json) {
        printFilms(terminal.films);
    }
    // Tested after the report, so a cancelled run still lists its finished films. It returns ahead
    // of the note on kept pieces, which a cancelled run does not print.
    if (result.cancelled) {
        return kExitInterrupted;
    }
    if (options.keep) {
        terminal.log("Pieces kept in " + result.temporaryFolder);
    }
    return 0;
}

} // namespace quorvel::cli
