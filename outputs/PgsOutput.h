// A subpicture stream's output written as a PGS subtitle file: units gathered from their
// packets (and across the files of a job), decoded, and shown and cleared at their times.
#pragma once

#include "engine/PayloadSink.h"
#include "outputs/PgsWriter.h"
#include "outputs/Subpicture.h"
#include "outputs/Writer.h"
#include "platform/HandOff.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

inline constexpr int kDefaultPictureWidth = 1920;
inline constexpr int kDefaultPictureHeight = 1080;

// Units are gathered on the caller's thread and handed in batches, in the stream's order, to
// a thread of the output's own that decodes them and writes the file: decoding is most of
// the conversion's cost, and the caller's thread carries the pass. What that thread has to
// say (a unit skipped, a failed write) reaches the caller at its next call, in order, and at
// the latest when the output is flushed.
class PgsOutput final : public PayloadSink {
public:
    using Warn = std::function<void(const std::string& line)>;

    // `stream` names the stream in warnings ("Subtitle stream 3"). A unit's time counts from
    // video stream 0's first PTS in its own clip, plus where that clip's picture starts in
    // the job's video, both of which the payload's origin brings; units that come before
    // that PTS wait for it. A clip without it is timed as the clip before it (as joined), or
    // before any, as the first clip after it that has one. The picture is width x height
    // unless the origin brings the video's size by then.
    PgsOutput(std::unique_ptr<ByteSink> file, std::string stream, Warn warn,
              TrackNotes* notes = nullptr, int width = kDefaultPictureWidth,
              int height = kDefaultPictureHeight);
    // Writes what was handed on before it goes, as a closed output holds what was written.
    ~PgsOutput() override;
    PgsOutput(const PgsOutput&) = delete;
    PgsOutput& operator=(const PgsOutput&) = delete;

    void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) override;
    // Bytes that continue the packet of the last stretch.
    void write(const std::uint8_t* data, std::size_t n) override;
    // Writes what waits (timed from the program stream's own clock when the job met no
    // video stream 0) and hands on the file; raises what writing the file raised.
    void flush() override;

private:
    // What the gathering hands on, in the stream's order.
    struct Work {
        enum class Kind : std::uint8_t { Unit, Skipped, Clip, VideoStart, Finish };
        Kind kind = Kind::Unit;
        std::vector<std::uint8_t> bytes;  // a unit's
        std::optional<std::uint64_t> pts; // a unit's; video stream 0's first for VideoStart
        std::size_t clip = 0;             // a unit's, or the one that Clip begins
        std::int64_t clipStart = 0;       // with Clip and VideoStart
        std::int64_t position = 0;        // where a unit starts, for a warning
        std::string file;
        std::string reason;              // why a unit was skipped while gathering
        std::optional<PictureSize> size; // the video's, with VideoStart
    };
    struct Unit {
        std::uint64_t pts;
        SubpicturePicture picture;
        std::int64_t position;
        std::string file;
        std::size_t clip;
    };
    // What a unit's times count from: video stream 0's first PTS in a clip, and where that
    // clip's picture starts.
    struct Clock {
        std::uint64_t videoStart;
        std::int64_t clipStart;
    };

    // The caller's side.
    void gather(const std::uint8_t* data, std::size_t n);
    void unitComplete();
    void skip(const std::string& reason);
    void hand(Work work);
    void handBatch();
    void waitForAll();
    // Tells the warnings the thread has made since, then raises what writing raised.
    void tell();
    // Tells the warnings only, and gives what writing raised.
    std::exception_ptr sayWarnings();

    // The side that decodes and writes.
    void work();
    void perform(const Work& work);
    void warnSkipped(std::int64_t position, const std::string& file, const std::string& reason);
    // Shows the waiting units, in order, up to the first whose clock is not known yet.
    void showWaiting();
    std::optional<Clock> clockOf(std::size_t clip) const;
    void show(const Unit& unit, const Clock& clock);

    std::unique_ptr<ByteSink> file_; // declared first: the writer goes before it
    PgsWriter writer_;
    std::string stream_;
    Warn warn_;
    TrackNotes* notes_;

    // Gathering: the stretch being gathered from and the unit being gathered.
    std::string fileName_;
    std::int64_t position_ = 0;
    std::optional<std::uint64_t> packetPts_; // the packet's PTS, until a unit takes it
    bool resync_ = false;                    // after a damaged size: wait for a timed packet
    std::vector<std::uint8_t> unit_;
    std::uint32_t unitSize_ = 0; // 0 until the size field is in
    std::optional<std::uint64_t> unitPts_;
    std::int64_t unitPosition_ = 0;
    std::string unitFile_;
    std::size_t unitClip_ = 0;
    std::optional<std::size_t> clip_; // the clip handed on last
    bool videoStartHanded_ = false;   // of that clip
    bool sizeHanded_ = false;
    std::vector<Work> batch_; // not handed on yet
    std::size_t batchBytes_ = 0;

    // The batches handed on and not done yet: beyond this many the pass waits for the thread,
    // so that memory stays bounded.
    static constexpr std::size_t kBatchesAhead = 4;
    HandOff<std::vector<Work>, kBatchesAhead> handOff_;
    // What the thread has to say, under mutex_.
    std::mutex mutex_;
    std::vector<std::string> said_;   // warnings not told yet
    std::exception_ptr failure_;      // what writing raised; the thread writes no more after it
    std::atomic<bool> toTell_{false}; // said_ or failure_ holds something
    std::jthread thread_;

    // Decoding and writing.
    std::vector<std::int64_t> clipStarts_;                  // by clip
    std::vector<std::optional<std::uint64_t>> videoStarts_; // by clip
    std::size_t clipNow_ = 0;
    bool ended_ = false;
    std::vector<Unit> waiting_;            // decoded before their clock was known
    std::optional<std::uint64_t> clearAt_; // the stop time of the picture shown last
    bool showing_ = false;
    int shown_ = 0;
    int forcedShown_ = 0;
};

// The output table's writer of PGS files.
std::unique_ptr<PayloadSink> makePgsOutput(WriterParts parts);

} // namespace quorvel
