// The texts and numbers of the track editor card that need no widget: the
// loudness label's correction and its limits, the level readout, the fade
// text both ways and the stored name.
#include "ui/editor/EditorRules.h"

#include <gtest/gtest.h>

using namespace quorla;

// The correction is −16 minus the measured value: −12.3 gives −3.7 and −20 gives +4. It is held
// between −20 and +6, so −40 gets 6 instead of 24 and 10 gets −20 instead of −26. Zero is worded
// as a raise.
TEST(EditorRules, LoudnessLabel)
{
    EXPECT_EQ(loudnessText(std::nullopt), QStringLiteral("Tự cân độ to: đang đo…"));
    const std::pair<double, const char*> cases[] = {
        {-12.3, "Tự cân độ to: bài đo được −12,3 LUFS → hạ 3,7 dB cho bằng các bài khác"},
        {-20, "Tự cân độ to: bài đo được −20,0 LUFS → nâng 4,0 dB cho bằng các bài khác"},
        {-40, "Tự cân độ to: bài đo được −40,0 LUFS → nâng 6,0 dB cho bằng các bài khác"},
        {10, "Tự cân độ to: bài đo được 10,0 LUFS → hạ 20,0 dB cho bằng các bài khác"},
        {-16, "Tự cân độ to: bài đo được −16,0 LUFS → nâng 0,0 dB cho bằng các bài khác"},
    };
    for (const auto& [lufs, text] : cases)
        EXPECT_EQ(loudnessText(lufs), QString::fromUtf8(text)) << lufs;
}

TEST(EditorRules, NumbersBothWays)
{
    // Rounds to the nearest half, ties away from zero: 1.26 doubled is 2.52, rounds to 3 and gives
    // 1.5, while −0.25 gives −0.5.
    const std::pair<double, double> halves[] = {{1.26, 1.5}, {1.24, 1.0}, {-0.25, -0.5}, {0.25, 0.5}, {-0.24, 0}};
    for (const auto& [in, out] : halves)
        EXPECT_EQ(halfDb(in), out) << in;
    EXPECT_EQ(levelText(2.5), QStringLiteral("+2,5 dB"));
    EXPECT_EQ(levelText(0), QStringLiteral("0,0 dB"));
    EXPECT_EQ(levelText(-6), QStringLiteral("−6,0 dB"));

    // Numbers outside 0 to 15 are clamped, infinities included. Text that is not wholly a number,
    // even by one space, gives nothing, and so does nan.
    const std::pair<const char*, std::optional<double>> fades[] = {
        {"2,5", 2.5}, {"2.5", 2.5}, {"20", 15}, {"-3", 0}, {"inf", 15}, {"-inf", 0}, {"1e1", 10},
        {"abc", std::nullopt}, {"nan", std::nullopt}, {"", std::nullopt}, {" 2", std::nullopt}, {"2 s", std::nullopt},
    };
    for (const auto& [text, value] : fades)
        EXPECT_EQ(fadeFromText(QString::fromUtf8(text)), value) << text;
    EXPECT_EQ(fadeFieldText(10), QStringLiteral("10"));
    EXPECT_EQ(fadeFieldText(12.5), QStringLiteral("12,5"));

    EXPECT_EQ(storedName(QStringLiteral(" \t ")), QStringLiteral("Chưa đặt tên"));
    // Tabs and spaces are trimmed at the ends, but the newline stays.
    EXPECT_EQ(storedName(QStringLiteral("\tIntro\n ")), QStringLiteral("Intro\n"));
}
