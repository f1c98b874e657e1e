// A source that reads another ahead on a thread of its own, so that reading from the system
// goes on while the caller works through the bytes.
#pragma once

#include "platform/ByteStreams.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>

namespace quorvel {

// readView() hands out the wrapped source from stretches of kReadAhead bytes that a thread of
// this source's own reads up to kStretchesAhead ahead; a stretch lies still until the read
// after overwritesOnNextRead(), long enough for the outputs to write from there. position()
// counts only the bytes handed out, and size() is the wrapped source's size as taken right
// after the read that brought the current stretch (anew when no stretch is held). A plain
// read() stops the reading ahead, puts the wrapped source back after the last byte handed out
// and reads from there on the caller's thread.
// What the wrapped source raises while it is read ahead is raised where the next byte would
// have come, after the bytes read before it, and again by every read after it.
class ReadAheadSource : public ByteSource {
public:
    // A stretch is also what a demux's outputs hand to the system at once: the system's cost
    // per byte of a write falls markedly from 256 KiB to 512 KiB.
    static constexpr std::size_t kReadAhead = std::size_t{512} << 10;
    // Four, two MiB: a reader that has filled them all is woken to fill two while the caller
    // still has one in hand, since waking a processor gone idle can take longer than the
    // caller's work on a stretch (converting to WAV, say).
    static constexpr std::size_t kStretchesAhead = 4;

    explicit ReadAheadSource(std::unique_ptr<SeekableSource> source);
    ~ReadAheadSource() override;
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::int64_t position() const override;
    std::int64_t size() const override;
    std::span<const std::uint8_t> readView(std::uint8_t* buffer, std::size_t n) override;
    bool overwritesOnNextRead() const override { return ahead_ == aheadSize_; }

private:
    class Reader;

    // Stops the reading thread and puts the wrapped source back after the last byte handed
    // out.
    void stopReadingAhead();

    std::unique_ptr<SeekableSource> source_;
    std::unique_ptr<Reader> reader_;
    // The stretch being handed out: bytes ahead_ to aheadSize_ of aheadData_, ending at
    // position aheadEnd_ in a source of aheadSourceSize_ bytes.
    const std::uint8_t* aheadData_ = nullptr;
    std::size_t ahead_ = 0;
    std::size_t aheadSize_ = 0;
    std::int64_t aheadEnd_ = 0;
    std::int64_t aheadSourceSize_ = 0;
    // What a read ahead raised, once the bytes before it are handed out.
    std::exception_ptr failure_;
};

} // namespace quorvel
