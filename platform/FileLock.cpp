// The lock files' POSIX and Windows back ends.
#include "FileLock.h"

#include "FileStreams.h"

#include <utility>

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

// The name a lock file is made under before it is held.
std::string freshName(const std::string& path) {
    // The new name lies in the same folder, "a/lock" giving "a/lock.new", so the rename never has
    // to cross file systems.
    return path + ".new";
}

} // namespace

// Both objects keep the handle's value afterwards; held_ alone decides which one closes it.
FileLock::FileLock(FileLock&& other) noexcept
    : handle_(other.handle_), held_(std::exchange(other.held_, false)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Moving an object onto itself would otherwise close the very handle it is to keep.
    if (this != &other) {
        release();
        handle_ = other.handle_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

#ifdef _WIN32

std::optional<FileLock> FileLock::create(const std::string& path) {
    const std::wstring fresh = widen(freshName(path));
    // Sharing only the deletion that the rename below needs: no taker can open it meanwhile.
    HANDLE h = CreateFileW(fresh.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw FileError("Cannot create file \"" + freshName(path) + "\". " +
                        systemReason(GetLastError()));
    }
    // With no replace flag the rename fails if the name is already taken.
    if (!MoveFileExW(fresh.c_str(), widen(path).c_str(), 0)) {
        // Read before the cleanup calls, which may set another error code.
        const DWORD error = GetLastError();
        CloseHandle(h);
        DeleteFileW(fresh.c_str());
        throw FileError("Cannot create file \"" + path + "\". " + systemReason(error));
    }
    return FileLock(reinterpret_cast<std::intptr_t>(h));
}

std::optional<FileLock> FileLock::takeIfFree(const std::string& path) {
    // Opening is the taking: with a share mode of 0 it fails while a holder's handle is open, and
    // keeps others out once it succeeds. A reparse point is opened itself, not its target, so that
    // the attribute check can turn it away.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(h);
        return std::nullopt;
    }
    return FileLock(reinterpret_cast<std::intptr_t>(h));
}

void FileLock::release() noexcept {
    // Clearing held_ first makes a second call do nothing, so a handle value the system has since
    // reused is not closed.
    if (std::exchange(held_, false)) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

#else

namespace {

// A file system without locks: NFS without its lock service, some FUSE file systems.
bool cannotLock(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

} // namespace

std::optional<FileLock> FileLock::create(const std::string& path) {
    const std::string fresh = freshName(path);
    // The lock belongs to the open file, so a descriptor inherited by an executed program would
    // keep it held after this process ends; O_CLOEXEC prevents that.
    const int descriptor = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throw FileError("Cannot create file \"" + fresh + "\". " + std::strerror(errno));
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // close and unlink may change errno.
        const int error = errno;
        ::close(descriptor);
        ::unlink(fresh.c_str());
        if (cannotLock(error)) {
            return std::nullopt;
        }
        throw FileError("Cannot lock file \"" + fresh + "\". " + std::strerror(error));
    }
    // flock holds the file and not its name, so the lock survives the rename.
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(fresh.c_str());
        throw FileError("Cannot create file \"" + path + "\". " + std::strerror(error));
    }
    return FileLock(descriptor);
}

std::optional<FileLock> FileLock::takeIfFree(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link at the name, and O_NONBLOCK keeps a FIFO there from
    // blocking the open until a writer comes.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        return std::nullopt;
    }
    // The file may have been removed and made anew between the open and the lock: only the
    // one that still lies at the name counts.
    struct stat held {};
    struct stat named {};
    const bool regular = ::fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode);
    // The name is looked up only after the lock is held. If the descriptor has inode 10 and the
    // name now leads to inode 11, the lock is on a replaced file and is dropped.
    if (!regular || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 ||
        ::lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {
        ::close(descriptor);
        return std::nullopt;
    }
    return FileLock(descriptor);
}

void FileLock::release() noexcept {
    // Closing the descriptor is what drops the flock.
    if (std::exchange(held_, false)) {
        ::close(static_cast<int>(handle_));
    }
}

#endif

} // namespace quorvel
