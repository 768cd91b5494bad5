/*
 * Shows a job's progress and passes on a request to stop it. ProgressModal::setProgress is the
 * single route for data: it replaces the stored copy, then brings the title, step text, bar and
 * cancel row in line with it. The constructor lays out empty widgets and ends with that same call,
 * so the first showing and later updates cannot differ. The bar keeps its own copy and paints from
 * it.
 */
#include "ui/shell/ProgressModal.h"

#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ShellTexts.h"
#include "ui/shell/ThemeEnv.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorla {

// The finite test comes first because clamp would let a NaN through. For a 200 px bar, a part of
// 0.25 gives 50 and a part of 1.3 gives 200.
double progressFillWidth(double barWidth, const std::optional<ProgressShown>& progress)
{
    if (!progress || !std::isfinite(progress->frac))
        return 0;
    return barWidth * std::clamp(progress->frac, 0.0, 1.0);
}

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::setProgress(const std::optional<ProgressShown>& progress)
{
    progress_ = progress;
    update();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = QRectF(rect());
    const double radius = r.height() / 2;
    p.setBrush(th.line2);
    p.drawRoundedRect(r, radius, radius);
    const double w = progressFillWidth(r.width(), progress_);
    if (w > 0) {
        p.setBrush(th.green2);
        p.drawRoundedRect(QRectF(r.left(), r.top(), w, r.height()), radius, radius);
    }
}

ProgressModal::ProgressModal(std::optional<ProgressShown> progress, std::function<void()> close, QWidget* parent)
    : DialogView(std::move(close), parent),
      title_(new ThemedText(QString(), uiFont(18, kBold), &Theme::ink, ThemedText::Lines::wrap, this)),
      bar_(new ProgressBar(this)),
      text_(new ThemedText(QString(), uiFont(14), &Theme::ink2, ThemedText::Lines::wrap, this)),
      cancelRow_(new QWidget(this))
{
    column_->setSpacing(8);
    column_->addWidget(title_);
    column_->addWidget(bar_);
    column_->addWidget(text_);

    auto* row = new QHBoxLayout(cancelRow_);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ThemedText(shellTexts::progressNote, uiFont(13.5), &Theme::ink2, ThemedText::Lines::wrap,
                                  cancelRow_),
                   1, Qt::AlignVCenter);
    // Asks the job to stop and nothing more: the job's own end closes the dialog.
    row->addWidget(new DlgBtn(
                       shellTexts::cancel, BtnKind::secondary, 36,
                       [this] {
                           // Looks up the progress at the moment of the click, because setProgress
                           // may have replaced it since the button was built.
                           if (progress_ && progress_->cancel) {
                               // The call runs on a copy: if stopping the job leads back into
                               // setProgress, the stored function is replaced while this one is
                               // still running.
                               auto cancel = progress_->cancel;
                               cancel();
                           }
                       },
                       cancelRow_),
                   0, Qt::AlignVCenter);
    column_->addWidget(cancelRow_);
    // Has to come last, since it writes to all four widgets and decides whether the cancel row
    // shows.
    setProgress(std::move(progress));
}

// Without progress the dialog falls back to the default title, an empty step text, an empty bar
// and no cancel row.
void ProgressModal::setProgress(std::optional<ProgressShown> progress)
{
    progress_ = std::move(progress);
    title_->setText(progress_ ? progress_->title : shellTexts::progressDefaultTitle);
    text_->setText(progress_ ? progress_->text : QString());
    bar_->setProgress(progress_);
    cancelRow_->setVisible(offersCancel());
}

bool ProgressModal::offersCancel() const
{
    return progress_ && progress_->cancel;
}

} // namespace quorla
