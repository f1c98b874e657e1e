// What the engine reads from and writes to: byte sources and sinks, and the errors whose
// text is the one the user sees. The files behind them are in FileStreams.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorvel {

// Raised by the platform layer; what() is the text the user sees.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kStreamWriteError = "Stream write error";
inline constexpr const char* kStreamReadError = "Stream read error";

// A read or write that the system failed. Its text starts with the words every face has
// shown for it ("Stream write error") and goes on with the file and the system's reason,
// `Stream write error: "out/FEATURE_1.DD.stream.00.mpa": No space left on device`, so that
// the window's error report and the command line say the same.
class StreamError : public FileError {
public:
    StreamError(const char* words, std::string path, std::string reason)
        : FileError(std::string(words) + ": \"" + path + "\": " + reason), path_(std::move(path)),
          reason_(std::move(reason)) {}
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

class WriteError : public StreamError {
public:
    WriteError(std::string path, std::string reason)
        : StreamError(kStreamWriteError, std::move(path), std::move(reason)) {}
};

class ReadError : public StreamError {
public:
    ReadError(std::string path, std::string reason)
        : StreamError(kStreamReadError, std::move(path), std::move(reason)) {}
};

// Something the engine can read blocks from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns how many were read (0 at the end). A source that can tell
    // a failed read from the end raises ReadError instead.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t n) = 0;
    virtual std::int64_t position() const = 0;
    // Read anew on each call: a file may grow or shrink while it is read.
    virtual std::int64_t size() const = 0;
    // Reads up to n bytes for the caller to look at where they lie: in `buffer` (room for n
    // bytes), or in storage of the source's own when that saves a copy. The bytes stay as
    // they are until a later read that overwritesOnNextRead() announces.
    virtual std::span<const std::uint8_t> readView(std::uint8_t* buffer, std::size_t n) {
        return {buffer, read(buffer, n)};
    }
    // Whether the next readView() may overwrite the bytes of the views handed out so far.
    virtual bool overwritesOnNextRead() const { return true; }
};

// A source that can be moved to any position: what a layer in front of it needs to give back
// the bytes it has read ahead. Its reads and sizes may come from another thread than the one
// that made it, one thread at a time.
class SeekableSource : public ByteSource {
public:
    virtual void seek(std::int64_t position) = 0;
};

// Something payload can be appended to. A write takes all n bytes or throws.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const std::uint8_t* data, std::size_t n) = 0;
    // Hands on what the sink holds back; raises as a write does.
    virtual void flush() {}
    // Appends n bytes that stay as they are until release(): a sink may keep a pointer to
    // them instead of a copy. Raises as a write does.
    virtual void lend(const std::uint8_t* data, std::size_t n) { write(data, n); }
    // The lent bytes are about to change: hand them on or copy them now.
    virtual void release() {}
    // Storage for up to n bytes to be made in place, after everything appended so far, or
    // nothing where the sink has none to offer: a converting writer then fills its own.
    // commit(k) appends the first k bytes made there. Raises as a write does.
    virtual std::uint8_t* room(std::size_t /*n*/) { return nullptr; }
    virtual void commit(std::size_t /*n*/) {}
    // Reads back up to n of the bytes given so far, from `offset`, after handing on what it
    // holds back: what a job needs of an output it still has open (which no second open may
    // share on Windows). Returns how many it read; a sink that keeps nothing readable, 0.
    virtual std::size_t readBack(std::uint64_t /*offset*/, std::uint8_t* /*data*/,
                                 std::size_t /*n*/) {
        return 0;
    }
};

// An output whose first bytes can be written again once the rest is known: a header whose
// sizes are patched when the file is closed.
class RewritableSink : public ByteSink {
public:
    // Hands on what is held back, then writes these bytes over the file's bytes at `offset`.
    virtual void overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t n) = 0;
    // Bytes that have reached the file (those held back not counted).
    virtual std::uint64_t length() const = 0;
};

} // namespace quorvel
