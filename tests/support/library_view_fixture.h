// A real model behind the library column for window tests: a library of
// Vietnamese song names written to the database before the model opens it,
// the groups document beside it, the offscreen QApplication and a clock the
// test moves.
#pragma once

#include "support/model_fixture.h"
#include "support/widget_app.h"

#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>

#include <vector>

namespace libviewtest {

// Song names of a small show's library; numbered beyond the list.
inline QString songName(int i)
{
    static const char* const names[] = {
        "Em của ngày hôm qua",
        "Hà Nội mùa vắng những cơn mưa",
        "Đường về quê hương",
        "Tình yêu màu nắng",
        "Mùa xuân đầu tiên",
        "Sài Gòn đẹp lắm",
        "Người lạ ơi",
        "Bống bống bang bang",
        "Nơi này có anh",
        "Chúng ta của hiện tại",
        "Có chàng trai viết lên cây",
        "Ngày mai em đi",
    };
    constexpr int n = int(sizeof(names) / sizeof(names[0]));
    return i < n ? QString::fromUtf8(names[i]) : QStringLiteral("Bài hát số %1").arg(i + 1);
}

// A double click as the window system delivers it: press, release, double
// click, release (QTest's own sends the double-click event alone).
inline void doubleClick(QWidget* w, QPoint pos = QPoint(-1, -1))
{
    if (pos == QPoint(-1, -1))
        pos = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, pos);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                    Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &dbl);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, Qt::NoButton,
                   {});
    QCoreApplication::sendEvent(w, &up);
}

// Takes the pointer off everything inside the widget: the offscreen
// platform leaves it wherever the window happened to open.
inline void parkPointer(QWidget* w)
{
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() - 2, w->height() - 2)));
    QCoreApplication::processEvents();
    for (QWidget* child : w->findChildren<QWidget*>()) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(child, &leave);
    }
}

// Types the text into the focused widget one character at a time, accents
// and all.
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

struct GroupSeed {
    QString key, name, color;
};

// The "nhom" document for these groups, each with an empty order.
inline QString groupsDocument(const std::vector<GroupSeed>& groups)
{
    QJsonArray a;
    for (const GroupSeed& g : groups)
        a.append(QJsonObject{{"Key", g.key}, {"Name", g.name}, {"Color", g.color}, {"Order", QJsonArray()}});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

struct LibraryViewTest : modeltest::ModelTest {
    std::vector<TrackRef> tracks; // library tracks, in the order they were made

    void SetUp() override
    {
        widgettest::app();
        ModelTest::SetUp();
    }

    // n tracks named by songName, 3:00 each; the groups stored beside them.
    // Each track's tags can be set by tag(i) before it is stored.
    AppModel& makeLibrary(int n, const std::vector<GroupSeed>& groups = {},
                          const std::function<void(int, Track&)>& tag = {})
    {
        std::vector<TrackRef> seed;
        for (int i = 0; i < n; ++i) {
            TrackRef t = modeltest::makeTrack(songName(i), QStringLiteral("/nhac/bai_%1.mp3").arg(i), 180);
            if (tag)
                tag(i, *t);
            seed.push_back(t);
        }
        std::vector<std::pair<QString, QString>> values;
        if (!groups.empty())
            values.emplace_back(QStringLiteral("nhom"), groupsDocument(groups));
        modeltest::seedLibrary(seed, values);
        AppModel& m = make();
        tracks.clear();
        for (const TrackRef& s : seed)
            tracks.push_back(libraryTrack(s->id));
        return m;
    }

    // A deck playing the track (not fading).
    PlayerRef onDeck(const TrackRef& t, double pos = 30)
    {
        auto p = std::make_shared<Player>(t);
        p->inP = 0;
        p->outP = t->dur;
        p->pos = pos;
        p->startedAt = nowMs - 5000;
        model->C->players.push_back(p);
        return p;
    }
};

} // namespace libviewtest
