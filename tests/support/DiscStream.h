// Disc-like program streams for demos and benchmarks: 2048-byte packs of one feature's
// streams, as an HD DVD lays them out, written through the test muxer.
#pragma once

#include "tests/support/TestMuxer.h"

#include <array>
#include <cstdint>

namespace quorvel::testmux {

// The feature's streams: VC-1 video (0xFD, extension 0x55); audio DD+ 0xC0, DD 0x81,
// DTS-HD 0x8A, LPCM 0xA3, MLP 0xB4 (audio slots 0 to 4); subpictures 0x20 and 0x21.
inline constexpr std::array<StreamRef, 8> kDiscStreams{{{0xFD},
                                                        {0xBD, 0xC0},
                                                        {0xBD, 0x81},
                                                        {0xBD, 0x8A},
                                                        {0xBD, 0xA3},
                                                        {0xBD, 0xB4},
                                                        {0xBD, 0x20},
                                                        {0xBD, 0x21}}};

inline constexpr std::size_t kPackSize = 2048;
inline constexpr std::size_t kPacksPerGroup = 64; // 128 KiB

// Writes groups of packs. Each group opens with a navigation pack (pack header, system
// header, two private stream 2 packets) and then shares its packs among the streams by fixed
// weights, video taking most. Video packets carry PTS and DTS at the start of each frame,
// the PES extension with extension 2, and a P-STD field in each group's first packet of a
// stream; audio and subpicture packets carry a PTS; subpicture packs are filled up with
// padding packets. The same muxer seed gives the same bytes.
class DiscWriter {
public:
    explicit DiscWriter(Muxer& mux) : mux_(mux) {}
    void writeGroups(std::uint64_t groups);

private:
    void navigationPack();
    void streamPack(std::size_t stream, bool firstInGroup);

    Muxer& mux_;
    std::array<int, kDiscStreams.size()> credit_{};
    std::uint64_t videoPacks_ = 0;
};

} // namespace quorvel::testmux
