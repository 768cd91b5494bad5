/*
 * Lays out the queue's title row and keeps it in step with the model. refresh() reads the queue
 * and the auto-play flag again, while the controls send user input back to the model. fitCount()
 * runs after each refresh and resize, because both the count's text and the row's width decide
 * whether the clear button has room for its word.
 */
#include "ui/queue/QueueHeader.h"

#include "app/AppModel.h"
#include "ui/queue/QueueRows.h"
#include "ui/queue/QueueTexts.h"
#include "ui/queue/ThemedCheckBox.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quorla {

QueueHeader::QueueHeader(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m),
      count_(new ThemedText(QString(), uiFont(12.5), &Theme::ink2, ThemedText::Lines::one, this)),
      clear_(new HBtn(
          ButtonLabel(QStringLiteral("x"), 12, queueTexts::clearAll), 26, [this] { m_.askClearQueue(); }, std::nullopt,
          std::nullopt, queueTexts::clearAllHelp, this)),
      auto_(new ThemedCheckBox(queueTexts::autoPlay, uiFont(12.5), this)),
      options_(new IconBtn(
          QStringLiteral("settings"), 15, 32, 26, queueTexts::optionsHelp,
          [this] { m_.openModal(modal::QueueOptions{}, modalWidth::queueOptions); },
          IconBtn::Options{std::nullopt, std::nullopt, std::nullopt, 6}, this))
{
    setFixedHeight(34);
    auto* title = new ThemedText(queueTexts::title, uiFont(13, kBold), &Theme::ink, ThemedText::Lines::one, this);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The count is what gives way when the row is short.
    count_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto_->setToolTip(queueTexts::autoPlayHelp);

    auto* row = new QHBoxLayout(this);
    // The 1 at the bottom keeps the widgets off the line that paintEvent draws in the last pixel
    // row.
    row->setContentsMargins(8, 0, 8, 1);
    row->setSpacing(6);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addWidget(count_, 1, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(clear_, 0, Qt::AlignVCenter);
    row->addSpacing(2);
    row->addWidget(auto_, 0, Qt::AlignVCenter);
    row->addWidget(options_, 0, Qt::AlignVCenter);

    // refresh() blocks this signal while it copies the model's value into the box, so a model
    // change is not sent back as a user's choice.
    connect(auto_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_.C->autoQueue)
            m_.setAutoQueue(on);
    });
    refresh();
}

void QueueHeader::refresh()
{
    count_->setText(queueview::countText(m_.C->queue));
    // isVisibleTo() asks about the button's own state, which stays right while the header itself
    // is not on screen.
    if (clear_->isVisibleTo(this) != !m_.C->queue.empty()) {
        clear_->setVisible(!m_.C->queue.empty());
        layout()->activate();
    }
    fitCount();
    if (auto_->isChecked() != m_.C->autoQueue) {
        const QSignalBlocker quiet(auto_);
        auto_->setChecked(m_.C->autoQueue);
    }
}

void QueueHeader::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitCount();
}

void QueueHeader::fitCount()
{
    const auto showWord = [this](bool on) {
        if (on == clearWordShown_)
            return;
        clearWordShown_ = on;
        clear_->setLabel(ButtonLabel(QStringLiteral("x"), 12, on ? queueTexts::clearAll : QString()));
        clear_->setFixedSize(clear_->sizeHint());
        layout()->activate();
    };
    if (width() <= 0)
        return;
    // The word is put back before measuring, so the result depends on the row's width and not on
    // the last state. If the count then gets 70 px but needs 90, the word goes.
    showWord(true);
    layout()->activate();
    if (count_->width() < count_->sizeHint().width())
        showWord(false);
}

void QueueHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), themeOf(this).line);
}

} // namespace quorla
