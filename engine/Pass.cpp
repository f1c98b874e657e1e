// One pass over the source: the block loop with its progress, fast check and cancellation,
// the system header's line, and the scanner's findings handed to catalogue and routing.
#include "engine/Pass.h"

#include "engine/PayloadSink.h"
#include "engine/Scanner.h"
#include "platform/ScopeExit.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <span>
#include <tuple>
#include <vector>

namespace quorvel {

namespace {

class PassListener final : public ScanListener {
public:
    PassListener(PassContext& context, Mode mode) : context_(context), mode_(mode) {}

    void streamFound(StreamType type, int slot, StreamCode code) override {
        if (context_.state.catalogue.enter(type, slot, code)) {
            if (mode_ == Mode::Detect) {
                context_.face.log(detectionLine(type, slot));
            }
            return;
        }
        const StreamKind kind = kindOf(type);
        const StreamCode held = context_.state.catalogue.entry(kind, slot);
        if (held != code && held != kNoStream &&
            sharedReported_.insert({static_cast<int>(kind), slot, code}).second) {
            context_.face.sharedSlot(kind, slot, held, code);
        }
    }

    void payload(const ScannerState& state, const std::uint8_t* data, std::size_t n) override {
        const bool packetStart = !state.PayloadBegun;
        std::optional<std::uint64_t> pts;
        if (packetStart) {
            pts = packetPts_;
            packetPts_.reset();
        }
        readDetails(state, data, n, packetStart);
        if (mode_ != Mode::Write) {
            return;
        }
        const OutputSlot* target = writeTarget(state, context_.state.slots, context_.face);
        if (target == nullptr) {
            return;
        }
        if (target->converting == nullptr) {
            target->sink->lend(data, n);
            return;
        }
        PayloadOrigin origin;
        origin.sourceFileName = context_.sourceFileName;
        origin.position = blockStart + (data - blockData);
        origin.type = state.PacketType;
        origin.substreamHeader = {state.SubstreamHeader.data(), state.SubstreamHeaderSize};
        origin.packetStart = packetStart;
        origin.pts = pts;
        origin.clip = context_.state.clip;
        origin.clipStart = context_.state.clipStart;
        origin.videoStart = context_.state.videoStart;
        origin.videoSize = context_.state.videoSize;
        target->converting->payload(origin, data, n);
    }

    void presentationTime(const ScannerState& state, std::uint64_t pts) override {
        packetPts_ = pts;
        const auto packet = packetSlot(state);
        if (packet && packet->kind == StreamKind::Video && packet->n == 0 &&
            !context_.state.videoStart) {
            context_.state.videoStart = pts;
            if (context_.state.clockBefore) {
                if (const auto start = startOnClockBefore(*context_.state.clockBefore, pts)) {
                    context_.state.clipStart = *start;
                }
            }
        }
        if (packet) {
            if (PtsRecord* record = context_.state.times.find(packet->kind, packet->n)) {
                record->add(pts);
            }
        }
    }

    std::int64_t blockStart = 0; // source position of the block's first byte
    const std::uint8_t* blockData = nullptr;

private:
    // Every stream's first units go to its slot's parser; video stream 0's picture, once
    // read, is what its subtitles are placed on.
    void readDetails(const ScannerState& state, const std::uint8_t* data, std::size_t n,
                     bool packetStart) {
        const auto packet = packetSlot(state);
        if (!packet || !state.PacketType) {
            return;
        }
        const auto change = details_.payload(
            packet->kind, packet->n, *state.PacketType,
            {state.SubstreamHeader.data(), state.SubstreamHeaderSize}, packetStart, data, n);
        if (change) {
            context_.face.formatChanged(packet->kind, packet->n, change->first, change->later);
        }
        // Asked only while the stream's first units are read: a stream whose header gives no
        // picture is not asked again for every stretch of the pass.
        if (packet->kind == StreamKind::Video && packet->n == 0 && !context_.state.videoSize &&
            !videoPictureRead_) {
            context_.state.videoSize =
                subtitlePicture(*state.PacketType, details_.details(StreamKind::Video, 0));
            videoPictureRead_ = details_.complete(StreamKind::Video, 0);
        }
    }

public:
    DetailsTable detailsTable() const { return details_.table(); }

private:
    PassContext& context_;
    Mode mode_;
    std::optional<std::uint64_t> packetPts_; // of the packet whose payload runs
    DetailsReader details_;
    bool videoPictureRead_ = false; // video stream 0's details read, its picture taken or none
    std::set<std::tuple<int, int, StreamCode>> sharedReported_;
};

// The outputs may hold on to payload where it lies in the read storage: they let go of it
// before a read overwrites it and when the pass ends, however it ends.
class LentPayload {
public:
    explicit LentPayload(const OutputSlots& slots)
        : slots_(slots), exceptions_(std::uncaught_exceptions()) {}
    // Acts only when an exception is ending the pass; a normal end relies on the explicit release
    // in demuxPass, where an error can still reach the caller. Comparing counts rather than
    // testing for any exception keeps this right when the pass itself runs during another
    // unwinding.
    ~LentPayload() {
        if (std::uncaught_exceptions() > exceptions_) {
            try {
                release();
            } catch (const FileError&) {
                // The error that ends the pass is the one the user sees.
            }
        }
    }
    LentPayload(const LentPayload&) = delete;
    LentPayload& operator=(const LentPayload&) = delete;

    void release() {
        for (const OutputSlot& slot : slots_.VideoOut) {
            releaseOne(slot);
        }
        for (const OutputSlot& slot : slots_.AudioOut) {
            releaseOne(slot);
        }
        for (const OutputSlot& slot : slots_.SubpictureOut) {
            releaseOne(slot);
        }
    }

private:
    static void releaseOne(const OutputSlot& slot) {
        if (slot.sink != nullptr) {
            slot.sink->release();
        }
    }

    const OutputSlots& slots_;
    int exceptions_;
};

} // namespace

// Offsets count from the file's start: the start code's last two bytes stand at 16 and 17, the
// audio bound in the top six bits of byte 23, the video bound in the low five of byte 24. Hence
// the minimum of 25 bytes. With 0x0D and 0xE1 there, the result is 3 audio and 1 video.
std::optional<SystemHeaderBounds> readSystemHeader(const std::uint8_t* firstBlock, std::size_t n) {
    if (n < 25 || firstBlock[16] != 0x01 || firstBlock[17] != 0xBB) {
        return std::nullopt;
    }
    return SystemHeaderBounds{firstBlock[24] & 0x1F, firstBlock[23] >> 2};
}

std::string systemHeaderLine(SystemHeaderBounds bounds) {
    const int video = bounds.video;
    const int audio = bounds.audio;
    return "It contains " + std::to_string(video) + " video stream" + (video > 1 ? "s" : "") +
           " and " + std::to_string(audio) + " audio stream" + (audio > 1 ? "s." : ".");
}

void demuxPass(PassContext& context, Mode mode) {
    PassFace& face = context.face;
    face.passStarted();
    const ScopeExit passEnd([&face] { face.passEnded(); }); // Cancel goes however the pass ends
    PassState& shared = context.state;
    shared.CancelRequested = false;
    shared.DemuxActive = mode == Mode::Write;
    const auto startTime = face.now();
    ScannerState state;
    shared.catalogue.reset();
    shared.times = StreamTimes{};
    shared.details = DetailsTable{};
    PassListener listener(context, mode);
    ByteSource& source = context.SourceStream;

    // The position is counted from the reads; the size taken after a read serves the next
    // block's test too.
    std::int64_t position = source.position();
    std::int64_t size = source.size();
    LentPayload lent(shared.slots);
    while (position < size && !shared.CancelRequested) {
        if (source.overwritesOnNextRead()) {
            lent.release();
        }
        const std::span<const std::uint8_t> block =
            source.readView(shared.ReadBuffer.data(), kBlockSize);
        const std::size_t n = block.size();
        position += static_cast<std::int64_t>(n);
        size = source.size();
        if (n == 0) {
            // A read error, or a file that shrank: never spin on an empty read.
            throw FileError(kStreamReadError);
        }

        face.blockRead(position, size);
        if (isProgressPoint(position)) {
            const double elapsed = std::chrono::duration<double>(face.now() - startTime).count();
            const std::string remaining = remainingTimeText(elapsed, position, size);
            face.progress(progressLine(mode, context.sourceFileName, position, size, remaining));
        }
        if (fastCheckStops(mode, face.fastCheckEnabled(), position)) {
            shared.CancelRequested = true;
        }
        if (isRepaintPoint(position)) {
            face.repaint();
        }
        if (position == static_cast<std::int64_t>(kBlockSize)) {
            if (const auto bounds = readSystemHeader(block.data(), n)) {
                face.systemHeaderFound(bounds->video, bounds->audio);
                face.log(systemHeaderLine(*bounds));
            }
        }
        listener.blockStart = position - static_cast<std::int64_t>(n);
        listener.blockData = block.data();
        scanBlock(state, block.data(), n, listener,
                  mode == Mode::Write ? LookAhead::Packs : LookAhead::Headers);
    }
    lent.release();
    shared.details = listener.detailsTable();
}

} // namespace quorvel
