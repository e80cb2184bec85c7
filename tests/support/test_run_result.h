#pragma once

#include <gtest/gtest.h>

namespace aur::test {

// What ctest reads as "skipped" (SKIP_RETURN_CODE in cmake/AurTargets.cmake).
inline constexpr int kNothingRanExitCode = 77;

// Runs every selected test. A run in which nothing failed and nothing passed (every test skipped itself, or a
// filter matched nothing) exits with kNothingRanExitCode, so ctest shows it as skipped rather than passed.
inline int runAllTests()
{
    const int status = RUN_ALL_TESTS();
    const auto* unitTest = ::testing::UnitTest::GetInstance();
    if (status == 0 && unitTest->successful_test_count() == 0)
        return kNothingRanExitCode;
    return status;
}

} // namespace aur::test
