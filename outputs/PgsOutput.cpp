// Subpicture payload into a PGS subtitle file.
#include "outputs/PgsOutput.h"

#include "engine/StreamTimes.h"

#include <algorithm>

namespace quorvel {

// Collects subpicture units from stretches of payload that may be cut anywhere, decodes them and
// writes them as timed pictures. Bytes go through gather(), which finds a unit's size and then its
// end; unitComplete() decodes it, and show() writes it or, until the video's first PTS is known,
// it waits in waiting_. A picture's clearing is held in clearAt_ until the next picture or
// flush(), because the next start may come sooner. The job must therefore end with flush(), or
// waiting units and the last clearing are not written. Units that cannot be used are skipped with
// a warning.
PgsOutput::PgsOutput(std::unique_ptr<ByteSink> file, std::string stream, Warn warn,
                     TrackNotes* notes, int width, int height)
    : file_(std::move(file)), writer_(*file_, width, height), stream_(std::move(stream)),
      warn_(std::move(warn)), notes_(notes) {}

void PgsOutput::payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) {
    if (origin.videoStart && !videoStart_) {
        videoStart_ = origin.videoStart;
        if (origin.videoSize) {
            // Must precede the loop below, since show() tests the waiting units against the
            // picture size.
            writer_.setPictureSize(origin.videoSize->width, origin.videoSize->height);
        }
        for (const Unit& unit : waiting_) {
            show(unit, *videoStart_);
        }
        waiting_.clear();
    }
    if (origin.packetStart) {
        // Replaces the earlier packet's PTS even when this packet has none, so a unit cannot take
        // a time from a packet before the one it starts in.
        packetPts_ = origin.pts;
        if (resync_ && origin.pts) {
            resync_ = false; // a unit starts with a timed packet
        }
    }
    if (fileName_ != origin.sourceFileName) {
        fileName_ = origin.sourceFileName;
    }
    // gather() moves this on by the bytes it takes, so write() can continue without an origin.
    position_ = origin.position;
    gather(data, n);
}

void PgsOutput::write(const std::uint8_t* data, std::size_t n) {
    gather(data, n);
}

void PgsOutput::gather(const std::uint8_t* data, std::size_t n) {
    while (n > 0 && !resync_) {
        if (unit_.empty()) {
            unitPts_ = packetPts_;
            // One PTS serves one unit: a second unit starting in the same packet finds none and is
            // skipped on completion.
            packetPts_.reset();
            unitPosition_ = position_;
            unitFile_ = fileName_;
        }
        // Two goals in turn: first the bytes up to the end of the size field, then the whole unit,
        // with the bytes already gathered counted in its size.
        const std::size_t want = unitSize_ == 0 ? kSpuSizeFieldEnd : unitSize_;
        const std::size_t take = std::min(n, want - unit_.size());
        unit_.insert(unit_.end(), data, data + take);
        data += take;
        n -= take;
        position_ += static_cast<std::int64_t>(take);
        if (unit_.size() < want) {
            continue;
        }
        if (unitSize_ == 0) {
            const std::optional<SpuSize> size = subpictureUnitSize(unit_);
            if (!size->error.empty()) {
                // Where the next unit starts is lost with the size.
                skip(size->error + "; what follows up to the next timed packet is skipped too");
                // Ends the loop and drops the rest of the stretch. payload() lifts it at a packet
                // start that has a PTS.
                resync_ = true;
                continue;
            }
            unitSize_ = size->bytes;
            unit_.reserve(unitSize_);
            continue;
        }
        // Leaves unit_ empty and unitSize_ at 0 on each path, so bytes left in the stretch start a
        // new unit.
        unitComplete();
    }
}

void PgsOutput::warnSkipped(std::int64_t position, const std::string& file,
                            const std::string& reason) {
    warn_("Warning: " + stream_ + ": the subpicture unit at byte " + std::to_string(position) +
          " of " + file + " is skipped: " + reason + ".");
}

void PgsOutput::skip(const std::string& reason) {
    warnSkipped(unitPosition_, unitFile_, reason);
    unit_.clear();
    unitSize_ = 0;
}

void PgsOutput::unitComplete() {
    // Asks for lines already in PGS code, which the writer passes on without coding them again.
    auto decoded = decodeSubpictureUnit(unit_, PictureForm::PgsLines);
    if (auto* reason = std::get_if<std::string>(&decoded)) {
        skip(*reason);
        return;
    }
    auto& picture = std::get<SubpicturePicture>(decoded);
    if (!unitPts_) {
        skip("it comes without a PTS");
        return;
    }
    Unit unit{*unitPts_, std::move(picture), unitPosition_, unitFile_};
    unit_.clear();
    unitSize_ = 0;
    if (videoStart_) {
        show(unit, *videoStart_);
    } else {
        waiting_.push_back(std::move(unit));
    }
}

void PgsOutput::show(const Unit& unit, std::uint64_t origin) {
    // Known only once the video's size is.
    if (unit.picture.x + unit.picture.width > writer_.width() ||
        unit.picture.y + unit.picture.height > writer_.height()) {
        // Returning here leaves showing_ and clearAt_ as they were, so the picture before is still
        // cleared in its turn.
        warnSkipped(unit.position, unit.file,
                    "its display area passes the edge of the " + std::to_string(writer_.width()) +
                        "x" + std::to_string(writer_.height()) + " picture");
        return;
    }
    // Times before the video's first picture are held at its start.
    const auto since = [origin](std::uint64_t pts) {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, ptsDifference(origin, pts)));
    };
    const std::uint64_t start = since(unit.pts + unit.picture.startTicks);
    if (showing_) {
        // The earlier of the two times wins: with a stop at 450000 and a new start at 360000, the
        // old picture is cleared at 360000. Without a stop time it lasts until the new start.
        writer_.clear(clearAt_ ? std::min(*clearAt_, start) : start);
    }
    writer_.show(start, unit.picture);
    showing_ = true;
    ++shown_;
    forcedShown_ += unit.picture.forced ? 1 : 0;
    if (notes_ != nullptr) {
        // Recomputed for each picture shown: with 3 shown and 2 forced it is false.
        notes_->forcedOnly = forcedShown_ == shown_;
    }
    clearAt_.reset();
    if (unit.picture.stopTicks) {
        // A stop before the start is raised to the start, so the clearing does not precede its
        // picture.
        clearAt_ = std::max(start, since(unit.pts + *unit.picture.stopTicks));
    }
}

void PgsOutput::flush() {
    for (const Unit& unit : waiting_) {
        // Units still wait only if no video start came, so 0 as origin leaves their own times
        // unshifted.
        show(unit, 0);
    }
    waiting_.clear();
    // A last picture without a stop time gets no clearing. Resetting showing_ keeps a second
    // flush() from writing the same clearing again.
    if (showing_ && clearAt_) {
        writer_.clear(*clearAt_);
        showing_ = false;
    }
    file_->flush();
}

// Passes no picture size, so the 1920 x 1080 default holds until an origin brings the video's.
std::unique_ptr<PayloadSink> makePgsOutput(WriterParts parts) {
    return std::make_unique<PgsOutput>(std::move(parts.file), std::move(parts.stream),
                                       std::move(parts.warn), parts.notes);
}

} // namespace quorvel
