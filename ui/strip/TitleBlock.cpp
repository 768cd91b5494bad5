/*
 * Paints three left-aligned rows: a state badge with an optional note, the title, and the
 * end-of-track line. The texts are worked out from the model at each call and nothing is cached,
 * so the public getters and the paint draw on the same rules. A repaint is requested on the
 * model's revChanged signal.
 */
#include "ui/strip/TitleBlock.h"

#include "app/AppModel.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/strip/StripRules.h"
#include "ui/strip/StripTexts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quorla {

namespace {
// The three rows add up to 62 px, which the paint centres in the widget's height.
constexpr double kStateRow = 20;
constexpr double kTitleRow = 24;
constexpr double kEndRow = 18;
constexpr double kBadgeHeight = 17; // 12 px text, 1 px above and below
} // namespace

TitleBlock::TitleBlock(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    connect(&m, &AppModel::revChanged, this, qOverload<>(&QWidget::update));
}

QString TitleBlock::badgeText() const
{
    return stateBadge(m_.displayDeck()).text;
}

QString TitleBlock::note() const
{
    return changeOverNote(*m_.C);
}

QString TitleBlock::title() const
{
    const PlayerRef d = m_.displayDeck();
    return d ? d->name : stripTexts::silent;
}

QString TitleBlock::endLine() const
{
    return endOfTrackLine(*m_.C, m_.displayDeck()).text;
}

FittedLine TitleBlock::fittedEndLine() const
{
    // 12.5 is the largest size tried; the result may carry a smaller one, so text and size have to
    // be used together.
    return fitEndLine(endLine(), 12.5, width());
}

void TitleBlock::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const PlayerRef shown = m_.displayDeck();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    // Rounded to keep the rows on whole pixels: a height of 81 gives 9.5, so the first row starts
    // at 10.
    const double top = std::round((height() - (kStateRow + kTitleRow + kEndRow)) / 2);

    // State row: the badge, then the note in what is left of the line.
    const BadgeLook badge = stateBadge(shown);
    const QFont bf = uiFont(12, kHeavy);
    // The 12 is 6 px of padding on each side of the text; the badge is capped at the widget's
    // width in a narrow strip.
    const double bw = std::min(W, QFontMetricsF(bf).horizontalAdvance(badge.text) + 12);
    const QRectF br(0, top + (kStateRow - kBadgeHeight) / 2, bw, kBadgeHeight);
    fillRounded(p, br, 4, badge.fill ? badge.fill->of(th) : QColor(Qt::transparent));
    p.setFont(bf);
    p.setPen(badge.ink.of(th));
    p.drawText(br.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, badge.text);

    const QString noteText = note();
    if (!noteText.isEmpty()) {
        const QFont nf = uiFont(12.5);
        const double x = bw + 6;
        // The note gets what the badge leaves: at a width of 200 with a 90 px badge it starts at
        // 96 and has 104 px. The lower bound of 0 covers a badge that fills the row.
        const QString shownNote = QFontMetricsF(nf).elidedText(noteText, Qt::ElideRight, std::max(0.0, W - x));
        p.setFont(nf);
        p.setPen(th.amberText);
        p.drawText(QRectF(x, top, W - x, kStateRow), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownNote);
    }

    const QFont tf = uiFont(19, kBold);
    p.setFont(tf);
    p.setPen(th.ink);
    p.drawText(QRectF(0, top + kStateRow, W, kTitleRow), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(tf).elidedText(title(), Qt::ElideRight, W));

    // Supplies only the colour here; the text comes from fittedEndLine(), which asks the same rule
    // about the same deck.
    const LineLook end = endOfTrackLine(*m_.C, shown);
    const FittedLine fitted = fittedEndLine();
    // Must stay bold, because fitEndLine measures in bold; another weight would have a different
    // width from the one fitted.
    p.setFont(uiFont(fitted.size, kBold));
    p.setPen(end.color.of(th));
    p.drawText(QRectF(0, top + kStateRow + kTitleRow, W, kEndRow),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fitted.text);
}

} // namespace quorla
