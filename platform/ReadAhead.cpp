// The read-ahead: a thread that fills stretches of the wrapped source, handed to the views
// through a ring of four.
#include "platform/ReadAhead.h"

#include "platform/HandOff.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quorvel {

namespace {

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

// Waking a sleeping thread costs the waker a system call and the sleeper a switch, in a
// virtual machine far more than the wait it ends: where the caller is the faster side, as in
// a scan, waking it once a stretch slowed the reader, the pass's critical path, by a tenth.
// So the caller first watches for the stretch, as long as a stretch takes to read from the
// page cache, and only then sleeps; and each side that does sleep waits until the other has
// made room, or stretches, for more than one step.
constexpr HandOffPace kReadAheadPace{.stepsPerWake = 2, .watchFor = std::chrono::microseconds(100)};

// A stretch of the source, read ahead.
struct Stretch {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::int64_t end = 0;        // position after its last byte
    std::int64_t sourceSize = 0; // taken right after the read
    std::exception_ptr failure;  // what the read raised; the reader stopped there
};

// What the views get after the last stretch, should they ask.
const Stretch kNothingMore{};

} // namespace

// The thread that reads the stretches ahead of the views. The views hold one stretch at a
// time and give it back when they take the next; the reader fills a stretch only once it is
// given back.
class ReadAheadSource::Reader {
public:
    Reader(SeekableSource& source, std::int64_t start)
        : source_(source), storage_(kReadAhead * kStretchesAhead), handOff_(kReadAheadPace),
          end_(start) {
        for (std::size_t i = 0; i < kStretchesAhead; ++i) {
            handOff_.slots()[i].data = storage_.data() + i * kReadAhead;
        }
        try {
            thread_ = std::jthread([this](std::stop_token stopping) { run(stopping); });
        } catch (const std::system_error&) {
            // No thread to be had: each stretch is read when it is asked for.
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Gives back the stretch taken before and waits for the next. An empty one, or one that
    // ends in a failure, is the end of what the source gives; the reader has stopped after it.
    const Stretch& next() {
        if (!thread_.joinable()) {
            Stretch& only = handOff_.slots()[0];
            fill(only);
            return only;
        }
        const Stretch* stretch = handOff_.next();
        return stretch != nullptr ? *stretch : kNothingMore;
    }

private:
    void run(const std::stop_token& stopping) {
        const std::stop_callback onStop(stopping, [this] { handOff_.stop(); });
        while (Stretch* stretch = handOff_.room()) {
            fill(*stretch);
            const bool last = stretch->size == 0 || stretch->failure;
            handOff_.made();
            if (last) {
                handOff_.close();
                return;
            }
        }
    }

    void fill(Stretch& stretch) {
        try {
            stretch.failure = nullptr;
            stretch.size = source_.read(stretch.data, kReadAhead);
        } catch (...) {
            stretch.size = 0;
            stretch.failure = std::current_exception();
        }
        end_ += static_cast<std::int64_t>(stretch.size);
        stretch.end = end_;
        stretch.sourceSize = source_.size();
    }

    SeekableSource& source_;
    StretchMemory storage_;
    HandOff<Stretch, kStretchesAhead> handOff_;
    std::int64_t end_; // the reader's own
    // Last: stopped and joined before the rest goes.
    std::jthread thread_;
};

ReadAheadSource::ReadAheadSource(std::unique_ptr<SeekableSource> source)
    : source_(std::move(source)) {}

ReadAheadSource::~ReadAheadSource() = default;

void ReadAheadSource::stopReadingAhead() {
    if (!reader_) {
        return;
    }
    const std::int64_t at = position();
    reader_.reset();
    aheadData_ = nullptr;
    ahead_ = 0;
    aheadSize_ = 0;
    source_->seek(at);
}

std::size_t ReadAheadSource::read(std::uint8_t* buffer, std::size_t n) {
    stopReadingAhead();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return source_->read(buffer, n);
}

std::int64_t ReadAheadSource::position() const {
    return reader_ ? aheadEnd_ - static_cast<std::int64_t>(aheadSize_ - ahead_)
                   : source_->position();
}

std::int64_t ReadAheadSource::size() const {
    return reader_ ? aheadSourceSize_ : source_->size();
}

std::span<const std::uint8_t> ReadAheadSource::readView(std::uint8_t* buffer, std::size_t n) {
    (void)buffer;
    if (ahead_ == aheadSize_) {
        if (failure_) {
            stopReadingAhead();
            std::rethrow_exception(failure_);
        }
        if (!reader_) {
            reader_ = std::make_unique<Reader>(*source_, source_->position());
        }
        const Stretch& stretch = reader_->next();
        aheadData_ = stretch.data;
        ahead_ = 0;
        aheadSize_ = stretch.size;
        aheadEnd_ = stretch.end;
        aheadSourceSize_ = stretch.sourceSize;
        // The bytes read before a failure are handed out first; the failure is raised where
        // the next byte would have come.
        failure_ = stretch.failure;
        if (stretch.size == 0) {
            // The reader has stopped at the end of what the source gives, or at its failure.
            stopReadingAhead();
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            return {};
        }
    }
    const std::size_t k = std::min(n, aheadSize_ - ahead_);
    const std::span<const std::uint8_t> view(aheadData_ + ahead_, k);
    ahead_ += k;
    return view;
}

} // namespace quorvel
