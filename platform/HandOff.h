// A small bounded hand-off from one producing thread to one consuming thread: a ring of slots
// that each side fills or reads in place, and the waiting of a side that finds it full or empty.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quorvel {

// How the two sides wait for each other. Waking a sleeping thread costs the waker a system
// call and the sleeper a switch, in a virtual machine far more than a short step of work: a
// side whose steps are short is better woken once the other side is some steps ahead, and a
// consumer that expects the next item soon better watches for it a moment before it sleeps.
struct HandOffPace {
    // A side that sleeps is woken once the other has made this many items (or room for this
    // many); at least 1, and at most the ring's size.
    std::size_t stepsPerWake = 1;
    // How long the consumer watches for an item before it sleeps; only where another
    // processor can make it meanwhile.
    std::chrono::microseconds watchFor{0};
};

// The counting behind HandOff: items made, taken and given back, by sequence number; slot
// `n % slots` holds item n. The producer fills only a slot the consumer has given back, and
// the consumer reads only a slot the producer has made; the counts change under the mutex,
// so each side sees the other's bytes complete.
class HandOffCounts {
public:
    HandOffCounts(std::size_t slots, HandOffPace pace);
    HandOffCounts(const HandOffCounts&) = delete;
    HandOffCounts& operator=(const HandOffCounts&) = delete;

    // The producer's side.
    // The number of the next item to make, once its slot is free: while every slot is out,
    // waits until the consumer has given back stepsPerWake of them. Nothing once stopped.
    std::optional<std::uint64_t> room();
    // The item room() numbered is made.
    void made();
    // No item follows: next() gives nothing once the consumer has taken every item made.
    void close();
    // Waits until the consumer has given back every item made (or the hand-off is stopped).
    void awaitGivenBack();

    // The consumer's side.
    // Gives back the item taken before, then the number of the next, waiting for it: a
    // consumer that has to sleep waits for stepsPerWake items, or the close. Nothing once
    // closed and every item taken, or stopped.
    std::optional<std::uint64_t> next();

    // Either side: ends every wait, now and later; room() and next() give nothing from now on.
    void stop();

private:
    bool producerMayGoOn() const;
    bool consumerMayGoOn() const;
    // Waits until no more than `out` items are made and not given back, or the stop.
    void awaitOutAtMost(std::unique_lock<std::mutex>& lock, std::uint64_t out);
    // Returns once an item follows those taken, or watchFor on.
    void watchForItem() const;

    const std::uint64_t slots_;
    const HandOffPace pace_;
    std::mutex mutex_;
    std::condition_variable itemMade_;
    std::condition_variable slotFreed_;
    // Items made: changed under the mutex, and also watched without it.
    std::atomic<std::uint64_t> made_{0};
    std::uint64_t givenBack_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t outAtMost_ = 0; // what the sleeping producer waits for
    bool closed_ = false;
    bool stopped_ = false;
    bool producerWaits_ = false; // asleep until producerMayGoOn()
    bool consumerWaits_ = false; // asleep until consumerMayGoOn()
};

// The ring itself: kSlots items, reused in turn. The producer fills the slot room() gives and
// hands it on with made(); the consumer reads the slot next() gives until its next call.
template <typename Item, std::size_t kSlots> class HandOff {
public:
    static_assert(kSlots > 0);

    explicit HandOff(HandOffPace pace = {}) : counts_(kSlots, pace) {}

    // The slots, to be set up before either side starts.
    std::array<Item, kSlots>& slots() { return slots_; }

    Item* room() { return at(counts_.room()); }
    void made() { counts_.made(); }
    void close() { counts_.close(); }
    void awaitGivenBack() { counts_.awaitGivenBack(); }
    Item* next() { return at(counts_.next()); }
    void stop() { counts_.stop(); }

private:
    Item* at(std::optional<std::uint64_t> number) {
        return number ? &slots_[*number % kSlots] : nullptr;
    }

    HandOffCounts counts_;
    std::array<Item, kSlots> slots_{};
};

} // namespace quorvel
