// The chapter file of quorvel-cli.
#include "cli/FilmOutputs.h"

#include "cli/Commands.h"
#include "commands/MkvmergeOptions.h"
#include "platform/DisplayText.h"
#include "platform/FileStreams.h"
#include "playlist/Languages.h"

#include <filesystem>
#include <iostream>

namespace quorvel::cli {

// Puts beside the demuxed streams what a muxer needs: the chapter file, the option file for
// mkvmerge and a report of each part's times. reportPartTimes and writeMkvmergeOptions read what
// the pass left in the TerminalFace, such as partTimes and createdNames, so they have to run after
// it. The chapter file must be written before the option file, which names it only if it exists on
// disk. Trouble with a single stream is a warning, and the others go on.
ChapterFormat parseChapterFormat(const std::string& name) {
    const auto format = chapterFormatNamed(name);
    if (!format) {
        throw UsageError("'" + name + "' is no chapter format (xml, ogm)");
    }
    return *format;
}

void writeChapterFile(const TitleRead& title, const std::string& path, ChapterFormat format) {
    if (path.empty()) {
        return;
    }
    const std::vector<Chapter> chapters = titleChapters(title.lines, title.timeBase);
    if (chapters.empty()) {
        std::cerr << "quorvel-cli: warning: the title has no chapters; " << path
                  << " is not written\n";
        return;
    }
    // The whole text is built before writeTextFile opens the path, so a failure while building it
    // leaves an existing file as it was.
    writeTextFile(path, chaptersText(chapters, format, iso639Language(title.defaultLanguage)));
}

void reportPartTimes(TerminalFace& face, const std::vector<std::string>& partNames) {
    // With fewer names than parts, the rest are numbered from one: index 2 with two names gives
    // "part 3".
    const auto nameOf = [&](std::size_t part) {
        return part < partNames.size() ? partNames[part] : "part " + std::to_string(part + 1);
    };
    for (std::size_t part = 0; part < face.partTimes.size(); ++part) {
        face.log(nameOf(part) + ":");
        for (const BoxId& box : face.chosen) {
            const PtsRecord* record = face.partTimes[part].find(box.kind, box.box);
            // A chosen box can be absent from a part, or have a record that is not marked seen;
            // neither has times to list.
            if (record != nullptr && record->seen) {
                face.log("  " + boxName(box) + " " + face.outputCaption(box) + "  " +
                         streamTimeText(face.partTimes[part], box.kind, box.box));
            }
        }
    }
    // The check needs a second part to set against the first; further parts are listed above but
    // not compared.
    if (face.partTimes.size() < 2) {
        return;
    }
    for (const BoxId& box : face.chosen) {
        const PtsRecord* first = face.partTimes[0].find(box.kind, box.box);
        const PtsRecord* second = face.partTimes[1].find(box.kind, box.box);
        if (box.kind == StreamKind::Subpicture || first == nullptr || second == nullptr) {
            continue; // subpictures come and go; their gaps say nothing
        }
        const auto gap = continuationGap(*first, *second);
        if (gap && !followsOn(*gap)) {
            std::cerr << "quorvel-cli: warning: " << boxName(box) << " " << face.outputCaption(box)
                      << " does not follow on in " << nameOf(1) << ": it starts at "
                      << ptsClockText(static_cast<std::int64_t>(second->firstPts), 3) << ", "
                      << nameOf(0) << " ends at "
                      << ptsClockText(static_cast<std::int64_t>(first->endPts()), 3) << " ("
                      << (*gap >= 0 ? "+" : "") << ptsClockText(*gap, 3) << ")\n";
        }
    }
}

void writeMkvmergeOptions(const TerminalFace& face, const Catalogue& catalogue,
                          const TitleRead& title, const std::string& optionFile,
                          const std::string& mkvOutput, const std::string& chapterFile) {
    // mkvmerge may be started from another folder than this run, so the paths of its inputs and
    // chapters are stored in full.
    const auto absolute = [](const std::string& path) {
        return std::filesystem::absolute(std::filesystem::path(path)).string();
    };
    MkvmergeJob job;
    job.output = mkvOutput;
    job.title = title.PlaylistTitle;
    // writeChapterFile skips a title without chapters, so a path can be given with no file behind
    // it.
    if (!chapterFile.empty() && std::filesystem::exists(chapterFile)) {
        job.chapters = absolute(chapterFile);
    }
    static const StreamTimes kNoTimes;
    // Binds to an existing object without a copy; when no part was timed, the empty kNoTimes takes
    // its place.
    const StreamTimes& firstPart = face.partTimes.empty() ? kNoTimes : face.partTimes.front();
    for (const BoxId& box : streamBoxes()) {
        const auto created = face.createdNames.find(box);
        if (created == face.createdNames.end()) {
            continue;
        }
        // An LPCM stream written as WAV is a file mkvmerge reads, unlike its raw samples.
        const auto type = catalogueType(box.kind, catalogue.entry(box.kind, box.box));
        const bool wav = face.wavNames.count(created->second) != 0;
        // A WAV output passes whatever its catalogue type; for others the type must be known and
        // be one mkvmergeReads accepts.
        if (!wav && (!type || !mkvmergeReads(*type))) {
            std::cerr << "quorvel-cli: warning: mkvmerge cannot read " << created->second
                      << "; it is left out of " << optionFile << "\n";
            continue;
        }
        if (!isValidUtf8(created->second)) {
            // The file is there, but a JSON text cannot name it.
            std::cerr << "quorvel-cli: warning: the name of " << created->second
                      << " is not UTF-8, which an mkvmerge option file cannot hold; it is left "
                         "out of "
                      << optionFile << "\n";
            continue;
        }
        const std::string langcode = playlistLangcode(title.lines, box.kind, box.box);
        // Without a language code the language stays empty and is not looked up. The delay is the
        // first part's, since that is where the output begins.
        job.inputs.push_back({absolute(created->second), face.outputCaption(box),
                              langcode.empty() ? std::string() : iso639Language(langcode),
                              delayToVideoMs(firstPart, box.kind, box.box)});
    }
    writeTextFile(optionFile, mkvmergeOptionFile(job));
}

void writeTextFile(const std::string& path, const std::string& text) {
    OutputFile file(path);
    file.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Flushed here so that a failed write can still reach the caller as an exception.
    file.flush();
}

} // namespace quorvel::cli
