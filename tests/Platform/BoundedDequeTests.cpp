/*
 * Checks a fixed-capacity deque: when full, pushBack refuses and the value stays with the caller,
 * and elements leave in push order even as storage wraps. It also checks that clear releases every
 * element but keeps the capacity, and that a zero-capacity deque is always full.
 */
#include <gtest/gtest.h>

#include <memory>

#include "PlivonKit/Platform/BoundedDeque.h"

using namespace PlivonKit;

TEST(BoundedDeque, RefusesWhenFullAndKeepsOrderAcrossTheWrap)
{
    BoundedDeque<std::unique_ptr<int>> deque(3);
    int next = 0;
    int expected = 0;
    for (int round = 0; round < 10; ++round) {
        while (!deque.isFull()) {
            ASSERT_TRUE(deque.pushBack(std::make_unique<int>(next++)));
        }
        auto refused = std::make_unique<int>(-1);
        EXPECT_FALSE(deque.pushBack(std::move(refused)));
        ASSERT_NE(refused, nullptr); // a refused value stays with the caller
        EXPECT_EQ(deque.count(), 3u);
        EXPECT_EQ(*deque[2], next - 1);
        // Pops 1, 2 or 3 items per round as round % 3 cycles, so the front advances by uneven
        // steps and each refill lands at a new place in the storage.
        for (int i = 0; i < 1 + round % 3; ++i) {
            EXPECT_EQ(*deque.front(), expected);
            auto value = deque.popFront();
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(**value, expected++);
        }
    }
    while (deque.popFront()) {
        ++expected;
    }
    EXPECT_EQ(expected, next);
    EXPECT_FALSE(deque.popFront().has_value());
}

TEST(BoundedDeque, ClearReleasesElementsAndKeepsCapacity)
{
    auto shared = std::make_shared<int>(1);
    BoundedDeque<std::shared_ptr<int>> deque(747);
    for (int i = 0; i < 500; ++i) {
        deque.pushBack(shared);
    }
    deque.popFront();
    // 500 copies were pushed and one popped: 499 in the deque plus the local one make 500, so the
    // popped copy was released.
    EXPECT_EQ(shared.use_count(), 500);
    deque.clear();
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_TRUE(deque.isEmpty());
    EXPECT_EQ(deque.capacity(), 747u);
    for (int i = 0; i < 747; ++i) {
        ASSERT_TRUE(deque.pushBack(shared));
    }
    EXPECT_FALSE(deque.pushBack(shared));

    BoundedDeque<int> none(0);
    EXPECT_TRUE(none.isFull());
    EXPECT_FALSE(none.pushBack(1));
}
