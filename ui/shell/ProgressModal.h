// Shows the progress of one long background job: title, bar, step text and,
// when the job can be stopped, a cancel button. It does no work and keeps no
// state: the job's owner hands it the progress each time it changes.
#pragma once

#include "ui/shell/DialogView.h"

#include <QString>

#include <optional>

namespace quorla {

class ThemedText;

struct ProgressShown {
    QString title;
    QString text;                 // the current step
    double frac = 0;              // part done, 0 to 1
    std::function<void()> cancel; // asks the job to stop; none when it cannot
};

// Width of the bar's filled part: none without progress; the part done is
// held to the bar so a wrong fraction never paints outside it.
double progressFillWidth(double barWidth, const std::optional<ProgressShown>& progress);

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    void setProgress(const std::optional<ProgressShown>& progress);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<ProgressShown> progress_;
};

class ProgressModal : public DialogView {
    Q_OBJECT
public:
    ProgressModal(std::optional<ProgressShown> progress, std::function<void()> close, QWidget* parent = nullptr);

    // The job's latest progress (on every model change while open).
    void setProgress(std::optional<ProgressShown> progress);
    bool offersCancel() const;

private:
    std::optional<ProgressShown> progress_;
    ThemedText* title_;
    ProgressBar* bar_;
    ThemedText* text_;
    QWidget* cancelRow_;
};

} // namespace quorla
