/*
 * Draws the replay button's icon and wrapped text over the face painted by its base class, and
 * passes a click on to the model with the time of that click. Each model revision runs refresh,
 * which repaints only if the text or the enabled state has changed.
 */
#include "ui/column/ReplayButton.h"

#include "app/AppModel.h"
#include "ui/column/ColumnTexts.h"
#include "ui/column/TextLines.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

using namespace quorla;

namespace {

constexpr double kIconSize = 15;
constexpr double kSpacing = 6;
constexpr double kPadX = 7;
constexpr double kPadY = 3;
constexpr int kMaxLines = 3;

const quorla::QStyle kStyle{&Theme::panel2, &Theme::btnLine, &Theme::ink2, 7, 1.5, std::nullopt, false};

QFont textFont()
{
    return uiFont(12.5);
}

} // namespace

// There must be a last cut track, the output must be present and the track's item must not be
// missing. lastCut is tested first because the last test reads through it.
bool replayEnabled(const AppModel& m)
{
    const PlayerController& c = *m.C;
    return c.lastCut && !c.jackLost && !c.lastCut->item->missing;
}

// The base gets an empty label, since the text can change with each revision and is wrapped in
// paintEvent.
ReplayButton::ReplayButton(AppModel& m, double height, QWidget* parent)
    : QStyleBody(
        kStyle, ButtonLabel(), textFont(), 0, height, [this, &m] { m.C->replayLastCut(clickedAt()); }, parent),
      m_(m)
{
    setFixedSize(kWidth, int(height));
    setToolTip(columnTexts::replayHelp);
    connect(&m, &AppModel::revChanged, this, &ReplayButton::refresh);
    refresh();
}

void ReplayButton::refresh()
{
    const QString text = m_.replayButtonText();
    const bool enabled = replayEnabled(m_);
    if (text == text_ && enabled == isEnabled())
        return;
    text_ = text;
    setEnabled(enabled);
    update();
}

void ReplayButton::paintEvent(QPaintEvent* e)
{
    QStyleBody::paintEvent(e); // fill and border; the label is ours
    const ButtonLook look = buttonLook(buttonStyle(), themeOf(this), isEnabled(), isHovered(), isDown());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    const QRectF inner = QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const double textX = inner.left() + kIconSize + kSpacing;
    const double textW = std::max(0.0, inner.right() - textX);
    // The lines are counted first so the block can be centred. Font, width and line limit must
    // match those given to drawLines below, or the text would sit off centre. With a height of 58
    // the centre is 29, so two lines of 15 px each would start at 14.
    const int lines = int(wrapLines(text_, font, textW, kMaxLines).size());
    const double textH = lines * fm.height();
    Icon::paint(p, QStringLiteral("undo"), QPointF(inner.left(), inner.center().y() - kIconSize / 2), kIconSize,
                look.fg);
    p.setPen(look.fg);
    drawLines(p, QRectF(textX, inner.center().y() - textH / 2, textW, textH), font, text_, kMaxLines);
}
