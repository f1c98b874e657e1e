// The POSIX back end of the file streams; on Windows it compiles to nothing.
#ifndef _WIN32

#include "platform/FileStreams.h"
#include "platform/FileStreamsBackEnd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace {

int fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// One write call that takes some bytes: `put()` again after an interrupt, a failure or a
// write that takes nothing raised as the write error of `path`. Returns how many it took.
template <typename Put> std::size_t putSome(const std::string& path, Put put) {
    for (;;) {
        const ssize_t done = put();
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            throw WriteError(path, std::strerror(errno));
        }
        if (done == 0) {
            throw WriteError(path, kNothingWritten);
        }
        return static_cast<std::size_t>(done);
    }
}

// Hands bytes to the system until it has taken them all; `put(data, n, done)` is one write or
// pwrite of what is left, `done` bytes in.
template <typename Put>
void putAll(const std::string& path, const std::uint8_t* data, std::size_t n, Put put) {
    std::size_t written = 0;
    while (written < n) {
        written += putSome(path, [&] { return put(data + written, n - written, written); });
    }
}

SourceLockCall sourceLockCall = &::flock;
SourceReadCall sourceReadCall = &::read;

[[noreturn]] void refuseLock(int descriptor, int error, const std::string& path, const char* verb) {
    ::close(descriptor);
    throw FileError(
        std::string("Cannot ") + verb + " file \"" + path + "\". " +
        (error == EWOULDBLOCK ? "The file is in use by another process." : std::strerror(error)));
}

// Holds the file for this opener alone: a second opener of this program fails, as on a
// system with mandatory share modes.
void lockExclusively(int descriptor, const std::string& path) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        refuseLock(descriptor, errno, path, "create");
    }
}

// Any number of readers share the file; only an output's exclusive lock is kept out. A file
// system that cannot lock (EBADF from NFS, which wants a file open for writing; ENOLCK;
// EOPNOTSUPP) leaves the file unlocked: reading it is still sound.
void lockShared(int descriptor, const std::string& path) {
    if (sourceLockCall(descriptor, LOCK_SH | LOCK_NB) == 0) {
        return;
    }
    const int error = errno;
    if (error != EBADF && error != ENOLCK && error != EOPNOTSUPP) {
        refuseLock(descriptor, error, path, "open");
    }
}

// What a file that is not a regular one is, in the words of a refusal.
const char* nonRegularKind(mode_t mode) {
    return S_ISFIFO(mode)   ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : nullptr;
}

} // namespace

FileSource::FileSource(const std::string& path) : path_(path), handle_(-1) {
    // Opened without waiting: a FIFO's open would wait for a writer that may never come.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        throw FileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    }
    const auto refuse = [&](const std::string& reason) {
        ::close(descriptor);
        throw FileError("Cannot open file \"" + path + "\". " + reason);
    };
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        refuse(std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        refuse(std::strerror(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        refuse(notRegularFile(nonRegularKind(info.st_mode)));
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        refuse(std::strerror(errno));
    }
    lockShared(descriptor, path);
    handle_ = descriptor;
}

void FileSource::close() {
    ::close(fd(handle_));
}

std::size_t FileSource::readFromSystem(std::uint8_t* buffer, std::size_t n, SystemCode& failure) {
    std::size_t total = 0;
    while (total < n) {
        const ssize_t got = sourceReadCall(fd(handle_), buffer + total, n - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failure = static_cast<SystemCode>(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

void FileSource::raiseReadError(SystemCode failure) const {
    throw ReadError(path_, std::strerror(static_cast<int>(failure)));
}

std::int64_t FileSource::position() const {
    return static_cast<std::int64_t>(::lseek(fd(handle_), 0, SEEK_CUR));
}

void FileSource::seek(std::int64_t position) {
    ::lseek(fd(handle_), static_cast<off_t>(position), SEEK_SET);
}

std::int64_t FileSource::size() const {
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
    lockExclusively(descriptor, path);
    // Only a regular file with contents has any to drop: a device such as /dev/null cannot be
    // truncated, and an empty file need not be. Truncating an empty file is not free: ext4
    // then takes the file for one being replaced and writes it out when it is closed.
    struct stat info {};
    const bool filled =
        ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    if (filled && ::ftruncate(descriptor, 0) != 0) {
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
    putAll(path_, data, n, [this](const std::uint8_t* from, std::size_t left, std::size_t) {
        return ::write(fd(handle_), from, left);
    });
}

void OutputFile::overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    flush();
    putAll(path_, data, n,
           [this, offset](const std::uint8_t* from, std::size_t left, std::size_t done) {
               return ::pwrite(fd(handle_), from, left, static_cast<off_t>(offset + done));
           });
}

std::size_t OutputFile::readBack(std::uint64_t offset, std::uint8_t* data, std::size_t n) {
    flush();
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(fd(handle_), data + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::uint64_t OutputFile::length() const {
    const off_t end = ::lseek(fd(handle_), 0, SEEK_CUR);
    return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

void OutputFile::writePieces(std::vector<Piece>& pieces) {
    std::vector<iovec> vector(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        vector[i].iov_base = const_cast<std::uint8_t*>(pieces[i].data);
        vector[i].iov_len = pieces[i].size;
    }
    std::size_t first = 0;
    while (first < vector.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(vector.size() - first, IOV_MAX));
        // Step over what went out; a piece written in part goes on from where it stopped.
        std::size_t left =
            putSome(path_, [&] { return ::writev(fd(handle_), &vector[first], count); });
        while (first < vector.size() && left >= vector[first].iov_len) {
            left -= vector[first].iov_len;
            ++first;
        }
        if (left > 0) {
            vector[first].iov_base = static_cast<std::uint8_t*>(vector[first].iov_base) + left;
            vector[first].iov_len -= left;
        }
    }
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

SourceLockCall replaceSourceLockCall(SourceLockCall call) {
    return std::exchange(sourceLockCall, call);
}

SourceReadCall replaceSourceReadCall(SourceReadCall call) {
    return std::exchange(sourceReadCall, call);
}

} // namespace quorvel

#endif
