/*
 * Runs the model's edits on a single library track against WAV files written to the data folder,
 * then checks the track's fields, the message shown and what a second model loads. makeOne puts
 * the track in a field that the helpers and tests share, and openEditor has to come before the
 * edits that act on the track in the editor. Cutting and replacing return tasks, so they are run
 * until done before a result is read.
 */
#include "app/AppModel.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/scripted_panels.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class EditTest : public ModelTest {
protected:
    // Silence for leadIn seconds, then a tone.
    QString fileWithLeadIn(double leadIn)
    {
        // The name carries the length, so a second call with the same length writes the same path
        // again.
        const QString path = QDir(musiclib_test::dataFolder()).filePath(QStringLiteral("lead_%1.wav").arg(leadIn));
        // Samples are interleaved, hence the factor of two: 0.25 s is 12000 frames, or 24000
        // floats.
        std::vector<float> samples(size_t(leadIn * 48000) * 2, 0.0f);
        const std::vector<float> t = fixtures::tone(48000, 2, 2.0, 440, 0.5);
        samples.insert(samples.end(), t.begin(), t.end());
        fixtures::writeSignal(path.toStdString(), fixtures::Format::Wav, 48000, 2, samples);
        return path;
    }
    AppModel& makeOne()
    {
        seedLibrary({makeTrack("Một", "/nhac/mot.wav")});
        AppModel& m = make();
        track = m.lib->tracks().front();
        return m;
    }
    // The track's own path is never written to disk, so the file to measure is passed separately.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void cut(AppModel& m, const QString& path)
    {
        auto task = m.cutLeadingSilence(path, track);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    }
    TrackRef track;
};

TEST_F(EditTest, LeadingSilenceIsCutToHundredths)
{
    AppModel& m = makeOne();
    m.openEditor(track);
    // The expected value comes from the analysis itself, which reports the start of the 1024-frame
    // window where the tone begins. 1.234 s is frame 59232, inside window 57, which starts at
    // frame 58368, or 1.216 s.
    const double lead = [&] {
        engine_analysis_result r{};
        engine_analyze_file(fileWithLeadIn(1.234).toUtf8().constData(), &r, nullptr, 0, nullptr);
        return r.lead_in_s;
    }();
    cut(m, fileWithLeadIn(1.234));
    EXPECT_EQ(track->inP, std::round(lead * 100) / 100);
    // Rounding 1.216 gives 1.22, already 0.01 away from 1.23, so the tolerance has to be slightly
    // wider than that.
    EXPECT_NEAR(track->inP, 1.23, 0.011);
    EXPECT_TRUE(track->autoTrim && track->edited);
    ASSERT_TRUE(m.toast());
    // The message keeps one decimal and a decimal comma, "1,2", although the track stores
    // hundredths.
    EXPECT_EQ(m.toast()->text,
              QStringLiteral("Đã bỏ %1 giây im đầu bài").arg(QString::number(lead, 'f', 1).replace('.', ',')));
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
    EXPECT_TRUE(m.store->dirty.count(track));

    track->inP = 2.0; // already past the silence
    // This lead-in ends before 2.0, and a cut must never move the start back.
    cut(m, fileWithLeadIn(1.5));
    EXPECT_EQ(track->inP, 2.0);
    EXPECT_EQ(m.toast()->text, "Đầu đoạn đã không còn khoảng im");

    track->inP = 0;
    cut(m, fileWithLeadIn(0));
    EXPECT_EQ(track->inP, 0);
    EXPECT_EQ(m.toast()->text, "Đầu đoạn đã không còn khoảng im");

    // A file that cannot be read is reported as a warning and leaves the start where it was.
    cut(m, QDir(musiclib_test::dataFolder()).filePath("khong_co.wav"));
    EXPECT_EQ(m.warnPop()->text, "Không đọc được file này");
    EXPECT_EQ(track->inP, 0);
}

TEST_F(EditTest, RevertAndEditsSurviveARestart)
{
    AppModel& m = makeOne();
    m.openEditor(track);
    track->inP = 3;
    track->outP = 90;
    track->fadeIn = 1;
    track->fadeOut = 2;
    track->vol = -4;
    track->warn = 20;
    track->note = "ghi chú";
    m.applyEdit();
    EXPECT_TRUE(track->edited);
    m.store->flush();
    const int64_t id = track->id;
    m.shutdown();
    // Dropping the first model makes the second one load the track from storage. The reference m
    // is dead from here on, so the track is found again by its saved id.
    model.reset();

    AppModel& next = make();
    TrackRef back = libraryTrack(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inP, 3);
    EXPECT_EQ(back->outP, std::optional<double>(90));
    EXPECT_EQ(back->vol, -4);
    EXPECT_TRUE(back->edited);

    next.openEditor(back);
    next.revertTrack();
    EXPECT_EQ(back->inP, 0);
    EXPECT_FALSE(back->outP);
    // Values left as they were would add up to 1 + 2 - 4 = -1.
    EXPECT_EQ(back->fadeIn + back->fadeOut + back->vol, 0);
    EXPECT_FALSE(back->edited) << "the revert is no edit although it was committed as one";
    // The warning time and the note are not part of what a revert resets.
    EXPECT_EQ(back->warn, 20);
    EXPECT_EQ(back->note, "ghi chú");
    EXPECT_EQ(next.toast()->text, "Đã trả bài về nguyên bản");
}

TEST_F(EditTest, ReplacingTheFileAsksRefusesAndReports)
{
    panels_test::ScriptedPanelScope panels;
    AppModel& m = makeOne();
    // The model takes the track from the editor, so nothing is passed in.
    const auto replace = [&] {
        auto task = m.replaceTrackFile();
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    };
    replace();
    EXPECT_TRUE(panels->asked.empty()) << "no track in the editor";

    const QString before = fileWithLeadIn(0.25);
    track->filePath = before;
    m.openEditor(track);
    m.C->play(track, false);
    replace();
    EXPECT_EQ(m.warnPop()->text, "Bài này đang phát: dừng bài rồi mới thay được");
    // The refusal comes before the panel opens, so the operator is not asked for a file in vain.
    EXPECT_TRUE(panels->asked.empty());

    // A deck fading out does not hold the track; a cancelled panel changes nothing.
    m.C->fadeOutOrQuick();
    replace();
    // This is the first panel of the test: both earlier calls returned without asking.
    ASSERT_EQ(panels->asked.size(), 1u);
    EXPECT_EQ(panels->asked[0].message, "Chọn bài thay cho “Một”");
    EXPECT_FALSE(panels->asked[0].multiple);
    EXPECT_EQ(panels->asked[0].types.size(), 12);
    EXPECT_EQ(track->filePath, before);

    const QString words = QDir(musiclib_test::dataFolder()).filePath("loi.wav");
    QFile f(words);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name ends in .wav, so only reading the contents can show that the file is no audio.
    f.write("no sound in here, only words");
    f.close();
    panels->answer = {words};
    replace();
    EXPECT_EQ(m.warnPop()->text, "File này hỏng hoặc không phát được") << "the library's own reason";
    EXPECT_EQ(track->filePath, before);

    // A start other than zero, so that the reset after the replacement can be seen.
    track->inP = 1.5;
    const QString fresh = fileWithLeadIn(0);
    panels->answer = {fresh};
    replace();
    EXPECT_EQ(track->filePath, fresh);
    EXPECT_EQ(track->inP, 0) << "own settings start again for the new file";
    EXPECT_EQ(m.toast()->text,
              "Đã thay bằng “" + track->name + "”. Đoạn phát, fade, âm lượng riêng đã đặt lại theo bài mới");
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
}

} // namespace
