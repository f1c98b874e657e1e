// Tests of the bounded hand-off between two threads: its order, its bound, its waking, its
// close and its stop.
#include "platform/HandOff.h"
#include "platform/ScopeExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

constexpr std::size_t kSlots = 4;
using Ring = HandOff<int, kSlots>;

const HandOffPace kEveryStep{};
const HandOffPace kTwoStepsWatching{.stepsPerWake = 2, .watchFor = std::chrono::microseconds(100)};

// One thread plays both sides, in an order where neither has to wait: 'm' makes the next
// number, 't' takes one, 'c' closes, 'e' takes and must find the end. The numbers come out in
// the order they were made, and the one the consumer holds stays as it was while the
// producer fills the other slots.
TEST(HandOff, ItemsComeOutInTheOrderTheyWereMadeWhateverTheTwoSidesOrder) {
    const struct {
        const char* name;
        const char* steps;
    } cases[] = {
        {"one at a time", "mtmtmtce"},
        {"every slot filled, then taken", "mmmmttttce"},
        {"the slot held is the only one not refilled", "mmmmttmtmttmmtttce"},
        {"around the ring many times", "mmtmtmtmtmtmtmtmtmtmtmtmtmtmttce"},
        {"closed with items left", "mmmcttte"},
        {"closed empty", "ce"},
        {"closed after every item was taken", "mmttce"},
    };
    for (const HandOffPace pace : {kEveryStep, kTwoStepsWatching}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", woken every " +
                         std::to_string(pace.stepsPerWake));
            Ring ring(pace);
            int made = 0;
            int taken = 0;
            const int* held = nullptr;
            int heldValue = -1;
            for (const char* step = c.steps; *step != '\0'; ++step) {
                switch (*step) {
                case 'm': {
                    int* slot = ring.room();
                    ASSERT_NE(slot, nullptr);
                    ASSERT_NE(slot, held) << "the slot the consumer holds";
                    *slot = made++;
                    ring.made();
                    break;
                }
                case 't':
                    held = ring.next();
                    ASSERT_NE(held, nullptr);
                    EXPECT_EQ(*held, taken++);
                    heldValue = *held;
                    break;
                case 'c':
                    ring.close();
                    break;
                case 'e':
                    EXPECT_EQ(ring.next(), nullptr);
                    EXPECT_EQ(ring.next(), nullptr) << "the end stays the end";
                    held = nullptr;
                    break;
                }
                if (held != nullptr) {
                    EXPECT_EQ(*held, heldValue) << "after step " << step - c.steps;
                }
            }
            EXPECT_EQ(taken, made);
        }
    }
}

// A producer that has filled every slot waits, and goes on once the consumer has given back
// as many slots as its pace says (two: the one it held and one more).
TEST(HandOff, AFullRingHoldsTheProducerUntilSlotsAreGivenBack) {
    for (const HandOffPace pace : {kEveryStep, kTwoStepsWatching}) {
        SCOPED_TRACE(pace.stepsPerWake);
        Ring ring(pace);
        std::atomic<int> rooms{0};
        std::jthread producer([&] {
            for (int i = 0; i < static_cast<int>(kSlots) + 1; ++i) {
                int* slot = ring.room();
                if (slot == nullptr) {
                    return;
                }
                ++rooms;
                *slot = i;
                ring.made();
            }
        });
        // A failed check ends the test without a thread left waiting.
        const ScopeExit stop([&] { ring.stop(); });
        while (rooms < static_cast<int>(kSlots)) {
            std::this_thread::yield();
        }
        // Time for a producer that does not wait to run past the bound.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(rooms, static_cast<int>(kSlots));
        // Taking gives back only the item taken before.
        for (std::size_t given = 0; given < pace.stepsPerWake; ++given) {
            const int* item = ring.next();
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(*item, static_cast<int>(given));
            EXPECT_EQ(rooms, static_cast<int>(kSlots)) << "while " << given << " are given back";
        }
        const int* item = ring.next();
        producer.join();
        EXPECT_EQ(rooms, static_cast<int>(kSlots) + 1);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(*item, static_cast<int>(pace.stepsPerWake));
    }
}

// A consumer that waits for two items is woken by the close when only one comes: the last
// stretch of a file is often alone.
TEST(HandOff, AConsumerWaitingForMoreIsWokenByTheClose) {
    Ring ring(kTwoStepsWatching);
    std::vector<int> seen;
    std::jthread consumer([&] {
        while (const int* item = ring.next()) {
            seen.push_back(*item);
        }
    });
    *ring.room() = 7;
    ring.made();
    ring.close();
    consumer.join();
    EXPECT_EQ(seen, std::vector<int>{7});
}

// Either side may be the slower one and wait for the other: every item comes through in order,
// the slot the consumer holds is never refilled under it, and the producer never has more
// than the ring's slots out.
TEST(HandOff, ItemsGoThroughInOrderWhicheverSideIsSlower) {
    constexpr int kItems = 300;
    const struct {
        HandOffPace pace;
        bool slowProducer;
    } cases[] = {
        {kEveryStep, true},
        {kEveryStep, false},
        {kTwoStepsWatching, true},
        {kTwoStepsWatching, false},
    };
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "woken every " << c.pace.stepsPerWake << ", "
                                        << (c.slowProducer ? "slow producer" : "slow consumer"));
        Ring ring(c.pace);
        std::atomic<int> rooms{0};
        std::jthread producer([&] {
            for (int i = 0; i < kItems; ++i) {
                int* slot = ring.room();
                if (slot == nullptr) {
                    return;
                }
                ++rooms;
                if (c.slowProducer) {
                    pause();
                }
                *slot = i;
                ring.made();
            }
            ring.close();
        });
        const ScopeExit stop([&] { ring.stop(); });
        int expected = 0;
        while (const int* item = ring.next()) {
            ASSERT_EQ(*item, expected);
            // The items given back are those before this one.
            EXPECT_LE(rooms, expected + static_cast<int>(kSlots));
            if (!c.slowProducer) {
                pause();
            }
            EXPECT_EQ(*item, expected) << "refilled while held";
            ++expected;
        }
        EXPECT_EQ(expected, kItems);
    }
}

// The producer waits until every item made has been given back, by the consumer's next call.
TEST(HandOff, TheProducerCanWaitForEveryItemToBeGivenBack) {
    Ring ring;
    std::atomic<int> done{0};
    std::jthread consumer([&] {
        while (ring.next() != nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++done;
        }
    });
    const ScopeExit stop([&] { ring.stop(); });
    for (int i = 0; i < 3; ++i) {
        *ring.room() = i;
        ring.made();
    }
    ring.awaitGivenBack();
    EXPECT_EQ(done, 3);
    ring.close();
}

// A stop ends the wait of either side, and every wait after it: a producer held by a full
// ring, a consumer waiting on an empty one, and one waiting for everything given back.
TEST(HandOff, AStopEndsEveryWait) {
    {
        Ring full;
        std::atomic<bool> ended{false};
        std::jthread producer([&] {
            while (int* slot = full.room()) {
                *slot = 1;
                full.made();
            }
            ended = true;
        });
        full.stop();
        producer.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(full.room(), nullptr);
        EXPECT_EQ(full.next(), nullptr);
    }
    {
        Ring empty(kTwoStepsWatching);
        const int unset = -1;
        const int* got = &unset;
        std::jthread consumer([&] { got = empty.next(); });
        empty.stop();
        consumer.join();
        EXPECT_EQ(got, nullptr);
    }
    {
        Ring held;
        *held.room() = 1;
        held.made();
        std::jthread stopper([&] { held.stop(); });
        held.awaitGivenBack();
        stopper.join();
        EXPECT_EQ(held.room(), nullptr);
    }
}

// A thread's stop request reaches a hand-off through a stop callback, as a std::jthread's
// destructor asks for it: the producer waiting on a full ring ends, and the join returns.
TEST(HandOff, AJthreadsStopRequestEndsTheProducersWaitOnAFullRing) {
    Ring ring;
    std::atomic<int> made{0};
    {
        std::jthread producer([&](const std::stop_token& stopping) {
            const std::stop_callback onStop(stopping, [&] { ring.stop(); });
            while (int* slot = ring.room()) {
                *slot = made;
                ring.made();
                ++made;
            }
        });
        while (made < static_cast<int>(kSlots)) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(made, static_cast<int>(kSlots));
}

} // namespace
} // namespace quorvel
