// A lock file that says a running process owns the folder it lies in: held with flock on POSIX
// and with an open handle that shares nothing on Windows, so that it goes with the process
// however the process ends, a kill included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

class FileLock {
public:
    // Whether a file can be removed while its lock is held; on Windows it cannot, so a holder
    // that removes its own folder lets go of the lock first.
#ifdef _WIN32
    static constexpr bool kHeldFileCanBeRemoved = false;
#else
    static constexpr bool kHeldFileCanBeRemoved = true;
#endif

    // Creates the lock file at `path`, where no file may be, and holds it. The file only ever
    // appears at its name held: it is made under another name and renamed once locked. On a
    // file system that cannot lock, no file is left and nothing comes back, so that a taker
    // never finds a lock file nobody holds while its owner runs. Other failures raise
    // FileError naming the file and the system's reason.
    static std::optional<FileLock> create(const std::string& path);
    // Holds the lock file at `path` if no process holds it: nothing when one does, when there
    // is no regular file of that name, or when it is replaced meanwhile.
    static std::optional<FileLock> takeIfFree(const std::string& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Lets go of the lock; the file stays.
    ~FileLock() {
        release();
    }

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    void release() noexcept;

    std::intptr_t handle_;
    bool held_ = true;
};

} // namespace quorvel
