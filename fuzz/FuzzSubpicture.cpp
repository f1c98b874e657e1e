// The subpicture unit decoder over any bytes in either form, held in storage of exactly their
// size so that a read outside the unit is a fault: a unit decodes to a picture of its area's
// size, or is refused with the same reason in every picture form; the picture goes through
// the PGS writer in each form and gives the same file.
#include "outputs/PgsWriter.h"
#include "outputs/Subpicture.h"

#include <cstdlib>
#include <vector>

namespace {

// Counts the bytes and sums them by place, enough to tell two writers' files apart.
class NullSink final : public quorvel::ByteSink {
public:
    void write(const std::uint8_t* data, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) {
            sum = sum * 31 + data[i];
        }
        bytes += n;
    }
    std::size_t bytes = 0;
    std::uint64_t sum = 0;
};

// The PGS file of one display set showing the picture, then its clearing.
NullSink pgsOf(const quorvel::SubpicturePicture& picture) {
    NullSink sink;
    quorvel::PgsWriter writer(sink, 4096, 4096);
    writer.show(0, picture);
    writer.clear(1);
    return sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    const std::vector<std::uint8_t> unit(data, data + size);
    (void)subpictureUnitSize(unit);
    auto result = decodeSubpictureUnit(unit);
    auto runs = decodeSubpictureUnit(unit, PictureForm::Runs);
    auto lines = decodeSubpictureUnit(unit, PictureForm::PgsLines);
    if (result.index() != runs.index() || result.index() != lines.index()) {
        std::abort();
    }
    if (auto* picture = std::get_if<SubpicturePicture>(&result)) {
        if (picture->width <= 0 || picture->height <= 0 ||
            picture->pixels.size() != static_cast<std::size_t>(picture->width) *
                                          static_cast<std::size_t>(picture->height)) {
            std::abort();
        }
        const NullSink fromPixels = pgsOf(*picture);
        for (const auto* other : {&runs, &lines}) {
            const NullSink fromOther = pgsOf(std::get<SubpicturePicture>(*other));
            if (fromOther.bytes != fromPixels.bytes || fromOther.sum != fromPixels.sum) {
                std::abort();
            }
        }
    } else if (std::get<std::string>(result) != std::get<std::string>(runs) ||
               std::get<std::string>(result) != std::get<std::string>(lines)) {
        std::abort();
    }
    return 0;
}
