#include "ui/pads/FxHeader.h"

#include "app/AppModel.h"
#include "model/FilePanels.h"
#include "ui/pads/FxPadLook.h"
#include "ui/pads/FxTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/ThemeEnv.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace quorla {

FxHeader::FxHeader(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m),
      caption_(new ThemedText(fxTexts::keysCaption, uiFont(12.5), &Theme::ink2, ThemedText::Lines::one, this)),
      music_(new Icon(QStringLiteral("music"), 13, ThemeColor(&Theme::amberText), this)),
      active_(new ThemedText(QString(), uiFont(12.5), &Theme::amberText, ThemedText::Lines::one, this)),
      stopAll_(new HBtn(
          ButtonLabel(QStringLiteral("stop"), 12, fxTexts::stopAll), 26,
          [this] {
              m_.C->stopAllFx(false);
              m_.bump();
          },
          ThemeColor(&Theme::amber), ThemeColor(&Theme::amberText), fxTexts::stopAllHelp, this)),
      folder_(new IconBtn(
          QStringLiteral("folder"), 15, 32, 26, fxTexts::folderHelp,
          [this] {
              const QStringList chosen = chooseFolders(fxTexts::folderPanel, false);
              if (!chosen.isEmpty())
                  m_.loadFxFolder({chosen.first()});
          },
          IconBtn::Options{std::nullopt, std::nullopt, std::nullopt, 6}, this))
{
    setFixedHeight(34);
    auto* title = new ThemedText(fxTexts::title, uiFont(13, kBold), &Theme::ink, ThemedText::Lines::one, this);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The names give way first when several pads sound at once.
    active_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 1);
    row->setSpacing(6);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addWidget(caption_, 1, Qt::AlignVCenter);
    row->addStretch(0);
    row->addSpacing(4);
    row->addWidget(music_, 0, Qt::AlignVCenter);
    row->addWidget(active_, 0, Qt::AlignVCenter);
    row->addWidget(stopAll_, 0, Qt::AlignVCenter);
    row->addWidget(folder_, 0, Qt::AlignVCenter);

    connect(&m_.tkFx, &Ticker::changed, this, &FxHeader::refreshActive);
    active_->installEventFilter(this);
    refresh();
}

void FxHeader::refresh()
{
    const bool sounding = fxTexts::anySounding(m_.C->fx);
    caption_->setVisible(!sounding);
    music_->setVisible(sounding);
    active_->setVisible(sounding);
    stopAll_->setVisible(sounding);
    // The caption holds the free width while it shows, the names otherwise.
    if (auto* row = static_cast<QHBoxLayout*>(layout())) {
        row->setStretchFactor(caption_, sounding ? 0 : 1);
        row->setStretchFactor(active_, sounding ? 1 : 0);
    }
    // Placed now, not at the next turn of the event loop, so a frame painted
    // before it never shows the other group's places.
    layout()->activate();
    refreshActive();
}

// The names with their seconds left change once a second, the pad ticks
// come more often: the fitting (text shaping) is redone only when the text
// or the width it has to fit changed.
void FxHeader::refreshActive()
{
    const QString whole = fxTexts::activeText(m_.C->fx);
    const int width = active_->width();
    if (whole == fittedFrom_ && width == fittedWidth_)
        return;
    fittedFrom_ = whole;
    fittedWidth_ = width;
    const QString text = fxTexts::fitActiveText(m_.C->fx, QFontMetricsF(uiFont(12.5)), width);
    if (text == active_->text())
        return;
    active_->setText(text);
}

// The names are fitted to the width the row gives them.
bool FxHeader::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == active_ && e->type() == QEvent::Resize)
        refreshActive();
    return QWidget::eventFilter(watched, e);
}

void FxHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), themeOf(this).line);
}

} // namespace quorla
