// POSIX and Windows back ends of the file streams.
#include "FileStreams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

#ifdef _WIN32
#include "WindowsText.h"
#else
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace quorvel {

namespace {

// A write that took none of the bytes without the system naming an error.
[[maybe_unused]] constexpr const char* kNothingWritten = "the system took none of the bytes";

// Why a source that is not a regular file is refused, `kind` saying what it is instead where
// that is known.
[[maybe_unused]] std::string notRegularFile(const char* kind) {
    return kind == nullptr ? std::string("It is not a regular file.")
                           : std::string("It is ") + kind + ", not a regular file.";
}

// A moment's wait in a loop that watches memory another core writes: tells the processor so,
// which spares the core's sibling and the memory system.
inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The read-ahead's stretches, side by side. The reader's copy out of the page cache is a
// scan's critical path and a third of a demux's processor time: on Linux the stretches lie
// in one huge page where the system grants one (two MiB, exactly the four stretches), which
// spares the copy a translation miss every 4 KiB and made a scan 6% faster here.
// Under the address sanitizer they stay on the heap, whose bytes it watches.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_HEAP_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_HEAP_CHECKED 1
#endif
#endif
#if defined(__linux__) && !defined(QUORVEL_HEAP_CHECKED)
#define QUORVEL_HUGE_STRETCHES 1
#endif
class StretchMemory {
public:
    explicit StretchMemory(std::size_t size) : size_(size) {
#ifdef QUORVEL_HUGE_STRETCHES
        constexpr std::size_t kHugePage = std::size_t{2} << 20;
        if (size % kHugePage == 0) {
            // Mapped with room to spare, then cut down to whole huge pages.
            void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped != MAP_FAILED) {
                auto* start = static_cast<std::uint8_t*>(mapped);
                const std::size_t head =
                    (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
                if (head != 0) {
                    ::munmap(start, head);
                }
                ::munmap(start + head + size, kHugePage - head);
                mapped_ = start + head;
                // Only advice: without huge pages the bytes are as good in small ones.
                ::madvise(mapped_, size, MADV_HUGEPAGE);
                return;
            }
        }
#endif
        owned_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    }
    ~StretchMemory() {
#ifdef QUORVEL_HUGE_STRETCHES
        if (mapped_ != nullptr) {
            ::munmap(mapped_, size_);
        }
#endif
    }
    StretchMemory(const StretchMemory&) = delete;
    StretchMemory& operator=(const StretchMemory&) = delete;

    std::uint8_t* data() const {
        return mapped_ != nullptr ? mapped_ : owned_.get();
    }

private:
    [[maybe_unused]] std::size_t size_;
    std::uint8_t* mapped_ = nullptr;
    std::unique_ptr<std::uint8_t[]> owned_;
};

} // namespace

#ifdef _WIN32

namespace {

HANDLE asHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

} // namespace

SourceFile::SourceFile(const std::string& path) : path_(path), handle_(0) {
    // Other readers may share it; a writer may not, so an output of ours over it fails.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw FileError("Cannot open file \"" + path + "\". " + systemReason(GetLastError()));
    }
    // A device (NUL, CON) or a pipe opens like a file, but has no size to read up to.
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw FileError("Cannot open file \"" + path + "\". " +
                        notRegularFile(type == FILE_TYPE_CHAR   ? "a character device"
                                       : type == FILE_TYPE_PIPE ? "a pipe"
                                                                : nullptr));
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

void SourceFile::close() {
    CloseHandle(asHandle(handle_));
}

std::size_t SourceFile::readFromSystem(std::uint8_t* buffer, std::size_t n, SystemCode& failure) {
    DWORD got = 0;
    if (!ReadFile(asHandle(handle_), buffer, static_cast<DWORD>(n), &got, nullptr)) {
        failure = GetLastError();
        return 0;
    }
    return got;
}

void SourceFile::raiseReadError(SystemCode failure) const {
    throw ReadError(path_, systemReason(failure));
}

std::int64_t SourceFile::systemPosition() const {
    LARGE_INTEGER zero{}, pos{};
    SetFilePointerEx(asHandle(handle_), zero, &pos, FILE_CURRENT);
    return pos.QuadPart;
}

void SourceFile::seekSystem(std::int64_t position) {
    LARGE_INTEGER to{};
    to.QuadPart = position;
    SetFilePointerEx(asHandle(handle_), to, nullptr, FILE_BEGIN);
}

std::int64_t SourceFile::systemSize() const {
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

void OutputFile::writePieces(std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
        writeThrough(piece.data, piece.size);
    }
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':') {
        pattern += '\\';
    }
    pattern += '*';
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(widen(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            names.push_back(narrow(name.data(), name.size()));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

#else

namespace {

int fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Hands bytes to the system until it has taken them all; `put(data, n, done)` is one write or
// pwrite of what is left, `done` bytes in.
template <typename Put>
void putAll(const std::string& path, const std::uint8_t* data, std::size_t n, Put put) {
    std::size_t written = 0;
    while (written < n) {
        const ssize_t done = put(data + written, n - written, written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            throw WriteError(path, std::strerror(errno));
        }
        if (done == 0) {
            throw WriteError(path, kNothingWritten);
        }
        written += static_cast<std::size_t>(done);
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
    return S_ISFIFO(mode) ? "a FIFO"
           : S_ISCHR(mode) ? "a character device"
           : S_ISBLK(mode) ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : nullptr;
}

} // namespace

SourceFile::SourceFile(const std::string& path) : path_(path), handle_(-1) {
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

void SourceFile::close() {
    ::close(fd(handle_));
}

std::size_t SourceFile::readFromSystem(std::uint8_t* buffer, std::size_t n, SystemCode& failure) {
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

void SourceFile::raiseReadError(SystemCode failure) const {
    throw ReadError(path_, std::strerror(static_cast<int>(failure)));
}

std::int64_t SourceFile::systemPosition() const {
    return static_cast<std::int64_t>(::lseek(fd(handle_), 0, SEEK_CUR));
}

void SourceFile::seekSystem(std::int64_t position) {
    ::lseek(fd(handle_), static_cast<off_t>(position), SEEK_SET);
}

std::int64_t SourceFile::systemSize() const {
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
        const ssize_t done = ::writev(fd(handle_), &vector[first], count);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            throw WriteError(path_, std::strerror(errno));
        }
        if (done == 0) {
            throw WriteError(path_, kNothingWritten);
        }
        // Step over what went out; a piece written in part goes on from where it stopped.
        auto left = static_cast<std::size_t>(done);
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

#endif

// Read-ahead and buffering are the same on every system.

// The thread that reads a source's stretches ahead of the views. Stretch i lies in slot
// i % kStretchesAhead. The reader fills a slot only when the views have given it back; the
// views hold one stretch at a time and give it back when they take the next. Both counters
// change under the mutex, so each side sees the other's bytes complete.
class SourceFile::ReadAhead {
public:
    struct Stretch {
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::int64_t end = 0;      // file position after its last byte
        std::int64_t fileSize = 0; // taken right after the read
        SystemCode failure = 0;    // the read that ended it failed; the reader stopped there
    };

    ReadAhead(SourceFile& file, std::int64_t start)
        : file_(file), storage_(kReadAhead * kStretchesAhead), end_(start) {
        for (std::size_t i = 0; i < kStretchesAhead; ++i) {
            slots_[i].data = storage_.data() + i * kReadAhead;
        }
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: each stretch is read when it is asked for.
        }
    }
    ~ReadAhead() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        freedOne_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Gives back the stretch taken before and waits for the next. An empty one, or one that
    // ends in a failure, is the end of what the system gives; the reader has stopped after it.
    Stretch next() {
        if (!thread_.joinable()) {
            fill(slots_[0]);
            return slots_[0];
        }
        std::unique_lock lock(mutex_);
        freed_ = taken_;
        const bool wakeReader = readerWaits_ && readerMayGoOn();
        if (wakeReader) {
            readerWaits_ = false;
        }
        if (wakeReader || filled_ == taken_) {
            lock.unlock();
            if (wakeReader) {
                freedOne_.notify_one();
            }
            awaitStretch();
            lock.lock();
        }
        if (filled_ == taken_) {
            callerWaits_ = true;
            filledOne_.wait(lock, [this] { return callerMayGoOn(); });
        }
        return slots_[taken_++ % kStretchesAhead];
    }

private:
    // Waking a sleeping thread costs the waker a system call and the sleeper a switch, in a
    // virtual machine far more than the wait it ends: where the caller is the faster side,
    // as in a scan, waking it once a stretch slowed the reader, the pass's critical path, by
    // a tenth. So the caller first watches for the stretch, as long as a stretch takes
    // to read from the page cache, and only then sleeps; and each side that does sleep
    // waits until the other has made room, or stretches, for more than one step.
    static constexpr auto kWatchFor = std::chrono::microseconds(100);
    static constexpr std::uint64_t kStretchesPerWake = 2;

    bool readerMayGoOn() const {
        return stop_ || filled_ - freed_ <= kStretchesAhead - kStretchesPerWake;
    }
    bool callerMayGoOn() const { return filled_ - taken_ >= kStretchesPerWake || readerDone_; }

    // Returns once the reader has filled the stretch after those taken, or kWatchFor on; at
    // once on a single processor, where watching would only keep the reader from its work.
    void awaitStretch() const {
        static const bool watching = std::thread::hardware_concurrency() > 1;
        if (!watching) {
            return;
        }
        const auto until = std::chrono::steady_clock::now() + kWatchFor;
        while (filled_.load(std::memory_order_acquire) == taken_) {
            for (int i = 0; i < 64; ++i) {
                pauseBriefly();
            }
            if (std::chrono::steady_clock::now() >= until) {
                return;
            }
        }
    }

    void run() {
        for (;;) {
            std::uint64_t at = 0;
            {
                std::unique_lock lock(mutex_);
                if (filled_ - freed_ == kStretchesAhead) {
                    readerWaits_ = true;
                    freedOne_.wait(lock, [this] { return readerMayGoOn(); });
                }
                if (stop_) {
                    return;
                }
                at = filled_;
            }
            Stretch& slot = slots_[at % kStretchesAhead];
            fill(slot);
            bool wakeCaller = false;
            {
                const std::lock_guard lock(mutex_);
                readerDone_ = slot.size == 0 || slot.failure != 0;
                filled_.store(at + 1, std::memory_order_release);
                wakeCaller = callerWaits_ && callerMayGoOn();
                if (wakeCaller) {
                    callerWaits_ = false;
                }
            }
            if (wakeCaller) {
                filledOne_.notify_one();
            }
            if (slot.size == 0 || slot.failure != 0) {
                return;
            }
        }
    }

    void fill(Stretch& slot) {
        slot.failure = 0;
        slot.size = file_.readFromSystem(slot.data, kReadAhead, slot.failure);
        end_ += static_cast<std::int64_t>(slot.size);
        slot.end = end_;
        slot.fileSize = file_.systemSize();
    }

    SourceFile& file_;
    StretchMemory storage_;
    std::array<Stretch, kStretchesAhead> slots_;
    std::int64_t end_; // the reader's own
    std::mutex mutex_;
    std::condition_variable filledOne_;
    std::condition_variable freedOne_;
    // Stretches read: changed under the mutex, and also watched without it.
    std::atomic<std::uint64_t> filled_{0};
    std::uint64_t freed_ = 0; // stretches given back
    std::uint64_t taken_ = 0; // the views' own
    bool stop_ = false;
    bool readerDone_ = false;  // the last stretch filled is the empty one
    bool readerWaits_ = false; // asleep until readerMayGoOn()
    bool callerWaits_ = false; // asleep until callerMayGoOn()
    std::thread thread_;
};

SourceFile::~SourceFile() {
    readAhead_.reset();
    close();
}

void SourceFile::stopReadingAhead() {
    if (!readAhead_) {
        return;
    }
    const std::int64_t at = position();
    readAhead_.reset();
    aheadData_ = nullptr;
    ahead_ = 0;
    aheadSize_ = 0;
    seekSystem(at);
}

std::size_t SourceFile::read(std::uint8_t* buffer, std::size_t n) {
    stopReadingAhead();
    if (pendingFailure_ != 0) {
        raiseReadError(pendingFailure_);
    }
    const std::size_t got = readFromSystem(buffer, n, pendingFailure_);
    if (got == 0 && pendingFailure_ != 0) {
        raiseReadError(pendingFailure_);
    }
    return got;
}

std::int64_t SourceFile::position() const {
    return readAhead_ ? aheadEnd_ - static_cast<std::int64_t>(aheadSize_ - ahead_)
                      : systemPosition();
}

std::int64_t SourceFile::size() const {
    return readAhead_ ? aheadFileSize_ : systemSize();
}

std::span<const std::uint8_t> SourceFile::readView(std::uint8_t* buffer, std::size_t n) {
    (void)buffer;
    if (ahead_ == aheadSize_) {
        if (pendingFailure_ != 0) {
            stopReadingAhead();
            raiseReadError(pendingFailure_);
        }
        if (!readAhead_) {
            readAhead_ = std::make_unique<ReadAhead>(*this, systemPosition());
        }
        const ReadAhead::Stretch stretch = readAhead_->next();
        aheadData_ = stretch.data;
        ahead_ = 0;
        aheadSize_ = stretch.size;
        aheadEnd_ = stretch.end;
        aheadFileSize_ = stretch.fileSize;
        // The bytes read before a failure are handed out first; the failure is raised where
        // the next byte would have come.
        pendingFailure_ = stretch.failure;
        if (stretch.size == 0 && pendingFailure_ != 0) {
            stopReadingAhead();
            raiseReadError(pendingFailure_);
        }
        if (stretch.size == 0) {
            // The reader has stopped at the end of what the system gives.
            stopReadingAhead();
            return {};
        }
    }
    const std::size_t k = std::min(n, aheadSize_ - ahead_);
    const std::span<const std::uint8_t> view(aheadData_ + ahead_, k);
    ahead_ += k;
    return view;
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
    struct Emptied {
        OutputFile& file;
        ~Emptied() {
            file.buffered_ = 0;
            file.lent_.clear();
            file.lentSize_ = 0;
        }
    } emptied{*this};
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
