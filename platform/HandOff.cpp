// The waiting and waking of the two sides of a hand-off.
#include "platform/HandOff.h"

#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace quorvel {

namespace {

// A moment's wait in a loop that watches memory another core writes: tells the processor so,
// which spares the core's sibling and the memory system.
inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

HandOffCounts::HandOffCounts(std::size_t slots, HandOffPace pace) : slots_(slots), pace_(pace) {}

bool HandOffCounts::producerMayGoOn() const {
    return stopped_ || made_ - givenBack_ <= outAtMost_;
}

bool HandOffCounts::consumerMayGoOn() const {
    return stopped_ || closed_ || made_ - taken_ >= pace_.stepsPerWake;
}

void HandOffCounts::awaitOutAtMost(std::unique_lock<std::mutex>& lock, std::uint64_t out) {
    outAtMost_ = out;
    if (producerMayGoOn()) {
        return;
    }
    producerWaits_ = true;
    slotFreed_.wait(lock, [this] { return producerMayGoOn(); });
}

std::optional<std::uint64_t> HandOffCounts::room() {
    std::unique_lock lock(mutex_);
    if (made_ - givenBack_ == slots_) {
        awaitOutAtMost(lock, slots_ - pace_.stepsPerWake);
    }
    if (stopped_) {
        return std::nullopt;
    }
    return made_.load(std::memory_order_relaxed);
}

void HandOffCounts::made() {
    bool wakeConsumer = false;
    {
        const std::lock_guard lock(mutex_);
        made_.store(made_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        wakeConsumer = consumerWaits_ && consumerMayGoOn();
        if (wakeConsumer) {
            consumerWaits_ = false;
        }
    }
    if (wakeConsumer) {
        itemMade_.notify_one();
    }
}

void HandOffCounts::close() {
    bool wakeConsumer = false;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        wakeConsumer = std::exchange(consumerWaits_, false);
    }
    if (wakeConsumer) {
        itemMade_.notify_one();
    }
}

void HandOffCounts::awaitGivenBack() {
    std::unique_lock lock(mutex_);
    awaitOutAtMost(lock, 0);
}

std::optional<std::uint64_t> HandOffCounts::next() {
    std::unique_lock lock(mutex_);
    givenBack_ = taken_;
    const bool wakeProducer = producerWaits_ && producerMayGoOn();
    if (wakeProducer) {
        producerWaits_ = false;
    }
    if (wakeProducer || made_ == taken_) {
        lock.unlock();
        if (wakeProducer) {
            slotFreed_.notify_one();
        }
        watchForItem();
        lock.lock();
    }
    if (made_ == taken_ && !consumerMayGoOn()) {
        consumerWaits_ = true;
        itemMade_.wait(lock, [this] { return consumerMayGoOn(); });
    }
    if (stopped_ || made_ == taken_) {
        return std::nullopt;
    }
    return taken_++;
}

void HandOffCounts::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        producerWaits_ = false;
        consumerWaits_ = false;
    }
    slotFreed_.notify_all();
    itemMade_.notify_all();
}

void HandOffCounts::watchForItem() const {
    static const bool watching = std::thread::hardware_concurrency() > 1;
    if (!watching || pace_.watchFor.count() == 0) {
        return;
    }
    const auto until = std::chrono::steady_clock::now() + pace_.watchFor;
    while (made_.load(std::memory_order_acquire) == taken_) {
        for (int i = 0; i < 64; ++i) {
            pauseBriefly();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return;
        }
    }
}

} // namespace quorvel
