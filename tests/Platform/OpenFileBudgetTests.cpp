// The process's budget of kept-open files: half the open-file limit, lent share by share, given back by the lease
// that holds them when it goes or ends; a file being opened counts whether or not there is room for it.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "PlivonKit/Platform/OpenFileBudget.h"
#include "tests/support/OpenFileLimit.h"

using namespace PlivonKit;
using namespace PlivonTest;

TEST(OpenFileBudget, LendsHalfTheLimitAndTakesEveryShareBackFromItsLease)
{
    OpenFileLimit limit(64);
    ASSERT_EQ(OpenFileBudget::capacity(), 32);
    const int64_t before = OpenFileBudget::inUse();
    ASSERT_LE(before, 32);
    const int64_t room = 32 - before;

    {
        OpenFileBudget::Lease first;
        auto second = std::make_unique<OpenFileBudget::Lease>();
        for (int64_t i = 0; i < room - 3; ++i) {
            ASSERT_TRUE(first.take());
        }
        EXPECT_TRUE(second->take());
        EXPECT_TRUE(second->take());
        EXPECT_TRUE(first.take());
        // Spent, for every lease.
        EXPECT_FALSE(first.take());
        EXPECT_FALSE(second->take());
        EXPECT_EQ(OpenFileBudget::inUse(), 32);
        EXPECT_EQ(second->count(), 2);

        // A lease that goes gives back what it held, and others may draw it.
        second.reset();
        EXPECT_EQ(OpenFileBudget::inUse(), 30);
        EXPECT_TRUE(first.take());

        // One that ends gives back at once and draws no more.
        first.end();
        EXPECT_EQ(first.count(), 0);
        EXPECT_EQ(OpenFileBudget::inUse(), before);
        EXPECT_FALSE(first.take());
    }
    EXPECT_EQ(OpenFileBudget::inUse(), before);

    // A lower limit lends nothing past what is out already.
    OpenFileLimit lower(8);
    EXPECT_EQ(OpenFileBudget::capacity(), 4);
}

TEST(OpenFileBudget, AFileBeingOpenedCountsWhetherOrNotThereIsRoomAndOnlyOneThatFitsIsKept)
{
    OpenFileLimit limit(64);
    ASSERT_EQ(OpenFileBudget::capacity(), 32);
    ASSERT_LE(OpenFileBudget::inUse(), 31);
    OpenFileBudget::Lease others;
    while (OpenFileBudget::inUse() < 31) {
        ASSERT_TRUE(others.take());
    }

    OpenFileBudget::Lease kept;
    auto last = OpenFileBudget::Share::forOpening();
    EXPECT_TRUE(last.fits());
    EXPECT_EQ(OpenFileBudget::inUse(), 32);
    // Spent: a file opened all the same is counted beyond the capacity, and nothing is lent while it is open.
    auto beyond = OpenFileBudget::Share::forOpening();
    EXPECT_FALSE(beyond.fits());
    EXPECT_EQ(OpenFileBudget::inUse(), 33);
    EXPECT_FALSE(others.take());

    // Only the share that fitted is kept; the other stays with its file until that is closed.
    EXPECT_FALSE(kept.keep(beyond));
    EXPECT_TRUE(kept.keep(last));
    EXPECT_EQ(kept.count(), 1);
    EXPECT_EQ(OpenFileBudget::inUse(), 33);
    {
        const auto moved = std::move(beyond);
        EXPECT_EQ(OpenFileBudget::inUse(), 33);
    }
    EXPECT_EQ(OpenFileBudget::inUse(), 32);

    // An ended lease gives back what it kept and keeps no more.
    kept.end();
    EXPECT_EQ(OpenFileBudget::inUse(), 31);
    auto after = OpenFileBudget::Share::forOpening();
    EXPECT_TRUE(after.fits());
    EXPECT_FALSE(kept.keep(after));
    EXPECT_EQ(OpenFileBudget::inUse(), 32);
}
