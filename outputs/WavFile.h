// WAV files of LPCM samples: the header, written first and patched when the samples are all
// there, and the writer that keeps header and samples in step.
#pragma once

#include "outputs/LpcmFormat.h"
#include "platform/FileStreams.h"

#include <cstdint>
#include <vector>

namespace quorvel {

// The speaker mask of the channel count's usual layout: mono, stereo, 3.0, quad, 5.0, 5.1,
// 6.1 and 7.1.
std::uint32_t wavChannelMask(int channels);

// Plain PCM for up to two 16-bit channels; WAVE_FORMAT_EXTENSIBLE, with the valid bits and
// the channel mask, for more channels or more bits.
bool wavNeedsExtensible(const LpcmFormat& format);

// The bytes before the samples of a WAV file holding `dataBytes` bytes of samples. Its
// length depends on the format only, so the header can be rewritten in place:
//
//   RIFF size WAVE | JUNK 28 (room for ds64) | fmt  16 or 40 | data size
//
// A file whose RIFF size would pass 32 bits is RF64: "RF64", the ds64 chunk in the room
// the JUNK chunk kept (RIFF size, data size, sample frames, an empty table), and both 32-bit
// sizes 0xFFFFFFFF.
std::vector<std::uint8_t> wavHeader(const LpcmFormat& format, std::uint64_t dataBytes);

// Writes a WAV file into a sink: the header at once, then samples in whole frames, and the
// header's sizes patched by finish() and again, quietly, when the writer goes. The sizes
// written always describe whole frames that have reached the file, even after a failed write.
class WavWriter {
public:
    WavWriter(RewritableSink& file, const LpcmFormat& format);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Sample bytes in the WAV's own order, whole frames only.
    void write(const std::uint8_t* samples, std::size_t n);
    // The file's own storage for up to n sample bytes, or nothing; commit() appends the
    // whole frames made there, as write() would.
    std::uint8_t* room(std::size_t n) { return file_.room(n); }
    void commit(std::size_t n);
    // Hands on what is held back and patches the header; raises as a write does.
    void finish();
    std::uint64_t dataBytes() const { return dataBytes_; }

private:
    RewritableSink& file_;
    LpcmFormat format_;
    std::size_t headerBytes_;
    std::uint64_t dataBytes_ = 0;
};

} // namespace quorvel
