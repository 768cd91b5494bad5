// Window tests: one QApplication per test program on the offscreen platform
// (with the data folder in the test's scratch),
// rendering a widget under a theme, and writing what it drew in both themes
// to build/screens/<name>-dark.png and <name>-light.png for people to look at.
#pragma once

#include "ui/shell/Theme.h"
#include "ui/shell/ThemeEnv.h"

#include "support/musiclib_loop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace uitest {

inline QApplication& app()
{
    // Never the user's own data folder: it is fixed at its first use, so it
    // is set before anything can ask for it.
    static const bool scratchData = [] {
        qputenv("QUORLA_DATA", QFile::encodeName(musiclib_test::dataFolder()));
        return true;
    }();
    (void)scratchData;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QApplication* a = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    return *qApp;
}

// Puts the theme on the widget and renders it and its children over the
// theme's backdrop colour (where the widget itself paints nothing).
inline QImage render(QWidget& w, const quorla::Theme& th, QColor quorla::Theme::*backdrop = &quorla::Theme::bg)
{
    quorla::putTheme(&w, th);
    w.ensurePolished();
    if (w.layout())
        w.layout()->activate();
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(th.*backdrop);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Writes both themes' pictures; leaves the widget in the dark theme.
inline void writeScreens(QWidget& w, const QString& name, QColor quorla::Theme::*backdrop = &quorla::Theme::bg)
{
    const QString dir = QStringLiteral(QUORLA_SCREENS_DIR);
    QDir().mkpath(dir);
    render(w, quorla::Theme::light(), backdrop).save(dir + "/" + name + "-light.png");
    render(w, quorla::Theme::dark(), backdrop).save(dir + "/" + name + "-dark.png");
}

// Every layout under `top` placed now, outer ones first, also while hidden:
// after a change of what a card holds, before measuring or clicking in it.
inline void layOutNow(QWidget& top)
{
    for (QWidget* w : QList<QWidget*>{&top} + top.findChildren<QWidget*>()) {
        if (QLayout* l = w->layout()) {
            l->invalidate();
            l->activate();
        }
    }
}

// A dialog's content as the dialog host lays it: 22 px left and right, 18 top
// and bottom, the card's width, and the height the content needs at it.
// Pictures of it want the card's colour: writeScreens(*card, name, &Theme::helpBg).
inline std::unique_ptr<QWidget> inCard(QWidget* content, int cardWidth)
{
    auto card = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(card.get());
    box->setContentsMargins(22, 18, 22, 18);
    box->addWidget(content);
    box->activate();
    const int h = box->hasHeightForWidth() ? box->totalHeightForWidth(cardWidth) : box->totalSizeHint().height();
    card->resize(cardWidth, h);
    layOutNow(*card);
    return card;
}

} // namespace uitest
