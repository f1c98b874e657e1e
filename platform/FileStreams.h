// File streams with the open modes the tool needs: sources shared among readers, outputs
// created anew and held exclusively, 64-bit sizes, and errors that carry the user's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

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

class PlatformFile;

// A file opened for reading only, shared with any other reader; an output of this program
// cannot open it meanwhile, so a job never overwrites the file it reads. Where the file
// system cannot lock at all, the file is opened without the lock. Only a regular file opens:
// a FIFO or a device has no size to read up to (and a FIFO's writer may never come), so a
// pass over one would end at a guess.
// A read that the system fails raises ReadError, with the file and the system's reason; the
// bytes handed out before it stay as they were.
// readView() hands out the file from stretches of kReadAhead bytes that a thread of the
// source's own reads up to kStretchesAhead ahead, so that reading from the system goes on
// while the caller works through the bytes; a stretch lies still until the read after
// overwritesOnNextRead(), long enough for the outputs to write from there. position()
// counts only the bytes handed out, and size() is the file's size as taken right after the
// system read that brought the current stretch (anew when no stretch is held).
class SourceFile final : public ByteSource {
public:
    // A stretch is also what a demux's outputs hand to the system at once: the system's cost
    // per byte of a write falls markedly from 256 KiB to 512 KiB.
    static constexpr std::size_t kReadAhead = std::size_t{512} << 10;
    // Four, two MiB: a reader that has filled them all is woken to fill two while the caller
    // still has one in hand, since waking a processor gone idle can take longer than the
    // caller's work on a stretch (converting to WAV, say).
    static constexpr std::size_t kStretchesAhead = 4;

    explicit SourceFile(const std::string& path);
    ~SourceFile() override;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Goes on from the last byte handed out, reading on the caller's thread.
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::int64_t position() const override;
    std::int64_t size() const override;
    std::span<const std::uint8_t> readView(std::uint8_t* buffer, std::size_t n) override;
    bool overwritesOnNextRead() const override { return ahead_ == aheadSize_; }
    const std::string& path() const { return path_; }

private:
    class ReadAhead;

    // The system's code for a failed read: errno, or GetLastError() on Windows.
    using SystemCode = std::uint32_t;

    // Reads until n bytes, the end of the file or a failure, whose code goes to `failure`.
    std::size_t readFromSystem(std::uint8_t* buffer, std::size_t n, SystemCode& failure);
    [[noreturn]] void raiseReadError(SystemCode failure) const;
    std::int64_t systemPosition() const;
    void seekSystem(std::int64_t position);
    std::int64_t systemSize() const;
    // Stops the reading thread and puts the system's position back after the last byte
    // handed out.
    void stopReadingAhead();
    void close();

    std::string path_;
    std::intptr_t handle_;
    std::unique_ptr<ReadAhead> readAhead_;
    // The stretch being handed out: bytes ahead_ to aheadSize_ of aheadData_, ending at file
    // position aheadEnd_ in a file of aheadFileSize_ bytes.
    const std::uint8_t* aheadData_ = nullptr;
    std::size_t ahead_ = 0;
    std::size_t aheadSize_ = 0;
    std::int64_t aheadEnd_ = 0;
    std::int64_t aheadFileSize_ = 0;
    // A read failed after the bytes not yet handed out: raised when they are used up.
    SystemCode pendingFailure_ = 0;
};

// A file created anew (replacing any file of that name), held exclusively, read and write.
// Writes are gathered into a buffer of kOutputBufferSize bytes (kMadeBufferSize once bytes
// are made in it through room()): a demux pass hands over a few kilobytes per packet, and
// one system call per packet would cost more than the copy.
// Lent bytes are only noted; at release() a large share goes to the system in one gathered
// write straight from where it lies, a small one is copied into the buffer.
// A failed write raises "Stream write error" from the write, release or flush that hands the
// data on; the destructor hands on what is left and keeps quiet about a failure, so a file
// closed on an error path still holds everything written before it.
class OutputFile final : public RewritableSink {
public:
    static constexpr std::size_t kOutputBufferSize = std::size_t{256} << 10;
    // The buffer of an output that makes its bytes in room(), a converting writer whose
    // whole stream passes through it: larger writes cost the system less per byte, and
    // such outputs are few.
    static constexpr std::size_t kMadeBufferSize = std::size_t{1} << 20;
    // Lent bytes of at least this many go straight to the system at release().
    static constexpr std::size_t kStraightThrough = std::size_t{64} << 10;

    explicit OutputFile(const std::string& path);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const std::uint8_t* data, std::size_t n) override;
    void flush() override;
    void overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t n) override;
    std::uint64_t length() const override;
    void lend(const std::uint8_t* data, std::size_t n) override;
    void release() override;
    // Room in the buffer itself, for any n up to kOutputBufferSize.
    std::uint8_t* room(std::size_t n) override;
    void commit(std::size_t n) override;
    const std::string& path() const { return path_; }

private:
    struct Piece {
        const std::uint8_t* data;
        std::size_t size;
    };
    static constexpr std::size_t kMaxPieces = 512;

    void copyIn(const std::uint8_t* data, std::size_t n);
    std::uint8_t* freeSpace();
    void writeThrough(const std::uint8_t* data, std::size_t n);
    // Hands on the buffer, then the lent pieces, in as few system calls as it can.
    void writeGathered();
    void writePieces(std::vector<Piece>& pieces);
    void close();

    std::string path_;
    std::intptr_t handle_;
    // Allocated at the first write, of capacity_ bytes; buffered_ bytes of it are in use.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = kOutputBufferSize;
    std::size_t buffered_ = 0;
    std::vector<Piece> lent_;
    std::size_t lentSize_ = 0;
};

// Whether a file of this name exists (a folder does not count).
bool fileExists(const std::string& path);

// The names of the entries of a folder, in no particular order; none when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

#ifndef _WIN32
// The call a source takes its shared lock with, flock by default. A test puts in one that
// fails as a file system without locks does; the call it replaces is returned.
using SourceLockCall = int (*)(int descriptor, int operation);
SourceLockCall replaceSourceLockCall(SourceLockCall call);
// The call a source reads with, ::read by default; a test puts in one that fails as a
// damaged disc does.
using SourceReadCall = ssize_t (*)(int descriptor, void* buffer, std::size_t n);
SourceReadCall replaceSourceReadCall(SourceReadCall call);
#endif

} // namespace quorvel
