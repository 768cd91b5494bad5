// One line of text in a theme colour that, when space is short, keeps its
// beginning and end and drops the middle: the two ends of a long folder path
// say more than its start alone.
#pragma once

#include "ui/shell/Theme.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace quorla {

class MiddleText : public QWidget {
    Q_OBJECT
public:
    MiddleText(const QString& text, const QFont& font, ThemeColor color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // What fits in the width it has now.
    QString shown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    ThemeColor color_;
};

} // namespace quorla
