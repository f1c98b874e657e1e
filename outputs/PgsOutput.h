// A subpicture stream's output written as a PGS subtitle file: units gathered from their
// packets (and across the files of a job), decoded, and shown and cleared at their times.
#pragma once

#include "engine/PayloadSink.h"
#include "outputs/OutputTable.h"
#include "outputs/PgsWriter.h"
#include "outputs/Subpicture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

inline constexpr int kDefaultPictureWidth = 1920;
inline constexpr int kDefaultPictureHeight = 1080;

class PgsOutput final : public PayloadSink {
public:
    using Warn = std::function<void(const std::string& line)>;

    // `stream` names the stream in warnings ("Subtitle stream 3"). Times are written from
    // video stream 0's first PTS, which the payload's origin brings; units that come before
    // it wait for it. The picture is width x height unless the origin brings the video's
    // size by then.
    PgsOutput(std::unique_ptr<ByteSink> file, std::string stream, Warn warn,
              TrackNotes* notes = nullptr, int width = kDefaultPictureWidth,
              int height = kDefaultPictureHeight);

    void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) override;
    // Bytes that continue the packet of the last stretch.
    void write(const std::uint8_t* data, std::size_t n) override;
    // Writes what waits (timed from the program stream's own clock when the job met no
    // video stream 0) and hands on the file.
    void flush() override;

    // Units shown so far, and how many of them forced.
    int shown() const { return shown_; }
    int forcedShown() const { return forcedShown_; }

private:
    struct Unit {
        std::uint64_t pts;
        SubpicturePicture picture;
        std::int64_t position; // where it starts, for a warning
        std::string file;
    };

    void gather(const std::uint8_t* data, std::size_t n);
    void unitComplete();
    void skip(const std::string& reason);
    void warnSkipped(std::int64_t position, const std::string& file, const std::string& reason);
    void show(const Unit& unit, std::uint64_t origin);

    std::unique_ptr<ByteSink> file_; // declared first: the writer goes before it
    PgsWriter writer_;
    std::string stream_;
    Warn warn_;
    TrackNotes* notes_;

    // The stretch being gathered from.
    std::string fileName_;
    std::int64_t position_ = 0;
    std::optional<std::uint64_t> packetPts_; // the packet's PTS, until a unit takes it
    bool resync_ = false;                    // after a damaged size: wait for a timed packet

    std::vector<std::uint8_t> unit_;
    std::uint32_t unitSize_ = 0; // 0 until the size field is in
    std::optional<std::uint64_t> unitPts_;
    std::int64_t unitPosition_ = 0;
    std::string unitFile_;

    std::optional<std::uint64_t> videoStart_;
    std::vector<Unit> waiting_;            // decoded before the video's first PTS was known
    std::optional<std::uint64_t> clearAt_; // the stop time of the picture shown last
    bool showing_ = false;
    int shown_ = 0;
    int forcedShown_ = 0;
};

// The output table's writer of PGS files.
std::unique_ptr<PayloadSink> makePgsOutput(WriterParts parts);

} // namespace quorvel
