// Outputs that convert what they are given need to know which packet a stretch of payload
// comes from; the pass tells them through this interface.
#pragma once

#include "engine/LpcmFormat.h"
#include "platform/FileStreams.h"

#include <cstdint>
#include <string_view>

namespace quorvel {

struct PayloadOrigin {
    std::string_view sourceFileName; // without folder
    std::int64_t position = 0;       // of the stretch's first byte in the source
    bool lpcm = false;               // LPCM audio; then lpcmHeader holds its format bytes
    LpcmHeaderBytes lpcmHeader{};
};

class PayloadSink : public ByteSink {
public:
    // A stretch of payload and where it comes from. A plain write() continues the packet of
    // the last stretch.
    virtual void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) = 0;
};

// Hands a stretch to an output: with its origin to one that converts, as bytes lent until the
// pass releases them to the rest.
inline void deliverPayload(ByteSink& target, const PayloadOrigin& origin, const std::uint8_t* data,
                           std::size_t n) {
    if (auto* converting = dynamic_cast<PayloadSink*>(&target)) {
        converting->payload(origin, data, n);
    } else {
        target.lend(data, n);
    }
}

} // namespace quorvel
