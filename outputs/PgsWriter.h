// Blu-ray PGS subtitle streams (.sup): display sets that show a picture and sets that
// clear it, written to a byte sink.
#pragma once

#include "outputs/Subpicture.h"
#include "platform/FileStreams.h"

#include <cstdint>
#include <vector>

namespace quorvel {

// The segment types of a display set.
enum class PgsSegment : std::uint8_t {
    Palette = 0x14,
    Object = 0x15,
    Composition = 0x16,
    Window = 0x17,
    End = 0x80,
};

// The largest segment body the 16-bit size field allows.
inline constexpr std::size_t kPgsSegmentMax = 0xFFFF;

// A line of palette indices in the PGS run-length form, ended by 00 00.
void appendPgsLine(std::vector<std::uint8_t>& out, const std::uint8_t* pixels, int width);
// Every line of a picture in the runs form, the same bytes as appendPgsLine gives line by
// line for its pixels.
void appendPgsRunLines(std::vector<std::uint8_t>& out, const SubpicturePicture& picture);

class PgsWriter {
public:
    // The composition (the video's picture) is width x height.
    PgsWriter(ByteSink& out, int width, int height) : out_(out), width_(width), height_(height) {}

    // A display set at `pts` (90 kHz ticks, kept to 32 bits): composition with the picture's
    // object at its place (forced when the picture is), its window, its palette, the object
    // split over as many segments as it needs, end.
    void show(std::uint64_t pts, const SubpicturePicture& picture);
    // A display set at `pts` that removes what the last one showed.
    void clear(std::uint64_t pts);

    // The composition's size, before the first display set.
    void setPictureSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void segment(std::uint64_t pts, PgsSegment type, const std::vector<std::uint8_t>& body);
    void segment(std::uint64_t pts, PgsSegment type, const std::uint8_t* body, std::size_t size);
    // The segment's header alone, for a body handed on in pieces after it.
    void segmentHeader(std::uint64_t pts, PgsSegment type, std::size_t bodySize);
    // The object split over as many segments as it needs.
    void object(std::uint64_t pts, const SubpicturePicture& picture);
    void composition(std::uint64_t pts, bool shows, bool forced, int x, int y);
    void window(std::uint64_t pts);

    ByteSink& out_;
    int width_;
    int height_;
    std::uint16_t compositionNumber_ = 0;
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    } window_;
    std::vector<std::uint8_t> body_;
    std::vector<std::uint8_t> object_; // the object's lines, unless the picture brings them
};

} // namespace quorvel
