/*
 * Runs parseDouble over a table of texts and three special ones, expecting nullopt unless the
 * whole text is a number.
 */
#include "library/ParseDouble.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ParseDouble, WholeTextIsOneCLocaleNumber)
{
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    const Case cases[] = {
        {"2.5", 2.5},         {"-1", -1.0},          {"+3e2", 300.0},         {"0x10", 16.0},
        {".5", 0.5},          {"2,5", std::nullopt}, {"", std::nullopt},      {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"\t1", std::nullopt}, {"12abc", std::nullopt}, {"abc", std::nullopt},
        {"1e", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDouble(QString::fromUtf8(c.text)), c.want);
    }
    // The octal escape takes three digits, so the bytes are '1', NUL, '2'; without the length 3
    // the text would end at the NUL.
    EXPECT_EQ(parseDouble(QString::fromUtf8("1\0002", 3)), std::nullopt);
    EXPECT_TRUE(std::isinf(*parseDouble(QStringLiteral("-Infinity"))));
    // NaN equals nothing, itself included, so the table's EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(*parseDouble(QStringLiteral("NaN"))));
}
