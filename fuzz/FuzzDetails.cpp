// The stream parsers over any bytes: the first byte picks the stream type, the rest is a cut
// input (FuzzInput.h). The details and the format-change warning are the same whether the
// stream arrives whole or in the pieces the cuts make, and every piece is held in storage of
// exactly its size, so that a read past it is a fault the address sanitizer reports.
#include "engine/StreamDetails.h"
#include "fuzz/FuzzInput.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace {

using quorvel::StreamKind;
using quorvel::StreamType;

struct Fed {
    std::optional<quorvel::StreamDetails> details;
    int changes = 0;
};

Fed feed(StreamType type, const std::vector<std::span<const std::uint8_t>>& pieces) {
    const StreamKind kind = quorvel::kindOf(type);
    quorvel::DetailsReader reader;
    Fed fed;
    bool first = true;
    for (const auto piece : pieces) {
        const std::vector<std::uint8_t> held(piece.begin(), piece.end());
        if (reader.payload(kind, 1, type, {}, first, held.data(), held.size())) {
            ++fed.changes;
        }
        first = false;
    }
    fed.details = reader.details(kind, 1);
    return fed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The types whose details come from their payload (LPCM's come from its packet header).
    constexpr std::array<StreamType, 8> kTypes{StreamType::Mpeg2Video, StreamType::H264Video,
                                               StreamType::Vc1Video,   StreamType::DD,
                                               StreamType::DDPlus,     StreamType::DtsHd,
                                               StreamType::Mlp,        StreamType::Subpicture};
    if (size == 0) {
        return 0;
    }
    const StreamType type = kTypes[data[0] % kTypes.size()];
    const quorvel::fuzz::CutInput input = quorvel::fuzz::cutInput(data + 1, size - 1);
    const Fed whole = feed(type, {input.bytes});
    const Fed cut = feed(type, input.pieces());
    if (whole.details != cut.details || whole.changes != cut.changes || whole.changes > 1) {
        std::abort();
    }
    if (whole.details) {
        (void)quorvel::detailsLine(*whole.details);
        (void)quorvel::trackNameFromDetails(*whole.details);
    }
    return 0;
}
