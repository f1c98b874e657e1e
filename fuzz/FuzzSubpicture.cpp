// The subpicture unit decoder over any bytes, held in storage of exactly their size so that
// a read outside the unit is a fault: a unit decodes to a picture of its area's size, or is
// refused; a picture it gives goes through the PGS writer.
#include "outputs/PgsWriter.h"
#include "outputs/Subpicture.h"

#include <cstdlib>
#include <vector>

namespace {

class NullSink final : public quorvel::ByteSink {
public:
    void write(const std::uint8_t*, std::size_t n) override { bytes += n; }
    std::size_t bytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    const std::vector<std::uint8_t> unit(data, data + size);
    (void)subpictureUnitSize(unit);
    auto result = decodeSubpictureUnit(unit);
    if (auto* picture = std::get_if<SubpicturePicture>(&result)) {
        if (picture->width <= 0 || picture->height <= 0 ||
            picture->pixels.size() != static_cast<std::size_t>(picture->width) *
                                          static_cast<std::size_t>(picture->height)) {
            std::abort();
        }
        NullSink sink;
        PgsWriter writer(sink, 4096, 4096);
        writer.show(0, *picture);
        writer.clear(1);
    }
    return 0;
}
