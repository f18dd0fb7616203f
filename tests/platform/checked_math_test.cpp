/*
 * Tests integer arithmetic that returns no value when the exact result does not fit the result
 * type, which is int64_t unless the caller names another.
 */
#include "platform/core/checked_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnix::platform {
namespace {

TEST(CheckedMath, WidensIntOperandsBeforeMultiplying) {
    // 65536 * 65536 overflows int but fits int64.
    EXPECT_EQ(checkedMul(65536, 65536), std::optional<int64_t>(int64_t(1) << 32));
    EXPECT_EQ(checkedMul<int>(65536, 65536), std::nullopt);
    EXPECT_EQ(checkedMul(40000, 40000, 4), std::optional<int64_t>(6400000000));
    // The first product, 1600000000, still fits a 32-bit int; the third factor takes it to
    // 6400000000, so each step must be checked.
    EXPECT_EQ(checkedMul<int>(40000, 40000, 4), std::nullopt);
}

TEST(CheckedMath, ReportsOverflowAndSignProblems) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(checkedMul(max, 2), std::nullopt);
    EXPECT_EQ(checkedAdd(max, 1), std::nullopt);
    EXPECT_EQ(checkedAdd(max - 1, 1), std::optional<int64_t>(max));
    EXPECT_EQ(checkedSub<size_t>(size_t(1), 2), std::nullopt);
    EXPECT_EQ(checkedMul<size_t>(-1, 4), std::nullopt);  // negative never becomes a huge size
    EXPECT_EQ(checkedCast<int>(int64_t(1) << 31), std::nullopt);
    EXPECT_EQ(checkedCast<uint8_t>(255), std::optional<uint8_t>(255));
    // Compiles only while checkedMul is usable in constant expressions.
    static_assert(checkedMul(3, 4) == 12);
}

}  // namespace
}  // namespace tarnix::platform
