// Sources, names and seam checks of the title demux.
#include "commands/TitleDemux.h"

#include "commands/TitleFiles.h"

#include <cstdlib>
#include <optional>

namespace quorvel {

namespace {

// Prepares a title's demux and checks its result against the playlist. titleSources and
// clipRangeWarnings need only the title, while titleSeamWarnings also needs the time stamps that
// the finished job recorded. The seam check first collects where each clip begins in the title,
// then each clip's earliest time stamp, and last compares each stream's start with the end of its
// clip before. It calculates in 90 kHz ticks, so title times in nanoseconds are converted first.
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// A title time in 90 kHz ticks, rounded to the nearest.
std::int64_t ticksOf(std::int64_t nanoseconds) {
    // Half the divisor is added first so that the division rounds: 10,000 ns are 0.9 ticks and
    // give 1, where plain division would give 0. This rounds to the nearest only for times of zero
    // or more, and the product fits 64 bits up to about 28 hours.
    return (nanoseconds * kPtsPerSecond + kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
}

std::string signedClock(std::int64_t ticks) {
    std::string text = ticks >= 0 ? "+" : "";
    text += ptsClockText(ticks, 3);
    return text;
}

} // namespace

std::string titleStem(std::int32_t number) {
    return "Title_" + std::to_string(number);
}

DemuxSources titleSources(const Title& title, const std::string& evoFolder,
                          std::string_view outputFolder, PathSyntax syntax) {
    std::vector<std::string> names;
    for (const TitleClip& clip : title.clips) {
        names.push_back(clip.evo);
    }
    DemuxSources sources;
    // The paths come back in clip order, one for each name; titleSeamWarnings pairs parts with
    // clips by index and depends on this.
    for (const std::string& path : clipFiles(evoFolder, names)) {
        sources.files.push_back({path, fileNamePart(path, syntax)});
    }
    sources.prefix = outputPrefix(outputFolder, titleStem(title.number), false, syntax);
    return sources;
}

std::vector<std::string> clipRangeWarnings(const Title& title) {
    std::vector<std::string> warnings;
    for (const TitleClip& clip : title.clips) {
        // An empty text counts as a start at zero. One that cannot be read as a time yields no
        // value, which does not equal 0, so that clip is warned about as well.
        if (clip.clipTimeBegin.empty() ||
            titleTimeNanoseconds(clip.clipTimeBegin, title.timeBase) == 0) {
            continue;
        }
        warnings.push_back(clip.evo + " is played from " + clip.clipTimeBegin +
                           " of the clip (clipTimeBegin), but written whole");
    }
    return warnings;
}

std::vector<std::string> titleSeamWarnings(const DemuxResult& result, const Title& title) {
    std::vector<std::string> warnings;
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
            // A negative difference means that this stream starts before the earliest one found so
            // far in the clip.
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
                // Without a begin time this clip has no known end, so the next clip starts afresh
                // and is not compared with an older one.
                ended = false;
                continue;
            }
            if (!times.seen) {
                // The end of the last clip that had the stream is kept, so the next clip with it
                // is compared across the gap.
                continue;
            }
            // The origin is set whenever this line is reached, since this output's own time stamp
            // took part in the search above. A clip placed at 8 s whose audio begins half a second
            // after its origin starts at 720000 + 45000 = 765000 ticks. Had the stream ended at
            // 540000, the difference of 225000 would exceed 90000 and be reported.
            const std::int64_t start = *begins[k] + ptsDifference(*origins[k], times.firstPts);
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
            // Counted from the start the playlist gives, not from the previous end, so one gap
            // does not carry over into every later seam.
            end = start + times.lengthTicks();
            endClip = k;
        }
    }
    return warnings;
}

} // namespace quorvel
