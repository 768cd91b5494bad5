/*
 * Lays out the band as one row of child widgets and drives them from the model. A model revision
 * runs refresh(), which sets widths for a narrow or wide window, passes button metrics to both
 * button groups, repaints the waveform and shows or hides the alert banner. The banner sits
 * outside the row, so resizeEvent() gives it its place.
 */
#include "ui/strip/NowStrip.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/strip/AlertBanner.h"
#include "ui/strip/StripButtons.h"
#include "ui/strip/TimeBlock.h"
#include "ui/strip/TitleBlock.h"
#include "ui/strip/WaveStrip.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quorla {

namespace {
constexpr int kGap = 12; // between the strip's elements
constexpr int kWaveHeight = 58;
} // namespace

NowStrip::NowStrip(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m), row_(new QHBoxLayout(this)), title_(new TitleBlock(m, this)),
      wave_(new WaveStrip(m, this)), time_(new TimeBlock(m, this)), transport_(new TransportButtons(m, this)),
      deck_(new DeckButtons(m, this))
{
    setFixedHeight(kHeight);
    title_->setObjectName(QStringLiteral("titleBlock"));
    wave_->setObjectName(QStringLiteral("waveStrip"));
    time_->setObjectName(QStringLiteral("timeBlock"));
    transport_->setObjectName(QStringLiteral("transportButtons"));
    deck_->setObjectName(QStringLiteral("deckButtons"));

    row_->setContentsMargins(12, 5, 12, 5);
    row_->setSpacing(0);
    row_->addWidget(title_);
    row_->addSpacing(kGap);
    // The 72 px band less 5 px margins above and below leaves 62 px, so 58 fits with 4 to spare.
    wave_->setFixedHeight(kWaveHeight);
    wave_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The only item with a stretch factor, so the waveform takes the width the others leave.
    row_->addWidget(wave_, 1, Qt::AlignVCenter);
    row_->addSpacing(kGap);
    row_->addWidget(time_);
    row_->addSpacing(kGap);
    row_->addWidget(transport_, 0, Qt::AlignVCenter);
    row_->addSpacing(kGap);
    row_->addWidget(deck_, 0, Qt::AlignVCenter);
    row_->addSpacing(kGap);
    QWidget* meters = makeLevelMeters(m, this);
    meters->setObjectName(QStringLiteral("levelMeters"));
    row_->addWidget(meters, 0, Qt::AlignVCenter);

    // Over everything, padding included; shown only while an alert holds.
    banner_ = new AlertBanner(m, this);
    banner_->setObjectName(QStringLiteral("alertBanner"));
    banner_->hide();

    connect(&m, &AppModel::revChanged, this, &NowStrip::refresh);
    // Must come after banner_ is assigned, since refresh() dereferences it.
    refresh();
}

void NowStrip::refresh()
{
    const bool narrow = m_.narrow;
    title_->setFixedWidth(narrow ? 190 : 260);
    wave_->setMinimumWidth(narrow ? 70 : 120);
    const ButtonMetrics metrics = ButtonMetrics::of(narrow);
    transport_->refresh(metrics);
    deck_->refresh(metrics);
    wave_->update();
    banner_->setVisible(m_.alert().has_value());
    if (m_.alert()) {
        banner_->raise();
        banner_->refresh();
    }
}

void NowStrip::resizeEvent(QResizeEvent*)
{
    // No layout does this for the banner; it is resized while hidden too, so it already covers the
    // band when an alert shows it.
    banner_->setGeometry(rect());
}

void NowStrip::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.fillRect(rect(), QBrush(th.nowStripBackground()));
    // The bottom pixel row, y = 71 at the fixed height, drawn over the background.
    p.fillRect(QRect(0, height() - 1, width(), 1), th.line);
}

} // namespace quorla

QWidget* makeNowStrip(AppModel& m, QWidget* parent)
{
    return new quorla::NowStrip(m, parent);
}
