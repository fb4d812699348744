#include <gtest/gtest.h>

#include "PlivonKit/Platform/Logger.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests that look at log lines install their own capture; the rest stay quiet unless PLIVON_LOG says otherwise.
    if (std::getenv("PLIVON_LOG") == nullptr) {
        PlivonKit::setLogSink(std::make_shared<PlivonKit::StderrLogSink>(std::nullopt));
    }
    return RUN_ALL_TESTS();
}
