// The placement of each clip's parts in the film, and the seam report made from it.
#include "commands/SeamPlacement.h"

#include <cmath>

namespace quorvel {

namespace {

// The PTS are the part's own: present, and never running backwards.
bool ownClock(const PtsRecord& times) {
    return times.seen && times.segments == 1;
}

// A video part lasts from its first picture to the end of its last.
std::int64_t pictureLength(const PtsRecord& times) {
    return times.lengthTicks() + times.shortestStep;
}

// A video part's own pictures: to its last PTS and the pictures that start after it.
std::int64_t pictureLength(const PtsRecord& times, const OutputPartTimes& part) {
    return pictureLength(times) + part.picturesAfterLastPts * times.shortestStep;
}

// The length of one access unit, from the PTS of the part's first unit and of a later one.
std::optional<double> unitTicks(const AccessUnits& units) {
    if (!units.counted || !units.firstPts || !units.lastPts || units.unitsBeforeLastPts <= 0) {
        return std::nullopt;
    }
    const std::int64_t span = ptsDifference(*units.firstPts, *units.lastPts);
    if (span <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(span) / static_cast<double>(units.unitsBeforeLastPts);
}

// How long a muxer plays the part: its units one after the other, or its PTS' reach.
std::int64_t partLength(const DemuxOutput& output, const OutputPartTimes& part) {
    if (output.box.kind == StreamKind::Audio) {
        if (const auto unit = unitTicks(part.units)) {
            return std::llround(*unit * static_cast<double>(part.units.count));
        }
    }
    return pictureLength(part.times, part);
}

// The pictures of a video part's source that its first bytes carried into the part before.
std::int64_t carriedOut(const DemuxOutput& output, std::size_t k) {
    return k > 0 && k <= output.parts.size() ? output.parts[k - 1].picturesCarriedIn : 0;
}

// How long the TrueHD units that part k's first bytes carried into the part before play
// (ticks), each as long as the units of part k (or of the part before, where k's PTS say
// nothing).
std::int64_t unitsCarriedOut(const DemuxOutput& output, std::size_t k) {
    if (k == 0 || k >= output.parts.size() || output.parts[k - 1].unitsCarriedIn == 0) {
        return 0;
    }
    std::optional<double> unit = unitTicks(output.parts[k].units);
    if (!unit) {
        unit = unitTicks(output.parts[k - 1].units);
    }
    return unit ? std::llround(*unit * static_cast<double>(output.parts[k - 1].unitsCarriedIn)) : 0;
}

// What a muxer plays of a part's file: its own, less what went to the part before, and what
// the part after gave it.
std::int64_t fileLength(const DemuxOutput& output, std::size_t k) {
    const OutputPartTimes& part = output.parts[k];
    const std::int64_t length = partLength(output, part);
    if (output.box.kind != StreamKind::Video) {
        return length + unitsCarriedOut(output, k + 1) - unitsCarriedOut(output, k);
    }
    return length + (part.picturesCarriedIn - carriedOut(output, k)) * part.times.shortestStep;
}

std::string signedMs(std::int64_t ms) {
    std::string text = ms >= 0 ? "+" : "";
    text += std::to_string(ms);
    text += " ms";
    return text;
}

std::string streamName(BoxId box, const std::string& caption) {
    return boxName(box) + " " + caption;
}

} // namespace

std::int64_t clipLength(const DemuxResult& result, std::size_t clip) {
    const PtsRecord video = clip < result.videoTimes.size() ? result.videoTimes[clip] : PtsRecord{};
    if (ownClock(video)) {
        // Video stream 0's own pictures, wherever the cut between the files put them, with
        // those its output counted after the last PTS.
        std::int64_t after = 0;
        for (const DemuxOutput& output : result.outputs) {
            if (output.box == BoxId{StreamKind::Video, 0} && clip < output.parts.size()) {
                after = output.parts[clip].picturesAfterLastPts;
            }
        }
        return pictureLength(video) + after * video.shortestStep;
    }
    // Without the picture's clock the clip lasts as long as its longest stream.
    std::int64_t longest = 0;
    for (const DemuxOutput& output : result.outputs) {
        if (output.box.kind != StreamKind::Subpicture && clip < output.parts.size() &&
            output.parts[clip].times.seen) {
            longest = std::max(longest, partLength(output, output.parts[clip]));
        }
    }
    return longest;
}

SeamPlacement placeParts(const DemuxResult& result) {
    SeamPlacement placement;
    const std::size_t clips = result.parts.size();
    std::vector<bool> clockedClip(clips, false);
    // The clips that go on on the clip before's clock: one program, cut where a file ends.
    std::vector<bool> goesOn(clips, false);
    for (std::size_t k = 0; k < clips; ++k) {
        const PtsRecord video = k < result.videoTimes.size() ? result.videoTimes[k] : PtsRecord{};
        std::int64_t start = 0;
        if (k > 0) {
            const ClipClock before{placement.clipStarts[k - 1], result.videoTimes[k - 1]};
            const std::optional<std::int64_t> onClock =
                video.seen ? startOnClockBefore(before, video.firstPts) : std::nullopt;
            goesOn[k] = onClock.has_value();
            start = onClock.value_or(before.start + clipLength(result, k - 1));
        }
        placement.clipStarts.push_back(start);
        clockedClip[k] = ownClock(video);
        if (!clockedClip[k]) {
            placement.warnings.push_back(
                std::string("video stream 0 ") +
                (video.seen ? "has PTS that run backwards" : "has no PTS") + " in " +
                result.parts[k] + ": the clip's streams are joined to the clips before");
        }
    }
    for (std::size_t k = 1; k < clips; ++k) {
        placement.seams.push_back({k, result.parts[k - 1], result.parts[k], {}});
    }

    for (const DemuxOutput& output : result.outputs) {
        if (output.box.kind == StreamKind::Subpicture) {
            continue;
        }
        StreamPlacement stream{output.box, {}, true};
        // With a file per part, a stream whose later part has a file of its own.
        for (std::size_t k = 1; result.filePerPart && k < output.parts.size(); ++k) {
            if (!output.parts[k].fileName.empty() && output.parts[k].fileName != output.fileName) {
                stream.oneFile = false;
            }
        }
        std::optional<std::int64_t> end; // where the part before ends in the film
        std::optional<double> endUnit;   // the length of that part's units
        const OutputPartTimes* before = nullptr;
        std::int64_t beforeStart = 0;
        for (std::size_t k = 0; k < std::min(clips, output.parts.size()); ++k) {
            const OutputPartTimes& part = output.parts[k];
            if (part.bytes == 0 && !part.times.seen) {
                continue; // the stream is not in this clip
            }
            const std::string file = stream.oneFile ? output.fileName : part.fileName;
            PartPlacement placed;
            placed.part = k;
            placed.file = file;
            const bool clocked = clockedClip[k] && ownClock(part.times);
            if (!clocked && clockedClip[k]) {
                placement.warnings.push_back(
                    streamName(output.box, output.caption) +
                    (part.times.seen ? " has PTS that run backwards in " : " has no PTS in ") +
                    result.parts[k] + ": its part there is joined to the part before");
            }
            // A part's file starts after the pictures (or TrueHD units) its first bytes gave
            // the part before. A video part of one program cut in two goes right on: where the
            // part before's pictures end is where the program's next picture is shown.
            const bool appended =
                !clocked || (goesOn[k] && output.box.kind == StreamKind::Video && end);
            const std::int64_t wanted =
                !appended ? placement.clipStarts[k] +
                                ptsDifference(result.videoTimes[k].firstPts, part.times.firstPts) +
                                carriedOut(output, k) * part.times.shortestStep +
                                unitsCarriedOut(output, k)
                          : end.value_or(placement.clipStarts[k]);
            if (!end) {
                placed.syncMs = roundedMs(wanted);
                placed.startTicks = placed.syncMs * kPtsPerMs;
            } else {
                placed.movedTicks = wanted - *end;
                std::int64_t from = *end;
                // An overlap of less than half a unit is the PTS' rounding, not a frame.
                if (!stream.oneFile && endUnit &&
                    *placed.movedTicks < -std::llround(*endUnit / 2) && before != nullptr &&
                    output.format == OutputFormat::Raw) {
                    // Keep the units of the part before that end by the time this one starts.
                    for (auto unit = before->units.tail.rbegin(); unit != before->units.tail.rend();
                         ++unit) {
                        const std::int64_t cut =
                            beforeStart + std::llround(*endUnit * static_cast<double>(unit->unit));
                        if (cut <= wanted) {
                            placed.cutBefore = unit->offset;
                            from = cut;
                            break;
                        }
                    }
                }
                placed.syncMs = roundedMs(wanted - from);
                placed.startTicks = from + placed.syncMs * kPtsPerMs;
                if (output.box.kind == StreamKind::Audio) {
                    placement.seams[k - 1].shifts.push_back({output.box, output.caption,
                                                             roundedMs(*placed.movedTicks),
                                                             stream.oneFile});
                }
            }
            end = placed.startTicks + fileLength(output, k);
            endUnit = output.box.kind == StreamKind::Audio ? unitTicks(part.units) : std::nullopt;
            before = &part;
            beforeStart = placed.startTicks;
            stream.parts.push_back(std::move(placed));
        }
        placement.streams.push_back(std::move(stream));
    }
    return placement;
}

std::vector<std::string> seamReportLines(const SeamPlacement& placement) {
    std::vector<std::string> lines;
    for (const SeamFigures& seam : placement.seams) {
        std::string line =
            "seam " + std::to_string(seam.seam) + " (" + seam.from + " \u2192 " + seam.to + "):";
        for (std::size_t i = 0; i < seam.shifts.size(); ++i) {
            line += (i == 0 ? " " : ", ") + boxName(seam.shifts[i].box) + " " +
                    signedMs(seam.shifts[i].movedMs);
        }
        if (seam.shifts.empty()) {
            line += " no audio goes on across it";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> seamShiftWarnings(const SeamPlacement& placement) {
    std::vector<std::string> warnings;
    for (const SeamFigures& seam : placement.seams) {
        for (const SeamShift& shift : seam.shifts) {
            if (std::llabs(shift.movedMs) <= kSeamWarningMs) {
                continue;
            }
            const std::int64_t off = std::llabs(shift.movedMs);
            std::string warning = streamName(shift.box, shift.caption) + " is " +
                                  signedMs(shift.movedMs) + " off at seam " +
                                  std::to_string(seam.seam) + " (" + seam.from + " \u2192 " +
                                  seam.to + "): ";
            if (shift.joined) {
                warning += "the joined file plays " + seam.to + "'s part " + std::to_string(off) +
                           " ms " + (shift.movedMs > 0 ? "early" : "late");
            } else {
                warning += shift.movedMs > 0
                               ? "the film leaves a gap of " + std::to_string(off) + " ms before " +
                                     seam.to + "'s part"
                               : "the film leaves out " + std::to_string(off) + " ms of " +
                                     seam.from + "'s part, which " + seam.to + "'s overlaps";
            }
            warnings.push_back(std::move(warning));
        }
    }
    return warnings;
}

} // namespace quorvel
