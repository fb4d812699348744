// The process's budget of kept-open files: half the open-file limit, lent share by share, given back by the lease
// that holds them when it goes, ends, or is revoked through its stop token.

#include <gtest/gtest.h>

#include <memory>
#include <stop_token>
#include <vector>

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

TEST(OpenFileBudget, AStoppedTokenEndsItsLeaseOnTheStoppingThread)
{
    const int64_t before = OpenFileBudget::inUse();
    std::stop_source stop;
    OpenFileBudget::Lease lease(stop.get_token());
    ASSERT_TRUE(lease.take());
    ASSERT_TRUE(lease.take());
    EXPECT_EQ(OpenFileBudget::inUse(), before + 2);
    stop.request_stop();
    EXPECT_EQ(OpenFileBudget::inUse(), before);
    EXPECT_FALSE(lease.take());

    // Made with a token stopped already: ended from the start.
    OpenFileBudget::Lease late(stop.get_token());
    EXPECT_FALSE(late.take());
    EXPECT_EQ(OpenFileBudget::inUse(), before);
}
