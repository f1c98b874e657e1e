// File streams with the open modes the tool needs: sources shared among readers and read
// ahead, outputs created anew and held exclusively, 64-bit sizes, and errors that carry the
// user's text. Each system's back end is a file of its own (PosixFileStreams.cpp,
// WindowsFileStreams.cpp).
#pragma once

#include "platform/ByteStreams.h"
#include "platform/ReadAhead.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace quorvel {

// A file opened for reading only, shared with any other reader; an output of this program
// cannot open it meanwhile, so a job never overwrites the file it reads. Where the file
// system cannot lock at all, the file is opened without the lock. Only a regular file opens:
// a FIFO or a device has no size to read up to (and a FIFO's writer may never come), so a
// pass over one would end at a guess.
// A read that the system fails raises ReadError, with the file and the system's reason; the
// bytes read before it are handed out first, and every read after it raises it again.
class FileSource final : public SeekableSource {
public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::int64_t position() const override;
    std::int64_t size() const override;
    void seek(std::int64_t position) override;
    const std::string& path() const { return path_; }

private:
    // The system's code for a failed read: errno, or GetLastError() on Windows.
    using SystemCode = std::uint32_t;

    // Reads until n bytes, the end of the file or a failure, whose code goes to `failure`.
    std::size_t readFromSystem(std::uint8_t* buffer, std::size_t n, SystemCode& failure);
    [[noreturn]] void raiseReadError(SystemCode failure) const;
    void close();

    std::string path_;
    std::intptr_t handle_;
    // A read failed after the bytes handed out last: raised by every read from now on.
    SystemCode pendingFailure_ = 0;
};

// A source file as the engine reads it: a FileSource behind the read-ahead, so that its views
// come from stretches a thread of their own reads from the system meanwhile.
class SourceFile final : public ReadAheadSource {
public:
    explicit SourceFile(const std::string& path)
        : ReadAheadSource(std::make_unique<FileSource>(path)) {}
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
    std::size_t readBack(std::uint64_t offset, std::uint8_t* data, std::size_t n) override;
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
