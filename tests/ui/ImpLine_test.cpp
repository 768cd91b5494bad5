// The sheet's line rules without widgets: the hint a file and its typed name
// give, and what the checked lines hand to the import.
#include "ui/dialogs/ImpLine.h"

#include "ui/dialogs/ImportTexts.h"

#include <gtest/gtest.h>

using namespace quorla;
namespace tx = importTexts;

namespace {

// Sends one file through buildImpLines, so the line starts with the name the real code derives. A
// given name then overwrites it, as typing in the row would; an empty string counts as given, and
// nullopt alone keeps the built name.
ImpLine line(const QString& path, std::optional<QString> name = std::nullopt)
{
    SourceWatcher::Source s;
    s.files.push_back({path, 10});
    ImpLine l = buildImpLines(s).front();
    if (name)
        l.name = *name;
    return l;
}

TEST(ImpLine, StartsTickedUngroupedWithTheCleanedTitle)
{
    SourceWatcher::Source s;
    s.copyByDefault = false;
    // Folder b comes before a, and the first title sorts after the second, so sorting by path or
    // by name would swap the two lines and fail below.
    for (const char* p : {"/u/b/Nối_vòng_tay_lớn.mp3", "/u/a/Mưa hồng.flac"})
        s.files.push_back({QString::fromUtf8(p), 1});
    const std::vector<ImpLine> lines = buildImpLines(s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, QStringLiteral("Nối vòng tay lớn"));
    EXPECT_EQ(lines[1].name, QStringLiteral("Mưa hồng"));
    EXPECT_EQ(lines[0].file.path, QStringLiteral("/u/b/Nối_vòng_tay_lớn.mp3")) << "in the source's order";
    for (const ImpLine& l : lines) {
        EXPECT_TRUE(l.checked);
        EXPECT_TRUE(l.tag.isEmpty());
    }
}

TEST(ImpLine, HintTable)
{
    const QString cleanedVideo = tx::hintCleaned + tx::hintJoin + tx::hintVideo;
    const QString unreadableVideo = tx::hintUnreadable + tx::hintJoin + tx::hintVideo;
    // The cleaned hint depends on whether the name differs from the file's stem, not on whether
    // someone typed it: the built "Nối vòng tay" gets the hint, the typed "Nối_vòng_tay" does not.
    // An unreadable file name stays unreadable after a good name is typed, and its hint then
    // stands in place of the cleaned one. The video hint is joined on behind either.
    struct Case {
        const char* path;
        std::optional<QString> name; // none: as built
        QString text;
        bool unreadable;
    } cases[] = {
        {"/u/Mưa hồng.mp3", std::nullopt, QString(), false},
        {"/u/Mưa hồng.mp3", QStringLiteral("Mưa hồng 2"), tx::hintCleaned, false},
        {"/u/Nối_vòng_tay.mp3", QStringLiteral("Nối_vòng_tay"), QString(), false}, // typed back to the stem
        {"/u/Nối_vòng_tay.mp3", std::nullopt, tx::hintCleaned, false},
        {"/u/Clip.MOV", std::nullopt, tx::hintVideo, false},
        {"/u/a.b/Clip.3gp", std::nullopt, tx::hintVideo, false},
        {"/u/clip_san_khau.m4v", std::nullopt, cleanedVideo, false},
        {"/u/Bài.m4a", std::nullopt, QString(), false},
        {"/u/AUD-20240518-WA0007.mp3", std::nullopt, tx::hintUnreadable, true},
        {"/u/AUD-20240518-WA0007.mp3", QStringLiteral("Nhạc cổ động"), tx::hintUnreadable, true},
        {"/u/20240518123456.mp4", std::nullopt, unreadableVideo, true},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        SCOPED_TRACE(path.toStdString() + " / " + c.name.value_or(QStringLiteral("(built)")).toStdString());
        const LineHint h = lineHint(line(path, c.name));
        EXPECT_EQ(h.text, c.text);
        EXPECT_EQ(h.unreadable, c.unreadable);
    }
}

TEST(ImpLine, CheckedLinesKeepListOrderAndTheirEdits)
{
    // The order c, a, b is deliberately unsorted, and the unchecked line sits in the middle: the
    // result must close the gap and still keep c before b.
    std::vector<ImpLine> lines = {line("/u/c.mp3", QStringLiteral("Ba")), line("/u/a.mp3"), line("/u/b.mp3")};
    lines[0].tag = QStringLiteral("g0000002a");
    lines[1].checked = false;
    const CheckedLines c = checkedLines(lines);
    EXPECT_EQ(c.paths, QStringList({"/u/c.mp3", "/u/b.mp3"}));
    // Names and tags are looked up by file path, so an edit stays with its file whatever its
    // position in the list.
    EXPECT_EQ(c.names.value("/u/c.mp3"), QStringLiteral("Ba"));
    EXPECT_EQ(c.tags.value("/u/c.mp3"), QStringLiteral("g0000002a"));
    EXPECT_FALSE(c.names.contains("/u/a.mp3"));
    EXPECT_EQ(checkedCount(lines), 2);
}

} // namespace
