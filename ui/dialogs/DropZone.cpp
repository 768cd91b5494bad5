/*
 * Lays out a centred heading row over an optional content widget and paints a rounded frame round
 * both. The 16-pixel margins keep the children clear of the frame.
 */
#include "ui/dialogs/DropZone.h"

#include "ui/shell/Card.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorla {

DropZone::DropZone(const QString& title, QWidget* content, QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addStretch(1);
    head->addWidget(new Icon("download", 20), 0, Qt::AlignVCenter);
    auto* name = new ThemedText(title, uiFont(17, kBold), &Theme::ink, ThemedText::Lines::one);
    // Keeps the title at its hinted width, so the equal stretches on both sides centre icon and
    // title as one group.
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    head->addWidget(name, 0, Qt::AlignVCenter);
    head->addStretch(1);
    col->addLayout(head);
    // A null content leaves the heading alone in the frame.
    if (content)
        col->addWidget(content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DropZone::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr double radius = 10, bw = 2;
    // The path is inset by half the stroke, 1 pixel, and the radius drops from 10 to 9, so a
    // stroke centred on it stays inside the widget.
    strokeRounded(p, QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radius - bw / 2, th.line2, bw);
}

} // namespace quorla
