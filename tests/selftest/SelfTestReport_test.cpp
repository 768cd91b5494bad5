/*
 * Fills two reports by hand, one passing and one with failures, and compares the failure count and
 * the exact text, padding included.
 */
#include "selftest/SelfTestReport.h"

#include <gtest/gtest.h>

TEST(SelfTestReport, LinesThenAnEmptyLineThenTheSummary)
{
    SelfTestReport all;
    all.check(true, QStringLiteral("một"));
    // A heading gets no mark and does not count as a check.
    all.section(QStringLiteral("Nhóm"));
    all.check(true, QStringLiteral("hai"));
    EXPECT_EQ(all.failures, 0);
    EXPECT_EQ(all.text(), QStringLiteral("  ĐÚNG  một\nNhóm\n  ĐÚNG  hai\n\nTẤT CẢ ĐÚNG\n"));

    SelfTestReport some;
    some.check(false, QStringLiteral("một"));
    some.check(true, QStringLiteral("hai"));
    some.check(false, QStringLiteral("ba"));
    EXPECT_EQ(some.failures, 2);
    EXPECT_EQ(some.text(), QStringLiteral("  SAI   một\n  ĐÚNG  hai\n  SAI   ba\n\nCÓ 2 CHỖ SAI\n"));
}
