// POSIX and Windows back ends of the file streams.
#include "FileStreams.h"

#ifdef _WIN32
#include "WindowsText.h"
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {

namespace {

// A write that took none of the bytes without the system naming an error.
[[maybe_unused]] constexpr const char* kNothingWritten = "the system took none of the bytes";

} // namespace

#ifdef _WIN32

namespace {

HANDLE asHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

} // namespace

SourceFile::SourceFile(const std::string& path) : path_(path), handle_(0) {
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw FileError("Cannot open file \"" + path + "\". " + systemReason(GetLastError()));
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

SourceFile::~SourceFile() {
    CloseHandle(asHandle(handle_));
}

std::size_t SourceFile::read(std::uint8_t* buffer, std::size_t n) {
    DWORD got = 0;
    if (!ReadFile(asHandle(handle_), buffer, static_cast<DWORD>(n), &got, nullptr)) {
        return 0;
    }
    return got;
}

std::int64_t SourceFile::position() const {
    LARGE_INTEGER zero{}, pos{};
    SetFilePointerEx(asHandle(handle_), zero, &pos, FILE_CURRENT);
    return pos.QuadPart;
}

std::int64_t SourceFile::size() const {
    LARGE_INTEGER size{};
    GetFileSizeEx(asHandle(handle_), &size);
    return size.QuadPart;
}

OutputFile::OutputFile(const std::string& path) : path_(path), handle_(0) {
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw FileError("Cannot create file \"" + path + "\". " + systemReason(GetLastError()));
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

void OutputFile::close() {
    CloseHandle(asHandle(handle_));
}

void OutputFile::writeThrough(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        DWORD done = 0;
        const DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        if (!WriteFile(asHandle(handle_), data, chunk, &done, nullptr)) {
            throw WriteError(path_, systemReason(GetLastError()));
        }
        if (done == 0) {
            throw WriteError(path_, kNothingWritten);
        }
        data += done;
        n -= done;
    }
}

void OutputFile::overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    flush();
    LARGE_INTEGER zero{}, end{}, at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(asHandle(handle_), zero, &end, FILE_CURRENT) ||
        !SetFilePointerEx(asHandle(handle_), at, nullptr, FILE_BEGIN)) {
        throw WriteError(path_, systemReason(GetLastError()));
    }
    struct Back {
        HANDLE handle;
        LARGE_INTEGER end;
        ~Back() { SetFilePointerEx(handle, end, nullptr, FILE_BEGIN); }
    } back{asHandle(handle_), end};
    writeThrough(data, n);
}

std::uint64_t OutputFile::length() const {
    LARGE_INTEGER zero{}, end{};
    SetFilePointerEx(asHandle(handle_), zero, &end, FILE_CURRENT);
    return static_cast<std::uint64_t>(end.QuadPart);
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

#else

namespace {

int fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Holds the file for this opener alone: a second opener of this program fails, as on a
// system with mandatory share modes.
void lockExclusively(int descriptor, const std::string& path, const char* verb) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw FileError(std::string("Cannot ") + verb + " file \"" + path + "\". " +
                        (error == EWOULDBLOCK ? "The file is in use by another process."
                                              : std::strerror(error)));
    }
}

} // namespace

SourceFile::SourceFile(const std::string& path) : path_(path), handle_(-1) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw FileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    }
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        throw FileError("Cannot open file \"" + path + "\". " + std::strerror(EISDIR));
    }
    lockExclusively(descriptor, path, "open");
    handle_ = descriptor;
}

SourceFile::~SourceFile() {
    ::close(fd(handle_));
}

std::size_t SourceFile::read(std::uint8_t* buffer, std::size_t n) {
    std::size_t total = 0;
    while (total < n) {
        const ssize_t got = ::read(fd(handle_), buffer + total, n - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // end of file, or a read error: the caller sees fewer bytes
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

std::int64_t SourceFile::position() const {
    return static_cast<std::int64_t>(::lseek(fd(handle_), 0, SEEK_CUR));
}

std::int64_t SourceFile::size() const {
    struct stat info {};
    if (fstat(fd(handle_), &info) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(info.st_size);
}

OutputFile::OutputFile(const std::string& path) : path_(path), handle_(-1) {
    // Take the lock before truncating, so that a file another opener holds keeps its data.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        throw FileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    }
    lockExclusively(descriptor, path, "create");
    // Only a regular file has contents to drop: a device such as /dev/null cannot be truncated.
    struct stat info {};
    const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && ::ftruncate(descriptor, 0) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw FileError("Cannot create file \"" + path + "\". " + std::strerror(error));
    }
    handle_ = descriptor;
}

void OutputFile::close() {
    ::close(fd(handle_));
}

void OutputFile::writeThrough(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd(handle_), data, n);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            throw WriteError(path_, std::strerror(errno));
        }
        if (done == 0) {
            throw WriteError(path_, kNothingWritten);
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

void OutputFile::overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    flush();
    auto at = static_cast<off_t>(offset);
    while (n > 0) {
        const ssize_t done = ::pwrite(fd(handle_), data, n, at);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            throw WriteError(path_, std::strerror(errno));
        }
        if (done == 0) {
            throw WriteError(path_, kNothingWritten);
        }
        data += done;
        at += done;
        n -= static_cast<std::size_t>(done);
    }
}

std::uint64_t OutputFile::length() const {
    const off_t end = ::lseek(fd(handle_), 0, SEEK_CUR);
    return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

#endif

// The buffering is the same on every system.

OutputFile::~OutputFile() {
    try {
        flush();
    } catch (const FileError&) {
        // The error was the caller's to see while it could; what fits on the disk is there.
    }
    close();
}

void OutputFile::write(const std::uint8_t* data, std::size_t n) {
    if (buffer_.size() + n > kOutputBufferSize) {
        flush();
    }
    if (n >= kOutputBufferSize) {
        writeThrough(data, n);
        return;
    }
    if (buffer_.capacity() == 0) {
        buffer_.reserve(kOutputBufferSize);
    }
    buffer_.insert(buffer_.end(), data, data + n);
}

void OutputFile::flush() {
    if (buffer_.empty()) {
        return;
    }
    // Whatever happens, these bytes are handed on once: a failure is not repeated later.
    struct Emptied {
        std::vector<std::uint8_t>& buffer;
        ~Emptied() { buffer.clear(); }
    } emptied{buffer_};
    writeThrough(buffer_.data(), buffer_.size());
}

} // namespace quorvel
