// Outputs that convert what they are given need to know which packet a stretch of payload
// comes from; the pass tells them through this interface.
#pragma once

#include "engine/PictureSize.h"
#include "engine/StreamTypes.h"
#include "platform/ByteStreams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvel {

struct PayloadOrigin {
    std::string_view sourceFileName; // without folder
    std::int64_t position = 0;       // of the stretch's first byte in the source
    std::optional<StreamType> type;  // of the packet's stream
    // The packet's sub-stream header as read, its id first; empty for a packet without one.
    std::span<const std::uint8_t> substreamHeader;
    bool packetStart = false;         // the stretch opens its packet's payload
    std::optional<std::uint64_t> pts; // the packet's PTS, on the stretch that opens it
    // The clip of the job that the pass reads (counted from 0), where its picture starts in
    // the job's video (ticks: the earlier clips' video durations) and video stream 0's first
    // PTS in it so far: a subtitle of the clip is timed from these.
    std::size_t clip = 0;
    std::int64_t clipStart = 0;
    std::optional<std::uint64_t> videoStart;
    std::optional<PictureSize> videoSize; // its picture, once its sequence header is read
};

class PayloadSink : public ByteSink {
public:
    // A stretch of payload and where it comes from. A plain write() continues the packet of
    // the last stretch.
    virtual void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) = 0;
};

} // namespace quorvel
