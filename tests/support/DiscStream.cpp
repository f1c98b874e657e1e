// Disc-like pack layout over the test muxer.
#include "tests/support/DiscStream.h"

namespace quorvel::testmux {

namespace {

// Packs per 63 that each stream takes, in the order of kDiscStreams.
constexpr std::array<int, kDiscStreams.size()> kWeights{44, 5, 2, 4, 3, 3, 1, 1};

} // namespace

void DiscWriter::writeGroups(std::uint64_t groups) {
    for (std::uint64_t g = 0; g < groups; ++g) {
        navigationPack();
        std::array<bool, kDiscStreams.size()> seen{};
        for (std::size_t p = 1; p < kPacksPerGroup; ++p) {
            // The stream owed most packs goes next; ties go to the earlier stream.
            std::size_t next = 0;
            for (std::size_t s = 0; s < kDiscStreams.size(); ++s) {
                credit_[s] += kWeights[s];
                if (credit_[s] > credit_[next]) {
                    next = s;
                }
            }
            credit_[next] -= 63;
            streamPack(next, !seen[next]);
            seen[next] = true;
        }
    }
}

void DiscWriter::navigationPack() {
    mux_.packHeader();
    mux_.systemHeader(1, 5);
    const std::size_t left = static_cast<std::size_t>(kPackSize - mux_.offset() % kPackSize);
    mux_.skipPacket(0xBF, 980);             // presentation control information
    mux_.skipPacket(0xBF, left - 12 - 980); // data search information
}

void DiscWriter::streamPack(std::size_t stream, bool firstInGroup) {
    const StreamRef ref = kDiscStreams[stream];
    mux_.packHeader();
    PesOptions options;
    std::size_t most = kPackSize;
    if (ref.streamId == 0xFD) {
        options.extension2(0x55);
        if (videoPacks_++ % 4 == 0) {
            options.ptsDts();
        } else {
            options.noTimestamps();
        }
    } else if (ref.substreamId >= 0x20 && ref.substreamId <= 0x3F) {
        most = 700;
    }
    if (firstInGroup) {
        options.pstd();
    }
    mux_.fillPack(ref, most, options, kPackSize);
}

} // namespace quorvel::testmux
