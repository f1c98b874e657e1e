// The commands of quorvel-cli over the same core as the window.
#include "cli/Commands.h"

#include "cli/FilmOutputs.h"
#include "cli/Terminal.h"
#include "commands/ReadEvo.h"
#include "commands/ReadXpl.h"
#include "playlist/XmlAttribute.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace quorvel::cli {

namespace {

// first_pts and last_pts (90 kHz ticks) and delay_ms to video 0; null where there is none.
void addStreamTimes(nlohmann::json& stream, const StreamTimes& times, BoxId box) {
    const PtsRecord* record = times.find(box.kind, box.box);
    const bool seen = record != nullptr && record->seen;
    stream["first_pts"] = seen ? nlohmann::json(record->firstPts) : nlohmann::json(nullptr);
    stream["last_pts"] = seen ? nlohmann::json(record->lastPts) : nlohmann::json(nullptr);
    const auto delay = delayToVideoMs(times, box.kind, box.box);
    stream["delay_ms"] = delay ? nlohmann::json(*delay) : nlohmann::json(nullptr);
}

int endStatus() {
    return interruptRequested() ? kExitInterrupted : 0;
}

// What quorvel-cli keeps of Read XPL: what it shows, and the attributes of the TitleSet
// that holds the EVO file's title, read before the title stage cuts the lines down.
class TitleReadFace final : public RecordingSink {
public:
    TitleReadFace(TitleRead& title, const std::string& EvoStem)
        : title_(title), EvoStem_(EvoStem) {}
    void playlistRead(const std::vector<TagLine>& lines) override {
        title_.timeBase = titleSetAttribute(lines, EvoStem_, "timeBase");
        title_.defaultLanguage = titleSetAttribute(lines, EvoStem_, "defaultLanguage");
    }

private:
    TitleRead& title_;
    const std::string& EvoStem_;
};

// Read XPL without a window, for the title that plays the EVO file or the one numbered so.
TitleRead readTitle(const std::string& xpl, WorkingState& state,
                    std::optional<std::int32_t> titleNumber = std::nullopt) {
    XPLadj(xpl, state.paths, PathSyntax::host());
    TitleRead title;
    TitleReadFace face(title, state.paths.EvoStem);
    AttrLabels labels;
    const PlaylistRead read = readPlaylist(state, xpl, labels, face, titleNumber);
    title.found = read.titleFound;
    title.PlaylistTitle = read.PlaylistTitle;
    if (read.title) {
        title.timeBase = read.title->timeBase;
        title.defaultLanguage = read.title->defaultLanguage;
    }
    if (titleNumber && !title.found) {
        throw std::runtime_error("quorvel-cli: the playlist has no title " +
                                 std::to_string(*titleNumber));
    }
    if (!title.found) {
        std::cerr << "quorvel-cli: no title of the playlist names '" << state.paths.EvoStem
                  << "'\n";
    } else {
        title.lines = face.tagLines;
    }
    title.sink = face; // what it recorded
    return title;
}

// The boxes the title stage checks, under its labels, as after Read XPL in the window.
TitleRead choosePlaylistStreams(const std::string& xpl, WorkingState& state, TerminalFace& face) {
    TitleRead title = readTitle(xpl, state);
    const RecordingSink& sink = title.sink;
    face.chosen.clear();
    for (const BoxSetting& box : sink.boxes) {
        const BoxId id{box.kind, box.box};
        face.chosen.insert(id);
        face.labels[id] = box.label;
    }
    return title;
}

// Every title of the playlist: number, name, duration, clips, chapter and stream counts.
int listTitles(const PlaylistOptions& options) {
    WorkingState state;
    XPLadj(options.xpl, state.paths, PathSyntax::host());
    class LinesFace final : public RecordingSink {
    public:
        std::vector<TagLine> lines;
        void playlistRead(const std::vector<TagLine>& read) override { lines = read; }
    } face;
    AttrLabels labels;
    readPlaylist(state, options.xpl, labels, face);
    const std::vector<Title> titles = playlistTitles(face.lines, labels);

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
        std::cout << nlohmann::json{{"titles", list}}.dump(2, ' ', false,
                                                           nlohmann::json::error_handler_t::replace)
                  << '\n';
        return 0;
    }
    for (const Title& title : titles) {
        std::cout << "Title " << title.number << ": " << title.name << "  " << title.duration
                  << "  " << title.chapters << (title.chapters == 1 ? " chapter  " : " chapters  ")
                  << title.streams << (title.streams == 1 ? " stream" : " streams") << '\n';
        for (const TitleClip& clip : title.clips) {
            std::cout << "  " << clip.evo << "  " << clip.titleTimeBegin << "-" << clip.titleTimeEnd
                      << '\n';
        }
    }
    return 0;
}

} // namespace

std::vector<BoxId> parseStreamList(const std::string& list) {
    std::vector<BoxId> boxes;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        start = comma + 1;
        const std::optional<BoxId> box = parseBoxName(item);
        if (!box) {
            throw UsageError("'" + item + "' names no stream box (v0-v1, a00-a15, s00-s15)");
        }
        boxes.push_back(*box);
    }
    return boxes;
}

int runScan(const ScanOptions& options) {
    WorkingState state;
    EVOadj(options.evo, state.paths, PathSyntax::host());
    TerminalFace face(state, options.json ? nullptr : stdout);
    face.fastCheck = options.fast;
    scanSource(state, options.evo, face);

    const std::vector<BoxFill> fills = boxesFromCatalogue(state.catalogue);
    if (!options.json) {
        face.log("Done.");
        for (const BoxFill& fill : fills) {
            if (fill.checked) {
                std::cout << boxName(fill.id) << ' ' << fill.caption << '\n';
            }
        }
        for (const BoxFill& fill : fills) {
            if (fill.checked) {
                std::cout << boxName(fill.id) << ' ' << fill.caption << "  "
                          << streamTimeText(state.times, fill.id.kind, fill.id.box) << '\n';
            }
        }
        return endStatus();
    }

    nlohmann::json result;
    result["file"] = state.paths.EvoFileName;
    result["size"] = face.sourceSize;
    if (face.bounds) {
        result["video_bound"] = face.bounds->video;
        result["audio_bound"] = face.bounds->audio;
    }
    result["complete"] = !state.CancelRequested;
    result["streams"] = nlohmann::json::array();
    for (const BoxFill& fill : fills) {
        if (!fill.checked) {
            continue;
        }
        const StreamCode code = state.catalogue.entry(fill.id.kind, fill.id.box);
        nlohmann::json stream{{"box", boxName(fill.id)},
                              {"kind", kindInfo(fill.id.kind).name},
                              {"slot", fill.id.box},
                              {"stream_code", code},
                              {"type", streamTypeName(fill.id.kind, code)},
                              {"caption", fill.caption}};
        addStreamTimes(stream, state.times, fill.id);
        result["streams"].push_back(std::move(stream));
    }
    std::cout << result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return endStatus();
}

int runDemux(const DemuxOptions& options) {
    WorkingState state;
    EVOadj(options.evo, state.paths, PathSyntax::host());
    TerminalFace face(state, stdout);
    face.folder = options.folder;
    face.continueOption = !options.noContinue;
    face.extensions = options.extensions;
    face.wav = options.wav;

    for (const BoxId& box : streamBoxes()) {
        face.chosen.insert(box);
    }
    if (!options.chapters.empty() && options.playlist.empty()) {
        throw UsageError("--chapters needs --playlist: the chapters are the playlist's");
    }
    const ChapterFormat chapterFormat = parseChapterFormat(options.chapterFormat);
    TitleRead title;
    if (!options.playlist.empty()) {
        title = choosePlaylistStreams(options.playlist, state, face);
        writeChapterFile(title, options.chapters, chapterFormat);
    }
    if (!options.streams.empty()) {
        std::set<BoxId> named;
        for (const BoxId& box : parseStreamList(options.streams)) {
            if (face.chosen.count(box) != 0) {
                named.insert(box);
            }
        }
        face.chosen = named;
    }

    runDemuxJob(state, options.evo, face, PathSyntax::host(), OutputCreation::AtFirstPayload);
    face.log("Done.");
    reportPartTimes(face, {state.paths.EvoFileName,
                           fileNamePart(secondFileName(options.evo), PathSyntax::host())});
    if (!options.mkvmerge.empty()) {
        const std::string mkvOutput =
            !options.mkvOutput.empty()
                ? options.mkvOutput
                : outputPrefix(options.folder, state.paths.EvoStem, false, PathSyntax::host()) +
                      ".mkv";
        writeMkvmergeOptions(face, state.catalogue, title, options.mkvmerge, mkvOutput,
                             options.chapters);
    }
    return endStatus();
}

int runPlaylist(const PlaylistOptions& options) {
    const ChapterFormat chapterFormat = parseChapterFormat(options.chapterFormat);
    if (options.evo.empty() && !options.title) {
        if (!options.chapters.empty()) {
            throw UsageError("--chapters needs --evo or --title: the chapters are a title's");
        }
        return listTitles(options);
    }
    WorkingState state;
    if (!options.evo.empty()) {
        EVOadj(options.evo, state.paths, PathSyntax::host());
    }
    const TitleRead title = readTitle(options.xpl, state, options.title);
    const RecordingSink& sink = title.sink;
    const std::string& PlaylistTitle = title.PlaylistTitle;
    writeChapterFile(title, options.chapters, chapterFormat);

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
            result["boxes"].push_back(
                {{"box", boxName({box.kind, box.box})}, {"label", exportedText(box.label)}});
        }
        std::cout << result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return 0;
    }

    for (const TreeNode& node : sink.tree) {
        std::cout << node.text << '\n';
        for (const std::string& child : node.children) {
            std::cout << "  " << child << '\n';
        }
    }
    if (!sink.boxes.empty()) {
        std::cout << "Boxes:\n";
    }
    for (const BoxSetting& box : sink.boxes) {
        std::cout << "  " << boxName({box.kind, box.box}) << ' ' << box.label << '\n';
    }
    return 0;
}

} // namespace quorvel::cli
