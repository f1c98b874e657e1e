// The scanner over any bytes, fed whole, fed in pieces cut where the fuzzer chooses and fed a
// byte at a time: the streams found, the payload and time stamps handed over and the state
// left behind must be the same, and every stretch must lie inside the block it was handed
// from.
#include "engine/Scanner.h"
#include "fuzz/FuzzInput.h"

#include <array>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace quorvel;

// What decides where a stretch of payload goes.
using Route = std::tuple<PacketKindType, std::int32_t, std::int32_t, std::int32_t>;

Route routeOf(const ScannerState& state) {
    return {state.PacketKind, state.VideoSlot, state.AudioSlot, state.SubpictureSlot};
}

struct Stretch {
    Route route;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Stretch&) const = default;
};

struct Found {
    StreamType type;
    int slot;
    StreamCode code;
    bool operator==(const Found&) const = default;
};

class Recorder final : public ScanListener {
public:
    // The block being scanned; every stretch must lie inside it.
    std::span<const std::uint8_t> block;
    std::vector<Found> found;
    std::vector<std::pair<Route, std::uint64_t>> times;
    // Payload by route; stretches of one route that follow each other are joined, so that
    // a packet handed over in several blocks compares equal to one handed over at once.
    std::vector<Stretch> stretches;

    void streamFound(StreamType type, int slot, StreamCode code) override {
        found.push_back({type, slot, code});
    }

    void presentationTime(const ScannerState& state, std::uint64_t pts) override {
        times.emplace_back(routeOf(state), pts);
    }

    void payload(const ScannerState& state, const std::uint8_t* data, std::size_t n) override {
        if (n == 0 || data < block.data() || data + n > block.data() + block.size()) {
            std::abort(); // a stretch outside its block, or an empty one
        }
        const Route route = routeOf(state);
        if (stretches.empty() || stretches.back().route != route) {
            stretches.push_back({route, {}});
        }
        stretches.back().bytes.insert(stretches.back().bytes.end(), data, data + n);
    }
};

// `pieces` fed one after the other, each in a buffer of its own so that a stretch reaching
// past its piece would be caught by the check above or by AddressSanitizer.
void scan(const std::vector<std::span<const std::uint8_t>>& pieces, ScannerState& state,
          Recorder& recorder) {
    for (const auto piece : pieces) {
        const std::vector<std::uint8_t> block(piece.begin(), piece.end());
        recorder.block = block;
        scanBlock(state, block.data(), block.size(), recorder);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CutInput input = fuzz::cutInput(data, size);

    ScannerState wholeState;
    Recorder whole;
    scan({input.bytes}, wholeState, whole);

    ScannerState cutState;
    Recorder cut;
    scan(input.pieces(), cutState, cut);

    // A byte at a time, every rule sees every byte: nothing is left for the runs over
    // payload and over the bytes between packets to take at once.
    ScannerState byteState;
    Recorder byByte;
    for (const std::uint8_t byte : input.bytes) {
        const std::array<std::uint8_t, 1> block{byte};
        byByte.block = block;
        scanBlock(byteState, block.data(), block.size(), byByte);
    }

    const std::pair<const Recorder*, const ScannerState*> runs[] = {{&cut, &cutState},
                                                                    {&byByte, &byteState}};
    for (const auto& [recorder, state] : runs) {
        if (!(recorder->found == whole.found) || !(recorder->stretches == whole.stretches) ||
            recorder->times != whole.times || !(*state == wholeState)) {
            std::abort();
        }
    }
    return 0;
}
