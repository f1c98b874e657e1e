// What the file streams do alike on every system: a source's reads that keep a failure, and
// an output's gathering of writes.
#include "platform/FileStreams.h"
#include "platform/ScopeExit.h"

#include <cstring>

namespace quorvel {

FileSource::~FileSource() {
    close();
}

std::size_t FileSource::read(std::uint8_t* buffer, std::size_t n) {
    if (pendingFailure_ != 0) {
        raiseReadError(pendingFailure_);
    }
    const std::size_t got = readFromSystem(buffer, n, pendingFailure_);
    if (got == 0 && pendingFailure_ != 0) {
        raiseReadError(pendingFailure_);
    }
    return got;
}

OutputFile::~OutputFile() {
    try {
        flush();
    } catch (const FileError&) {
        // The error was the caller's to see while it could; what fits on the disk is there.
    }
    close();
}

void OutputFile::write(const std::uint8_t* data, std::size_t n) {
    release();
    copyIn(data, n);
}

void OutputFile::copyIn(const std::uint8_t* data, std::size_t n) {
    if (buffered_ + n > capacity_) {
        writeGathered();
    }
    if (n >= kOutputBufferSize) {
        writeThrough(data, n);
        return;
    }
    std::memcpy(freeSpace(), data, n);
    buffered_ += n;
}

std::uint8_t* OutputFile::freeSpace() {
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
    }
    return buffer_.get() + buffered_;
}

std::uint8_t* OutputFile::room(std::size_t n) {
    if (n > kOutputBufferSize) {
        return nullptr;
    }
    release();
    if (buffered_ + n > capacity_) {
        writeGathered();
    }
    // Grown once, while empty: nothing in it has to move.
    if (capacity_ < kMadeBufferSize && buffered_ == 0) {
        capacity_ = kMadeBufferSize;
        buffer_.reset();
    }
    return freeSpace();
}

void OutputFile::commit(std::size_t n) {
    buffered_ += n;
}

void OutputFile::lend(const std::uint8_t* data, std::size_t n) {
    if (lent_.size() == kMaxPieces) {
        writeGathered();
    }
    lent_.push_back({data, n});
    lentSize_ += n;
}

void OutputFile::release() {
    if (lent_.empty()) {
        return;
    }
    if (lentSize_ >= kStraightThrough || buffered_ + lentSize_ > capacity_) {
        writeGathered();
        return;
    }
    // All of it fits beside what the buffer holds, so no copy below hands the buffer on
    // while these pieces are still listed.
    for (const Piece& piece : lent_) {
        copyIn(piece.data, piece.size);
    }
    lent_.clear();
    lentSize_ = 0;
}

void OutputFile::flush() {
    writeGathered();
}

void OutputFile::writeGathered() {
    if (buffered_ == 0 && lent_.empty()) {
        return;
    }
    // Whatever happens, these bytes are handed on once: a failure is not repeated later.
    const ScopeExit emptied([this] {
        buffered_ = 0;
        lent_.clear();
        lentSize_ = 0;
    });
    if (lent_.empty()) {
        writeThrough(buffer_.get(), buffered_);
        return;
    }
    if (buffered_ > 0) {
        lent_.insert(lent_.begin(), Piece{buffer_.get(), buffered_});
    }
    writePieces(lent_);
}

} // namespace quorvel
