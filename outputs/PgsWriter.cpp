// PGS display sets from decoded subpictures.
#include "outputs/PgsWriter.h"

#include "outputs/PgsRunCode.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvel {

namespace {

// Turns a decoded subpicture into a PGS display set: composition, window, palette, object data and
// end, each segment behind a 13-byte header with big-endian numbers. Pixels or runs are first
// coded into lines of run codes, unless the picture already brings such lines, and the result is
// split over as many object segments as it needs. show() remembers the picture's area, and clear()
// writes that area again with no object in it, so clear() belongs after a show(). The segment
// bodies share one scratch buffer, which must be written out before the next body is begun.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// put16() keeps the low 16 bits by its casts, so the value needs no masking: 0x012345 becomes 01
// 23 45.
void put24(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    put16(out, value);
}

// Two letters, 4 bytes of time, 4 of decoding time, 1 of type and 2 of body size make 13;
// putSegmentHeader() must fill exactly these.
constexpr std::size_t kSegmentHeader = 13;
// The first object segment's own header: object, version, sequence flags, data length, size.
constexpr std::size_t kFirstObjectHeader = 11;
// Object number (2 bytes), version and sequence flags. The first segment adds 3 bytes of data
// length and 4 of size to reach 11.
constexpr std::size_t kNextObjectHeader = 4;

// Writes the low `bytes` bytes of `value` at `p`, most significant first, and gives their end.
std::uint8_t* putBigEndian(std::uint8_t* p, std::uint32_t value, int bytes) {
    // Counts down so that the highest byte goes first: 0x1234 in 2 bytes is shifted by 8, then by
    // 0, giving 12 34.
    for (int i = bytes - 1; i >= 0; --i) {
        *p++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return p;
}

std::uint8_t* putSegmentHeader(std::uint8_t* p, std::uint64_t pts, PgsSegment type,
                               std::size_t bodySize) {
    *p++ = 'P';
    *p++ = 'G';
    // The field takes the low 32 bits of the time; 0x100000005 is written as 5.
    p = putBigEndian(p, static_cast<std::uint32_t>(pts), 4);
    p = putBigEndian(p, 0, 4); // decoding time: none
    *p++ = static_cast<std::uint8_t>(type);
    // The size field has 16 bits, so a body may hold at most 65535 bytes.
    return putBigEndian(p, static_cast<std::uint32_t>(bodySize), 2);
}

// Where the run of `colour` from `from` ends, `limit` at the latest: eight pixels at a time,
// as long transparent runs make up most of a subtitle's picture.
const std::uint8_t* runEnd(const std::uint8_t* from, const std::uint8_t* limit,
                           std::uint8_t colour) {
    // The product repeats the colour in all eight bytes: 5 becomes 0x0505050505050505. With equal
    // bytes, the machine's byte order does not matter.
    const std::uint64_t eight = 0x0101010101010101ull * colour;
    while (limit - from >= 8) {
        std::uint64_t word = 0;
        // Copying lets the word start at an address that is not aligned to eight.
        std::memcpy(&word, from, sizeof word);
        if (word != eight) {
            break;
        }
        from += 8;
    }
    // Finds the exact end inside the word that differed, or in the last bytes, too few for a word.
    while (from < limit && *from == colour) {
        ++from;
    }
    return from;
}

} // namespace

// Codes one row as its runs followed by an end mark. The search starts one pixel on, so a run has
// at least one pixel and x advances; the limit keeps it within the row and within what one code
// holds.
void appendPgsLine(std::vector<std::uint8_t>& out, const std::uint8_t* pixels, int width) {
    int x = 0;
    std::uint8_t code[kPgsRunCodeMost];
    while (x < width) {
        const std::uint8_t colour = pixels[x];
        const std::uint8_t* start = pixels + x;
        const int run = static_cast<int>(
            runEnd(start + 1, pixels + std::min(width, x + static_cast<int>(kPgsRunMax)), colour) -
            start);
        x += run;
        // putPgsRun() fills all four bytes of code, but its returned end limits what is inserted
        // to the bytes that belong to the run.
        out.insert(out.end(), code, putPgsRun(code, colour, static_cast<unsigned>(run)));
    }
    // Two zero bytes end the line. A run code cannot be mistaken for them, as its second byte is
    // non-zero for a run of one pixel or more.
    out.push_back(0);
    out.push_back(0);
}

void appendPgsRunLines(std::vector<std::uint8_t>& out, const SubpicturePicture& picture) {
    const auto& fields = picture.fieldRuns;
    // A run longer than one code holds takes several.
    const std::size_t codesPerRun = 1 + static_cast<std::size_t>(picture.width) / kPgsRunMax;
    // Upper bound, so that the loop can write through a bare pointer. It relies on no run being
    // longer than the picture is wide. At 720 x 576 with 3000 runs it is 4 * 1 * 3000 + 2 * 576 =
    // 13152 bytes.
    const std::size_t most = kPgsRunCodeMost * codesPerRun * (fields[0].size() + fields[1].size()) +
                             2 * static_cast<std::size_t>(picture.height);
    const std::size_t at = out.size();
    out.resize(at + most);
    std::uint8_t* p = out.data() + at;
    std::array<const PixelRun*, 2> next{fields[0].data(), fields[1].data()};
    const std::array<const PixelRun*, 2> end{next[0] + fields[0].size(),
                                             next[1] + fields[1].size()};
    for (int row = 0; row < picture.height; ++row) {
        // The rows alternate between the two lists: even rows read the first, odd rows the second.
        const std::size_t field = static_cast<std::size_t>(row) & 1;
        // A reference, so that the place reached is kept for this field's next row.
        const PixelRun*& run = next[field];
        // A row ends when its width is filled or its field has no runs left; in the second case
        // the row is cut short, but its end mark is still written.
        for (int x = 0; x < picture.width && run != end[field]; ++run) {
            unsigned left = run->length;
            x += static_cast<int>(left);
            // Strictly greater, so that something is left for the code after the loop: 20000
            // becomes 16383 and 3617, while 16383 stays one code.
            for (; left > kPgsRunMax; left -= kPgsRunMax) {
                p = putPgsRun(p, run->colour, kPgsRunMax);
            }
            p = putPgsRun(p, run->colour, left);
        }
        *p++ = 0;
        *p++ = 0;
    }
    // Drops the part of the bound that was not used.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void PgsWriter::segment(std::uint64_t pts, PgsSegment type, const std::vector<std::uint8_t>& body) {
    segment(pts, type, body.data(), body.size());
}

void PgsWriter::segment(std::uint64_t pts, PgsSegment type, const std::uint8_t* body,
                        std::size_t size) {
    segmentHeader(pts, type, size);
    // The end segment has no body and consists of its header alone.
    if (size > 0) {
        out_.write(body, size);
    }
}

// Separate from segment() so that object() can announce one body and write it in two pieces.
void PgsWriter::segmentHeader(std::uint64_t pts, PgsSegment type, std::size_t bodySize) {
    std::array<std::uint8_t, kSegmentHeader> header;
    putSegmentHeader(header.data(), pts, type, bodySize);
    out_.write(header.data(), header.size());
}

// The body is 11 bytes without an object and 19 with one. The composition number moves on for
// clearings as well as for pictures.
void PgsWriter::composition(std::uint64_t pts, bool shows, bool forced, int x, int y) {
    body_.clear();
    put16(body_, static_cast<std::uint32_t>(width_));
    put16(body_, static_cast<std::uint32_t>(height_));
    body_.push_back(0x10);                // frame rate: unused by readers
    put16(body_, compositionNumber_++);   // wraps
    body_.push_back(shows ? 0x80 : 0x00); // epoch start: each picture stands alone
    body_.push_back(0);                   // no palette-only update
    body_.push_back(0);                   // palette 0
    body_.push_back(shows ? 1 : 0);       // objects
    if (shows) {
        put16(body_, 0);                       // object 0
        body_.push_back(0);                    // window 0
        body_.push_back(forced ? 0x40 : 0x00); // not cropped; forced
        put16(body_, static_cast<std::uint32_t>(x));
        put16(body_, static_cast<std::uint32_t>(y));
    }
    segment(pts, PgsSegment::Composition, body_);
}

void PgsWriter::window(std::uint64_t pts) {
    body_.clear();
    // One window, numbered 0, the number that the composition's object refers to.
    body_.push_back(1);
    body_.push_back(0);
    put16(body_, static_cast<std::uint32_t>(window_.x));
    put16(body_, static_cast<std::uint32_t>(window_.y));
    put16(body_, static_cast<std::uint32_t>(window_.width));
    put16(body_, static_cast<std::uint32_t>(window_.height));
    segment(pts, PgsSegment::Window, body_);
}

void PgsWriter::show(std::uint64_t pts, const SubpicturePicture& picture) {
    // Set before window() reads it, and kept for the clear() that follows.
    window_ = {picture.x, picture.y, picture.width, picture.height};
    composition(pts, true, picture.forced, picture.x, picture.y);
    window(pts);

    body_.clear();
    body_.push_back(0); // palette 0
    body_.push_back(0); // version
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
        // An entry takes five bytes, its index first; 16 entries would make a body of 2 + 16 * 5 =
        // 82 bytes. The index has one byte, so 256 entries are the limit.
        const PaletteEntry& e = picture.palette[i];
        body_.insert(body_.end(), {static_cast<std::uint8_t>(i), e.Y, e.Cr, e.Cb, e.alpha});
    }
    segment(pts, PgsSegment::Palette, body_);

    object(pts, picture);
    segment(pts, PgsSegment::End, {});
}

void PgsWriter::object(std::uint64_t pts, const SubpicturePicture& picture) {
    object_.clear();
    if (picture.form == PictureForm::Runs) {
        appendPgsRunLines(object_, picture);
    } else if (picture.form == PictureForm::Pixels) {
        for (int row = 0; row < picture.height; ++row) {
            appendPgsLine(object_,
                          picture.pixels.data() + static_cast<std::size_t>(row) *
                                                      static_cast<std::size_t>(picture.width),
                          picture.width);
        }
    }
    // Lines that come ready coded are used where they are, without a copy into object_.
    const std::vector<std::uint8_t>& lines =
        picture.form == PictureForm::PgsLines ? picture.pgsLines : object_;
    // The first segment holds the data length and the size; the rest carry data only.
    std::size_t done = 0;
    bool first = true;
    // The body runs at least once, so a picture with no line data still gets an object segment.
    do {
        const std::size_t room = kPgsSegmentMax - (first ? kFirstObjectHeader : kNextObjectHeader);
        const std::size_t take = std::min(room, lines.size() - done);
        const bool last = done + take == lines.size();
        body_.clear();
        put16(body_, 0); // object 0
        body_.push_back(0);
        // 0x80 marks the first segment and 0x40 the last. Data that fits in one segment gets 0xC0,
        // and a middle segment gets 0.
        body_.push_back(static_cast<std::uint8_t>((first ? 0x80 : 0) | (last ? 0x40 : 0)));
        if (first) {
            // The stated length includes the 4 bytes of width and height that follow it: 1000
            // bytes of lines are stated as 1004.
            put24(body_, static_cast<std::uint32_t>(lines.size() + 4));
            put16(body_, static_cast<std::uint32_t>(picture.width));
            put16(body_, static_cast<std::uint32_t>(picture.height));
        }
        // The size covers both writes below, the object header in body_ and the line data, which
        // is written straight from its buffer.
        segmentHeader(pts, PgsSegment::Object, body_.size() + take);
        out_.write(body_.data(), body_.size());
        out_.write(lines.data() + done, take);
        done += take;
        first = false;
    } while (done < lines.size());
}

// A composition without objects takes the picture off the screen. The window is the one the last
// show() set.
void PgsWriter::clear(std::uint64_t pts) {
    composition(pts, false, false, 0, 0);
    window(pts);
    segment(pts, PgsSegment::End, {});
}

} // namespace quorvel
