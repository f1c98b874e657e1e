// One pass of the engine over a source: read 64 KiB blocks, report progress, scan, fill
// the catalogue and, in write mode, route payload to the output slots.
#pragma once

#include "engine/Catalogue.h"
#include "engine/PictureSize.h"
#include "engine/Progress.h"
#include "engine/Routing.h"
#include "engine/StreamDetails.h"
#include "engine/StreamTimes.h"
#include "platform/ByteStreams.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// What a face (the window, the command-line tool) gives a pass.
class PassFace : public Gates {
public:
    virtual void log(const std::string& line) = 0;
    virtual bool fastCheckEnabled() const = 0;
    // The pass begins and ends (the window enables and disables Cancel).
    virtual void passStarted() {}
    virtual void passEnded() {}
    // Every 4 MiB: show the line, then let pending input run (Cancel among it).
    virtual void progress(const std::string& line) { (void)line; }
    // Every 64 MiB: repaint the whole window.
    virtual void repaint() {}
    // Each block, before the progress test: the command-line tool's own display.
    virtual void blockRead(std::int64_t position, std::int64_t size) {
        (void)position;
        (void)size;
    }
    // The first block holds a system header with these bounds.
    virtual void systemHeaderFound(int videoBound, int audioBound) {
        (void)videoBound;
        (void)audioBound;
    }
    // A packet of `code` belongs to a slot whose entry already holds another stream, `held`:
    // both go to the slot's one output. Once per pair and pass.
    virtual void sharedSlot(StreamKind kind, int slot, StreamCode held, StreamCode code) {
        (void)kind;
        (void)slot;
        (void)held;
        (void)code;
    }
    // A stream's first units disagree: its details stay the first unit's. Once per slot and
    // pass.
    virtual void formatChanged(StreamKind kind, int slot, const StreamDetails& first,
                               const StreamDetails& later) {
        (void)kind;
        (void)slot;
        (void)first;
        (void)later;
    }
    // The clock of the remaining-time estimate: steady, so that a change of the system's
    // time never moves it.
    virtual std::chrono::steady_clock::time_point now() const {
        return std::chrono::steady_clock::now();
    }
};

// What the passes of a command share, with each other and with the command: the read
// buffer, the catalogue, the output slots, the pass flags, and what the passes learn of the
// streams.
struct PassState {
    ReadBufferType ReadBuffer{};
    Catalogue catalogue; // VideoStreams, AudioStreams, SubpictureStreams
    OutputSlots slots;   // VideoOut, AudioOut, SubpictureOut
    bool CancelRequested = false;
    bool DemuxActive = false;
    StreamTimes times; // the first and last PTS of each slot, from the last pass
    // The clip a Demux job's pass reads, where its picture starts in the job's video (ticks),
    // set by the job before the pass and moved by the pass where the clip goes on on the clip
    // before's clock, and video stream 0's first PTS in it: what the clip's subtitles are
    // timed from.
    std::size_t clip = 0;
    std::int64_t clipStart = 0;
    std::optional<ClipClock> clockBefore; // the clip before's, which clipStart may go on from
    std::optional<std::uint64_t> videoStart;
    std::optional<PictureSize> videoSize; // and its picture, which they are placed on
    DetailsTable details;                 // each slot's stream, from the last pass
};

// One pass: the source it reads, the state it shares, and the face it reports to.
struct PassContext {
    ByteSource& SourceStream;
    std::string sourceFileName; // without folder, for the progress line
    PassState& state;
    PassFace& face;
};

// video_bound and audio_bound of a system header that stands right behind the 14-byte pack
// header at the start of the file.
struct SystemHeaderBounds {
    int video;
    int audio;
};
std::optional<SystemHeaderBounds> readSystemHeader(const std::uint8_t* firstBlock, std::size_t n);

// "It contains 1 video stream and 3 audio streams."
std::string systemHeaderLine(SystemHeaderBounds bounds);

// Runs one pass from the source's position to its end, a Cancel or the fast-check limit.
// Errors of the file streams pass out as they are; a read that delivers nothing before the
// end raises "Stream read error".
void demuxPass(PassContext& context, Mode mode);

} // namespace quorvel
