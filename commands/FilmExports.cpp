// The chapter file, the part times with their seam check, and the option file.
#include "commands/FilmExports.h"

#include "platform/DisplayText.h"
#include "platform/FileStreams.h"
#include "platform/Utf8Path.h"
#include "playlist/Languages.h"

#include <algorithm>
#include <filesystem>

namespace quorvel {

std::vector<Chapter> playlistChapters(const PlaylistRead& title) {
    return titleChapters(title.titleLines, title.timeBase);
}

// The title's defaultLanguage is turned into its ISO 639 form here, so the chapter names carry the
// same kind of language code that nameFilmTracks gives the tracks.
std::string chapterFileText(const PlaylistRead& title, const std::vector<Chapter>& chapters,
                            ChapterFormat format) {
    return chaptersText(chapters, format, iso639Language(title.defaultLanguage));
}

bool writeChapterFile(const PlaylistRead& title, const std::string& path, ChapterFormat format) {
    // Reading the chapters and testing for none both come before writeTextFile, which creates the
    // file as it opens it. In the other order, a bad chapter time or a title without chapters
    // would leave an empty file behind.
    const std::vector<Chapter> chapters = playlistChapters(title);
    if (chapters.empty()) {
        return false;
    }
    writeTextFile(path, chapterFileText(title, chapters, format));
    return true;
}

std::vector<std::string> partTimeLines(const DemuxResult& result) {
    std::vector<std::string> lines;
    for (std::size_t part = 0; part < result.parts.size(); ++part) {
        lines.push_back(result.parts[part] + ":");
        for (const DemuxOutput& output : result.outputs) {
            // An output may hold fewer part records than there are parts, so the index is tested
            // before it is used. A part in which no stream shows a time stamp still gets its
            // heading line.
            if (part < output.parts.size() && output.parts[part].times.seen) {
                const OutputPartTimes& times = output.parts[part];
                lines.push_back("  " + boxName(output.box) + " " + output.caption + "  " +
                                streamTimeText(times.times, times.delayToVideoMs));
            }
        }
    }
    return lines;
}

MkvmergePlan mkvmergePlan(const DemuxResult& result, const SeamPlacement& placement,
                          const PlaylistRead& title, const std::string& mkvOutput,
                          const std::string& chapterFile, const std::string& optionFile) {
    // Relative names are resolved against the current folder at this moment, so the option file
    // keeps working when mkvmerge is started from elsewhere.
    const auto absolute = [](const std::string& path) {
        return utf8FromPath(std::filesystem::absolute(pathFromUtf8(path)));
    };
    MkvmergePlan plan;
    plan.job.output = mkvOutput;
    plan.job.title = title.PlaylistTitle;
    // The file is looked for on disk, not just by name, because writeChapterFile leaves none for a
    // title without chapters.
    if (!chapterFile.empty() && std::filesystem::exists(chapterFile)) {
        plan.job.chapters = absolute(chapterFile);
    }
    for (const DemuxOutput& output : result.outputs) {
        // The three tests run in this order and each ends in continue, so an output gets at most
        // one warning and no input.
        if (!output.mkvmergeReads) {
            plan.warnings.push_back("mkvmerge cannot read " + output.fileName +
                                    "; it is left out of " + optionFile);
            continue;
        }
        if (output.notes.written == 0) {
            // mkvmerge refuses a file without a frame as one it cannot recognize, and with it
            // the whole film: the rest is made without it.
            plan.warnings.push_back(boxName(output.box) + " " + output.caption + " yields no " +
                                    std::string(output.notes.measure) + ": " + output.fileName +
                                    " is left out of " + optionFile);
            continue;
        }
        if (!isValidUtf8(output.fileName)) {
            // The file is there, but a JSON text cannot name it.
            plan.warnings.push_back("the name of " + output.fileName +
                                    " is not UTF-8, which an mkvmerge option file cannot hold; "
                                    "it is left out of " +
                                    optionFile);
            continue;
        }
        MkvmergeInput input;
        // Matched by box, not by position: the two lists need not run in step.
        const auto placed = std::find_if(
            placement.streams.begin(), placement.streams.end(),
            [&output](const StreamPlacement& stream) { return stream.box == output.box; });
        if (placed != placement.streams.end() && !placed->oneFile) {
            // Parts keep their order, since each later one is appended to the one before.
            for (const PartPlacement& part : placed->parts) {
                input.parts.push_back({absolute(part.file), part.syncMs});
            }
        } else {
            // PGS times count from video stream 0 already: no shift.
            input.parts.push_back({absolute(output.fileName),
                                   output.parts.empty() || output.format == OutputFormat::Pgs
                                       ? std::nullopt
                                       : output.parts.front().delayToVideoMs});
        }
        input.forced = output.notes.forcedOnly;
        // Named by the stream's own details until the playlist gives a description.
        input.trackName = output.details ? trackNameFromDetails(*output.details) : std::string();
        input.box = output.box;
        input.type = output.type;
        plan.job.inputs.push_back(std::move(input));
    }
    // This waits for the full list of inputs, because the default audio track is chosen by
    // comparing them all.
    nameFilmTracks(plan.job, title);
    return plan;
}

namespace {

template <typename Map>
std::string valueOr(const Map& map, const BoxId& box, std::string fallback) {
    const auto found = map.find(box);
    return found != map.end() ? found->second : fallback;
}

} // namespace

std::string filmTrackName(const PlaylistRead& title, BoxId box, const std::string& fromDetails) {
    return valueOr(title.descriptions, box, fromDetails);
}

void nameFilmTracks(MkvmergeJob& job, const PlaylistRead& title) {
    const std::string titleLanguage =
        title.defaultLanguage.empty() ? std::string() : iso639Language(title.defaultLanguage);
    // Points into job.inputs, so nothing may be added to or removed from that vector until the
    // second loop is done.
    const MkvmergeInput* defaultAudio = nullptr;
    for (MkvmergeInput& input : job.inputs) {
        input.trackName = filmTrackName(title, input.box, input.trackName);
        input.language = input.box.kind == StreamKind::Video
                             ? titleLanguage
                             : valueOr(title.languages, input.box, "");
        // The first audio track is taken at once and gives way just once, to the first one in the
        // title's language. With the title in "eng" and audio tracks "jpn", "eng", "eng", the
        // second becomes the default: it replaces "jpn", and the third cannot replace a track
        // already in that language. Without a title language the first track stays.
        if (input.box.kind == StreamKind::Audio &&
            (defaultAudio == nullptr ||
             (defaultAudio->language != titleLanguage && input.language == titleLanguage &&
              !titleLanguage.empty()))) {
            defaultAudio = &input;
        }
    }
    // A second loop, because the choice above is not settled until the last input has been seen.
    for (MkvmergeInput& input : job.inputs) {
        input.defaultTrack = input.box.kind == StreamKind::Video || &input == defaultAudio;
    }
}

void writeTextFile(const std::string& path, const std::string& text) {
    OutputFile file(path);
    file.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Flushed before the file closes, so that a failure on the last bytes can still reach the
    // caller as an error.
    file.flush();
}

} // namespace quorvel
