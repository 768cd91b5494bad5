// The fixture tones, read back by libsndfile: the import and the pads must see
// exactly the sound the self-test's checks assume.
#include "selftest/ToneWav.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <vector>

TEST(ToneWav, LibsndfileReadsTheToneAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = selfTestFixturePath({QStringLiteral("2 Vo tay")}, dir.path()).first();
    EXPECT_EQ(path, dir.path() + QStringLiteral("/2 Vo tay.wav"));
    writeToneWav(path, 48000, 850, 2);
    // A 44-byte header, then 2 s of 48000 mono samples at 2 bytes each: 44 + 192000 = 192044.
    EXPECT_EQ(QFileInfo(path).size(), 192044);

    SF_INFO info{};
    // Zeroed because libsndfile wants the format field at 0 when it opens such a file for reading.
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 96000);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // One short per frame is enough only for mono; sf_read_short counts single samples, not
    // frames.
    std::vector<short> s(size_t(info.frames));
    EXPECT_EQ(sf_read_short(f, s.data(), info.frames), info.frames);
    sf_close(f);

    int peak = 0;
    // At k = 2 the formula gives about 1765.58, so the file must hold 1765; rounding would give
    // 1766.
    for (size_t k = 0; k < s.size(); ++k) {
        // Truncated toward zero, never rounded.
        const auto want = short(std::sin(double(k) * (2 * std::numbers::pi * 850) / 48000) * 8000);
        ASSERT_EQ(s[k], want) << "sample " << k;
        peak = std::max(peak, std::abs(int(s[k])));
    }
    EXPECT_LE(peak, 8000);
    EXPECT_GE(peak, 7990);
}

TEST(ToneWav, AnUnwritablePathIsIgnored)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeToneWav(dir.path(), 48000, 300, 1); // a folder stands there
    writeToneWav(dir.filePath(QStringLiteral("no/such/folder/x.wav")), 48000, 300, 1);
    // The writer must not create missing parent folders on its way to a path.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}
