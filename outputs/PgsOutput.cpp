// Subpicture payload into a PGS subtitle file.
#include "outputs/PgsOutput.h"

#include "engine/StreamTimes.h"

#include <algorithm>
#include <system_error>

namespace quorvel {

namespace {

// Units are handed on a few dozen at a time: each hand-over may cost a wake-up of the
// thread, a system call on the pass's own thread.
constexpr std::size_t kBatchUnits = 32;
// The second limit of a batch: it is handed on at 32 entries or at 262144 unit bytes, whichever
// comes first.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

} // namespace

PgsOutput::PgsOutput(std::unique_ptr<ByteSink> file, std::string stream, Warn warn,
                     TrackNotes* notes, int width, int height)
    : file_(std::move(file)), writer_(*file_, width, height), stream_(std::move(stream)),
      warn_(std::move(warn)), notes_(notes) {
    // Started in the body, when the members that work() uses are built. If it fails, thread_ stays
    // unjoinable, and that is what the other methods test to do the work on the caller's thread.
    try {
        thread_ = std::jthread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to be had: units are decoded and written as they complete.
    }
}

PgsOutput::~PgsOutput() {
    // Nothing may leave a destructor, yet without a thread handBatch() performs the units itself
    // and can rethrow a failure through tell().
    try {
        handBatch();
    } catch (...) {
        // Nothing more can be handed on; what was goes to the file.
    }
    if (thread_.joinable()) {
        // The loop in work() ends only when next() returns null, so the hand-off is closed before
        // the join. Once joined, the thread can add no more warnings, and the last ones are said
        // after it.
        handOff_.close();
        thread_.join();
    }
    try {
        (void)sayWarnings();
    } catch (...) {
        // The job has ended on another path, which is what the user sees.
    }
}

void PgsOutput::payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) {
    // Warnings and failures from the thread surface here, on the caller's thread, before more data
    // is taken.
    tell();
    // The clip's message goes ahead of its video start and its units, because perform() makes room
    // in its per-clip tables when it arrives.
    if (clip_ != origin.clip) {
        clip_ = origin.clip;
        videoStartHanded_ = false;
        Work clip;
        clip.kind = Work::Kind::Clip;
        clip.clip = origin.clip;
        clip.clipStart = origin.clipStart;
        hand(std::move(clip));
    }
    // The video start may become known only after the clip's first subpicture packet, so it is a
    // message of its own, sent once per clip; the picture size goes only with the first of them.
    if (origin.videoStart && !videoStartHanded_) {
        videoStartHanded_ = true;
        Work start;
        start.kind = Work::Kind::VideoStart;
        start.pts = origin.videoStart;
        start.clipStart = origin.clipStart; // where a clip that goes on a clock before starts
        if (!sizeHanded_) {
            sizeHanded_ = true;
            start.size = origin.videoSize;
        }
        hand(std::move(start));
    }
    // A packet can arrive in several pieces, and only the piece that starts it brings a time. A
    // packet without a PTS clears the one before.
    if (origin.packetStart) {
        packetPts_ = origin.pts;
        if (resync_ && origin.pts) {
            resync_ = false; // a unit starts with a timed packet
        }
    }
    if (fileName_ != origin.sourceFileName) {
        fileName_ = origin.sourceFileName;
    }
    position_ = origin.position;
    gather(data, n);
}

void PgsOutput::write(const std::uint8_t* data, std::size_t n) {
    tell();
    gather(data, n);
}

// Cuts units out of the payload wherever it is split. It first collects the size field, while
// unitSize_ is 0, then goes round again for the rest. A 3000-byte unit in pieces of 2000 and 1000
// bytes stays in unit_ after the first piece and completes with the second.
void PgsOutput::gather(const std::uint8_t* data, std::size_t n) {
    while (n > 0 && !resync_) {
        if (unit_.empty()) {
            unitPts_ = packetPts_;
            // A PTS belongs to the first unit that starts after it. A second unit starting in the
            // same packet gets none, and perform() skips it with a warning.
            packetPts_.reset();
            unitPosition_ = position_;
            unitFile_ = fileName_;
            unitClip_ = clip_.value_or(0);
        }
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
                // Ends the loop and drops the rest of this stretch; gathering resumes when
                // payload() sees the start of a packet with a PTS.
                resync_ = true;
                continue;
            }
            unitSize_ = size->bytes;
            unit_.reserve(unitSize_);
            continue;
        }
        unitComplete();
    }
}

// The reason travels through the batch like a unit does, so its warning keeps its place among
// those for the units around it.
void PgsOutput::skip(const std::string& reason) {
    Work skipped;
    skipped.kind = Work::Kind::Skipped;
    skipped.position = unitPosition_;
    skipped.file = unitFile_;
    skipped.reason = reason;
    hand(std::move(skipped));
    unit_.clear();
    unitSize_ = 0;
}

void PgsOutput::unitComplete() {
    Work unit;
    unit.bytes = std::move(unit_);
    unit.pts = unitPts_;
    unit.position = unitPosition_;
    unit.file = unitFile_;
    unit.clip = unitClip_;
    // Gives the moved-from vector a definite empty state, which gather() takes as the sign that a
    // new unit begins.
    unit_ = {};
    unitSize_ = 0;
    hand(std::move(unit));
}

void PgsOutput::hand(Work work) {
    batchBytes_ += work.bytes.size();
    batch_.push_back(std::move(work));
    if (batch_.size() >= kBatchUnits || batchBytes_ >= kBatchBytes) {
        handBatch();
    }
}

void PgsOutput::handBatch() {
    if (batch_.empty()) {
        return;
    }
    if (!thread_.joinable()) {
        // Moved out before the work starts, so that if perform() throws, the destructor's
        // handBatch() does not perform the same entries again.
        std::vector<Work> batch = std::move(batch_);
        batch_ = {};
        batchBytes_ = 0;
        for (const Work& work : batch) {
            perform(work);
        }
        tell();
        return;
    }
    // Waits while kBatchesAhead are out; nothing stops this hand-off but its close.
    std::vector<Work>* slot = handOff_.room();
    // The slot's batch was emptied by the thread: the next is gathered in its storage.
    slot->swap(batch_);
    batchBytes_ = 0;
    // From here the thread may read the slot, so the swap has to come before it.
    handOff_.made();
}

// On return the entries handed so far have been performed, on the thread or by handBatch() itself,
// so the caller can read what they counted.
void PgsOutput::waitForAll() {
    handBatch();
    if (thread_.joinable()) {
        handOff_.awaitGivenBack();
    }
}

std::exception_ptr PgsOutput::sayWarnings() {
    std::vector<std::string> said;
    std::exception_ptr failure;
    {
        // The lines are taken out under the lock and said after it, so a slow warn_ does not hold
        // up the thread. The flag is reset under the same lock, so a line added later sets it
        // again; after a failure it stays set and each later tell() rethrows.
        const std::lock_guard lock(mutex_);
        said.swap(said_);
        failure = failure_;
        toTell_.store(failure != nullptr, std::memory_order_relaxed);
    }
    for (const std::string& line : said) {
        warn_(line);
    }
    return failure;
}

void PgsOutput::tell() {
    // The usual case costs one atomic load and no lock, as this runs for each stretch of payload.
    if (!toTell_.load(std::memory_order_acquire)) {
        return;
    }
    if (const std::exception_ptr failure = sayWarnings()) {
        std::rethrow_exception(failure);
    }
}

void PgsOutput::work() {
    bool failed = false;
    while (std::vector<Work>* batch = handOff_.next()) {
        if (!failed) {
            try {
                for (const Work& work : *batch) {
                    perform(work);
                }
            } catch (...) {
                // After a failure the loop goes on taking batches and emptying them unperformed;
                // if it stopped, the caller could wait without end for a free slot.
                failed = true;
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                toTell_.store(true, std::memory_order_release);
            }
        }
        batch->clear();
    }
}

// Runs on the thread, or on the caller's when there is none, so the clip tables, the waiting units
// and the display state need no lock.
void PgsOutput::perform(const Work& work) {
    switch (work.kind) {
    case Work::Kind::Skipped:
        warnSkipped(work.position, work.file, work.reason);
        return;
    case Work::Kind::Clip:
        clipNow_ = work.clip;
        if (clipStarts_.size() <= work.clip) {
            clipStarts_.resize(work.clip + 1, 0);
            videoStarts_.resize(work.clip + 1);
        }
        clipStarts_[work.clip] = work.clipStart;
        // A new clip can release units of the one before: that clip's video can no longer start,
        // so clockOf() may lend them another clip's clock.
        showWaiting();
        return;
    case Work::Kind::VideoStart:
        // Its clip's Clip came first and made the room.
        videoStarts_[clipNow_] = work.pts;
        clipStarts_[clipNow_] = work.clipStart;
        if (work.size) {
            writer_.setPictureSize(work.size->width, work.size->height);
        }
        showWaiting();
        return;
    case Work::Kind::Finish:
        // Set before showWaiting(): clockOf() then has an answer for every clip, so no unit is
        // left waiting. A last picture without a stop time is not cleared.
        ended_ = true;
        showWaiting();
        if (showing_ && clearAt_) {
            writer_.clear(*clearAt_);
            showing_ = false;
        }
        return;
    case Work::Kind::Unit:
        break;
    }
    auto decoded = decodeSubpictureUnit(work.bytes, PictureForm::PgsLines);
    if (auto* reason = std::get_if<std::string>(&decoded)) {
        warnSkipped(work.position, work.file, *reason);
        return;
    }
    if (!work.pts) {
        warnSkipped(work.position, work.file, "it comes without a PTS");
        return;
    }
    // Each unit goes through the queue even if its clock is known, so it cannot overtake one still
    // waiting.
    waiting_.push_back({*work.pts, std::move(std::get<SubpicturePicture>(decoded)), work.position,
                        work.file, work.clip});
    showWaiting();
}

void PgsOutput::showWaiting() {
    std::size_t shown = 0;
    for (; shown < waiting_.size(); ++shown) {
        const std::optional<Clock> clock = clockOf(waiting_[shown].clip);
        if (!clock) {
            // Stops at the first unit without a clock, though later ones may have theirs, to keep
            // the pictures in stream order.
            break;
        }
        show(waiting_[shown], *clock);
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(shown));
}

// Prefers the clip's own video start, then the nearest earlier clip's, then the nearest later
// one's. With video starts in clips 0 and 2 only, a unit of clip 1 waits while clip 1 is current
// and takes clip 0's clock once clip 2 begins.
std::optional<PgsOutput::Clock> PgsOutput::clockOf(std::size_t clip) const {
    const auto own = [this](std::size_t c) -> std::optional<Clock> {
        if (c < videoStarts_.size() && videoStarts_[c]) {
            return Clock{*videoStarts_[c], clipStarts_[c]};
        }
        return std::nullopt;
    };
    if (const auto clock = own(clip)) {
        return clock;
    }
    if (clip == clipNow_ && !ended_) {
        return std::nullopt; // its video may start yet
    }
    // Tests before it decrements, so the unsigned index runs from clip - 1 down to 0 and clip 0
    // skips the loop.
    for (std::size_t before = clip; before-- > 0;) {
        if (const auto clock = own(before)) {
            return clock;
        }
    }
    for (std::size_t after = clip + 1; after < videoStarts_.size(); ++after) {
        if (const auto clock = own(after)) {
            return clock;
        }
    }
    if (!ended_) {
        return std::nullopt;
    }
    // The job met no video stream 0: the program stream's own clock.
    return Clock{0, clip < clipStarts_.size() ? clipStarts_[clip] : 0};
}

void PgsOutput::warnSkipped(std::int64_t position, const std::string& file,
                            const std::string& reason) {
    std::string line = "Warning: " + stream_ + ": the subpicture unit at byte " +
                       std::to_string(position) + " of " + file + " is skipped: " + reason + ".";
    // Only queues the line, since this may run on the thread; warn_ is called from sayWarnings()
    // on the caller's side.
    const std::lock_guard lock(mutex_);
    said_.push_back(std::move(line));
    toTell_.store(true, std::memory_order_release);
}

void PgsOutput::show(const Unit& unit, const Clock& clock) {
    // Known only once the video's size is.
    if (unit.picture.x + unit.picture.width > writer_.width() ||
        unit.picture.y + unit.picture.height > writer_.height()) {
        warnSkipped(unit.position, unit.file,
                    "its display area passes the edge of the " + std::to_string(writer_.width()) +
                        "x" + std::to_string(writer_.height()) + " picture");
        return;
    }
    // Times before the clip's first picture are held at its start.
    const auto since = [&clock](std::uint64_t pts) {
        // With the clip starting at 900000 and its video at 10000, a PTS of 100000 gives 990000,
        // and one of 5000 gives 900000.
        return static_cast<std::uint64_t>(
            clock.clipStart + std::max<std::int64_t>(0, ptsDifference(clock.videoStart, pts)));
    };
    const std::uint64_t start = since(unit.pts + unit.picture.startTicks);
    // The picture before is cleared at its stop time or at the new start, whichever is earlier: a
    // stop at 500 with a new start at 400 clears at 400.
    if (showing_) {
        writer_.clear(clearAt_ ? std::min(*clearAt_, start) : start);
    }
    writer_.show(start, unit.picture);
    showing_ = true;
    ++shown_;
    forcedShown_ += unit.picture.forced ? 1 : 0;
    if (notes_ != nullptr) {
        // Holds only while every picture shown so far is forced; a single unforced one makes it
        // false from then on.
        notes_->forcedOnly = forcedShown_ == shown_;
    }
    clearAt_.reset();
    if (unit.picture.stopTicks) {
        // Kept rather than written, because the next picture may start sooner; the next show() or
        // the Finish entry writes it. A stop is never placed before its own start.
        clearAt_ = std::max(start, since(unit.pts + *unit.picture.stopTicks));
    }
}

void PgsOutput::flush() {
    Work finish;
    finish.kind = Work::Kind::Finish;
    hand(std::move(finish));
    // The wait must precede reading shown_, which the thread changes, and tell(), which then
    // raises a failure of the last batch before the file is flushed.
    waitForAll();
    if (notes_ != nullptr) {
        notes_->written = static_cast<std::uint64_t>(shown_);
        notes_->measure = "display set";
    }
    tell();
    file_->flush();
}

std::unique_ptr<PayloadSink> makePgsOutput(WriterParts parts) {
    return std::make_unique<PgsOutput>(std::move(parts.file), std::move(parts.stream),
                                       std::move(parts.warn), parts.notes);
}

} // namespace quorvel
