// Wrapping text whose lines are centred, in a theme colour: notes under a
// row of centred buttons. As tall as its width makes it.
#pragma once

#include "ui/shell/Theme.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace quorla {

class CentredText : public QWidget {
    Q_OBJECT
public:
    CentredText(const QString& text, const QFont& font, ThemeColor color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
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
